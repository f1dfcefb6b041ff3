// The cell-centred 2-D grid writer on square grids of 100 x 100 and 1000 x 1000 cells with two
// data sets: the grid file read, every node estimated from the cell centres, the surface files
// and the plain field file written. Goal: the time grows at most as n log n with the number of
// cells n (the fitted complexity is printed; the per-cell counter should grow no faster than
// log n between the two sizes).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "project/GMStoOXU.h"

namespace {

struct Grid {
  std::string folder;
  GMStoOXU converter;

  explicit Grid(int cells) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/oxu-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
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
        step->value_arrays[static_cast<std::size_t>(c)] = oxu::ValueArray(1);
        step->value_arrays[static_cast<std::size_t>(c)].data()[0] = (c % 1000) * 0.01;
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

}  // namespace

BENCHMARK(BM_CellCentredGrid)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

BENCHMARK_MAIN();
