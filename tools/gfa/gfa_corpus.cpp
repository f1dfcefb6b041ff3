#include "tools/gfa/gfa_corpus.h"

#include <sys/stat.h>

#include "tools/gfa/gfa_fixture.h"

namespace gfafix {

std::vector<std::string> corpus() {
  std::vector<std::string> out;
  for (int type = GFA_MESH; type <= GFA_IMAGE_TILED; ++type) {
    int all = 0;
    for (int bit : flag_bits(type)) all |= bit;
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

bool write_corpus(const std::string& dir) {
  ::mkdir(dir.c_str(), 0755);
  int i = 0;
  for (const std::string& input : corpus())
    if (!write_file(dir + "/seed-" + std::to_string(i++), input)) return false;
  return true;
}

}  // namespace gfafix
