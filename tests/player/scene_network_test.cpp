// The player's scene in its network: the controls, the scene editors and the picture output
// reach the graphics display's view (its top object, lights, camera, renderer, background and
// captured field).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gd/gd_scene.h"
#include "kit/gd/fld.h"
#include "kit/gd/gd.h"
#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_pick.h"
#include "kit/kernel/arr.h"
#include "player_fixture.h"

namespace {

const std::string P = "Application.Playback_TAVO.";

OMobj_id target(const std::string& path) {
  OMobj_id ref = at(path), t = OMnull_obj;
  if (OMis_null_obj(ref) || !OMget_obj_val(ref, &t) || OMequal_objs(t, ref)) return OMnull_obj;
  return t;
}
double element(const std::string& path, int i) {
  double d = -999;
  OMget_rarray_val(at(path), i, &d);
  return d;
}

class PlayerScene : public PlayerNet {
 protected:
  void SetUp() override {
    PlayerNet::SetUp();
    view = static_cast<GDview*>(GDget_local(at(P + "Iscene.View.View"), nullptr));
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->ncameras, 1);
    camera = view->cameras[0];
  }
  // A frame of one triangle from (1, 1, 1) to (5, 3, 1) below the camera's top object.
  void add_triangle_frame() {
    GDflipbook* fb = GDflipbook_alloc();
    camera->flipbook = fb;
    GDframe* f = GDflipbook_add_frame(fb, 1);
    gdtest::Prim pr = gdtest::make_prim(GD_PRIM_TRIANGLES, {1, 1, 1, 5, 1, 1, 5, 3, 1});
    gdtest::set_quad_cells(pr, {0, 1, 2}, 3);
    f->objs[0] = gdtest::object_with(pr.cache);
    GDview_set_frame_count(view, 1);
  }
  GDview* view = nullptr;
  GDcamera* camera = nullptr;
};

TEST_F(PlayerScene, TheSceneIsTheKitsWithThePlayersSettings) {
  EXPECT_TRUE(errors().empty()) << errors().front();
  ASSERT_EQ(camera->nobjs, 1);
  EXPECT_TRUE(OMequal_objs(camera->objs[0]->obj_id, at(P + "Iscene.Top.Top")));
  // The camera module's top object is the one the camera control and the object editor use.
  EXPECT_TRUE(OMequal_objs(target(P + "Az_El.Handle_AzEl.top_obj"), at(P + "Iscene.Top.Top")));
  EXPECT_EQ(gets(P + "Uscene_editor.View_Editor.GDobj_sel.curr_obj"), "Top");
  EXPECT_TRUE(OMequal_objs(target(P + "Uscene_editor.Track_Editor.GDxform_edit.xform"), at(P + "Iscene.Top.Top.xform")));
  // The object editor's material, set once at instancing.
  EXPECT_NEAR(element(P + "Iscene.Top.Props.material", 1), 0.702, 1e-6);
  EXPECT_NEAR(element(P + "Iscene.Top.Props.material", 3), 20.0, 1e-6);
  EXPECT_EQ(view->renderer, GD_RENDERER_OPENGL);
  EXPECT_EQ(view->back_col[0] + view->back_col[1] + view->back_col[2], 0.0f);
  EXPECT_EQ(view->lights[0].state, 1);
  EXPECT_EQ(view->lights[1].state, 0);
  EXPECT_EQ(camera->auto_norm, 0);
  EXPECT_FLOAT_EQ(camera->norm_scale, 1.0f);
}

