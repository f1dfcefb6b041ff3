// The network side: the view module, the transform, track and camera editors, the
// concatenation, the switch and the view selector.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gd/gd_scene.h"
#include "kit/gd/fld.h"
#include "kit/gd/gd_modules.h"
#include "kit/kernel/mat4.h"

using namespace gdtest;

namespace {
OMobj_id at(const std::string& path) { return OMfind_str_subobj(OMinst_obj, path.c_str(), 0); }
void run(const std::string& text) { ASSERT_TRUE(OMparse_buffer(OMinst_obj, text.c_str(), 0)) << text; }
std::vector<float> floats(const std::string& path, int n) {
  std::vector<float> v(n, NAN);
  for (int i = 0; i < n; ++i) {
    double d;
    if (OMget_rarray_val(at(path), i, &d)) v[i] = float(d);
  }
  return v;
}
double real(const std::string& path) {
  double d = NAN;
  OMget_real_val(at(path), &d);
  return d;
}

class GdModules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OMbase_init();
    ASSERT_TRUE(GDkit_init());
  }
};
}  // namespace

TEST_F(GdModules, TransformEditorAbsoluteAndIncremental) {
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj, "group E1 { GDxform_templ xf; GDxform_edit ed { xform => xf; }; };", 0));
  // Absolute: the transform is built from the absolute values.
  run("E1.ed.absolute = 1;");
  run("E1.ed.x_cent = 1.;");
  run("E1.ed.x_trans = -2.;");
  run("E1.ed.scale = 2.;");
  std::vector<float> m = floats("E1.xf.mat", 16);
  EXPECT_FLOAT_EQ(m[0], 2);
  EXPECT_FLOAT_EQ(m[5], 2);
  EXPECT_FLOAT_EQ(floats("E1.xf.center", 3)[0], 1);
  EXPECT_FLOAT_EQ(floats("E1.xf.xlate", 3)[0], -2);
  // Incremental: rotations and scales apply after the current transform.
  run("E1.ed.absolute = 0;");
  run("E1.ed.z_rot = 90.;");
  m = floats("E1.xf.mat", 16);
  EXPECT_NEAR(m[0], 0, 1e-5);
  EXPECT_NEAR(m[1], 2, 1e-5);  // x goes to y
  EXPECT_NEAR(m[4], -2, 1e-5);
  run("E1.ed.scale = 0.5;");
  EXPECT_NEAR(floats("E1.xf.mat", 16)[1], 1, 1e-5);
  EXPECT_NEAR(real("E1.ed.abs_scale"), 1, 1e-6);
  run("E1.ed.x_trans = 1.;");
  EXPECT_FLOAT_EQ(floats("E1.xf.xlate", 3)[0], -1);  // added
  // A new absolute transform starts without rotation; reset gives the identity.
  run("E1.ed.absolute = 1;");
  EXPECT_NEAR(floats("E1.xf.mat", 16)[1], 0, 1e-6);
  run("E1.ed.reset = 1;");
  m = floats("E1.xf.mat", 16);
  EXPECT_FLOAT_EQ(m[0], 1);
  EXPECT_FLOAT_EQ(floats("E1.xf.center", 3)[0], 0);
}

