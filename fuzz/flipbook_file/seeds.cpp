// Seeds of the whole-file flipbook target: the fixture flipbooks, models and damaged files; and
// its roads (a plain file, the same gzipped by the target, a gzip file as it is, the full render
// cache), each of which must read every frame of the sample model.
#include <string>
#include <vector>

#include "fuzz/common/Bundle.h"
#include "fuzz/flipbook_file/FileTarget.h"
#include "tools/gfa/gfa_corpus.h"
#include "tools/gfa/gfa_fixture.h"
#include "tools/gfa/gfa_flipbook.h"

std::vector<std::string> FuzzSeeds() { return gfafix::file_corpus(); }

std::vector<fuzzbundle::Road> Roads() {
  const auto frames = [] {
    const int n = flipbookfile_target::FramesRead();
    return n == 3 ? std::string() : "the 3-D camera holds " + std::to_string(n) + " frames, not 3";
  };
  const std::string model = gfafix::sample_model(3);
  return {{"plain file", '\0' + model, frames},
          {"gzipped by the target", '\1' + model, frames},
          {"gzip file as it is", '\0' + gfafix::gzip(model), frames},
          {"full render cache", '\2' + model, frames}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

bool FuzzRoadsAlive() { return fuzzbundle::RoadsAlive(Roads(), &LLVMFuzzerTestOneInput); }
