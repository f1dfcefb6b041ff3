// Runs the record fuzz target over its generated seed corpus (and over files named on the
// command line), for builds without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/gfa/gfa_corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  // The records' own messages go to standard error; keep the output short.
  std::freopen("/dev/null", "w", stderr);
  size_t runs = 0;
  auto run = [&runs](const std::string& input) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    ++runs;
  };
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream f(argv[i], std::ios::binary);
      run(std::string(std::istreambuf_iterator<char>(f), {}));
    }
  } else {
    for (const std::string& seed : gfafix::corpus()) {
      run(seed);
      // Every prefix of the small seeds, too.
      if (seed.size() < 2048)
        for (size_t n = 0; n < seed.size(); n += 3) run(seed.substr(0, n));
    }
  }
  std::printf("%zu inputs ran clean\n", runs);
  return 0;
}
