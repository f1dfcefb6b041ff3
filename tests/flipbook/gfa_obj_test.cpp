/*
 * Builds geometry objects through the GFA calls and checks the fields, return values and error
 * text that come out. The first group covers adding data: how lists grow, who owns an array passed
 * in, and which object types refuse which parts. The second group damages small objects by hand
 * and runs the checker on them. Its reports reach the tests through a callback that appends to one
 * shared list, which has to be cleared before each check. Refusals are compared by their exact
 * text on standard error.
 */
#include "flipbook/gfa_obj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flipbook/gfa_check.h"

namespace {

// Allocates with malloc because the array is meant to be handed over with the take argument set,
// after which the GFA code frees it. The test must not free it as well.
float* heap_floats(std::initializer_list<float> values) {
  float* p = static_cast<float*>(std::malloc(values.size() * 4));
  std::copy(values.begin(), values.end(), p);
  return p;
}

// Global because the checker's callback is a plain function that receives only the message, with
// no place for a context pointer.
std::vector<std::string> g_messages;
void collect(const char* message) { g_messages.push_back(message); }

}  // namespace

TEST(GfaObj, ListsGrowByTheHintRule) {
  GFAobj* obj = GFAcreate_obj(GFA_MESH, nullptr);
  float one[3] = {1, 2, 3};
  ASSERT_TRUE(GFAadd_vertices(obj, one, 1, 0));
  // One vertex gets room for 100. The next 250 need 1 + 250 = 251, which is more than that, and
  // the capacity becomes exactly 251 instead of the next multiple of 100.
  EXPECT_EQ(obj->u.mesh.verts.cap, 100);
  std::vector<float> more(250 * 3, 0.5f);
  ASSERT_TRUE(GFAadd_vertices(obj, more.data(), 250, 0));
  EXPECT_EQ(obj->u.mesh.verts.cap, 251);
  EXPECT_EQ(obj->u.mesh.verts.n, 251);
  // The z of the first vertex, added before the list grew: growing has to keep the old contents.
  EXPECT_EQ(obj->u.mesh.verts.data[2], 3.0f);
  EXPECT_EQ(GFAdestroy_obj(obj), 0);
}

TEST(GfaObj, TakeAdoptsIntoAnEmptyListAndFreesOtherwise) {
  GFAobj* obj = GFAcreate_obj(GFA_SPHERE, nullptr);
  float* first = heap_floats({1, 2, 3, 4, 5, 6});
  ASSERT_TRUE(GFAadd_vertices(obj, first, 2, 1));
  // Compares the pointers, not the values: the empty list must use the caller's array itself, with
  // a capacity of just the two vertices it holds.
  EXPECT_EQ(obj->u.sphere.verts.data, first);
  EXPECT_EQ(obj->u.sphere.verts.cap, 2);
  float* second = heap_floats({7, 8, 9});
  ASSERT_TRUE(GFAadd_vertices(obj, second, 1, 1));  // copied, then freed (the sanitizer checks)
  EXPECT_EQ(obj->u.sphere.verts.n, 3);
  // Index 8 is the z of the third vertex, which lies right behind the six floats of the adopted
  // array.
  EXPECT_EQ(obj->u.sphere.verts.data[8], 9.0f);
  // A refused addition with take set frees the caller's array too.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GFAadd_uvs(obj, heap_floats({0, 0, 0}), 1, 1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GFA error: GFAadd_uvs: can't add u-v-w to object type\n");
  GFAdestroy_obj(obj);
}

