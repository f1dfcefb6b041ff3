// Duplicate-node removal of a hexahedral mesh whose cells each carry their own copy of their
// eight corners (8 nodes per cell), at 10^5 and 10^6 nodes: the time per node should grow only
// like log n (BM_RemoveDuplicateNodesGrowth times both sizes in turn and reports the growth).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/bench_util.h"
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

// Both sizes in turn in every iteration (each mesh built out of the time): `small_per_node_ns`
// and `large_per_node_ns` are the medians of each size's time per node, `growth` the median of
// the large mesh's over the small mesh's in the same iteration, and `log_n_growth` what log n
// allows between the two sizes.
void BM_RemoveDuplicateNodesGrowth(benchmark::State& state) {
  const int small = static_cast<int>(std::lround(std::cbrt(100000 / 8.0)));
  const int large = static_cast<int>(std::lround(std::cbrt(1000000 / 8.0)));
  auto per_node = [](int k) {
    auto field = std::make_unique<cgField>();
    build(*field, k);
    const double seconds = oxu::bench::Timed([&] { field->RemoveDuplicateNodes(1e-6, 1e-6, 1e-6); });
    benchmark::DoNotOptimize(field->nnodes());
    return seconds / (8.0 * k * k * k);
  };
  oxu::bench::Paired paired;
  for (auto _ : state)
    state.SetIterationTime(paired.Round([&] { return per_node(small); }, [&] { return per_node(large); }) * 8.0 *
                           large * large * large);
  state.counters["small_per_node_ns"] = 1e9 * paired.anchor_s();
  state.counters["large_per_node_ns"] = 1e9 * paired.subject_s();
  state.counters["growth"] = paired.ratio();
  state.counters["log_n_growth"] = std::log(8.0 * large * large * large) / std::log(8.0 * small * small * small);
}
BENCHMARK(BM_RemoveDuplicateNodesGrowth)->Unit(benchmark::kMillisecond)->MinTime(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
