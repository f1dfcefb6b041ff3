// Picking through the drawing code, and the pick record in the network.
#include <gtest/gtest.h>

#include "gd/gd_scene.h"
#include "kit/gd/gd_pick.h"

using namespace gdtest;

namespace {
// The scene's camera: orthographic from z = 12 with a 45 degree field, so a 64 x 64 window
// shows y in +-12 tan(22.5) = +-4.97 and pixel (32, 32) looks at the origin.
float pixel_of(float coord) { return (coord / 4.9706f * 0.5f + 0.5f) * 64; }
}  // namespace

TEST(GdPick, AKnownTriangleGivesItsObjectVertexAndPoint) {
  Scene s;
  GDobject* top = s.add(object_with(nullptr));
  top->xform = GDxform_alloc(OMnull_obj);
  GDxform_ref_inc(top->xform);
  float t[3] = {1, 0, 0};
  GDxform_set_xlate(top->xform, t);  // everything moves right by 1
  Prim back = make_prim(GD_PRIM_TRIANGLES, {-4, -4, -1, 4, -4, -1, 0, 4, -1});
  set_quad_cells(back, {0, 1, 2}, 3);
  Prim front = make_prim(GD_PRIM_TRIANGLES, {0, 0, 1, 3, 0, 1, 0, 3, 1, 3, 3, 1});
  set_quad_cells(front, {3, 2, 1, 0, 1, 2}, 3);  // two cells; the second has corner (0, 0)
  GDobject* a = object_with(back.cache);
  GDobject* b = object_with(front.cache);
  add_child(top, a);
  add_child(top, b);

  GDpick_result r;
  // World (1.5, 0.5) is object (0.5, 0.5): inside the front object's second cell near vertex 0.
  ASSERT_EQ(GDview_pick(s.view, 64, 64, int(pixel_of(1.5f)), int(64 - pixel_of(0.5f)), &r), 1);
  EXPECT_EQ(r.object, b);
  EXPECT_EQ(r.top, top);
  EXPECT_EQ(r.primi, 1);
  EXPECT_EQ(r.verti, 0);
  EXPECT_NEAR(r.point[0], 0.5f, 0.1f);
  EXPECT_NEAR(r.point[1], 0.5f, 0.1f);
  EXPECT_NEAR(r.point[2], 1.0f, 1e-3f);
  EXPECT_NEAR(r.world[0], 1.5f, 0.1f);
  EXPECT_FLOAT_EQ(r.objxform[12], 1.0f);
  EXPECT_FLOAT_EQ(r.topxform[12], 1.0f);

  // Left of the front object only the back triangle lies under the ray.
  ASSERT_EQ(GDview_pick(s.view, 64, 64, int(pixel_of(0.0f)), int(64 - pixel_of(-2.0f)), &r), 1);
  EXPECT_EQ(r.object, a);
  EXPECT_EQ(r.primi, 0);
  // Nothing in a corner; nothing in an empty window size.
  EXPECT_EQ(GDview_pick(s.view, 64, 64, 0, 0, &r), 0);
  EXPECT_EQ(r.npicked, 0);
  EXPECT_EQ(GDview_pick(s.view, 0, 0, 0, 0, &r), 0);
}

TEST(GdPick, PerspectiveSpheresAndPoints) {
  Scene s;
  s.camera->perspec = 1;
  Prim sph = make_prim(GD_PRIM_SPHERES, {0, 0, 0, 3, 0, 0});
  sph.prim->radii = arena_copy(sph.cache, std::vector<float>{1, 0.5f});
  sph.prim->radii_n = 2;
  GDobject* so = s.add(sph);
  GDpick_result r;
  ASSERT_EQ(GDview_pick(s.view, 64, 64, 32, 32, &r), 1);
  EXPECT_EQ(r.object, so);
  EXPECT_EQ(r.primi, 0);
  EXPECT_NEAR(r.point[2], 1.0f, 0.01f);  // the sphere's front

  Scene p;
  GDobject* po = p.add(make_prim(GD_PRIM_POINTS, {2, 2, 0}));
  ASSERT_EQ(GDview_pick(p.view, 64, 64, int(pixel_of(2)) + 1, int(64 - pixel_of(2)), &r), 1);
  EXPECT_EQ(r.object, po);
  EXPECT_EQ(r.verti, 0);
  EXPECT_EQ(GDview_pick(p.view, 64, 64, int(pixel_of(2)) + 8, int(64 - pixel_of(2)), &r), 0);
}

