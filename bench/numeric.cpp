// Costs of the numeric foundation: pool allocation of many small pieces, transforming points
// through the identity, x/y translation and full paths, and the control-point fits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/GeoRef.h"
#include "foundation/MemoryAllocator.h"
#include "foundation/Sk4X4Matrix.h"

// Each benchmark stands alone and passes its results to DoNotOptimize so the compiler cannot drop
// the work; the pool is built and destroyed inside its timed loop, while the matrix and the fit's
// points are prepared before theirs.
static void BM_PoolSmallPieces(benchmark::State& state) {
  for (auto _ : state) {
    MemoryAllocator pool;
    // Sizes cycle through 8, 16, 24, 32 and 40 bytes: i = 7 asks for 8 + 2 * 8 = 24.
    for (int i = 0; i < 100000; ++i) benchmark::DoNotOptimize(pool.Allocate(8 + (i % 5) * 8));
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_PoolSmallPieces);

static void BM_TransformPoint(benchmark::State& state) {
  Sk4X4Matrix m;
  // Argument 0 matches neither test and leaves the matrix as constructed.
  if (state.range(0) == 1) m.SetXYTranslates(3, 4);
  if (state.range(0) == 2) {
    m.ZRotDeg(30);
    m.Translate(1, 2, 3);
  }
  double x = 1, y = 2, z = 3;
  for (auto _ : state) {
    m.transformPoint(x, y, z);
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_TransformPoint)->Arg(0)->Arg(1)->Arg(2);

static void BM_GeoRefFit(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  std::vector<double> sx, sy, tx, ty;
  for (int i = 0; i < 100; ++i) {
    // A 10 x 10 lattice, nudged by at most 0.1 per axis: i = 37 lies near (7, 3).
    sx.push_back(i % 10 + 0.1 * std::sin(i));
    sy.push_back(i / 10 + 0.1 * std::cos(i));
    tx.push_back(3 * sx.back() + sy.back());
    ty.push_back(sx.back() - 2 * sy.back());
  }
  GeoRef g(100, sx.data(), sy.data(), tx.data(), ty.data());
  for (auto _ : state) {
    g.process_type(type);
    benchmark::DoNotOptimize(g.rms_tot_error());
  }
}
BENCHMARK(BM_GeoRefFit)->Arg(4)->Arg(7);

BENCHMARK_MAIN();
