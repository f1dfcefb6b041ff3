// The view's mouse on the bundled example model: one pointer event of a drag (through the track
// editor's transform editor) and the software renderer's new picture of the view, as the view
// window makes it after every event, at the player's view size (702 x 661). The goal is below
// 16 ms per event on 8 cores.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "flipbook/view/GFAFileRead.h"
#include "kit/gd/gd_modules.h"
#include "kit/gd/gd_soft.h"
#include "kit/gd/gd_track.h"
#include "tools/gfa/gfa_fixture.h"
#include "bench/bench_util.h"
#include "tools/gfa/gfa_flipbook.h"

namespace {

constexpr int kW = 702, kH = 661;

// The scene network of the player's kind with the example model read into its view, the track
// editor on the top object.
GDview* example_scene(benchmark::State& state) {
  static GDview* view = nullptr;
  if (view) return view;
  OMbase_init();
  if (!GDkit_init() || !OMbrestore_mem(OMinst_obj, R"(
group P {
  Iscene3D Iscene { View { View { renderer = 0; }; }; };
  Uscene_editor Uscene_editor { view_in => Iscene.View.View; };
};
)", 0)) {
    state.SkipWithError("no scene network");
    return nullptr;
  }
  auto* v = static_cast<GDview*>(GDget_local(OMfind_str_subobj(OMinst_obj, "P.Iscene.View.View", 0), nullptr));
  char dir[] = "/tmp/bench-track-XXXXXX";
  if (!v || !mkdtemp(dir)) {
    state.SkipWithError("no view");
    return nullptr;
  }
  oxu::bench::RemoveWhenGone(dir);
  std::string path = std::string(dir) + "/example.kd";
  gfafix::write_file(path, gfafix::example_model());
  ReadGFAFile(v, path.c_str(), 0);
  unlink(path.c_str());
  rmdir(dir);
  GDview_set_frame(v, 0);
  OMparse_buffer(OMinst_obj, "P.Uscene_editor.View_Editor.GDobj_sel.curobj_index = 0;", 0);
  OMparse_buffer(OMinst_obj, "P.Uscene_editor.Track_Editor.Do_RNC.trigger = 1;", 0);
  view = v;
  return view;
}

// One drag per button; each iteration is one pointer event and the redraw it asks for.
void BM_RedrawPerMouseEvent(benchmark::State& state) {
  GDview* view = example_scene(state);
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  if (!view) return;
  if (!r) {
    state.SkipWithError("no software renderer");
    return;
  }
  std::vector<unsigned char> pixels;
  int redraws = 0;
  GDview_changed_func count = [](GDview*, void* n) { ++*static_cast<int*>(n); };
  GDview_add_changed_listener(count, &redraws);
  gd::TrackInteractor track(view);
  const int button = int(state.range(0));
  track.press(kW / 2, kH / 2, button, 0);
  int step = 0;
  for (auto _ : state) {
    // Back and forth across the middle, 6 pixels an event.
    int phase = step++ % 40, dx = phase < 20 ? phase : 40 - phase;
    int before = redraws;
    track.move(kW / 2 - 60 + 6 * dx, kH / 2 + (button == gd::TRACK_LEFT ? 0 : 3 * dx), kW, kH);
    if (redraws != before) r->render(view, kW, kH, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  track.release(kW / 2, kH / 2, kW, kH);
  GDview_remove_changed_listener(count, &redraws);
  state.counters["redraws per event"] = double(redraws) / double(state.iterations());
}
BENCHMARK(BM_RedrawPerMouseEvent)->Arg(gd::TRACK_LEFT)->Arg(gd::TRACK_MIDDLE)->Arg(gd::TRACK_RIGHT)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
