// Fuzz target over GMS data-set files: the input is written to a private file and read as a
// data-set file of a project (binary or ASCII by its first word); every step and value read is
// then visited.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/common/Bundle.h"
#include "project/GMStoOXU.h"

// Data sets announce their deletion on standard output; libFuzzer reports on standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzbundle::QuietStdout(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzbundle::Scratch scratch;
  if (scratch.dir.empty()) return 0;
  const std::string path = scratch.dir + "/input.dat";
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return 0;
  const bool written = size == 0 || std::fwrite(data, 1, size, fp) == size;
  std::fclose(fp);
  if (!written) return 0;

  GMStoOXU converter;
  converter.project_file.SetFile((scratch.dir + "/project.gpr").c_str());
  converter.Add_Dataset("input.dat");
  double sum = 0.0;
  for (const auto& set : converter.datasets) {
    set->rewind();
    while (oxu::TimeStep* step = set->next_time_step()) {
      for (unsigned char s : step->status) sum += s;
      for (int i = 0; i < step->num_values; ++i) {
        const oxu::ValueArray v = step->values(i);
        for (std::size_t c = 0; c < v.size(); ++c) sum += v.component(c);
      }
    }
  }
  volatile double keep = sum;
  (void)keep;
  return 0;
}
