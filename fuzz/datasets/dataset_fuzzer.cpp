// Fuzz target over GMS data-set files: the input is written to a private file and read as a
// data-set file of a project (binary or ASCII by its first word); every step and value read is
// then visited.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/common/Bundle.h"
#include "fuzz/datasets/dataset_road.h"
#include "project/GMStoOXU.h"

// Data sets announce their deletion on standard output; libFuzzer reports on standard error.
extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzbundle::QuietStdout(); }

DataSetsRead ReadDataSets(const uint8_t* data, size_t size) {
  static fuzzbundle::Scratch scratch;
  DataSetsRead read;
  if (scratch.dir.empty()) return read;
  const std::string path = scratch.dir + "/input.dat";
  if (!fuzzbundle::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size))) return read;

  GMStoOXU converter;
  converter.project_file.SetFile((scratch.dir + "/project.gpr").c_str());
  converter.Add_Dataset("input.dat");
  double sum = 0.0;
  for (const auto& set : converter.datasets) {
    ++read.sets;
    set->rewind();
    while (oxu::TimeStep* step = set->next_time_step()) {
      ++read.steps;
      // A declared cell count costs the reader nothing; the flags are looked at up to a bound.
      for (std::size_t i = 0; i < std::min<std::size_t>(step->status.size(), 1u << 16); ++i) sum += step->status[i];
      for (int i = 0; i < static_cast<int>(step->values_read()); ++i) {
        const oxu::ValueArray v = step->values(i);
        for (std::size_t c = 0; c < v.size(); ++c) sum += v.component(c);
      }
    }
  }
  volatile double keep = sum;
  (void)keep;
  return read;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadDataSets(data, size);
  return 0;
}
