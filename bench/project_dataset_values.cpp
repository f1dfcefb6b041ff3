// Memory of a GMS data set's values once read: a binary data set of 10^7 scalar values (a 2-D
// scatter set of 200,000 points over 50 steps, 4-byte reals; `bytes_per_value`, goal: at most 12)
// and one of 2 x 10^6 vector values (three components each; `bytes_per_component`, goal: at most
// 12). The heap in use is taken before and after the file is read, so the counters say what the
// data sets hold, whatever else the process has held before.
// Memory of a whole conversion of such a data set onto its grid (BM_GridConversionMemory): a
// project of a 3163 x 3163 node-centred 2-D grid and one binary data set of its 10,004,569
// values, converted end to end (the data set read, the surface and field files written); the
// peak resident memory above the process's before the conversion, per value, less the data set
// file's own bytes (`bytes_per_value_beyond_file`, goal: at most 12).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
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

// A project of one 2-D grid of n x n nodes and one binary data set of a value per node; its folder.
std::string WriteGridProject(int n) {
  const std::string folder = oxu::bench::TempFolder();
  {
    std::ofstream grid(folder + "/g.2dg", std::ios::binary);
    grid << "DIM " << n << " " << n << "\n";
    for (int k = 0; k < 2 * n; ++k) grid << 10.0 * (k % n) << "\n";
  }
  {
    gmsfix::DataSet d;
    d.values = n * n;
    d.name = "head";
    gmsfix::Step step;
    step.values.resize(static_cast<std::size_t>(n) * n);
    for (std::size_t i = 0; i < step.values.size(); ++i) step.values[i] = 0.25 * static_cast<double>(i % 4096);
    d.steps.push_back(std::move(step));
    std::ofstream(folder + "/values.dat", std::ios::binary) << gmsfix::BinaryFile({d}, 4, {false, 4, 1});
  }
  std::ofstream(folder + "/site.gpr", std::ios::binary) << "GRID2D g.2dg\nDATA values.dat\n";
  std::filesystem::create_directory(folder + "/out");
  ::malloc_trim(0);
  return folder;
}

void BM_GridConversionMemory(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string folder = WriteGridProject(n);
  const double values = static_cast<double>(n) * n;
  const double fileBytes = static_cast<double>(std::filesystem::file_size(folder + "/values.dat"));
  double peak = 0.0;
  int status = -1;
  for (auto _ : state) {
    const double base = oxu::bench::StatusMB("VmRSS:");
    oxu::bench::ResetPeak();
    std::fflush(stdout);
    const int saved = ::dup(1), null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);  // the converter's status lines
    {
      GMStoOXU c;
      GMStoOXU_Set_Project(&c, (folder + "/site.gpr").c_str());
      c.set_destination((folder + "/out").c_str());
      GMStoOXU_Object_Types(&c, 0, 0, 0, 0, 0, 0, 1, 0, 0);
      c.compress = true;
      c.parse_header();
      status = c.last_status;
    }
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
    peak = std::max(peak, oxu::bench::StatusMB("VmHWM:") - base);
    ::malloc_trim(0);
  }
  if (status != GMSTOOXU_SUCCEEDED) state.SkipWithError("the grid was not converted");
  state.counters["bytes_per_value"] = peak * 1024.0 * 1024.0 / values;
  state.counters["bytes_per_value_beyond_file"] = (peak * 1024.0 * 1024.0 - fileBytes) / values;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values));
}
BENCHMARK(BM_GridConversionMemory)->Arg(3163)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
