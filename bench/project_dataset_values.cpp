// Memory of a GMS data set's values once read: a binary data set of 10^7 scalar values (a 2-D
// scatter set of 200,000 points over 50 steps, 4-byte reals; `bytes_per_value`, goal: at most 12)
// and one of 2 x 10^6 vector values (three components each; `bytes_per_component`, goal: at most
// 12). The heap in use is taken before and after the file is read, so the counters say what the
// data sets hold, whatever else the process has held before.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "project/GMStoOXU.h"
#include "tools/project/GmsDataSetFixture.h"

namespace {

// Bytes of the heap in use (small blocks and blocks of their own mapping).
double HeapBytes() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

std::string WriteDataSet(int points, int steps, int components) {
  gmsfix::DataSet d;
  d.components = components;
  d.values = points;
  d.name = "head";
  for (int s = 0; s < steps; ++s) {
    gmsfix::Step step;
    step.time = s;
    step.values.resize(static_cast<std::size_t>(points) * components);
    for (std::size_t i = 0; i < step.values.size(); ++i) step.values[i] = 0.25 * static_cast<double>(i % 4096) + s;
    d.steps.push_back(std::move(step));
  }
  const std::string folder = oxu::bench::TempFolder();
  std::ofstream(folder + "/values.dat", std::ios::binary) << gmsfix::BinaryFile({d}, 5, {false, 4, 1});
  return folder;
}

void BM_DataSetValueMemory(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0)), steps = static_cast<int>(state.range(1));
  const int components = static_cast<int>(state.range(2));
  const std::string folder = WriteDataSet(points, steps, components);
  const double values = static_cast<double>(points) * steps;
  double held = 0.0;
  for (auto _ : state) {
    auto converter = std::make_unique<GMStoOXU>();
    converter->project_file.SetFile((folder + "/p.gpr").c_str());
    const double before = HeapBytes();
    if (!converter->Add_Dataset("values.dat") || converter->datasets.size() != 1) {
      state.SkipWithError("the data set was not read");
      break;
    }
    held = HeapBytes() - before;
    state.PauseTiming();
    converter.reset();
    state.ResumeTiming();
  }
  state.counters["bytes_per_value"] = held / values;
  state.counters["bytes_per_component"] = held / (values * components);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values));
}
BENCHMARK(BM_DataSetValueMemory)
    ->Args({200000, 50, 1})
    ->Args({200000, 10, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
