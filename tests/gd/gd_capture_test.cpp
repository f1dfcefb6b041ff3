// Capture into a field and the field calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "gd/gd_scene.h"
#include "kit/gd/fld.h"
#include "kit/gd/gd_capture.h"

using namespace gdtest;

namespace {
// Creates the group from a one-line text description under OMinst_obj, then looks it up by name.
// The tests each use a different name so that the lookup can't find another test's group. The
// check is an EXPECT because a fatal ASSERT can't be used in a function that returns a value.
OMobj_id new_group(const char* name) {
  std::string text = std::string("group ") + name + ";";
  EXPECT_TRUE(OMbrestore_mem(OMinst_obj, text.c_str(), 0));
  return OMfind_str_subobj(OMinst_obj, name, 0);
}

// What the picture output does with the field: rows turned over, bytes 3, 2, 1 of each pixel.
std::vector<unsigned char> to_bgr_rows(const unsigned char* px, int w, int h) {
  // Input pixels have four bytes, of which byte 0 is skipped; output pixels have three. Output row
  // y comes from input row h - 1 - y, so with h = 21 the first output row is input row 20.
  std::vector<unsigned char> out(std::size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* s = px + (std::size_t(h - 1 - y) * w + x) * 4;
      unsigned char* d = out.data() + (std::size_t(y) * w + x) * 3;
      d[0] = s[3], d[1] = s[2], d[2] = s[1];
    }
  return out;
}
}  // namespace

TEST(GdCapture, GivesAnUprightPictureOfExactlyTheWindowSize) {
  OMobj_id field = new_group("CaptureOut");
  Scene s;
  // Red in the upper half, blue in the lower half.
  Prim top = make_prim(GD_PRIM_QUADS, {-10, 0, 0, 10, 0, 0, 10, 10, 0, -10, 10, 0});
  set_quad_cells(top, {0, 1, 2, 3}, 4);
  s.add(top, props_color(1, 0, 0));
  Prim bottom = make_prim(GD_PRIM_QUADS, {-10, -10, 0, 10, -10, 0, 10, 0, 0, -10, 0, 0});
  set_quad_cells(bottom, {0, 1, 2, 3}, 4);
  s.add(bottom, props_color(0, 0, 1));
  // Odd sizes on purpose: a row of 37 three-byte pixels takes 111 bytes, not a multiple of 4, so
  // padded rows or a rounded size would show in the counts below.
  const int w = 37, h = 21;
  ASSERT_EQ(GDview_capture(s.view, w, h, field), 1);
  int nnodes = 0, nspace = 0, veclen = 0, type = 0, size = 0;
  ASSERT_TRUE(FLDget_nnodes(field, &nnodes));
  EXPECT_EQ(nnodes, w * h);
  FLDget_nspace(field, &nspace);
  EXPECT_EQ(nspace, 2);
  FLDget_node_data_veclen(field, 0, &veclen);
  EXPECT_EQ(veclen, 4);
  char* data = nullptr;
  ASSERT_TRUE(FLDget_node_data(field, 0, &type, &data, &size, 0));
  EXPECT_EQ(type, OM_TYPE_BYTE);
  // Fatal, because to_bgr_rows reads w * h * 4 bytes without checking the length.
  ASSERT_EQ(size, w * h * 4);
  std::vector<unsigned char> bgr = to_bgr_rows(reinterpret_cast<unsigned char*>(data), w, h);
  // The array returned by the getter has to be released by the caller; bgr is already a separate
  // copy.
  ARRfree_f(data);
  const unsigned char* first = bgr.data();                                 // top left
  const unsigned char* last = bgr.data() + (std::size_t(w) * h - 1) * 3;  // bottom right
  EXPECT_EQ(first[2], 255);  // red on top
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(last[0], 255);  // blue below
  EXPECT_EQ(last[2], 0);

  EXPECT_TRUE(GDview_capture_clear(field));
  // After clearing, the node count is refused altogether, unlike the empty field of a zero-size
  // capture, which answers with 0.
  EXPECT_FALSE(FLDget_nnodes(field, &nnodes));
}

TEST(GdCapture, ZeroSizeGivesAnEmptyField) {
  OMobj_id field = new_group("CaptureEmpty");
  Scene s;
  EXPECT_EQ(GDview_capture(s.view, 0, 10, field), 0);
  // Starts at -1 so that the 0 below proves that the getter wrote it.
  int nnodes = -1;
  ASSERT_TRUE(FLDget_nnodes(field, &nnodes));
  EXPECT_EQ(nnodes, 0);
  EXPECT_EQ(GDview_capture(nullptr, 4, 4, field), 0);
  GDview_capture_clear(field);
}

