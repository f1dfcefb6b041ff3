// Nearest-point queries over 10^6 scattered points: the octree at several depths beside a
// brute-force scan of the same points (goal: the tree at least 100 times faster).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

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

void BM_BruteForceNearest(benchmark::State& state) {
  cgPointList& points = cloud();
  std::mt19937 rng(2);
  for (auto _ : state) {
    const cgPoint p = query(rng);
    double best = 1e300;
    for (int i = 0; i < kPoints; ++i) best = std::min(best, p.GetDistance(points[i]));
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BruteForceNearest);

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
