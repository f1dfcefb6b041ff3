// The graphics display: drawing 10^5 and 10^6 triangles at 1280 x 720 with the software
// renderer against a plain vertex-array draw of the same triangles in the same Mesa context,
// and switching between frames of 10^4 objects.
//
// The plain draw hands the mesh's arrays to glDrawElements as they are, with the lighting that
// gives the renderer's picture (checked pixel for pixel before timing); both end with glFinish.
// Mesa's rasteriser threads make single runs noisy: compare medians
// (--benchmark_enable_random_interleaving=true spreads the load over both), or the paired
// benchmark, which times both draws in every iteration and reports their ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_util.h"
#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_record.h"
#include "kit/gd/gd_soft.h"
#include "tests/gd/gd_scene.h"

namespace {

constexpr int kW = 1280, kH = 720;

// A grid of n triangles (two per square) over [-4, 4]^2, waved in z, with normals.
struct Mesh {
  std::vector<float> verts, normals;
  std::vector<int> cells;
  explicit Mesh(int ntris) {
    int side = int(std::ceil(std::sqrt(ntris / 2.0)));
    for (int j = 0; j <= side; ++j)
      for (int i = 0; i <= side; ++i) {
        float x = -4 + 8.0f * i / side, y = -4 + 8.0f * j / side;
        verts.insert(verts.end(), {x, y, 0.3f * std::sin(x) * std::cos(y)});
        normals.insert(normals.end(), {0, 0, 1});
      }
    for (int j = 0; j < side && int(cells.size()) / 3 < ntris; ++j)
      for (int i = 0; i < side && int(cells.size()) / 3 < ntris; ++i) {
        int a = j * (side + 1) + i, b = a + 1, c = a + side + 1, d = c + 1;
        cells.insert(cells.end(), {a, b, d});
        if (int(cells.size()) / 3 < ntris) cells.insert(cells.end(), {a, d, c});
      }
  }
};

// The software renderer with its framebuffer for 1280 x 720 current, or null (the benchmark
// is then skipped).
gd::SoftwareRenderer* start(benchmark::State& state) {
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  if (!r || !r->make_current(kW, kH)) {
    state.SkipWithError("no software renderer");
    return nullptr;
  }
  return r;
}

struct TriangleScene {
  Mesh mesh;
  gdtest::Scene scene;
  GDprops* props;
  explicit TriangleScene(int n) : mesh(n), props(gdtest::props_color(0.8f, 0.5f, 0.2f)) {
    gdtest::Prim pr = gdtest::make_prim(GD_PRIM_TRIANGLES, mesh.verts);
    gdtest::set_quad_cells(pr, mesh.cells, 3);
    gdtest::set_normals(pr, mesh.normals);
    scene.add(pr, props);
  }
};

// The scene's triangles in one lit vertex-array draw straight from the mesh's arrays, no scene
// walk: the view's first light and the object's properties set as the renderer sets them for
// this scene (diffuse and specular strengths scaled by the material, the faint ambient term).
class PlainDraw {
 public:
  PlainDraw(const gd::GLFuncs& gl, const TriangleScene& ts) : gl_(gl), ts_(ts) {
    gd::camera_matrices(*ts.scene.camera, kW, kH, view_, proj_);
  }
  void operator()() const {
    const GDprops& pr = *ts_.props;
    const GDlight& l = ts_.scene.view->lights[0];
    const float ka = pr.material[0], kd = pr.material[1], ks = pr.material[2];
    float pos[4] = {l.dir[0], l.dir[1], l.dir[2], 0};
    float diffuse[4] = {l.col[0] * kd, l.col[1] * kd, l.col[2] * kd, 1};
    float specular[4] = {l.col[0] * ks, l.col[1] * ks, l.col[2] * ks, 1};
    float black[4] = {0, 0, 0, 1};
    float ambient[4] = {ka * 0.2f, ka * 0.2f, ka * 0.2f, 1};
    float spec_col[4] = {pr.spec_col[0], pr.spec_col[1], pr.spec_col[2], 1};
    const float* bg = ts_.scene.view->back_col;
    gl_.Viewport(0, 0, kW, kH);
    gl_.ClearColor(bg[0], bg[1], bg[2], 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_.Enable(GL_DEPTH_TEST);
    gl_.MatrixMode(GL_PROJECTION);
    gl_.LoadMatrixf(proj_);
    gl_.MatrixMode(GL_MODELVIEW);
    gl_.LoadIdentity();
    gl_.Enable(GL_LIGHTING);
    gl_.Enable(GL_LIGHT0);
    gl_.Lightfv(GL_LIGHT0, GL_POSITION, pos);
    gl_.Lightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    gl_.Lightfv(GL_LIGHT0, GL_SPECULAR, specular);
    gl_.Lightfv(GL_LIGHT0, GL_AMBIENT, black);
    gl_.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    gl_.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    gl_.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec_col);
    gl_.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, pr.material[3]);
    gl_.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    gl_.Enable(GL_COLOR_MATERIAL);
    gl_.LoadMatrixf(view_);
    gl_.Color4f(pr.color[0], pr.color[1], pr.color[2], 1);
    const Mesh& m = ts_.mesh;
    gl_.EnableClientState(GL_VERTEX_ARRAY);
    gl_.EnableClientState(GL_NORMAL_ARRAY);
    gl_.VertexPointer(3, GL_FLOAT, 0, m.verts.data());
    gl_.NormalPointer(GL_FLOAT, 0, m.normals.data());
    gl_.DrawElements(GL_TRIANGLES, GLsizei(m.cells.size()), GL_UNSIGNED_INT, m.cells.data());
    gl_.DisableClientState(GL_NORMAL_ARRAY);
    gl_.DisableClientState(GL_VERTEX_ARRAY);
    gl_.Finish();
  }