TEST_F(GdModules, AzimuthElevationTransformsConcatenateAndSwitch) {
  // The player's azimuth and elevation network, in small.
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj, R"(
group AE {
  float azimuth = 90.;
  float elev = 30.;
  float scale = 1.;
  int vis = 0;
  GDxform_templ az_xform;
  GDxform_templ el_xform;
  GDxform_templ merge_mat;
  GDxform_edit az_edit { xform => az_xform; absolute = 1; abs_z_rot = 0.; abs_scale = 1.; z_rot = 180. - azimuth; scale = AE.scale; };
  GDxform_edit el_edit { xform => el_xform; absolute = 1; abs_x_rot = -60.; abs_scale = 1.; x_rot = elev - 90.; scale = AE.scale; };
  DVconcat_xform cat { in1 => az_xform; in2 => el_xform; };
  DVswitch sw { index = vis; in => {cat.out, merge_mat}; };
  group &xform_out => sw.out;
};
)", 0));
  // z by 180 - 90 = 90 degrees, then x by 30 - 90 = -60 degrees.
  std::vector<float> m = floats("AE.cat.out.mat", 16);
  float c = 0.5f, s = -0.8660254f;  // cos and sin of -60
  // Row 0 (image of x): Rz(90) takes x to y, then Rx(-60) takes y to (0, c, s).
  EXPECT_NEAR(m[0], 0, 1e-5);
  EXPECT_NEAR(m[1], c, 1e-5);
  EXPECT_NEAR(m[2], s, 1e-5);
  OMobj_id out;
  ASSERT_TRUE(OMget_obj_val(at("AE.xform_out"), &out));
  EXPECT_TRUE(OMequal_objs(out, at("AE.cat.out")));
  run("AE.azimuth = 180.;");
  EXPECT_NEAR(floats("AE.cat.out.mat", 16)[0], 1, 1e-5);
  run("AE.vis = 1;");
  ASSERT_TRUE(OMget_obj_val(at("AE.xform_out"), &out));
  EXPECT_TRUE(OMequal_objs(out, at("AE.merge_mat")));
  run("AE.vis = 5;");  // out of range: no transform
  EXPECT_FALSE(OMget_obj_val(at("AE.xform_out"), &out) && !OMequal_objs(out, at("AE.xform_out")));
}

TEST_F(GdModules, ViewModuleCameraAndTrackEditors) {
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj, R"(
group S {
  GDview_templ View { back_col = {0.5, 0., 0.}; width = 8; height = 6; };
  GDxform_templ top_xform;
  GDxform_edit xe { xform => top_xform; };
  GDtrack_edit te { view => View; xform_edit => xe; };
  GDcamera_edit ce { view => View; };
  GDview_selector sel { views => {View}; };
};
)", 0));
  auto* v = static_cast<GDview*>(GDget_local(at("S.View"), nullptr));
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->back_col[0], 0.5f);
  OMobj_id cur;
  ASSERT_TRUE(OMget_obj_val(at("S.sel.cur_view"), &cur));
  EXPECT_TRUE(OMequal_objs(cur, at("S.View")));

  // A scene: the top object's transform is the network's.
  GDflipbook* fb = GDflipbook_alloc();
  v->cameras[0]->flipbook = fb;
  GDframe* f = GDflipbook_add_frame(fb, 1);
  GDobject* top = object_with(nullptr);
  top->xform = GDxform_alloc(at("S.top_xform"));
  GDxform_ref_inc(top->xform);
  f->objs[0] = top;
  Prim pr = make_prim(GD_PRIM_POINTS, {1, 2, 3, 5, 4, 3});
  add_child(top, object_with(pr.cache));

  run("S.te.center = 1;");
  EXPECT_NEAR(real("S.xe.x_cent"), 3, 1e-6);
  EXPECT_NEAR(real("S.xe.y_cent"), 3, 1e-6);
  EXPECT_NEAR(floats("S.top_xform.center", 3)[2], 3, 1e-6);
  run("S.te.normalize = 1;");
  EXPECT_NEAR(real("S.xe.abs_scale"), 6.0 / 4.0, 1e-6);
  EXPECT_NEAR(floats("S.top_xform.mat", 16)[0], 1.5, 1e-6);

  run("S.ce.from_z = 20.;");
  run("S.ce.perspec = 1;");
  run("S.ce.fov = 30.;");
  EXPECT_FLOAT_EQ(v->cameras[0]->from[2], 20);
  EXPECT_EQ(v->cameras[0]->perspec, 1);
  EXPECT_FLOAT_EQ(v->cameras[0]->fov, 30);
  EXPECT_FLOAT_EQ(floats("S.ce.from", 3)[2], 20);

  // Capture when output is enabled and refresh is written; clear frees it.
  run("S.View.output_enabled = 1;");
  int nnodes = 0;
  ASSERT_TRUE(FLDget_nnodes(at("S.View.output"), &nnodes));
  EXPECT_EQ(nnodes, 48);
  run("S.View.clear = 1;");
  EXPECT_FALSE(FLDget_nnodes(at("S.View.output"), &nnodes));
  run("S.View.renderer = 0;");
  EXPECT_EQ(v->renderer, GD_RENDERER_SOFTWARE);
  // Removing the view module frees its structure (and with it the frames).
  run("-S.View;");
  EXPECT_EQ(GDget_local(at("S.View"), nullptr), nullptr);
}
