// The seed program of a fuzz target: `--write <folder>` writes the target's seed corpus (made by
// the fixture generators) into the folder; files named on the command line are run through the
// target; with no arguments every seed, some prefixes of each and a few bent copies are run, for
// builds without libFuzzer (a test of the regular suite).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/common/Bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

// The target's seeds.
std::vector<std::string> FuzzSeeds();
// The target's check that each of its roads is alive (optional): each road run over a sound seed
// and the effect it must have looked for; false, after saying which road is dead, when one is.
__attribute__((weak)) bool FuzzRoadsAlive();

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    const std::vector<std::string> seeds = FuzzSeeds();
    for (std::size_t i = 0; i < seeds.size(); ++i)
      if (!fuzzbundle::WriteFile(std::string(argv[2]) + "/seed-" + std::to_string(i), seeds[i])) return 1;
    std::fprintf(stderr, "%zu seeds written\n", seeds.size());
    return seeds.empty() ? 1 : 0;
  }
  if (LLVMFuzzerInitialize != nullptr && LLVMFuzzerInitialize(&argc, &argv) != 0) return 1;
  size_t runs = 0;
  auto run = [&runs](const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    ++runs;
  };
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) run(fuzzbundle::ReadFile(argv[i]));
  } else {
    for (const std::string& seed : FuzzSeeds()) {
      run(seed);
      // Cut at eight points, and eight words turned into a huge or a negative count.
      const std::size_t stride = seed.size() / 8 + 1;
      for (std::size_t n = 1; n < seed.size(); n += stride) run(seed.substr(0, n));
      for (std::size_t at = 1 + stride / 2; at + 4 <= seed.size(); at += stride) {
        for (const char* word : {"\xff\xff\xff\x7f", "99999999", "-1"}) {
          std::string bent = seed;
          bent.replace(at, std::strlen(word), word, std::min(std::strlen(word), seed.size() - at));
          run(bent);
        }
      }
    }
  }
  std::fprintf(stderr, "%zu inputs ran clean\n", runs);
  if (argc == 1 && FuzzRoadsAlive != nullptr) {
    if (!FuzzRoadsAlive()) return 1;
    std::fprintf(stderr, "every road is alive\n");
  }
  return 0;
}
