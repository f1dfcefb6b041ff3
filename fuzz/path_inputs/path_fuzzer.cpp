// Fuzz target over the small texts that name files: the first byte chooses the road, the rest is
// the input.
//   0  an image's control-point file or world file (a bundle, see fuzz/common/Bundle.h, whose
//      first file is the image): the mappings loaded as the image builder loads them, each file
//      parsed on its own, and the mappings fitted and written back beside the image;
//   1  the file tags file and path variables (a bundle: the tags file, then names, one a line):
//      the table read again from the file, each name resolved whole and into short buffers;
//   2  the player's command line: the kit arguments and the file to open, and the line a later
//      start would hand over (the file made absolute) with the file the first reads from it;
//   3  the block a later start leaves for the first (any 256 bytes): read as the first reads it
//      and parsed as a forwarded command line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/GeoRef.h"
#include "foundation/PathVariables.h"
#include "fuzz/common/Bundle.h"
#include "fuzz/path_inputs/PathInputsTarget.h"
#include "platform/NamedObjects.h"
#include "player/shell/CommandLine.h"
#include "player/shell/SingleInstance.h"

namespace {

constexpr int kMaxNames = 64;

void georef(const fuzzbundle::Files& files, unsigned char road) {
  const fuzzbundle::Scratch& scratch = fuzzbundle::TargetFolder();
  const std::string image = scratch / files.front().first;
  const int width = 1 + (road >> 4), height = 1 + (road >> 2 & 3) * 20;
  double** rows = nullptr;
  const int n = GeoRef_load_gcp_mappings(&rows, image.c_str(), width, height);
  pathinputs_target::Outcome() = std::to_string(n);
  if (n > 0) {
    GeoRef* fit = GeoRef_new(n);
    for (int i = 0; i < n; ++i) {
      double tx = 0, ty = 0, sx = 0, sy = 0;
      GeoRef_get_gcp_mapping(&rows, i, tx, ty, sx, sy);
      GeoRef_set_gcp_values(fit, i, sx, sy, tx, -ty);
      char pair[64];
      std::snprintf(pair, sizeof pair, " %g,%g", tx, sx);
      pathinputs_target::Outcome() += pair;
    }
    GeoRef_process_type(fit, 1 + road % 7);
    double u = 0, v = 0, x = 0, y = 0;
    GeoRef_project_point(fit, 1.0, 2.0, &u, &v);
    GeoRef_reverse_project_point(fit, u, v, &x, &y);
    GeoRef_rms_total_error(fit);
    char path[64];
    std::snprintf(path, sizeof path, "%s", image.c_str());
    GeoRef_write_world_n(fit, path, sizeof path);
    std::snprintf(path, sizeof path, "%s", image.c_str());
    GeoRef_write_gcp_n(fit, path, sizeof path);
    GeoRef_delete(fit);
  }
  GeoRef_free_gcp_mappings(&rows, n);
  // Each file on its own, with a short buffer for the name found.
  const std::size_t dot = image.rfind('.');
  if (dot == std::string::npos || dot + 1 >= image.size()) return;
  const std::string stem = image.substr(0, dot + 1);
  char found[24];
  int m = parseGCPFile(stem.c_str(), found, static_cast<int>(sizeof found), &rows);
  if (m > 0) GeoRef_free_gcp_mappings(&rows, m);
  m = parseWorldFile(stem.c_str(), found, static_cast<int>(sizeof found), image.c_str() + dot + 1, &rows, width, height);
  if (m > 0) GeoRef_free_gcp_mappings(&rows, m);
  getWorldFile(image.c_str());
}

void tags(const fuzzbundle::Files& files) {
  const fuzzbundle::Scratch& scratch = fuzzbundle::TargetFolder();
  ReloadFileTags((scratch / files.front().first).c_str());
  if (files.size() < 2) return;
  const std::string& names = files[1].second;
  std::string& outcome = pathinputs_target::Outcome();
  std::size_t at = 0;
  for (int i = 0; i < kMaxNames && at <= names.size(); ++i) {
    const std::size_t end = std::min(names.find('\n', at), names.size());
    const std::string name = names.substr(at, end - at);
    at = end + 1;
    outcome += ResolveFilename(name) + "\n";
    char small[16];
    std::snprintf(small, sizeof small, "%s", name.c_str());
    FixFilenameString_n(small, sizeof small);
    char full[1024];
    std::snprintf(full, sizeof full, "%s", name.c_str());
    FixFilenameString(full);
    SetExtension_n(name.c_str(), small, sizeof small);
  }
  FixFilenameString(nullptr);
}

void command_line(const std::string& words_text) {
  const std::string& line = words_text;
  // The words of an argument vector, each ended by a NUL byte.
  std::vector<std::string> argv;
  for (std::size_t at = 0; at <= line.size();) {
    const std::size_t end = std::min(line.find('\0', at), line.size());
    argv.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  const CommandWords words = read_command_words(argv);
  const std::string fault = file_count_fault(words);
  // A first start in that folder, what a later start started there hands over, and what the
  // first reads from it.
  const std::string folder = "/home/user/my models";
  const KitArguments kit = build_kit_arguments(words, quoted_program_path(words.program), folder);
  const std::string handed = hand_over_line(words.program, kit.file, folder);
  const std::string forwarded = forwarded_file(handed);
  file_value_for(kit.file);
  file_value_for(forwarded);
  pathinputs_target::Outcome() = fault + "\n" + kit.arguments + "\n" + kit.file + "\n" + forwarded;
}

// The block of a private instance id, as the first start sees it and as any process of the user
// may have written it.
struct Block {
  std::string id = new_uuid_string();
  SingleInstanceData first{id};
  platform::SharedBlock later{SingleInstanceData::ObjectName(id, "Data-Mapping-File"), SingleInstanceData::kBlockSize};
  ~Block() { first.unlink(); }
};

void forwarded_block(const std::string& bytes) {
  static Block block;
  if (!block.first.valid() || !block.later.valid() || block.later.lock() != platform::SharedBlock::Lock::kHeld) return;
  std::memset(block.later.data(), 0, block.later.size());
  std::memcpy(block.later.data(), bytes.data(), std::min(bytes.size(), block.later.size()));
  block.later.unlock();
  // Every line the first start takes from it once it is open, then a line added after them.
  block.first.SetState(SingleInstanceData::State::kOpen);
  std::string line, forwarded;
  std::uint64_t number = 0;
  for (std::size_t taken = 0; block.first.Read(line, number); ++taken) {
    if (taken > SingleInstanceData::kLines) std::abort();  // never more lines than the queue holds
    forwarded += forwarded_file(line) + "\n";
    block.first.Confirm(number);
  }
  const std::uint64_t added = block.first.Write("\"p\" /m/a.kd");
  if (added == 0 || !block.first.Read(line, number) || line != "\"p\" /m/a.kd" || number != added) std::abort();
  block.first.Confirm(number);
  if (block.first.StatusOf(added).line != SingleInstanceData::Line::kDone) std::abort();
  pathinputs_target::Outcome() = forwarded;
}

}  // namespace

const fuzzbundle::Scratch& fuzzbundle::TargetFolder() {
  static const Scratch scratch;
  return scratch;
}

std::string& pathinputs_target::Outcome() {
  static std::string text;
  return text;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzbundle::QuietStdout(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  pathinputs_target::Outcome().clear();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
    case 1: {
      const fuzzbundle::Files files = fuzzbundle::Prepare(fuzzbundle::TargetFolder(), data, size);
      if (files.empty()) return 0;
      if (data[0] % 4 == 0)
        georef(files, data[0]);
      else
        tags(files);
      break;
    }
    case 2: command_line(text); break;
    default: forwarded_block(text); break;
  }
  return 0;
}
