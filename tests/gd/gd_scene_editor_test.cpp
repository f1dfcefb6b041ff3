// The 3-D scene and the scene-editor suite in a network: the top object above the flipbook, the
// object selector, the editors reaching the selected object and the camera, the view's mouse
// (drags and wheel notches through the track editor, without a display), the view's redraw
// mode, picks landing in the object's pick information, lights and the field output.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "gd/gd_scene.h"
#include "kit/gd/fld.h"
#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_modules.h"
#include "kit/gd/gd_pick.h"
#include "kit/gd/gd_track.h"

using namespace gdtest;

namespace {
OMobj_id at(const std::string& path) { return OMfind_str_subobj(OMinst_obj, path.c_str(), 0); }
void run(const std::string& text) { ASSERT_TRUE(OMparse_buffer(OMinst_obj, text.c_str(), 0)) << text; }
double real(const std::string& path) {
  double d = NAN;
  OMget_real_val(at(path), &d);
  return d;
}
int integer(const std::string& path, int fallback = -99) {
  int v = fallback;
  OMget_int_val(at(path), &v);
  return v;
}
std::string text(const std::string& path) {
  char* s = OMret_str_val(at(path), nullptr);
  std::string out = s ? s : "<empty>";
  free(s);
  return out;
}
OMobj_id target(const std::string& path) {
  OMobj_id t = OMnull_obj;
  OMobj_id ref = at(path);
  if (OMis_null_obj(ref) || !OMget_obj_val(ref, &t) || OMequal_objs(t, ref)) return OMnull_obj;
  return t;
}

int g_redraws = 0;
void count_redraws(GDview*, void*) { ++g_redraws; }

// A scene network as the player builds it, with a flipbook frame of one triangle from
// (1, 1, 1) to (5, 3, 1) under the view's top object.
class GdSceneEditor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OMbase_init();
    ASSERT_TRUE(GDkit_init());
    ASSERT_TRUE(OMbrestore_mem(OMinst_obj, R"(
group P {
  Iscene3D Iscene { };
  Uscene_editor Uscene_editor { view_in => Iscene.View.View; };
  group &top_obj => Iscene.View.View.picked_camera.objects[0];
};
)", 0));
  }
  static void TearDownTestSuite() { OMparse_buffer(OMinst_obj, "-P;", 0); }
  void SetUp() override {
    view = static_cast<GDview*>(GDget_local(at("P.Iscene.View.View"), nullptr));
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->ncameras, 1);
    triangle_frame(view);
    run("P.Uscene_editor.Track_Editor.GDxform_edit.reset = 1;");
    run("P.Uscene_editor.View_Editor.GDobj_sel.curobj_index = 0;");
  }
  GDview* view = nullptr;
};
}  // namespace

TEST_F(GdSceneEditor, TheTopObjectCarriesTheFlipbookAndTheSelectorFindsIt) {
  GDcamera* c = view->cameras[0];
  ASSERT_EQ(c->nobjs, 1);
  EXPECT_TRUE(OMequal_objs(c->objs[0]->obj_id, at("P.Iscene.Top.Top")));
  OMobj_id top_obj = target("P.top_obj");
  EXPECT_TRUE(OMequal_objs(top_obj, at("P.Iscene.Top.Top")));

  EXPECT_EQ(integer("P.Uscene_editor.View_Editor.GDobj_sel.curobj_index"), 0);
  EXPECT_EQ(text("P.Uscene_editor.View_Editor.GDobj_sel.curr_obj"), "Top");
  EXPECT_TRUE(OMequal_objs(target("P.Uscene_editor.View_Editor.GDobj_sel.cur_obj"), at("P.Iscene.Top.Top")));
  char* name = OMret_str_array_val(at("P.Uscene_editor.View_Editor.GDobj_sel.obj_names"), 0, nullptr, 0);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Top");
  free(name);

  // Out of range and unknown names select nothing; the name "Top" selects it again.
  run("P.Uscene_editor.View_Editor.GDobj_sel.curobj_index = 3;");
  EXPECT_TRUE(OMis_null_obj(target("P.Uscene_editor.View_Editor.GDobj_sel.cur_obj")));
  EXPECT_EQ(text("P.Uscene_editor.View_Editor.GDobj_sel.curr_obj"), "");
  run("P.Uscene_editor.View_Editor.GDobj_sel.curr_obj = \"Nothing\";");
  EXPECT_EQ(integer("P.Uscene_editor.View_Editor.GDobj_sel.curobj_index"), -1);
  run("P.Uscene_editor.View_Editor.GDobj_sel.curr_obj = \"Top\";");
  EXPECT_EQ(integer("P.Uscene_editor.View_Editor.GDobj_sel.curobj_index"), 0);
  EXPECT_TRUE(OMequal_objs(target("P.Uscene_editor.View_Editor.GDobj_sel.cur_obj"), at("P.Iscene.Top.Top")));
}

