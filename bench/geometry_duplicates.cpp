// Duplicate-node removal of a hexahedral mesh whose cells each carry their own copy of their
// eight corners (8 nodes per cell), at 10^5 and 10^6 nodes: the time per node should grow only
// like log n.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "foundation/cgField.h"

namespace {

// A k x k x k block of hexahedra with unshared corners: 8 k^3 nodes.
void build(cgField& field, int k) {
  field.SetNumCellSets(1);
  int node = 0;
  for (int a = 0; a < k; ++a)
    for (int b = 0; b < k; ++b)
      for (int c = 0; c < k; ++c) {
        cgCell* cell = field.createCell(8, 0, nullptr);
        for (int corner = 0; corner < 8; ++corner) {
          field.AddPoint(cgPoint(a + (corner & 1), b + (corner >> 1 & 1), c + (corner >> 2 & 1), 0));
          cell->connect()[corner] = node++;
        }
        field.AddCell(0, cell);
      }
}

void BM_RemoveDuplicateNodes(benchmark::State& state) {
  const int nodes = static_cast<int>(state.range(0));
  const int k = static_cast<int>(std::lround(std::cbrt(nodes / 8.0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto field = std::make_unique<cgField>();
    build(*field, k);
    state.ResumeTiming();
    field->RemoveDuplicateNodes(1e-6, 1e-6, 1e-6);
    benchmark::DoNotOptimize(field->nnodes());
    state.PauseTiming();
    field.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 8LL * k * k * k);
  state.SetComplexityN(8LL * k * k * k);
}
BENCHMARK(BM_RemoveDuplicateNodes)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);

}  // namespace

BENCHMARK_MAIN();
