// Runs the record fuzz target over its generated seed corpus and every third prefix of the
// small seeds (or over files named on the command line), for builds without libFuzzer; then
// checks its roads (on standard output: the replay silences standard error): a sample record of
// each checked type is decoded and found consistent, and a record whose vertex is not a number
// is decoded and reported by the check.
#include <cmath>
#include <cstdio>
#include <string>

#include "flipbook/gfa_obj.h"
#include "fuzz/flipbook_record/RecordTarget.h"
#include "tools/gfa/gfa_corpus.h"
#include "tools/gfa/gfa_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

recordtarget::CheckCounts run(const std::string& bytes) {
  recordtarget::Checks() = {};
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return recordtarget::Checks();
}

}  // namespace

int main(int argc, char** argv) {
  const int replayed = gfafix::replay_seeds(argc, argv, &LLVMFuzzerTestOneInput, gfafix::corpus(), 2048, 3);
  if (argc > 1 || replayed != 0) return replayed;
  int dead = 0;
  for (int type = GFA_MESH; type <= GFA_LABEL; ++type) {
    GFAobj* obj = gfafix::make_object(type, 0);
    const recordtarget::CheckCounts c = run(gfafix::record(obj));
    GFAdestroy_obj(obj);
    if (c.objects == 0 || c.accepted != c.objects || c.reports != 0) {
      std::printf("road \"type %d\": %ld objects, %ld found consistent\n", type, c.objects, c.accepted);
      ++dead;
    }
  }
  GFAobj* mesh = gfafix::make_object(GFA_MESH, 0);
  if (mesh->u.mesh.verts.n > 0) mesh->u.mesh.verts.data[1] = std::nanf("");
  const recordtarget::CheckCounts c = run(gfafix::record(mesh));
  GFAdestroy_obj(mesh);
  if (c.objects == 0 || c.accepted != 0 || c.reports == 0) {
    std::printf("road \"vertex not a number\": %ld objects, %ld reports\n", c.objects, c.reports);
    ++dead;
  }
  if (dead == 0) std::printf("every road had its effect\n");
  return dead == 0 ? 0 : 1;
}