TEST_F(GdSceneEditor, TrackEditorsMoveTheTopObjectAndWithItTheFlipbook) {
  // Reset, normalise and centre (the track editor's RNC button): the triangle's extent is 4 x 2.
  run("P.Uscene_editor.Track_Editor.Do_RNC.trigger = 1;");
  EXPECT_NEAR(real("P.Uscene_editor.Track_Editor.GDxform_edit.abs_scale"), 6.0 / 4.0, 1e-6);
  EXPECT_NEAR(real("P.Uscene_editor.Track_Editor.GDxform_edit.x_cent"), 3, 1e-6);
  EXPECT_NEAR(real("P.Uscene_editor.Track_Editor.GDxform_edit.y_cent"), 2, 1e-6);
  // The editor wrote the selected object's transform; the frame is drawn with it.
  std::vector<gd::DrawItem> items;
  gd::collect_view(view, items);
  ASSERT_EQ(items.size(), 1u);
  float top[16];
  GDxform_get_full(view->cameras[0]->objs[0]->xform, top);
  EXPECT_FLOAT_EQ(top[0], 1.5f);
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(items[0].state.model[k], top[k]) << k;
  EXPECT_EQ(items[0].state.top, view->cameras[0]->objs[0]);

  // Properties of the top object reach what is drawn below it.
  run("P.Iscene.Top.Props.material = {0.301, 0.702, 0., 20.};");
  gd::collect_view(view, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FLOAT_EQ(items[0].state.props->material[1], 0.702f);
  // Modes: surfaces off hides the triangle; hiding the top object hides the frame.
  run("P.Iscene.Top.Modes.mode = {0, 0, 1, 0, 0};");
  gd::collect_view(view, items);
  EXPECT_TRUE(items.empty());
  run("P.Iscene.Top.Modes.mode = {0, 0, 0, 0, 0};");
  run("P.Iscene.Top.Top.visible = 0;");
  gd::collect_view(view, items);
  EXPECT_TRUE(items.empty());
  run("P.Iscene.Top.Top.visible = 1;");
  gd::collect_view(view, items);
  EXPECT_EQ(items.size(), 1u);
}

// ---- the view's mouse (the track interactor): drags and wheel notches against the transform

std::array<double, 16> values(const std::string& path, int n) {
  std::array<double, 16> v;
  v.fill(0);
  for (int i = 0; i < n; ++i) OMget_rarray_val(at(path), i, &v[std::size_t(i)]);
  return v;
}

const std::string kTop = "P.Iscene.Top.Top.xform.";

// The 3 x 3 part (row-vector convention) of s times a turn of `deg` degrees about axis 0, 1 or 2.
std::array<double, 9> turn(double s, int axis, double deg) {
  double a = deg * 3.14159265358979 / 180, c = std::cos(a), n = std::sin(a);
  std::array<double, 9> m{};
  int i = (axis + 1) % 3, j = (axis + 2) % 3;
  m[std::size_t(axis * 3 + axis)] = s;
  m[std::size_t(i * 3 + i)] = s * c;
  m[std::size_t(i * 3 + j)] = s * n;
  m[std::size_t(j * 3 + i)] = -s * n;
  m[std::size_t(j * 3 + j)] = s * c;
  return m;
}

// The view's mouse on the scene: a drag from (x0, y0) to (x1, y1) passing (xm, ym), in a window
// of kW x kH pixels.
constexpr int kW = 200, kH = 200;
bool drag(GDview* view, int x0, int y0, int xm, int ym, int x1, int y1, int button, int mods) {
  gd::TrackInteractor t(view);
  t.press(x0, y0, button, mods);
  t.move(xm, ym, kW, kH);
  t.move(x1, y1, kW, kH);
  return t.release(x1, y1, kW, kH);
}

TEST_F(GdSceneEditor, DragsTurnMoveAndScaleAboutTheCentreThroughTheTransformEditor) {
  ASSERT_TRUE(OMequal_objs(GDview_track_editor(view), at("P.Uscene_editor.Track_Editor.GDtrack_edit")));
  // The window shows 2 x 4.9706 units across 200 pixels; the trackball's radius is 100 pixels.
  const double unit = 2 * 12 * std::tan(22.5 * 3.14159265358979 / 180) / kW;
  const double across = std::acos(0.82) * 180 / 3.14159265358979;  // (-0.3, 0, .95) to (0.3, 0, .95)
  struct Case {
    const char* what;
    int x0, y0, x1, y1, button, mods;
    int xm, ym;  // passed on the way
    std::array<double, 9> mat;
    std::array<double, 3> xlate;
  };
  const Case cases[] = {
      {"right, up a quarter: doubled", 100, 100, 100, 50, gd::TRACK_RIGHT, 0, 100, 75, turn(3, 0, 0), {0, 0, 0}},
      {"ctrl+left likewise", 100, 100, 100, 50, gd::TRACK_LEFT, gd::TRACK_CTRL, 100, 75, turn(3, 0, 0), {0, 0, 0}},
      {"right, down a quarter: halved", 100, 100, 100, 150, gd::TRACK_RIGHT, 0, 100, 125, turn(0.75, 0, 0), {0, 0, 0}},
      {"middle, 50 right: moved", 100, 100, 150, 100, gd::TRACK_MIDDLE, 0, 125, 100, turn(1.5, 0, 0), {50 * unit, 0, 0}},
      {"shift+left, 40 up: moved", 100, 100, 100, 60, gd::TRACK_LEFT, gd::TRACK_SHIFT, 100, 80, turn(1.5, 0, 0), {0, 40 * unit, 0}},
      {"left across the middle: about y", 70, 100, 130, 100, gd::TRACK_LEFT, 0, 100, 100, turn(1.5, 1, across), {0, 0, 0}},
      {"left down the middle: about x", 100, 70, 100, 130, gd::TRACK_LEFT, 0, 100, 100, turn(1.5, 0, across), {0, 0, 0}},
      // Outside the ball (the pointer may leave the window while it drags) a drag rolls.
      {"left along the rim: rolled", 190, 10, 10, 10, gd::TRACK_LEFT, 0, 100, -20, turn(1.5, 2, 90), {0, 0, 0}},
      {"right, 2 pixels: a click", 100, 100, 102, 101, gd::TRACK_RIGHT, 0, 101, 100, turn(1.5, 0, 0), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    run("P.Uscene_editor.Track_Editor.Do_RNC.trigger = 1;");
    bool click = drag(view, c.x0, c.y0, c.xm, c.ym, c.x1, c.y1, c.button, c.mods);
    EXPECT_EQ(click, std::abs(c.x1 - c.x0) < 4 && std::abs(c.y1 - c.y0) < 4) << c.what;
    auto mat = values(kTop + "mat", 16), xlate = values(kTop + "xlate", 3), center = values(kTop + "center", 3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(mat[std::size_t(4 * i + j)], c.mat[std::size_t(3 * i + j)], 1e-4) << c.what << " " << i << j;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(xlate[std::size_t(k)], c.xlate[std::size_t(k)], 1e-4) << c.what << " xlate " << k;
    // The centre stays; it is where the transform turns and scales.
    const double mid[3] = {3, 2, 1};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(center[std::size_t(k)], mid[k], 1e-5) << c.what;
  }
}

TEST_F(GdSceneEditor, ZeroLengthDragChangesNothingAndWheelNotchesZoomAboutTheCentre) {
  auto mat = values(kTop + "mat", 16), xlate = values(kTop + "xlate", 3);
  gd::TrackInteractor t(view);
  t.press(50, 60, gd::TRACK_LEFT, 0);
  EXPECT_FALSE(t.move(50, 60, kW, kH));
  EXPECT_TRUE(t.release(50, 60, kW, kH)) << "a click: the window picks";
  t.press(50, 60, gd::TRACK_RIGHT, 0);
  t.move(50, 60, kW, kH);
  EXPECT_TRUE(t.release(50, 60, kW, kH));
  EXPECT_EQ(values(kTop + "mat", 16), mat);
  EXPECT_EQ(values(kTop + "xlate", 3), xlate);
  // A release beyond the click distance is a drag, also without moves between.
  t.press(50, 60, gd::TRACK_MIDDLE, 0);
  EXPECT_FALSE(t.release(50, 60 + 2 * gd::TrackInteractor::kClickDistance, kW, kH));
  EXPECT_LT(values(kTop + "xlate", 3)[1], -0.3) << "8 pixels down";

  // Each drag that ended counts on the track editor.
  int ends = 0;
  OMget_int_val(at("P.Uscene_editor.Track_Editor.GDtrack_edit.track_end"), &ends);
  EXPECT_FALSE(drag(view, 100, 100, 100, 75, 100, 50, gd::TRACK_RIGHT, 0));
  int now = 0;
  OMget_int_val(at("P.Uscene_editor.Track_Editor.GDtrack_edit.track_end"), &now);
  EXPECT_EQ(now, ends + 1);

  // Wheel notches: the wheel value's ratio scales about the centre.
  run("P.Uscene_editor.Track_Editor.Do_RNC.trigger = 1;");
  const std::string wheel = "P.Uscene_editor.Track_Editor.GDtrack_edit.wheel_scale";
  const double notches[][2] = {{1.1, 1.5 * 1.1}, {1.21, 1.5 * 1.21}, {1.1, 1.5 * 1.1}, {1.1, 1.5 * 1.1}};
  for (const auto& n : notches) {
    OMset_real_val(at(wheel), n[0]);
    EXPECT_NEAR(values(kTop + "mat", 16)[0], n[1], 1e-4) << n[0];
    EXPECT_NEAR(values(kTop + "center", 3)[0], 3.0, 1e-6);
    EXPECT_NEAR(values(kTop + "xlate", 3)[0], 0.0, 1e-6);
  }
  OMset_real_val(at(wheel), 1.0);
}

TEST_F(GdSceneEditor, ViewEditorAndRedrawMode) {
  run("P.Uscene_editor.View_Editor.GDview_edit.renderer = 0;");
  EXPECT_EQ(view->renderer, GD_RENDERER_SOFTWARE);
  EXPECT_EQ(integer("P.Iscene.View.View.renderer"), 0);
  run("P.Uscene_editor.View_Editor.GDview_edit.back_col = {0., 0.5, 0.};");
  EXPECT_FLOAT_EQ(view->back_col[1], 0.5f);

  GDview_add_changed_listener(count_redraws, nullptr);
  g_redraws = 0;
  run("P.Iscene.View.View.mode = 0;");
  run("P.Uscene_editor.Track_Editor.GDxform_edit.scale = 2.;");
  run("P.Uscene_editor.Camera_Editor.GDcamera_edit.fov = 30.;");
  EXPECT_EQ(g_redraws, 0);
  EXPECT_EQ(view->redraw_pending, 1);
  run("P.Iscene.View.View.mode = 1;");
  EXPECT_EQ(g_redraws, 1);
  GDview_remove_changed_listener(count_redraws, nullptr);
  run("P.Uscene_editor.View_Editor.GDview_edit.renderer = 1;");
}

TEST_F(GdSceneEditor, CameraEditorWritesTheCameraModule) {
  run("$push\nP.Uscene_editor.Camera_Editor.GDcamera_edit.perspec = 1;\n"
      "P.Uscene_editor.Camera_Editor.GDcamera_edit.fov = 30.;\n"
      "P.Uscene_editor.Camera_Editor.GDcamera_edit.front = -88;\n"
      "P.Uscene_editor.Camera_Editor.GDcamera_edit.back = 112.0;\n$pop\n");
  run("P.Uscene_editor.Camera_Editor.GDcamera_edit.from_z = 20.;");
  GDcamera* c = view->cameras[0];
  EXPECT_EQ(c->perspec, 1);
  EXPECT_FLOAT_EQ(c->fov, 30);
  EXPECT_FLOAT_EQ(c->hither, -88);
  EXPECT_FLOAT_EQ(c->yon, 112);
  EXPECT_FLOAT_EQ(c->from[2], 20);
  EXPECT_NEAR(real("P.Iscene.Camera.Camera.fov"), 30, 1e-6);
  // The camera's own update keeps what the editor gave it.
  run("P.Iscene.Camera.Camera.update = 1;");
  EXPECT_FLOAT_EQ(c->fov, 30);
  EXPECT_FLOAT_EQ(c->from[2], 20);
  run("P.Uscene_editor.Camera_Editor.GDcamera_edit.perspec = 0;");
  run("P.Uscene_editor.Camera_Editor.GDcamera_edit.fov = 45.;");
  run("P.Uscene_editor.Camera_Editor.GDcamera_edit.from_z = 12.;");
  run("P.Uscene_editor.Camera_Editor.GDcamera_edit.front = 1.;");
  run("P.Uscene_editor.Camera_Editor.GDcamera_edit.back = 100.;");
}

TEST_F(GdSceneEditor, PicksLandInTheSelectedObjectsPickInformation) {
  // Camera at (0, 0, 12) looking down -z, orthographic: the triangle lies right of the centre.
  GDpick_result r;
  ASSERT_EQ(GDview_pick(view, 100, 100, 50, 50, &r), 0);
  EXPECT_EQ(GDview_pick_select(view, &r), 0);
  // (4, 1.5) in a 100 x 100 window showing +-4.97 units.
  int x = int(50 + 4.0 / 4.9706 * 50), y = int(50 - 1.5 / 4.9706 * 50);
  ASSERT_EQ(GDview_pick(view, 100, 100, x, y, &r), 1);
  ASSERT_EQ(GDview_pick_select(view, &r), 1);
  const std::string info = "P.Uscene_editor.View_Editor.GDobj_sel.cur_obj.pick_info";
  EXPECT_EQ(integer(info + ".npicked"), 1);
  OMobj_id rec = OMnull_obj;
  ASSERT_TRUE(OMget_array_val(at(info + ".pick_data"), 0, &rec, 0));
  double px = NAN;
  ASSERT_TRUE(OMget_rarray_val(OMfind_str_subobj(rec, "point", 0), 0, &px));
  EXPECT_NEAR(px, 4.0, 0.1);
  EXPECT_TRUE(OMequal_objs(target("P.Iscene.View.View.picked_obj"), at("P.Iscene.Top.Top")));
}

TEST_F(GdSceneEditor, LightsAndFieldOutput) {
  EXPECT_EQ(view->lights[0].state, 1);
  EXPECT_EQ(view->lights[1].state, 0);
  run("P.Iscene.Lights.Light1.state = 1;");
  run("P.Iscene.Lights.Light1.type = 3;");
  EXPECT_EQ(view->lights[1].state, 1);
  EXPECT_EQ(view->lights[1].type, 3);
  run("P.Iscene.Lights.Light1.state = 0;");

  // Capture reaches the scene's field output; clearing it there frees it.
  run("P.Iscene.View.View.width = 6;");
  run("P.Iscene.View.View.height = 4;");
  run("P.Iscene.View.View.output_enabled = 1;");
  int nnodes = 0;
  ASSERT_TRUE(FLDget_nnodes(at("P.Iscene.View.FieldOutput.output"), &nnodes));
  EXPECT_EQ(nnodes, 24);
  run("P.Iscene.View.FieldOutput.clear = 1;");
  EXPECT_FALSE(FLDget_nnodes(at("P.Iscene.View.FieldOutput.output"), &nnodes));
  run("P.Iscene.View.View.output_enabled = 0;");
}

TEST_F(GdSceneEditor, RemovingTheSceneLeavesNoDanglingObjects) {
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj, "group Q { Iscene3D S { }; };", 0));
  auto* v = static_cast<GDview*>(GDget_local(at("Q.S.View.View"), nullptr));
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->cameras[0]->nobjs, 1);
  run("-Q.S.Top;");
  EXPECT_EQ(v->cameras[0]->nobjs, 0);
  run("-Q;");
  EXPECT_EQ(GDget_local(at("Q.S.View.View"), nullptr), nullptr);
}

