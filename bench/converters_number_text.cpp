// The text of the values of converted files, per value: "%lf" alone (format_lf) against the value
// form that writes the values below 0.1 as "%e" (format_value), one by one and as runs
// (format_lf_run, eight side by side where the processor can), over heads (80 to 120), small
// values (concentrations of 1e-9 to 1e-2, in exponent form) and a mix of both; printf("%e") is
// the anchor of the small ones.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "converters/formats/NumberText.h"

namespace {

using oxu::formats::format_lf;
using oxu::formats::format_value;

constexpr int kValues = 1 << 16;

// 0: heads, 1: small values, 2: both, alternating in runs of a few values.
const std::vector<double>& Values(int kind) {
  static const std::vector<std::vector<double>> sets = [] {
    std::vector<std::vector<double>> s(3);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> head(80.0, 120.0), power(-9.0, -2.0);
    for (int i = 0; i < kValues; ++i) {
      const double h = head(rng), c = std::pow(10.0, power(rng));
      s[0].push_back(h);
      s[1].push_back(c);
      s[2].push_back((i / 5) % 2 ? h : c);
    }
    return s;
  }();
  return sets[static_cast<std::size_t>(kind)];
}

template <char* (*Format)(char*, double)>
void OneByOne(benchmark::State& state) {
  const std::vector<double>& values = Values(static_cast<int>(state.range(0)));
  std::vector<char> text(values.size() * oxu::formats::kShortLfRun);
  for (auto _ : state) {
    char* at = text.data();
    for (double v : values) at = Format(at, v);
    benchmark::DoNotOptimize(at);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_FormatLf(benchmark::State& state) { OneByOne<format_lf>(state); }
void BM_FormatValue(benchmark::State& state) { OneByOne<format_value>(state); }

void BM_FormatValueRun(benchmark::State& state) {
  const std::vector<double>& values = Values(static_cast<int>(state.range(0)));
  std::vector<char> text(values.size() * oxu::formats::kShortLfRun);
  const char tail[4] = {'\r', '\n', 0, 0};
  for (auto _ : state)
    benchmark::DoNotOptimize(oxu::formats::format_lf_run(text.data(), values.data(), values.size(), tail, 2));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

void BM_PrintfE(benchmark::State& state) {
  const std::vector<double>& values = Values(1);
  std::vector<char> text(values.size() * oxu::formats::kShortLfRun);
  for (auto _ : state) {
    char* at = text.data();
    for (double v : values) at += std::snprintf(at, oxu::formats::kShortLfRun, "%e", v);
    benchmark::DoNotOptimize(at);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}

}  // namespace

BENCHMARK(BM_FormatLf)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FormatValue)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_FormatValueRun)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_PrintfE);

BENCHMARK_MAIN();
