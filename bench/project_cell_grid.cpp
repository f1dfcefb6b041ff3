// The cell-centred 2-D grid writer on square grids of 100 x 100 and 1000 x 1000 cells with two
// data sets: the grid file read, every node estimated from the cell centres, the surface files
// and the plain field file written. Goal: the time grows at most as n log n with the number of
// cells n (the fitted complexity is printed; BM_CellCentredGridGrowth times both sizes in turn
// and reports the growth of the time per cell, which should be no more than log n's).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_util.h"
#include "project/GMStoOXU.h"

namespace {

struct Grid {
  std::string folder;
  GMStoOXU converter;

  explicit Grid(int cells) {
    folder = oxu::bench::TempFolder();
    const int lines = cells + 1;
    std::ofstream grid(folder + "/cells.2dg", std::ios::binary);
    grid << "TYPE 1\nACTIVE\n";
    for (int c = 0; c < cells * cells; ++c) grid << (c % 97 == 0 ? "0 " : "1 ");
    grid << "\nDIM " << lines << ' ' << lines << '\n';
    for (int axis = 0; axis < 2; ++axis)
      for (int i = 0; i < lines; ++i) grid << i * 2.5 << '\n';
    grid.close();
    converter.set_destination(folder.c_str());
    converter.compress = false;
    converter.grid2d_builder.add_file((folder + "/cells.2dg").c_str());
    for (const char* name : {"head", "conc"}) {
      oxu::GMSDataSet* set = converter.new_dataset();
      set->set_name(name);
      set->object_type = 4;
      set->num_values = cells * cells;
      oxu::TimeStep* step = set->add_time_step(0.0);
      for (int c = 0; c < cells * cells; ++c) {
        const double v = (c % 1000) * 0.01;
        step->append_components(&v, 1);
      }
    }
  }
  ~Grid() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
};

void BM_CellCentredGrid(benchmark::State& state) {
  const int cells = static_cast<int>(state.range(0));
  Grid grid(cells);
  for (auto _ : state) {
    // Each run takes the data sets' first time steps again.
    for (auto& set : grid.converter.datasets) set->rewind();
    if (!grid.converter.grid2d_builder.Write_File()) state.SkipWithError("the grid was not written");
  }
  const double n = static_cast<double>(cells) * cells;
  state.SetComplexityN(static_cast<int64_t>(n));
  state.counters["cells"] = n;
  state.counters["seconds_per_cell"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Both sizes in turn in every iteration (the small grid written kSmallRuns times, its time
// divided among them): `small_per_cell_us` and `large_per_cell_us` are the medians of each size's
// time per cell, `growth` the median of the large grid's over the small grid's in the same
// iteration, and `log_n_growth` what n log n allows (log 10^6 / log 10^4 = 1.5).
void BM_CellCentredGridGrowth(benchmark::State& state) {
  constexpr int kSmall = 100, kLarge = 1000, kSmallRuns = 20;
  Grid small(kSmall), large(kLarge);
  auto per_cell = [&](Grid& grid, int cells, int runs) {
    const double seconds = oxu::bench::Timed([&] {
      for (int r = 0; r < runs; ++r) {
        for (auto& set : grid.converter.datasets) set->rewind();
        if (!grid.converter.grid2d_builder.Write_File()) state.SkipWithError("the grid was not written");
      }
    });
    return seconds / runs / (static_cast<double>(cells) * cells);
  };
  oxu::bench::Paired paired;
  for (auto _ : state)
    state.SetIterationTime(
        paired.Round([&] { return per_cell(small, kSmall, kSmallRuns); }, [&] { return per_cell(large, kLarge, 1); }) *
        kLarge * kLarge);
  state.counters["small_per_cell_us"] = 1e6 * paired.anchor_s();
  state.counters["large_per_cell_us"] = 1e6 * paired.subject_s();
  state.counters["growth"] = paired.ratio();
  state.counters["log_n_growth"] = std::log(double(kLarge) * kLarge) / std::log(double(kSmall) * kSmall);
}

}  // namespace

BENCHMARK(BM_CellCentredGrid)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_CellCentredGridGrowth)->Unit(benchmark::kMillisecond)->MinTime(5)->UseManualTime();

BENCHMARK_MAIN();
