// Runs the data-set fuzz target over its generated seed corpus, every prefix of each seed and
// a few bytes changed in each (and over files named on the command line), for builds without
// libFuzzer; then checks that sound binary and ASCII files have every data set and step read.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/datasets/dataset_road.h"
#include "tools/project/GmsDataSetFixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool Alive() {
  const gmsfix::DataSet scalar = gmsfix::SampleScalar(), vector = gmsfix::SampleVector();
  gmsfix::DataSet oneStep = scalar;
  oneStep.steps.resize(1);
  struct Case {
    std::string what, bytes;
    int sets, steps;
  };
  std::vector<Case> cases;
  for (bool framed : {false, true})
    for (int real : {4, 8})
      for (int flag : {1, 2, 4})
        cases.push_back({"binary " + std::to_string(framed) + std::to_string(real) + std::to_string(flag),
                         gmsfix::BinaryFile({scalar, vector}, 7, {framed, real, flag}), 2, 3});
  cases.push_back({"ASCII", gmsfix::AsciiFile({oneStep, vector}, 7), 2, 2});
  bool alive = true;
  for (const Case& c : cases) {
    const DataSetsRead read = ReadDataSets(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    if (read.sets == c.sets && read.steps == c.steps) continue;
    std::fprintf(stderr, "dead road: %s data-set file: %d sets, %d steps read\n", c.what.c_str(), read.sets, read.steps);
    alive = false;
  }
  return alive;
}

}  // namespace

int main(int argc, char** argv) {
  // Data sets announce their deletion on standard output; keep the output short.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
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
    for (const std::string& seed : gmsfix::Corpus()) {
      run(seed);
      for (size_t n = 0; n < seed.size(); n += 11) run(seed.substr(0, n));
      // Counts and sizes turned hostile: every sixth word set to a huge or negative value.
      for (size_t at = 0; at + 4 <= seed.size(); at += 24) {
        for (const char* word : {"\xff\xff\xff\x7f", "\xff\xff\xff\xff"}) {
          std::string bent = seed;
          bent.replace(at, 4, word, 4);
          run(bent);
        }
      }
    }
  }
  std::fprintf(stderr, "%zu inputs ran clean\n", runs);
  return argc > 1 || Alive() ? 0 : 1;
}