 private:
  const gd::GLFuncs& gl_;
  const TriangleScene& ts_;
  float view_[16], proj_[16];
};

std::vector<unsigned char> read_picture(const gd::GLFuncs& gl) {
  std::vector<unsigned char> px(std::size_t(kW) * kH * 4);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  return px;
}

// The renderer and the plain draw give the same picture (else the timing compares different
// work); the benchmark is skipped when they do not.
bool same_picture(benchmark::State& state, const gd::GLFuncs& gl, gd::GLRenderer& renderer, const TriangleScene& ts,
                  const PlainDraw& plain) {
  gd::draw_view(ts.scene.view, kW, kH, renderer);
  std::vector<unsigned char> ours = read_picture(gl);
  plain();
  if (read_picture(gl) == ours) return true;
  state.SkipWithError("the plain draw's picture differs from the renderer's");
  return false;
}

void BM_SoftwareDrawTriangles(benchmark::State& state) {
  TriangleScene ts(int(state.range(0)));
  gd::SoftwareRenderer* r = start(state);
  if (!r) return;
  gd::GLRenderer renderer(r->gl());
  // Warm-up: the records are checked on the first draw, and Mesa settles its buffers.
  for (int i = 0; i < 3; ++i) gd::draw_view(ts.scene.view, kW, kH, renderer);
  for (auto _ : state) gd::draw_view(ts.scene.view, kW, kH, renderer);  // ends with glFinish
  r->release();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SoftwareDrawTriangles)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same triangles drawn directly.
void BM_PlainVertexArrayDraw(benchmark::State& state) {
  TriangleScene ts(int(state.range(0)));
  gd::SoftwareRenderer* r = start(state);
  if (!r) return;
  PlainDraw plain(r->gl(), ts);
  gd::GLRenderer renderer(r->gl());
  if (!same_picture(state, r->gl(), renderer, ts, plain)) {
    r->release();
    return;
  }
  for (int i = 0; i < 3; ++i) plain();  // the same warm-up as the renderer's
  for (auto _ : state) plain();
  r->release();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainVertexArrayDraw)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Both draws in every iteration, in turns (which goes first alternates), so that both meet the
// same load: the iteration time is their sum; `renderer_ms` and `plain_ms` are the medians of
// each draw's wall time and `ratio` the median of the renderer's time over the plain draw's in
// the same iteration (below 1: the renderer is faster).
void BM_RendererAgainstPlainDraw(benchmark::State& state) {
  TriangleScene ts(int(state.range(0)));
  gd::SoftwareRenderer* r = start(state);
  if (!r) return;
  PlainDraw plain(r->gl(), ts);
  oxu::bench::Paired paired;
  gd::GLRenderer renderer(r->gl());
  if (same_picture(state, r->gl(), renderer, ts, plain)) {
    auto ours = [&] { gd::draw_view(ts.scene.view, kW, kH, renderer); };
    for (int i = 0; i < 3; ++i) ours(), plain();
    for (auto _ : state)
      paired.Round([&] { return oxu::bench::Timed(plain); }, [&] { return oxu::bench::Timed(ours); });
  }
  r->release();
  paired.Report(state, "plain", "renderer");
}
BENCHMARK(BM_RendererAgainstPlainDraw)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Frames of 10^4 objects each (one point record shared by all): selecting another frame together
// with the walk over its objects that drawing it takes (selecting alone only sets an index).
struct FrameScene {
  gdtest::Scene scene{0};
  explicit FrameScene(int nobjs, int nframes) {
    gdtest::Prim pr = gdtest::make_prim(GD_PRIM_POINTS, {0, 0, 0, 1, 1, 1});
    for (int f = 0; f < nframes; ++f) {
      GDframe* frame = GDflipbook_add_frame(scene.flipbook, nobjs);
      for (int i = 0; i < nobjs; ++i) frame->objs[i] = gdtest::object_with(pr.cache);
    }
    GDview_set_frame_count(scene.view, nframes);
  }
};

void BM_FrameSwitchAndWalk(benchmark::State& state) {
  FrameScene fs(int(state.range(0)), 20);
  gd::RecordingRenderer rec;
  int frame = 0;
  for (auto _ : state) {
    frame = (frame + 7) % 20;
    GDview_set_frame(fs.scene.view, frame);
    gd::draw_view(fs.scene.view, kW, kH, rec);
  }
}
BENCHMARK(BM_FrameSwitchAndWalk)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
