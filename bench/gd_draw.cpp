// The graphics display: drawing 10^5 and 10^6 triangles at 1280 x 720 with the software
// renderer against a plain vertex-array draw of the same triangles in the same Mesa context,
// and switching between frames of 10^4 objects.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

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
  explicit TriangleScene(int n) : mesh(n) {
    gdtest::Prim pr = gdtest::make_prim(GD_PRIM_TRIANGLES, mesh.verts);
    gdtest::set_quad_cells(pr, mesh.cells, 3);
    gdtest::set_normals(pr, mesh.normals);
    scene.add(pr, gdtest::props_color(0.8f, 0.5f, 0.2f));
  }
};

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
BENCHMARK(BM_SoftwareDrawTriangles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same triangles drawn directly: one lit vertex-array draw, no scene walk.
void BM_PlainVertexArrayDraw(benchmark::State& state) {
  Mesh mesh(int(state.range(0)));
  gd::SoftwareRenderer* r = start(state);
  if (!r) return;
  const gd::GLFuncs& gl = r->gl();
  GDcamera cam{};
  cam.from[2] = 12, cam.up[1] = 1, cam.fov = 45, cam.hither = 1, cam.yon = 100;
  float view[16], proj[16];
  gd::camera_matrices(cam, kW, kH, view, proj);
  float light[4] = {0, 0, 1, 0}, white[4] = {0.7f, 0.7f, 0.7f, 1};
  auto draw = [&] {
    gl.Viewport(0, 0, kW, kH);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(proj);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Enable(GL_LIGHTING);
    gl.Enable(GL_LIGHT0);
    gl.Lightfv(GL_LIGHT0, GL_POSITION, light);
    gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);  // lit as the renderer lights surfaces
    gl.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    gl.Enable(GL_COLOR_MATERIAL);
    gl.LoadMatrixf(view);
    gl.Color4f(0.8f, 0.5f, 0.2f, 1);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_NORMAL_ARRAY);
    gl.VertexPointer(3, GL_FLOAT, 0, mesh.verts.data());
    gl.NormalPointer(GL_FLOAT, 0, mesh.normals.data());
    gl.DrawElements(GL_TRIANGLES, GLsizei(mesh.cells.size()), GL_UNSIGNED_INT, mesh.cells.data());
    gl.DisableClientState(GL_NORMAL_ARRAY);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.Finish();
  };
  for (int i = 0; i < 3; ++i) draw();  // the same warm-up as the renderer's
  for (auto _ : state) draw();
  r->release();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainVertexArrayDraw)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Frames of 10^4 objects each (one point record shared by all): selecting another frame, and
// selecting it together with the walk that drawing it takes.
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

void BM_FrameSwitch(benchmark::State& state) {
  FrameScene fs(int(state.range(0)), 20);
  int frame = 0;
  for (auto _ : state) {
    frame = (frame + 7) % 20;
    GDview_set_frame(fs.scene.view, frame);
    benchmark::DoNotOptimize(fs.scene.flipbook->cur);
  }
}
BENCHMARK(BM_FrameSwitch)->Arg(10000)->Unit(benchmark::kMicrosecond);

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