TEST_F(PlayerScene, ControlsAndScriptValuesChangeTheView) {
  // Renderer menu of the settings panel, background of scripts, lights of the light panel.
  seti(P + "control_panelUI.renderer_optMenu.selectedItem", 0);
  EXPECT_EQ(view->renderer, GD_RENDERER_SOFTWARE);
  EXPECT_EQ(geti(P + "configureUI.config_options.renderer"), 0);
  setr(P + "Animator.PlayKDV.Set_KDV.bg_green", 0.5);
  EXPECT_FLOAT_EQ(view->back_col[1], 0.5f);
  seti(P + "Uscene_editor.Light_Editor.Light_panel.light2_on.set", 1);
  EXPECT_EQ(view->lights[1].state, 1);
  seti(P + "Uscene_editor.Light_Editor.Light_panel.light_on.set", 0);
  EXPECT_EQ(view->lights[0].state, 0);
  // Camera: the perspective toggle and the FOV field of the settings panel, the eye distance of
  // scripts.
  seti(P + "control_panelUI.perspective_toggle.set", 1);
  EXPECT_EQ(camera->perspec, 1);
  setr(P + "control_panelUI.fov_field.value", 30.0);
  EXPECT_FLOAT_EQ(camera->fov, 30.0f);
  setr(P + "Animator.PlayKDV.Set_KDV.from_z", 20.0);
  EXPECT_FLOAT_EQ(camera->from[2], 20.0f);
  // The object editor edits the selected object's properties.
  setr(P + "Uscene_editor.Object_Editor.Object_panel.diffuse_field.value", 0.25);
  EXPECT_NEAR(element(P + "Iscene.Top.Props.material", 1), 0.25, 1e-6);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(PlayerScene, ResetAfterFlyThroughResetsTheCameraAndFitsTheModel) {
  add_triangle_frame();
  seti(P + "control_panelUI.perspective_toggle.set", 1);
  setr(P + "Animator.PlayKDV.Set_KDV.from_z", 30.0);
  seti(P + "control_panelUI.flythrough_reset_btn.do", 1);
  EXPECT_EQ(camera->perspec, 0);
  EXPECT_FLOAT_EQ(camera->from[2], 12.0f);
  EXPECT_FLOAT_EQ(camera->fov, 45.0f);
  EXPECT_EQ(camera->auto_norm, 1);
  EXPECT_FLOAT_EQ(camera->hither, -88.0f);
  EXPECT_FLOAT_EQ(camera->yon, 112.0f);
  // The track editor's reset, normalise and centre: the triangle's extent is 4 x 2 about (3, 2, 1).
  const std::string edit = P + "Uscene_editor.Track_Editor.GDxform_edit.";
  EXPECT_NEAR(getr(edit + "abs_scale"), 1.5, 1e-6);
  EXPECT_NEAR(getr(edit + "x_cent"), 3.0, 1e-6);
  EXPECT_NEAR(getr(edit + "y_cent"), 2.0, 1e-6);
  // It wrote the top object's transform, which is what the frame is drawn with.
  EXPECT_NEAR(element(P + "Iscene.Top.Top.xform.mat", 0), 1.5, 1e-6);
  EXPECT_NEAR(element(P + "Iscene.Top.Top.xform.center", 0), 3.0, 1e-6);
  std::vector<gd::DrawItem> items;
  gd::collect_view(view, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FLOAT_EQ(items[0].state.model[0], 1.5f);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(PlayerScene, TheTrackEditorTransformsTheCurrentLightAfterTransformLight) {
  const std::string edit = P + "Uscene_editor.Track_Editor.GDxform_edit.";
  // The light panel's button (through the player's set_light) turns the track editor to the
  // light chosen in the light editor.
  seti(P + "Uscene_editor.Light_Editor.Light_panel.current_light.selectedItem", 1);
  seti(P + "Uscene_editor.Light_Editor.Light_panel.transform_light_btn.do", 1);
  EXPECT_EQ(geti(P + "Uscene_editor.Track_Editor.TransformSelect.mode"), 1);
  EXPECT_EQ(geti(P + "Uscene_editor.Light_Editor.IUI.General.IUI.Transform_int"), 1);
  EXPECT_TRUE(OMequal_objs(target(edit + "xform"), at(P + "Iscene.Lights.Light1.xform")));
  // A quarter turn about y takes the light's direction (0, 0, 1) to (1, 0, 0) (row vectors).
  seti(edit + "absolute", 1);
  setr(edit + "abs_y_rot", 90.0);
  EXPECT_NEAR(view->lights[1].dir[0], 1.0f, 1e-5);
  EXPECT_NEAR(view->lights[1].dir[2], 0.0f, 1e-5);
  EXPECT_NEAR(element(P + "Iscene.Top.Top.xform.mat", 0), 1.0, 1e-6);  // the object stays
  EXPECT_FLOAT_EQ(view->lights[0].dir[2], 1.0f);
  // Transform Object, or a selection in the object selector, turns it back to the object.
  seti(P + "Uscene_editor.Track_Editor.Track_panel.transform_object_btn.do", 1);
  EXPECT_TRUE(OMequal_objs(target(edit + "xform"), at(P + "Iscene.Top.Top.xform")));
  seti(P + "Uscene_editor.Track_Editor.Track_panel.transform_light_btn.do", 1);
  seti(P + "Uscene_editor.View_Editor.GDobj_sel.curobj_index", 0);
  EXPECT_EQ(geti(P + "Uscene_editor.Track_Editor.TransformSelect.mode"), 0);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(PlayerScene, TheObjectEditorShowsAndHidesTheSelectedObject) {
  add_triangle_frame();
  std::vector<gd::DrawItem> items;
  seti(P + "Uscene_editor.Object_Editor.Object_panel.visible_toggle.set", 0);
  EXPECT_EQ(geti(P + "Iscene.Top.Top.visible"), 0);
  gd::collect_view(view, items);
  EXPECT_TRUE(items.empty());
  seti(P + "Uscene_editor.Object_Editor.Object_panel.visible_toggle.set", 1);
  seti(P + "Uscene_editor.Object_Editor.Object_panel.surface_mode.selectedItem", 1);  // surfaces off
  gd::collect_view(view, items);
  EXPECT_TRUE(items.empty());
  seti(P + "Uscene_editor.Object_Editor.Object_panel.surface_mode.selectedItem", 0);
  setr(P + "Uscene_editor.Object_Editor.Object_panel.trans_slider.value", 0.5);
  gd::collect_view(view, items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_FLOAT_EQ(items[0].state.props->trans, 0.5f);
  // With nothing selected the controls edit no object.
  seti(P + "Uscene_editor.View_Editor.GDobj_sel.curobj_index", 5);
  seti(P + "Uscene_editor.Object_Editor.Object_panel.visible_toggle.set", 0);
  setr(P + "Uscene_editor.Object_Editor.Object_panel.trans_slider.value", 0.0);
  EXPECT_EQ(geti(P + "Iscene.Top.Top.visible"), 1);
  EXPECT_NEAR(getr(P + "Iscene.Top.Props.trans"), 0.5, 1e-6);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(PlayerScene, APickReachesTheSelectedObjectsPickInformation) {
  add_triangle_frame();
  // The triangle from (1, 1) to (5, 3) seen from (0, 0, 12): (4, 1.5) lies inside it.
  const float unit = 2 * 12 * std::tan(22.5f * 3.14159265f / 180) / 100;  // per pixel of 100
  GDpick_result r;
  ASSERT_EQ(GDview_pick(view, 100, 100, int(50 + 4 / unit), int(50 - 1.5f / unit), &r), 1);
  ASSERT_EQ(GDview_pick_select(view, &r), 1);
  // The path the seek module reads.
  EXPECT_EQ(geti(P + "Uscene_editor.View_Editor.GDobj_sel.cur_obj.pick_info.npicked"), 1);
  EXPECT_EQ(geti(P + "Iscene.Top.Top.pick_info.npicked"), 1);
  EXPECT_NEAR(element(P + "Iscene.Top.Top.pick_info.pick0.point", 0), 4.0, 0.1);
  EXPECT_EQ(geti(P + "Uscene_editor.View_Editor.GDobj_sel.curobj_index"), 0);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(PlayerScene, PictureOutputCapturesTheViewAtItsWindowSize) {
  set_shell_size(40, 69);  // the view window: 40 x (69 - the bottom bar's 39)
  EXPECT_EQ(geti(P + "Iscene.View.View.width"), 40);
  EXPECT_EQ(geti(P + "Iscene.View.View.height"), 30);
  setr(P + "Animator.PlayKDV.Set_KDV.bg_red", 1.0);
  const std::string image = P + "WriteToImage.OXUSaveViewToImage.";
  OMobj_id field = target(image + "view_data");
  ASSERT_FALSE(OMis_null_obj(field));
  ASSERT_TRUE(OMequal_objs(field, target(P + "Iscene.View.FieldOutput.output")));
  // The picture module's writes: output, then refresh.
  seti(image + "output", 1);
  seti(image + "refresh", 1);
  int nnodes = 0, type = 0, size = 0;
  ASSERT_TRUE(FLDget_nnodes(field, &nnodes));
  EXPECT_EQ(nnodes, 40 * 30);
  char* data = nullptr;
  ASSERT_TRUE(FLDget_node_data(field, 0, &type, &data, &size, 0));
  ASSERT_EQ(size, 40 * 30 * 4);
  auto* px = reinterpret_cast<unsigned char*>(data);
  EXPECT_EQ(px[1], 255);  // A, R, G, B: the red background
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[3], 0);
  ARRfree_f(data);
  // Then output 0 and clear 1 release it.
  seti(image + "output", 0);
  seti(image + "clear", 1);
  EXPECT_FALSE(FLDget_nnodes(field, &nnodes) && nnodes > 0);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

}  // namespace