TEST(GdPick, ResultIsWrittenIntoThePickRecord) {
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj,
                             "group PickObj; group PickInfo { int npicked = 0; group pick0 { int verti; int primi; "
                             "float point[3]; float objxform[16]; float topxform[16]; group &field_id; }; "
                             "group &pick_data[] => {pick0}; };",
                             0));
  OMobj_id info = OMfind_str_subobj(OMinst_obj, "PickInfo", 0);
  Scene s;
  Prim tri = make_prim(GD_PRIM_TRIANGLES, {-4, -4, 0, 4, -4, 0, 0, 4, 0});
  set_quad_cells(tri, {0, 1, 2}, 3);
  GDobject* o = s.add(tri);
  o->obj_id = OMfind_str_subobj(OMinst_obj, "PickObj", 0);
  GDpick_result r;
  ASSERT_EQ(GDview_pick(s.view, 64, 64, 32, 50, &r), 1);
  ASSERT_TRUE(GDpick_write(info, &r));
  int n = 0, verti = -5;
  OMget_int_val(OMfind_str_subobj(info, "npicked", 0), &n);
  OMget_int_val(OMfind_str_subobj(info, "pick0.verti", 0), &verti);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(verti, r.verti);
  double px = 0;
  OMget_rarray_val(OMfind_str_subobj(info, "pick0.point", 0), 1, &px);
  EXPECT_NEAR(px, r.point[1], 1e-5);
  OMobj_id field;
  ASSERT_TRUE(OMget_obj_val(OMfind_str_subobj(info, "pick0.field_id", 0), &field));
  EXPECT_TRUE(OMequal_objs(field, o->obj_id));
}

TEST(GdPick, VolumesGiveTheVoxelWhereTheRayEnters) {
  Scene s;
  // 4 x 4 x 2 voxels over [-2, 2] x [-2, 2] x [-1, 1]; a triangle behind it, one in front of
  // its left half.
  Prim vol = make_prim(GD_PRIM_VOLUME, {-2, -2, -1, 2, 2, 1});
  std::vector<unsigned char> vox(32, 100);
  vol.prim->dims[0] = vol.prim->dims[1] = 4;
  vol.prim->dims[2] = 2;
  vol.prim->data = arena_copy(vol.cache, vox);
  vol.prim->data_n = 32;
  vol.prim->data_size = 1;
  GDobject* vo = s.add(vol);
  Prim back = make_prim(GD_PRIM_TRIANGLES, {-4, -4, -3, 4, -4, -3, 0, 4, -3});
  set_quad_cells(back, {0, 1, 2}, 3);
  GDobject* bo = s.add(back);
  Prim front = make_prim(GD_PRIM_TRIANGLES, {-4, -4, 2, -1, -4, 2, -4, 4, 2});
  set_quad_cells(front, {0, 1, 2}, 3);
  GDobject* fo = s.add(front);

  GDpick_result r;
  ASSERT_EQ(GDview_pick(s.view, 64, 64, int(pixel_of(1.5f)), int(64 - pixel_of(-1.5f)), &r), 1);
  EXPECT_EQ(r.object, vo);
  EXPECT_EQ(r.kind, GD_PRIM_VOLUME);
  EXPECT_EQ(r.primi, 3 + 4 * (0 + 4 * 1));  // i 3, j 0, the front layer k 1
  EXPECT_EQ(r.verti, r.primi);
  EXPECT_NEAR(r.point[2], 1.0f, 1e-3f);
  ASSERT_EQ(GDview_pick(s.view, 64, 64, int(pixel_of(-3.5f)), int(64 - pixel_of(-3.0f)), &r), 1);
  EXPECT_EQ(r.object, fo);
  ASSERT_EQ(GDview_pick(s.view, 64, 64, int(pixel_of(2.5f)), int(64 - pixel_of(-3.0f)), &r), 1);
  EXPECT_EQ(r.object, bo);
}

TEST(GdPick, TextIsPickedInsideItsString) {
  Scene s;
  Prim pr = make_prim(GD_PRIM_TEXT, {-3, 1, 0});
  std::vector<char> str = {'H', 'e', 'l', 'l', 'o', 0};
  pr.prim->data = arena_copy(pr.cache, str);
  pr.prim->data_n = int(str.size());
  pr.prim->label_offset[1] = 1;  // drawn from (-3, 2)
  GDobject* o = s.add(pr);
  int ax = int(pixel_of(-3)), ay = int(64 - pixel_of(2));
  GDpick_result r;
  // Right of and above the corner: inside the string.
  ASSERT_EQ(GDview_pick(s.view, 64, 64, ax + 4, ay - 4, &r), 1);
  EXPECT_EQ(r.object, o);
  EXPECT_EQ(r.kind, GD_PRIM_TEXT);
  EXPECT_EQ(r.primi, 0);
  EXPECT_EQ(r.verti, 0);
  EXPECT_FLOAT_EQ(r.point[0], -3);
  EXPECT_FLOAT_EQ(r.point[1], 2);
  // Left of the corner, below it, or at the unshifted position: nothing.
  EXPECT_EQ(GDview_pick(s.view, 64, 64, ax - 5, ay - 4, &r), 0);
  EXPECT_EQ(GDview_pick(s.view, 64, 64, ax + 4, ay + 5, &r), 0);
  EXPECT_EQ(GDview_pick(s.view, 64, 64, ax + 4, int(64 - pixel_of(1)) + 3, &r), 0);
}
