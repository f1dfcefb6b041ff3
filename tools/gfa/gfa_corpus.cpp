/*
 * Builds two families of fuzz seeds and runs a fuzz target over them. One family holds single
 * serialized objects, covering each type with no flags and with all of its flags, plus old-layout
 * records and count bombs. The other holds whole flipbook files behind a leading mode byte. Both
 * are plain vectors of byte strings, so the same lists can be written to a directory as numbered
 * files or handed to the replay function, which also cuts short seeds into prefixes.
 */
#include "tools/gfa/gfa_corpus.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/gfa/gfa_fixture.h"
#include "tools/gfa/gfa_flipbook.h"

namespace gfafix {

std::vector<std::string> corpus() {
  std::vector<std::string> out;
  for (int type = GFA_MESH; type <= GFA_IMAGE_TILED; ++type) {
    int all = 0;
    for (int bit : flag_bits(type)) all |= bit;
    // The OR of the type's bits yields the fullest record, and 0 yields the barest; each gives a
    // whole, a halved and an old-layout seed, so six per type.
    for (int flags : {0, all}) {
      GFAobj* obj = make_object(type, flags, type);
      std::string rec = record(obj);
      out.push_back(rec);
      out.push_back(truncate(rec, rec.size() / 2));
      out.push_back(old_record(obj));
      GFAdestroy_obj(obj);
    }
  }
  out.push_back(old_sphere_record("grp", "obj", 2));
  for (const Bomb& b : count_bombs()) out.push_back(b.bytes);
  return out;
}

std::vector<std::string> file_corpus() {
  std::vector<std::string> files = {flipbook(FlipbookShape{}), sample_model(2), example_model(2)};
  for (RecordDamage d : {RecordDamage::kNone, RecordDamage::kOverLongGroupName, RecordDamage::kOverLongObjectName,
                         RecordDamage::kHugeVertexCount, RecordDamage::kNegativeLabelLength, RecordDamage::kBadMagic,
                         RecordDamage::kBadType})
    files.push_back(damaged_flipbook(d));
  std::vector<std::string> out;
  for (const std::string& f : files) {
    for (char mode : {'\0', '\1', '\2'}) out.push_back(mode + f);
    out.push_back('\0' + truncate(f, f.size() / 2));
  }
  // Mode 0 adds no further compression, so the reader meets this gzip data directly.
  out.push_back('\0' + gzip(sample_model(2)));
  out.push_back('\0' + gzip_with_trailer(flipbook(FlipbookShape{}), "trailer"));
  return out;
}

namespace {

bool write_all(const std::string& dir, const std::vector<std::string>& inputs) {
  ::mkdir(dir.c_str(), 0755);
  int i = 0;
  for (const std::string& input : inputs)
    if (!write_file(dir + "/seed-" + std::to_string(i++), input)) return false;
  return true;
}

}  // namespace

bool write_corpus(const std::string& dir) { return write_all(dir, corpus()); }
bool write_file_corpus(const std::string& dir) { return write_all(dir, file_corpus()); }

int replay_seeds(int argc, char** argv, int (*target)(const uint8_t*, size_t), const std::vector<std::string>& seeds,
                 size_t small, size_t step) {
  // The readers' own messages go to standard error; keep the output short.
  std::freopen("/dev/null", "w", stderr);
  size_t runs = 0;
  auto run = [&](const std::string& input) {
    target(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    ++runs;
  };
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream f(argv[i], std::ios::binary);
      run(std::string(std::istreambuf_iterator<char>(f), {}));
    }
  } else {
    for (const std::string& seed : seeds) {
      run(seed);
      // Prefixes start at the empty input: a 10-byte seed with step 4 also runs at 0, 4 and 8
      // bytes. The step must be positive for the loop to advance.
      if (seed.size() < small)
        for (size_t n = 0; n < seed.size(); n += step) run(seed.substr(0, n));
    }
  }
  std::printf("%zu inputs ran clean\n", runs);
  return 0;
}

}  // namespace gfafix