// Each row calls one operation on an object of a type that does not accept it. The arrays are null
// and the counts mostly zero, so the refusal has to come from the type or from the missing strip,
// not from the data. The lambdas capture nothing, which lets them be stored as plain function
// pointers.
TEST(GfaObj, OperationsRefuseOtherTypesWithTheirMessages) {
  struct Case {
    int type;
    int (*op)(GFAobj*);
    const char* message;
  } cases[] = {
      {GFA_LABEL, [](GFAobj* o) { return GFAadd_normals(o, nullptr, 0, 0); },
       "GFAadd_normals: can't add normals to object type specified"},
      {GFA_VOLUME, [](GFAobj* o) { return GFAadd_float_vertex_colors(o, nullptr, 0, 0); },
       "GFAadd_colors: can't add colors to object type specified"},
      {GFA_MESH, [](GFAobj* o) { return GFAadd_colors(o, nullptr, 0, 0); },
       "GFAadd_colors: can't add colors to object type specified"},
      {GFA_SPHERE, [](GFAobj* o) { return GFAadd_uv_pairs(o, nullptr, 0, 0); },
       "GFAadd_uvs: can't add u-v to object type"},
      {GFA_MESH, [](GFAobj* o) { return GFAadd_radii(o, nullptr, 0, 0); },
       "GFAadd_radii: can't add radii to obj type"},
      {GFA_LABEL, [](GFAobj* o) { return GFAadd_vertex_data(o, nullptr, 0, 1, 4, 0); },
       "Don't support primitive data for labels"},
      {GFA_POLYTRI, [](GFAobj* o) { return GFAadd_vertex_data(o, nullptr, 0, 1, 4, 0); },
       "GFAadd_vertex_data: use GFAadd_polytriangle_vertex_data\n"},
      {GFA_SPHERE, [](GFAobj* o) { return GFAadd_prim_data(o, nullptr, 0, 0); },
       "Don't support primitive data for spheres (use vertex data)"},
      {GFA_POLYTRI, [](GFAobj* o) { return GFAadd_prim_data(o, nullptr, 0, 0); },
       "GFAadd_prim_data: use GFAadd_polytriangle_prim_data\n"},
      {GFA_POLYTRI, [](GFAobj* o) { return GFAadd_vertex_trans(o, nullptr, 0, 0); },
       "GFAadd_vertex_trans:use GFAadd_polytriangle_vertex_trans\n"},
      {GFA_MESH, [](GFAobj* o) { return GFAadd_polygon_cells(o, nullptr, 0, 0); },
       "GFAadd_polygon_cells: can only add polygon data to Polygon, Quad or Triangle \n"},
      {GFA_MESH, [](GFAobj* o) { return GFAadd_disjoint_lines(o, nullptr, nullptr, nullptr, 0, 0); },
       "Can't add disjoint lines to non-polytriangle objects"},
      {GFA_POLYTRI, [](GFAobj* o) { return GFAadd_polytriangle_vertex_data(o, 0, nullptr, 0, 1, 4, 0); },
       "GFAadd_polytriangle_vertex_data: must add vertex data after you add polytriangles"},
      {GFA_POLYTRI, [](GFAobj* o) { return GFAadd_polytriangle_vertex_trans(o, 0, nullptr, 0, 0); },
       "GFAadd_polytriangle_vertex_trans: must add vertex data after you add polytriangles"},
  };
  for (const Case& c : cases) {
    GFAobj* obj = GFAcreate_obj(c.type, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.op(obj));
    // The newline is added to every expected text, so a message that already ends in one is
    // expected with two.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("GFA error: ") + c.message + "\n");
    // A refused call must not leave a flag behind that claims data the object does not have.
    EXPECT_EQ(obj->data, 0);
    GFAdestroy_obj(obj);
  }
  // Volumes and the other image-like types only take the flag of primitive data.
  GFAobj* vol = GFAcreate_volume(nullptr, 2, 2, 2);
  // Room for two ints. The final 1 of the next call hands the array over, so it is not freed here.
  int* pd = static_cast<int*>(std::malloc(8));
  EXPECT_TRUE(GFAadd_prim_data(vol, pd, 2, 1));
  EXPECT_EQ(vol->data, GFA_PRIM_DATA);
  GFAdestroy_obj(vol);
}