TEST_F(GdSceneEditor, ChildObjectsOfObjectModulesAreDrawnInTheirParentAndPicked) {
  ASSERT_TRUE(OMbrestore_mem(at("P"), "GDobject_templ Child { };", 0));
  GDobject* child = GDobject_of_module(at("P.Child"));
  ASSERT_NE(child, nullptr);
  Prim pr = make_prim(GD_PRIM_TRIANGLES, {-5, -4, 0, -3, -4, 0, -4, -2, 0});
  set_quad_cells(pr, {0, 1, 2}, 3);
  for (int slot : {GD_RENDERER_SOFTWARE, GD_RENDERER_OPENGL}) {
    child->caches[slot] = pr.cache;
    GDcache_ref(pr.cache);
  }
  std::vector<gd::DrawItem> items;
  gd::collect_view(view, items);
  EXPECT_EQ(items.size(), 1u);  // not a child yet: only the frame

  GDview_add_changed_listener(count_redraws, nullptr);
  g_redraws = 0;
  run("P.Iscene.Top.Top.child_objs => {P.Child};");
  EXPECT_GE(g_redraws, 1);  // the view redraws with its new child
  GDview_remove_changed_listener(count_redraws, nullptr);
  run("P.Iscene.Top.Top.xform.xlate = {1., 0., 0.};");
  gd::collect_view(view, items);
  ASSERT_EQ(items.size(), 2u);
  const GDobject* top = view->cameras[0]->objs[0];
  const gd::DrawItem& drawn = items[0].state.object == child ? items[0] : items[1];
  ASSERT_EQ(drawn.state.object, child);
  EXPECT_EQ(drawn.state.top, top);
  EXPECT_FLOAT_EQ(drawn.state.model[12], 1.0f);  // the parent's transform

  // (-4, -3.5) moved right by 1, in a 100 x 100 window showing +-4.97 units.
  GDpick_result r;
  int x = int(50 + -3.0 / 4.9706 * 50), y = int(50 + 3.5 / 4.9706 * 50);
  ASSERT_EQ(GDview_pick(view, 100, 100, x, y, &r), 1);
  EXPECT_EQ(r.object, child);
  EXPECT_EQ(r.top, top);
  ASSERT_EQ(GDview_pick_select(view, &r), 1);
  EXPECT_EQ(integer("P.Child.pick_info.npicked"), 1);
  EXPECT_TRUE(OMequal_objs(target("P.Iscene.View.View.picked_obj"), at("P.Child")));

  // A child list that leads back to an object being drawn is cut there.
  run("P.Child.child_objs => {P.Iscene.Top.Top, P.Child};");
  gd::collect_view(view, items);
  EXPECT_EQ(items.size(), 2u);
  // A removed child is no longer drawn.
  run("-P.Child;");
  gd::collect_view(view, items);
  EXPECT_EQ(items.size(), 1u);
  run("P.Iscene.Top.Top.xform.xlate = {0., 0., 0.};");
}

TEST_F(GdSceneEditor, DataMapGraphAndPrintEditorsReachWhatTheyEdit) {
  EXPECT_TRUE(OMequal_objs(target("P.Uscene_editor.Datamap_Editor.cur_obj"), at("P.Iscene.Top.Top")));
  EXPECT_FALSE(OMis_null_obj(at("P.Uscene_editor.Datamap_Editor.dmap")));
  EXPECT_TRUE(OMequal_objs(target("P.Uscene_editor.Graph_Editor.view"), at("P.Iscene.View.View")));
  EXPECT_TRUE(OMequal_objs(target("P.Uscene_editor.Print_Editor.view"), at("P.Iscene.View.View")));
}