TEST(GdField, CoordinatesDataCellSetsAndRefusals) {
  OMobj_id f = new_group("Fld1");
  float coord[] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 5, 5, -1};
  // Four nodes with three coordinates each account for the 12 floats.
  FLDset_nnodes(f, 4);
  FLDset_nspace(f, 3);
  FLDset_coord(f, coord, 12);
  FLDset_coord_units(f, "m");
  float vec[] = {3, 4, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2};
  // Component 0 is a three-part float vector, component 1 a single short per node, so the getters
  // below are tried on both shapes and types.
  FLDset_node_data_ncomp(f, 2);
  FLDset_node_data(f, 0, vec, OM_TYPE_FLOAT, 12, 3);
  short sc[] = {5, -2, 9, 1};
  FLDset_node_data(f, 1, sc, OM_TYPE_SHORT, 4, 1);
  FLDset_node_data_units(f, 1, "Log_ppm");
  // Two triangles of three node indices each; they share the edge between nodes 1 and 2.
  int conn[] = {0, 1, 2, 1, 2, 3};
  OMobj_id set;
  ASSERT_TRUE(FLDadd_cell_set(f, FLD_TRI, 2, conn, 6, &set));
  float cd[] = {7, 8};
  FLDset_cell_data(set, 0, cd, OM_TYPE_FLOAT, 2, 1);

  float* c = nullptr;
  int size = 0;
  ASSERT_TRUE(FLDget_coord(f, &c, &size, 0));
  EXPECT_EQ(size, 12);
  // Index 7 is node 2 (2 * 3) plus 1 for y.
  EXPECT_EQ(c[7], 2);
  ARRfree_f(c);
  float mn[3], mx[3];
  FLDget_coord_extent(f, mn, mx);
  EXPECT_EQ(mn[2], -1);
  EXPECT_EQ(mx[0], 5);
  char units[8];
  FLDget_coord_units(f, units, sizeof units);
  EXPECT_STREQ(units, "m");
  float m16[16];
  EXPECT_FALSE(FLDget_xform(f, m16));

  short lo, hi;
  // The extremes come back in the data's own type through char pointers, so the variables must be
  // shorts to match this component.
  ASSERT_TRUE(FLDget_node_data_minmax(f, 1, reinterpret_cast<char*>(&lo), reinterpret_cast<char*>(&hi)));
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 9);
  float *vlo = nullptr, *vhi = nullptr;
  // Extremes are taken per vector part, not by magnitude: the largest x is 3 although the first
  // vector is 5 long. Both arrays are allocated for the caller and freed below.
  ASSERT_TRUE(FLDget_node_data_minmax_vec(f, 0, &vlo, &vhi));
  EXPECT_EQ(vhi[0], 3);
  EXPECT_EQ(vlo[2], 0);
  ARRfree_f(vlo);
  ARRfree_f(vhi);
  char label[16];
  // The length passed is 4, not the real 16, which leaves three characters and the terminator.
  FLDget_node_data_units(f, 1, label, 4);
  EXPECT_STREQ(label, "Log");  // cut to the buffer

  int nsets = 0, ncells = 0, ctype = 0, ndim = 0, ncomp = 0;
  FLDget_ncell_sets(f, &nsets);
  EXPECT_EQ(nsets, 1);
  OMobj_id s0;
  ASSERT_TRUE(FLDget_cell_set(f, 0, &s0));
  FLDget_ncells(s0, &ncells);
  FLDget_cell_type(s0, &ctype);
  FLDget_cell_ndim(s0, &ndim);
  FLDget_cell_data_ncomp(s0, &ncomp);
  EXPECT_EQ(ncells, 2);
  EXPECT_EQ(ctype, FLD_TRI);
  EXPECT_EQ(ndim, 2);
  EXPECT_EQ(ncomp, 1);
  int* cn = nullptr;
  FLDget_node_connect(s0, &cn, &size, 0);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(cn[5], 3);
  ARRfree_f(cn);

  // Missing items answer 0 and leave the outputs alone.
  int v = 42;
  EXPECT_FALSE(FLDget_node_data_veclen(f, 2, &v));
  EXPECT_FALSE(FLDget_node_data_veclen(f, -1, &v));
  EXPECT_FALSE(FLDget_cell_set(f, 1, &s0));
  EXPECT_FALSE(FLDget_nnodes(OMnull_obj, &v));
  EXPECT_EQ(v, 42);
  // An unknown type code and a null array are both refused.
  EXPECT_FALSE(FLDset_node_data(f, 0, vec, 99, 3, 1));
  EXPECT_FALSE(FLDset_node_data(f, 0, nullptr, OM_TYPE_FLOAT, 3, 1));
  EXPECT_TRUE(FLDclear(f));
}

TEST(GdField, UniformGridPoints) {
  OMobj_id f = new_group("Fld2");
  // 3 x 2 nodes with two coordinates each give 12 floats. The x step is (2 - 0) / (3 - 1) = 1 and
  // x runs fastest, so node 1 is (1, 0) and node 5 is (2, 10).
  int dims[2] = {3, 2};
  float mn[2] = {0, 0}, mx[2] = {2, 10};
  ASSERT_TRUE(FLDset_uniform(f, 2, dims, mn, mx));
  float* c = nullptr;
  int size = 0;
  ASSERT_TRUE(FLDget_coord(f, &c, &size, 0));
  ASSERT_EQ(size, 12);
  EXPECT_EQ(c[2], 1);   // node 1: x
  EXPECT_EQ(c[11], 10);  // node 5: y
  ARRfree_f(c);
  // The product is 2 to the power 48, beyond a 32-bit int, where it would wrap to 0; the call must
  // refuse it instead.
  int huge[3] = {1 << 16, 1 << 16, 1 << 16};
  float z[3] = {0, 0, 0};
  EXPECT_FALSE(FLDset_uniform(f, 3, huge, z, z));
  FLDclear(f);
}