// The first strip fixes which parts the later strips and polylines must bring. It has normals and
// cell colours, so a strip without normals and a polyline without cell colours are both refused.
TEST(GfaObj, StripsAndPolylinesKeepTheirPartsConsistent) {
  GFAobj* obj = GFAcreate_obj(GFA_POLYTRI, nullptr);
  // Sized for four vertices of three floats. A strip of four vertices has 4 - 2 = 2 triangles, so
  // its cell colours take 2 * 3 = 6 floats.
  std::vector<float> v(12, 0.25f), n(12, 0.5f), cc(6, 1.0f);
  ASSERT_TRUE(GFAadd_polytriangles(obj, v.data(), n.data(), nullptr, cc.data(), nullptr, 4, 0));
  EXPECT_EQ(obj->data, GFA_NORMALS | GFA_CELL_COLORS);
  EXPECT_EQ(obj->u.ptri.pts_ccolors[0].n, 2);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GFAadd_polytriangles(obj, v.data(), nullptr, nullptr, cc.data(), nullptr, 4, 0));
  EXPECT_FALSE(GFAadd_polylines(obj, v.data(), nullptr, nullptr, 0, 4, 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "GFA error: Normals required for polytriangle: ignoring\n"
            "GFA error: Cell colors required for polyline: ignoring\n");
  // Still the one strip from the start: a refused strip is not counted.
  EXPECT_EQ(obj->u.ptri.npts, 1);
  ASSERT_TRUE(GFAadd_polylines(obj, v.data(), nullptr, cc.data(), GFA_POLYLINE_SEGMENT_COLORS, 3, 0));
  // With the segment flag there is a colour for each segment, and three vertices make two
  // segments. Without the flag, as in the next polyline, one colour serves the whole line.
  EXPECT_EQ(obj->u.ptri.pls_ccolors[0].n, 2);
  EXPECT_TRUE(obj->data & GFA_SEGMENT_COLORS);
  ASSERT_TRUE(GFAadd_polylines(obj, v.data(), nullptr, cc.data(), 0, 4, 0));
  EXPECT_EQ(obj->u.ptri.pls_ccolors[1].n, 1);
  for (int i = 0; i < 150; ++i) ASSERT_TRUE(GFAadd_polytriangles(obj, v.data(), n.data(), nullptr, cc.data(), nullptr, 4, 0));
  // The first strip plus these 150. The two polylines are counted apart from the strips.
  EXPECT_EQ(obj->u.ptri.npts, 151);
  GFAdestroy_obj(obj);
}

TEST(GfaObj, PackedColoursTwoDimensionalVerticesAndValueLists) {
  GFAobj* obj = GFAcreate_obj(GFA_POLYGON, nullptr);
  // Has to come before the vertices are added, since it makes the call read two floats for each
  // vertex. The third coordinate is filled in as 0.
  GFAset_nspace(obj, 2);
  float xy[4] = {1, 2, 3, 4};
  // Four bytes a vertex, of which the first is skipped and the others are red, green and blue. 00
  // ff 80 00 becomes 1, 128/255, 0, and 00 00 00 ff becomes 0, 0, 1.
  unsigned char packed[8] = {0x00, 0xff, 0x80, 0x00, 0x00, 0x00, 0x00, 0xff};
  ASSERT_TRUE(GFAadd_vertex_set(obj, xy, nullptr, packed, 2, 0));
  const float* v = obj->u.polygon.verts.data;
  EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{1, 2, 0, 3, 4, 0}));
  const float* c = obj->u.polygon.colors.data;
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 128 / 255.0f);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
  EXPECT_FLOAT_EQ(c[5], 1.0f);
  EXPECT_EQ(obj->data, GFA_COLORS);

  double values[2] = {1.5, 2.5};
  ASSERT_TRUE(GFAadd_vertex_data(obj, values, 2, 7, 8, 0));
  testing::internal::CaptureStderr();
  // The same type number 7 as before but a size of 4 instead of 8. Values of different sizes
  // cannot share one list, so the call is refused and the count stays at 2.
  EXPECT_FALSE(GFAadd_vertex_data(obj, values, 2, 7, 4, 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "GFA error: GFAadd_to_valist: value type and size must stay the same\n");
  EXPECT_EQ(obj->u.polygon.vdata.n, 2);
  GFAdestroy_obj(obj);
}

