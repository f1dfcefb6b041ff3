// Object-manager costs: plain writes, propagation through a chain of links, method dispatch,
// a write's cost against the size of the network, running a command text, and asking whether a
// large group changed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "kit/kernel/err.h"
#include "kit/kernel/om.h"

namespace {

void fresh() {
  OMreset();
  OMbase_init();
}

OMobj_id at(const char* path) { return OMfind_str_subobj(OMinst_obj, path, 0); }

long g_runs = 0;
int count_runs(OMobj_id, int, int) {
  ++g_runs;
  return 1;
}

// Writes to a value that nothing reads.
void BM_PlainWrite(benchmark::State& state) {
  fresh();
  OMbrestore_mem(OMinst_obj, "group G { int v = 0; };", 0);
  OMobj_id v = at("G.v");
  int i = 0;
  for (auto _ : state) OMset_int_val(v, ++i);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainWrite);

// A write at the head of a chain of N links (a1 = a0 + 1, a2 = a1 + 1, ...).
void BM_ChainPropagation(benchmark::State& state) {
  fresh();
  const int n = static_cast<int>(state.range(0));
  std::string text = "group C {\n int a0 = 0;\n";
  for (int k = 1; k <= n; ++k) text += " int a" + std::to_string(k) + " = a" + std::to_string(k - 1) + " + 1;\n";
  text += "};";
  OMbrestore_mem(OMinst_obj, text.c_str(), 0);
  OMobj_id head = at("C.a0");
  int i = 0;
  for (auto _ : state) OMset_int_val(head, ++i);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ChainPropagation)->Arg(100)->Arg(10000);

// A write that runs a module's method.
void BM_MethodDispatch(benchmark::State& state) {
  fresh();
  OMadd_named_func(&count_runs, OMstr_to_name("count_runs"));
  OMbrestore_mem(OMinst_obj, "group M { int trigger = 0; int+req file = 1; method upd = \"count_runs\"; };", 0);
  OMobj_id t = at("M.trigger");
  int i = 0;
  g_runs = 0;
  for (auto _ : state) OMset_int_val(t, ++i);
  state.SetItemsProcessed(state.iterations());
  state.counters["runs_per_write"] = static_cast<double>(g_runs) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MethodDispatch);

// A write with one dependant in networks of growing size: the cost should stay flat.
void BM_WriteInLargeNetwork(benchmark::State& state) {
  fresh();
  const int n = static_cast<int>(state.range(0));
  std::string text = "group Big {\n";
  for (int k = 0; k < n; ++k) text += " int v" + std::to_string(k) + " = 0; int w" + std::to_string(k) + " = v" + std::to_string(k) + " * 2;\n";
  text += "};";
  OMbrestore_mem(OMinst_obj, text.c_str(), 0);
  OMobj_id v = at("Big.v0");
  int i = 0;
  for (auto _ : state) OMset_int_val(v, ++i);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteInLargeNetwork)->Arg(100)->Arg(10000)->Arg(100000);

// One command of the settings text, parsed and run.
void BM_ParseCommand(benchmark::State& state) {
  fresh();
  OMbrestore_mem(OMinst_obj, "group Iscene { group View { group View { float back_col[] = {0, 0, 0}; }; }; };", 0);
  const char* text = "Iscene.View.View.back_col = {0.500000, 0.250000, 1.000000};";
  for (auto _ : state) OMparse_buffer(OMinst_obj, text, 0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseCommand);

}  // namespace

// Whether a group of N values, nested two deep, changed after a number: what the widget layer asks
// of every widget at each tick of the network's timers (one value written between the asks).
void BM_ChangedAfterInLargeGroup(benchmark::State& state) {
  fresh();
  const int n = static_cast<int>(state.range(0));
  std::string text = "group W {\n";
  for (int g = 0; g < n / 10; ++g) {
    text += " group g" + std::to_string(g) + " {";
    for (int k = 0; k < 10; ++k) text += " int v" + std::to_string(k) + " = 0;";
    text += " };\n";
  }
  text += "};\ngroup Other { int t = 0; };";
  OMbrestore_mem(OMinst_obj, text.c_str(), 0);
  OMobj_id w = at("W"), t = at("Other.t");
  int i = 0;
  for (auto _ : state) {
    const std::uint64_t seen = OMget_change_number();
    OMset_int_val(t, ++i);
    benchmark::DoNotOptimize(OMchanged_after(w, seen));
  }
}
BENCHMARK(BM_ChangedAfterInLargeGroup)->Arg(100)->Arg(10000);

BENCHMARK_MAIN();
