// Nearest-point queries over 10^6 scattered points: the octree at several depths beside a
// brute-force scan of the same points, the two in turn in every iteration (goal: the tree at
// least 100 times faster, the counter `speedup`).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "bench/bench_util.h"
#include "foundation/cgOctTree.h"

namespace {

const int kPoints = 1000000;

cgPointList& cloud() {
  static cgPointList* points = [] {
    auto* list = new cgPointList;
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(0, 1000);
    list->resize(kPoints);
    for (int i = 0; i < kPoints; ++i) list->append(cgPoint(u(rng), u(rng), u(rng) * 0.2, 0));
    return list;
  }();
  return *points;
}

cgPoint query(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1000);
  return cgPoint(u(rng), u(rng), u(rng) * 0.2, 0);
}

void BM_OctreeNearest(benchmark::State& state) {
  cgPointList& points = cloud();
  const cgBox extents = points.GetExtents();
  cgPointTree tree(static_cast<int>(state.range(0)), extents.min, extents.max);
  tree.Populate(points);
  std::mt19937 rng(2);
  cgPoint closest;
  double distance = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tree.FindClosestPoint(query(rng), closest, distance));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OctreeNearest)->Arg(3)->Arg(4)->Arg(5)->Arg(6);

// The tree and the brute-force scan in turn on the same query points (which goes first
// alternates): the time shown is the scan's per query, `octree_us` and `brute_us` the medians of
// each side's time per query and `speedup` the median of the scan's over the tree's in the same
// iteration (the goal: at least 100).
void BM_BruteForceOverOctree(benchmark::State& state) {
  cgPointList& points = cloud();
  const cgBox extents = points.GetExtents();
  cgPointTree tree(static_cast<int>(state.range(0)), extents.min, extents.max);
  tree.Populate(points);
  std::mt19937 rng(2);
  constexpr int kQueries = 8, kTreeRepeats = 256;
  oxu::bench::Paired paired;
  for (auto _ : state) {
    cgPoint queries[kQueries];
    for (cgPoint& q : queries) q = query(rng);
    const double brute = paired.Round(
        [&] {
          cgPoint closest;
          double distance = 0;
          return oxu::bench::Timed([&] {
                   for (int k = 0; k < kTreeRepeats; ++k)
                     for (const cgPoint& q : queries)
                       benchmark::DoNotOptimize(tree.FindClosestPoint(q, closest, distance));
                 }) / (kQueries * kTreeRepeats);
        },
        [&] {
          return oxu::bench::Timed([&] {
                   for (const cgPoint& q : queries) {
                     double best = 1e300;
                     for (int i = 0; i < kPoints; ++i) best = std::min(best, q.GetDistance(points[i]));
                     benchmark::DoNotOptimize(best);
                   }
                 }) / kQueries;
        });
    state.SetIterationTime(brute);
  }
  state.counters["octree_us"] = 1e6 * paired.anchor_s();
  state.counters["brute_us"] = 1e6 * paired.subject_s();
  state.counters["speedup"] = paired.ratio();
}
BENCHMARK(BM_BruteForceOverOctree)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_OctreeBuild(benchmark::State& state) {
  cgPointList& points = cloud();
  const cgBox extents = points.GetExtents();
  for (auto _ : state) {
    cgPointTree tree(static_cast<int>(state.range(0)), extents.min, extents.max);
    tree.Populate(points);
  }
}
BENCHMARK(BM_OctreeBuild)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