TEST(GfaObj, LabelsAndReferences) {
  GFAobj* obj = GFAcreate_label(nullptr, 1, 2, 3);
  float pos[3] = {1, 2, 3}, off[3] = {0, 0, 1}, col[3] = {1, 0, 0};
  ASSERT_TRUE(GFAadd_label_strings(obj, "first", pos, off, col));
  ASSERT_TRUE(GFAadd_label_strings(obj, "second", pos, off, col));
  EXPECT_EQ(obj->u.label.labels.cap, 100);
  EXPECT_STREQ(obj->u.label.labels.data[1], "second");
  char* names[1] = {const_cast<char*>("x")};
  testing::internal::CaptureStderr();
  // Adding a whole array of labels is only possible while the object has none.
  // GFAadd_label_strings, used above, may be repeated.
  EXPECT_FALSE(GFAadd_labels(obj, names, 1, 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "GFA error: GFAadd_labels: can't add to object with existing labels\n");
  ASSERT_TRUE(GFAset_name(obj, "n"));
  // Set by hand to stand for a second holder. The first destroy then returns 1 and leaves the
  // object usable, as the name check shows, and the second returns 0. A null object also gives 1.
  obj->refcount = 2;
  EXPECT_EQ(GFAdestroy_obj(obj), 1);
  EXPECT_STREQ(obj->name, "n");
  EXPECT_EQ(GFAdestroy_obj(obj), 0);
  EXPECT_EQ(GFAdestroy_obj(nullptr), 1);
}

TEST(GfaCheck, ReportsTheFirstInconsistency) {
  // Makes a mesh that passes the check: 2 by 2 points and exactly four vertices. Each case starts
  // from a new one, so a report can come only from that case's own damage.
  auto mesh = [] {
    GFAobj* m = GFAcreate_obj(GFA_MESH, nullptr);
    GFAset_mesh_dims(m, 2, 2);
    float v[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    GFAadd_vertices(m, v, 4, 0);
    return m;
  };
  // One way to damage the mesh, with the expected result and messages. The result is 0 for an
  // inconsistency and 1 for a sound object, but also 1 for a colour out of range, which is only
  // reported. In the vertex count case, 2 * 3 = 6 points are expected and 4 are there.
  struct Case {
    const char* what;
    void (*damage)(GFAobj*);
    int result;
    std::vector<std::string> messages;
  } cases[] = {
      {"consistent", [](GFAobj*) {}, 1, {}},
      {"nan", [](GFAobj* m) { m->u.mesh.verts.data[6] = std::nanf(""); }, 0,
       {"nan encountered in verts array entry: 6"}},
      {"extent",
       [](GFAobj* m) {
         // Minimum and maximum alternate for each axis, so the first pair claims a minimum of 2
         // and a maximum of 1.
         float e[6] = {2, 1, 0, 1, 0, 1};
         std::memcpy(m->extent, e, sizeof e);
         m->has_extent = 1;
       },
       0, {"extent min: 2.000000 is greater than max: 1.000000"}},
      {"colour range",
       [](GFAobj* m) {
         std::vector<float> c(12, 0.5f);
         c[4] = 1.5f;
         GFAadd_float_vertex_colors(m, c.data(), 4, 0);
       },
       1, {"colors array entry: 1.500000 is out of the range: 0.000000 - 1.000000"}},
      {"normal count",
       [](GFAobj* m) {
         float n[3] = {0, 0, 1};
         GFAadd_normals(m, n, 1, 0);
       },
       0, {"number of normals: 1, does not match the number of verts: 4"}},
      {"flag missing", [](GFAobj* m) { m->u.mesh.pdata.n = 1; }, 0,
       {"object has prim data info but flag is not set"}},
      {"vertex count", [](GFAobj* m) { m->u.mesh.dim_b = 3; }, 0,
       {"number of vertices: 4 does not match the expected number: 6"}},
      {"negative dims", [](GFAobj* m) { m->u.mesh.dim_a = -1; }, 0, {"mesh object has negative dims"}},
      {"type", [](GFAobj* m) { m->type = GFA_POLYGON; }, 0, {"invalid object type 8!"}},
  };
  for (const Case& c : cases) {
    GFAobj* m = mesh();
    c.damage(m);
    g_messages.clear();
    EXPECT_EQ(GFAcheck_obj(m, 0, collect), c.result) << c.what;
    EXPECT_EQ(g_messages, c.messages) << c.what;
    // The union still holds a mesh, so the type must say mesh again before the object is
    // destroyed. The invented prim data count is cleared for the same reason, as no array stands
    // behind it.
    if (m->type == GFA_POLYGON) m->type = GFA_MESH;
    m->u.mesh.pdata.n = 0;
    GFAdestroy_obj(m);
  }
  testing::internal::CaptureStderr();
  // With no callback the message goes to standard error, with a prefix of its own.
  EXPECT_EQ(GFAcheck_obj(nullptr, 0, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GFAcheck_obj error: NULL object received\n");
}

TEST(GfaCheck, SpheresLabelsAndStrips) {
  GFAobj* s = GFAcreate_obj(GFA_SPHERE, nullptr);
  // One radius for two spheres, and a negative one. Both are reported, yet the result stays 1. The
  // upper limit in the message is the float nearest to 1e24, printed in full.
  float v[6] = {0, 0, 0, 1, 1, 1}, r[1] = {-1};
  GFAadd_vertices(s, v, 2, 0);
  GFAadd_radii(s, r, 1, 0);
  g_messages.clear();
  EXPECT_EQ(GFAcheck_obj(s, 0, collect), 1);
  EXPECT_EQ(g_messages, (std::vector<std::string>{
                            "no. of radii: 1 different from no. of verts: 2",
                            "radii array entry: -1.000000 is out of the range: 0.000000 - 1000000013848427855085568.000000"}));
  GFAdestroy_obj(s);

  GFAobj* l = GFAcreate_label(nullptr, 0, 0, 0);
  float pos[3] = {0, 0, 0};
  GFAadd_label_strings(l, "a", pos, pos, nullptr);
  // Sets the flag without adding any coordinates. One label has one vertex, so 2 * 1 = 2 values
  // are expected and 0 found.
  l->data |= GFA_UVS;
  g_messages.clear();
  EXPECT_EQ(GFAcheck_obj(l, 0, collect), 0);
  EXPECT_EQ(g_messages, std::vector<std::string>{"number of uvs: 0, does not match the number of 2*verts: 2"});
  GFAdestroy_obj(l);

  GFAobj* p = GFAcreate_obj(GFA_POLYTRI, nullptr);
  std::vector<float> sv(12, 0.1f);
  // A strip of four vertices has two triangles, so a single value of prim data is one short.
  int pd[1] = {7};
  GFAadd_polytriangles(p, sv.data(), nullptr, nullptr, nullptr, nullptr, 4, 0);
  GFAadd_polytriangle_prim_data(p, 0, pd, 1, 0);
  g_messages.clear();
  EXPECT_EQ(GFAcheck_obj(p, 0, collect), 0);
  EXPECT_EQ(g_messages, std::vector<std::string>{"number of prim data: 1, does not match the number of prims: 2"});
  GFAdestroy_obj(p);
}
