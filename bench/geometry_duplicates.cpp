// Duplicate-node removal of a hexahedral mesh whose cells each carry their own copy of their
// eight corners (8 nodes per cell), at 10^5 and 10^6 nodes. Goals: the time per node grows from
// 10^5 to 10^6 nodes at most 1.1 times as much as a std::sort's time per key grows over the same
// meshes' quantised keys in the same run (`growth_over_sort`: `growth` over `sort_growth`, which
// reads alike on machines of other caches), and at 10^6 nodes the removal takes at most twice
// the sort of its keys (`over_sort`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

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

// The nodes' coordinates quantised to the finer of the tolerance and 2^21 steps across the
// mesh, as one 64-bit key each (x, y and z in 21 bits each).
std::vector<std::uint64_t> quantised_keys(int k, double tolerance) {
  cgField field;
  build(field, k);
  const double quantum = std::max(tolerance, (k + 1.0) / (1 << 21));
  std::vector<std::uint64_t> keys(static_cast<std::size_t>(field.nnodes()));
  auto q = [&](double c) { return static_cast<std::uint64_t>(std::floor(c / quantum)) & 0x1fffff; };
  for (int i = 0; i < field.nnodes(); ++i)
    keys[static_cast<std::size_t>(i)] = q(field.nodes[i].x()) << 42 | q(field.nodes[i].y()) << 21 | q(field.nodes[i].z());
  return keys;
}

// Both sizes in turn in every iteration (each mesh built out of the time): `small_per_node_ns`
// and `large_per_node_ns` are the medians of each size's time per node, `growth` the median of
// the large mesh's over the small mesh's in the same iteration, and `log_n_growth` what log n
// allows between the two sizes. A std::sort of each mesh's quantised node keys is timed the same
// way (the keys copied out of the time): `sort_growth` is the median growth of its time per key,
// and `growth_over_sort` the removal's growth over it. Beside the large mesh's removal its sort:
// `key_sort_ms`, `removal_ms` and `over_sort`, the median of the removal's time over the sort's.
void BM_RemoveDuplicateNodesGrowth(benchmark::State& state) {
  const int small = static_cast<int>(std::lround(std::cbrt(100000 / 8.0)));
  const int large = static_cast<int>(std::lround(std::cbrt(1000000 / 8.0)));
  auto removal = [](int k) {
    auto field = std::make_unique<cgField>();
    build(*field, k);
    const double seconds = oxu::bench::Timed([&] { field->RemoveDuplicateNodes(1e-6, 1e-6, 1e-6); });
    benchmark::DoNotOptimize(field->nnodes());
    return seconds;
  };
  const std::vector<std::uint64_t> smallKeys = quantised_keys(small, 1e-6), keys = quantised_keys(large, 1e-6);
  std::vector<std::uint64_t> sorting(keys.size());
  auto key_sort = [&](const std::vector<std::uint64_t>& from) {
    sorting.assign(from.begin(), from.end());
    const double seconds = oxu::bench::Timed([&] { std::sort(sorting.begin(), sorting.end()); });
    benchmark::DoNotOptimize(sorting.data());
    return seconds;
  };
  const double smallNodes = 8.0 * small * small * small, largeNodes = 8.0 * large * large * large;
  oxu::bench::Paired paired, sorted, sortGrowth;
  double largeSeconds = 0.0, largeSort = 0.0;
  for (auto _ : state) {
    state.SetIterationTime(paired.Round([&] { return removal(small) / smallNodes; },
                                        [&] { return (largeSeconds = removal(large)) / largeNodes; }) *
                           largeNodes);
    sortGrowth.Round([&] { return key_sort(smallKeys) / smallNodes; },
                     [&] { return (largeSort = key_sort(keys)) / largeNodes; });
    sorted.Round([&] { return largeSort; }, [&] { return largeSeconds; });
  }
  state.counters["small_per_node_ns"] = 1e9 * paired.anchor_s();
  state.counters["large_per_node_ns"] = 1e9 * paired.subject_s();
  state.counters["growth"] = paired.ratio();
  state.counters["log_n_growth"] = std::log(largeNodes) / std::log(smallNodes);
  state.counters["sort_growth"] = sortGrowth.ratio();
  state.counters["growth_over_sort"] = sortGrowth.ratio() > 0.0 ? paired.ratio() / sortGrowth.ratio() : 0.0;
  sorted.Report(state, "key_sort", "removal", "over_sort");
}
BENCHMARK(BM_RemoveDuplicateNodesGrowth)->Unit(benchmark::kMillisecond)->MinTime(5)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
