// Conversion of GFA objects of every type into render-cache primitive records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "flipbook/gfa_list.h"
#include "flipbook/gfa_record.h"
#include "flipbook/gfa_test_util.h"
#include "flipbook/view/GFA2GeomConverter.h"
#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_soft.h"
#include "tools/gfa/gfa_fixture.h"

using gfatest::ErrCapture;
using gfatest::MemFile;

namespace {

// A cache that holds one reference for the test's life.
struct Cache {
  // The member initializer below runs before this body, so the cache already exists when the
  // reference is taken. The destructor gives that one reference back, and every record appended
  // during the test must be read before then.
  Cache() { GDcache_ref(cache); }
  ~Cache() { GDcache_unref(cache); }
  GDcache* cache = GDcache_create();
};

// Reads the object's record back from a stream and converts it.
GDprim* convert_record(GFAobj* obj, GDcache* cache, int mode = GD_OWN_ARENA) {
  // The MemFile is declared before the stream and outlives it, since the stream reads through its
  // descriptor. The object is only serialized here, so the caller still has to destroy it.
  MemFile f(gfafix::record(obj));
  GFAunixio* s = GFAunixio_create(f.fd());
  // The records are built straight from the stream, so this path tests reading and converting
  // together. A null result means there is nothing to append, and it is passed on for the test to
  // check.
  GDprim* p = GFA2GeomReadObject(s, cache, mode);
  GFAunixio_destroy(s);
  if (p) GDcache_append_prim(nullptr, cache, p, p->kind, p->kind);  // the cache owns the records
  return p;
}

// Converts the object in memory with no round trip through a record. Tests that alter counts or
// lists by hand use this one, because their edits have to reach the converter as they stand.
GDprim* convert(const GFAobj* obj, GDcache* cache, int mode = GD_OWN_ARENA) {
  GDprim* p = GFA2GeomConvertObject(obj, cache, mode);
  if (p) GDcache_append_prim(nullptr, cache, p, p->kind, p->kind);
  return p;
}

// Counts are compared first, then bytes. For an empty list the converted pointer has to be null: a
// count of 0 with a leftover pointer is a mismatch. The byte size is multiplied as size_t, so 3
// triples of 12 bytes compare 36 bytes.
bool same(const void* a, int an, const void* b, int bn, int item_bytes) {
  if (an != bn) return false;
  if (an == 0) return a == nullptr;
  return a && b && std::memcmp(a, b, size_t(an) * size_t(item_bytes)) == 0;
}
// A triple is three 4-byte floats, hence 12 bytes an item; both counts are in triples, not floats.
bool same(const float* a, int an, const GFAtriple_list& l) { return same(a, an, l.data, l.n, 12); }
// The untyped pointer lets this serve float arrays such as radii as well as integer cell lists,
// since both have 4-byte items.
bool same_scalars(const void* a, int an, const GFAscalar_list& l) { return same(a, an, l.data, l.n, 4); }
// The type and item size have to agree even when the list is empty, because they are compared
// before the data.
bool same_values(const GDprim& p, const GFAdata_list& l) {
  return p.data_type == l.vtype && p.data_size == l.vsize && same(p.data, p.data_n, l.data, l.n, l.vsize);
}

// Every ownership word of a record that has an array equals `mode` (0 where there is none).
void expect_ownership(const GDprim& p, int mode) {
  // The table pairs each array with its ownership word, so a mismatch is reported under the name
  // of the array. An array added to the record needs a row here to be checked.
  struct {
    const void* data;
    int own;
    const char* name;
  } arrays[] = {{p.verts, p.verts_own, "verts"},       {p.cells, p.cells_own, "cells"},
                {p.normals, p.normals_own, "normals"}, {p.radii, p.radii_own, "radii"},
                {p.colors, p.colors_own, "colors"},    {p.pixels4, p.pixels4_own, "pixels4"},
                {p.pixels3, p.pixels3_own, "pixels3"}, {p.cell_normals, p.cell_normals_own, "cell normals"},
                {p.cell_colors, p.cell_colors_own, "cell colors"}, {p.data, p.data_own, "data"},
                {p.quad_cells, p.quad_cells_own, "quad cells"}, {p.trans, p.trans_own, "trans"},
                {p.uv, p.uv_own, "uv"},                {p.uvw, p.uvw_own, "uvw"}};
  // An absent array must have ownership 0 in both modes. In heap mode, a record with vertices and
  // no normals is expected to have the heap value for verts and 0 for normals.
  for (const auto& a : arrays) EXPECT_EQ(a.own, a.data ? mode : 0) << a.name;
}

// The first two fields say what object to build; the last two say what kind of record must come
// out and how many.
struct Case {
  int type;
  int flags;
  int kind;
  int records;
};

// The fixture has no state of its own: each case builds its objects and caches inside the test
// body.
class ConvertEveryType : public ::testing::TestWithParam<Case> {};

// The object is serialized twice, once to be read back as the expected value and once to be
// converted. Both sides have then been through the same reader, so any difference comes from the
// conversion.
TEST_P(ConvertEveryType, CopiesTheObjectsPartsIntoRecords) {
  const Case c = GetParam();
  GFAobj* obj = gfafix::make_object(c.type, c.flags, 3);
  GFAobj* back = nullptr;
  {  // the object as the reader sees it: read back from its record
    MemFile f(gfafix::record(obj));
    GFAunixio* s = GFAunixio_create(f.fd());
    back = GFAunserialize_obj(s, 0, 10);
    GFAunixio_destroy(s);
  }
  ASSERT_NE(back, nullptr);
  // Each mode gets a new cache that is released at the end of its pass, so records of one mode
  // never share a cache with those of the other.
  for (int mode : {GD_OWN_ARENA, GD_OWN_HEAP}) {
    Cache cache;
    GDprim* p = convert_record(obj, cache.cache, mode);
    ASSERT_NE(p, nullptr);
    // This has to stop the test on a mismatch, because the loop below indexes the returned array
    // up to the expected count.
    ASSERT_EQ(p[0].nrecords, c.records);
    for (int i = 0; i < c.records; ++i) {
      const GDprim& r = p[i];
      SCOPED_TRACE("record " + std::to_string(i));
      EXPECT_EQ(r.kind, c.kind);
      // Every record of the array repeats the total, not just the first one.
      EXPECT_EQ(r.nrecords, c.records);
      EXPECT_STREQ(r.name, "object");
      EXPECT_EQ(r.nspace, 3);
      EXPECT_EQ(r.surface, 1);
      EXPECT_EQ(r.lines, 1);
      // The extent flag stays 0 although the object's extents are copied into the two fields
      // checked below.
      EXPECT_EQ(r.has_extent, 0);
      const float mn[3] = {-1, -2, -3}, mx[3] = {1, 2, 3};
      EXPECT_EQ(0, std::memcmp(r.extent_min, mn, sizeof mn));
      EXPECT_EQ(0, std::memcmp(r.extent_max, mx, sizeof mx));
      // Text records are left out because their arrays stay in the arena even when heap mode is
      // asked for, which the label test checks.
      if (c.kind != GD_PRIM_TEXT) expect_ownership(r, mode);
      switch (c.kind) {
        case GD_PRIM_TRISTRIP: {
          const GFApolytri& t = back->u.ptri;
          // Record i comes from strip i, so each list is indexed by the record number. The vertex
          // count must also equal the length of that strip's vertex list.
          EXPECT_EQ(r.nverts, t.pts_verts[i].n);
          EXPECT_TRUE(same(r.verts, r.verts_n, t.pts_verts[i]));
          EXPECT_TRUE(same(r.colors, r.colors_n, t.pts_colors[i]));
          EXPECT_TRUE(same(r.normals, r.normals_n, t.pts_normals[i]));
          EXPECT_TRUE(same(r.cell_colors, r.cell_colors_n, t.pts_ccolors[i]));
          EXPECT_TRUE(same(r.cell_normals, r.cell_normals_n, t.pts_cnormals[i]));
          EXPECT_TRUE(same_scalars(r.trans, r.trans_n, t.pts_trans[i]));
          EXPECT_TRUE(same_values(r, t.pts_vdata[i]));
          // A strip has one texture coordinate list, which may land in either of two fields. With
          // neither flag set both fields are null, and the comparison then requires the source
          // list to be empty too.
          EXPECT_TRUE(same_scalars(r.uv ? r.uv : r.uvw, r.uv ? r.uv_n : r.uvw_n, t.pts_uvs[i]));
          EXPECT_EQ(r.uv != nullptr, (c.flags & GFA_UVS) != 0);
          EXPECT_EQ(r.uvw != nullptr, (c.flags & GFA_UVWS) != 0);
          break;
        }
        case GD_PRIM_POLYLINE: {
          const GFApolytri& t = back->u.ptri;
          EXPECT_TRUE(same(r.verts, r.verts_n, t.pls_verts[i]));
          EXPECT_EQ(r.nverts, t.pls_verts[i].n);
          EXPECT_TRUE(same(r.colors, r.colors_n, t.pls_colors[i]));
          EXPECT_TRUE(same(r.cell_colors, r.cell_colors_n, t.pls_ccolors[i]));
          EXPECT_TRUE(same_values(r, t.pls_vdata[i]));
          EXPECT_EQ(r.segment_colors, (c.flags & GFA_SEGMENT_COLORS) ? 1 : 0);
          break;
        }
        // Spheres and points come from the same object type. Without radii the object turns into
        // points, so the shared lists are checked once for both kinds.
        case GD_PRIM_SPHERES:
        case GD_PRIM_POINTS: {
          const GFAsphere& s = back->u.sphere;
          EXPECT_EQ(r.nverts, 3);
          EXPECT_TRUE(same(r.verts, r.verts_n, s.verts));
          EXPECT_TRUE(same(r.colors, r.colors_n, s.colors));
          EXPECT_TRUE(same(r.normals, r.normals_n, s.normals));
          EXPECT_TRUE(same(r.cell_colors, r.cell_colors_n, s.ccolors));
          if (c.kind == GD_PRIM_SPHERES) {
            EXPECT_TRUE(same_scalars(r.radii, r.radii_n, s.radii));
            EXPECT_TRUE(same_scalars(r.trans, r.trans_n, s.trans));
          } else {
            // Points carry neither radii nor transparency.
            EXPECT_EQ(r.radii, nullptr);
            EXPECT_EQ(r.trans, nullptr);
          }
          break;
        }
        case GD_PRIM_VOLUME:
        case GD_PRIM_IMAGE:
        case GD_PRIM_IMAGE_TILED: {
          // A tiled image has its own member in the object's union, while plain images and volumes
          // both read their corners from the volume member. The tests further down look at the
          // pixels.
          const GFAtriple_list& v = c.kind == GD_PRIM_IMAGE_TILED ? back->u.tiled.verts : back->u.volume.verts;
          EXPECT_TRUE(same(r.verts, r.verts_n, v));
          break;
        }
        // These three kinds share one source structure and differ only in where the cell list goes
        // and how the cells are counted.
        case GD_PRIM_POLYGONS:
        case GD_PRIM_QUADS:
        case GD_PRIM_TRIANGLES: {
          const GFApolygon& g = back->u.polygon;
          EXPECT_EQ(r.nverts, 4);
          EXPECT_TRUE(same(r.verts, r.verts_n, g.verts));
          EXPECT_TRUE(same(r.colors, r.colors_n, g.colors));
          EXPECT_TRUE(same(r.normals, r.normals_n, g.normals));
          EXPECT_TRUE(same(r.cell_colors, r.cell_colors_n, g.ccolors));
          EXPECT_TRUE(same_values(r, g.vdata));
          EXPECT_EQ(r.uv, nullptr);  // texture coordinates are not converted
          // General polygons keep their list in cells. Quads and triangles use quad_cells instead,
          // and there the count is of whole shapes: one quad or two triangles.
          if (c.kind == GD_PRIM_POLYGONS) {
            EXPECT_TRUE(same_scalars(r.cells, r.cells_n, g.cells));
            EXPECT_EQ(r.ncells, 5);
          } else {
            EXPECT_TRUE(same_scalars(r.quad_cells, r.quad_cells_n, g.cells));
            EXPECT_EQ(r.ncells, c.kind == GD_PRIM_QUADS ? 1 : 2);
          }
          break;
        }
        default: break;
      }
      // Whatever was converted passes the drawing code's checks.
      GDprim copy = r;
      // The check runs on a copy, so the record itself stays as converted. It is called for every
      // kind, but for volumes and images its result does not decide the test.
      EXPECT_TRUE(gd::check_prim(copy) || c.kind == GD_PRIM_VOLUME || c.kind == GD_PRIM_IMAGE ||
                  c.kind == GD_PRIM_IMAGE_TILED);
    }
  }
  GFAdestroy_obj(back);
  GFAdestroy_obj(obj);
}

// The two texture flags are missing on purpose: both fill the same list of a strip, so each has a
// case of its own.
constexpr int kAllStrip = GFA_NORMALS | GFA_COLORS | GFA_CELL_COLORS | GFA_CELL_NORMALS | GFA_VERTEX_DATA |
                          GFA_VERTEX_TRANS | GFA_PRIM_DATA;
// Texture coordinates are included here to show that they are dropped, since the test expects a
// null uv for polygon kinds.
constexpr int kAllPoly = GFA_NORMALS | GFA_COLORS | GFA_CELL_COLORS | GFA_VERTEX_DATA | GFA_UVS;

// Both strips of a polytriangle become records, hence the count of 2 in those rows; each other
// object gives a single record. Types with optional parts are also tried with no flags, so that
// absent lists are covered.
INSTANTIATE_TEST_SUITE_P(
    Types, ConvertEveryType,
    ::testing::Values(Case{GFA_POLYTRI, 0, GD_PRIM_TRISTRIP, 2}, Case{GFA_POLYTRI, kAllStrip, GD_PRIM_TRISTRIP, 2},
                      Case{GFA_POLYTRI, GFA_UVS, GD_PRIM_TRISTRIP, 2}, Case{GFA_POLYTRI, GFA_UVWS, GD_PRIM_TRISTRIP, 2},
                      Case{GFA_SPHERE, GFA_NORMALS | GFA_COLORS | GFA_VERTEX_TRANS | GFA_CELL_COLORS, GD_PRIM_SPHERES, 1},
                      Case{GFA_SPHERE, GFA_NO_RADII | GFA_COLORS | GFA_NORMALS | GFA_CELL_COLORS, GD_PRIM_POINTS, 1},
                      Case{GFA_VOLUME, GFA_VERTEX_DATA, GD_PRIM_VOLUME, 1},
                      Case{GFA_IMAGE, GFA_VERTEX_DATA, GD_PRIM_IMAGE, 1},
                      Case{GFA_IMAGE_TILED, GFA_VERTEX_DATA, GD_PRIM_IMAGE_TILED, 1},
                      Case{GFA_POLYGON, kAllPoly, GD_PRIM_POLYGONS, 1}, Case{GFA_QUAD, kAllPoly, GD_PRIM_QUADS, 1},
                      Case{GFA_TRIANGLE, kAllPoly, GD_PRIM_TRIANGLES, 1}, Case{GFA_TRIANGLE, 0, GD_PRIM_TRIANGLES, 1}),
    [](const ::testing::TestParamInfo<Case>& info) {
      // GoogleTest needs unique names made of letters, digits and underscores. The flags are part
      // of the name because the same type occurs in several rows.
      return "type" + std::to_string(info.param.type) + "_flags" + std::to_string(info.param.flags);
    });

// A polytriangle yields its strips when it has any, else its polylines, else its disjoint lines.
TEST(Converters, PolytriangleYieldsStripsElseLinesElseDisjointLines) {
  Cache cache;
  // The fixture fills all three groups, so which one comes out depends only on the counts that are
  // changed below.
  GFAobj* obj = gfafix::make_object(GFA_POLYTRI, GFA_COLORS | GFA_CELL_COLORS | GFA_SEGMENT_COLORS, 2);
  std::vector<float> v = {0, 0, 0, 1, 1, 1, 2, 0, 0};
  // One more polyline is added to the two already there. It has three vertices and so two
  // segments, which is why two segment colours are expected of the last record.
  GFAadd_polylines(obj, v.data(), v.data(), v.data(), GFA_POLYLINE_SEGMENT_COLORS, 3, 0);
  ASSERT_EQ(obj->u.ptri.npts, 2);
  ASSERT_EQ(obj->u.ptri.npls, 3);
  GDprim* p = convert(obj, cache.cache);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0].nrecords, 2);
  EXPECT_EQ(p[0].kind, GD_PRIM_TRISTRIP);
  EXPECT_EQ(p[1].kind, GD_PRIM_TRISTRIP);

  obj->u.ptri.npts = 0;  // hide the strips: the polylines come out, with per-segment colours
  // The earlier records belong to the cache, so p can be reused without freeing anything.
  p = convert(obj, cache.cache);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p[0].nrecords, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i].kind, GD_PRIM_POLYLINE);
  EXPECT_EQ(p[2].nverts, 3);
  EXPECT_EQ(p[2].cell_colors_n, 2);
  EXPECT_EQ(p[0].segment_colors, 1);

  // The count is kept so that it can be put back before the object is destroyed.
  int npls = obj->u.ptri.npls;
  obj->u.ptri.npls = 0;  // and without polylines the disjoint lines
  p = convert(obj, cache.cache);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0].nrecords, 1);
  EXPECT_EQ(p[0].kind, GD_PRIM_DISJOINT_LINES);
  EXPECT_EQ(p[0].nverts, 4);
  EXPECT_TRUE(same(p[0].verts, p[0].verts_n, obj->u.ptri.dl_verts));
  EXPECT_TRUE(same(p[0].cell_colors, p[0].cell_colors_n, obj->u.ptri.dl_ccolors));
  // Both counts go back to their real values, so the object is destroyed with the lists it was
  // built with.
  obj->u.ptri.npts = 2;
  obj->u.ptri.npls = npls;
  GFAdestroy_obj(obj);
}

// Texture coordinates of a strip fill u-v for 2n floats, u-v-w for 3n, neither otherwise.
TEST(Converters, StripTextureCoordinatesByLength) {
  // With 4 vertices the lists are 8, 12 and 4 floats long. The last length fits neither form, so
  // both fields must stay empty.
  for (int floats_per_vertex : {2, 3, 1}) {
    Cache cache;
    GFAobj* obj = GFAcreate_obj(GFA_POLYTRI, nullptr);
    std::vector<float> v(12, 0.5f), uv(size_t(4 * floats_per_vertex), 0.25f);
    GFAadd_polytriangles(obj, v.data(), nullptr, nullptr, nullptr, nullptr, 4, 0);
    // The coordinates are put directly into the list of strip 0, since no flag or adding function
    // is wanted here: only the length may decide where they go.
    GFAlist_add_scalars(&obj->u.ptri.pts_uvs[0], uv.data(), int(uv.size()), 0);
    GDprim* p = convert(obj, cache.cache);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->uv_n, floats_per_vertex == 2 ? 8 : 0) << floats_per_vertex;
    EXPECT_EQ(p->uvw_n, floats_per_vertex == 3 ? 12 : 0) << floats_per_vertex;
    EXPECT_EQ(p->uv != nullptr, floats_per_vertex == 2);
    EXPECT_EQ(p->uvw != nullptr, floats_per_vertex == 3);
    GFAdestroy_obj(obj);
  }
}

// Four labels give four text records of one vertex each, their strings, colours and offsets in
// the cache's arena even in heap mode.
TEST(Converters, LabelsBecomeOneTextRecordEach) {
  Cache cache;
  // The three words given here must come back in label_words of every record, not just the first.
  GFAobj* obj = GFAcreate_label(nullptr, 7, 8, 9);
  const char* texts[4] = {"alpha", "", "gamma", "delta delta"};
  for (int i = 0; i < 4; ++i) {
    // The loop index is worked into the position, the offset and the colour, so a record that took
    // its values from another label would be noticed.
    float pos[3] = {float(i), 1, 2}, off[3] = {0.5f, float(i), 0}, col[3] = {1, 0, float(i) / 4};
    GFAadd_label_strings(obj, texts[i], pos, off, col);
  }
  GDprim* p = convert_record(obj, cache.cache, GD_OWN_HEAP);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p[0].nrecords, 4);
  for (int i = 0; i < 4; ++i) {
    const GDprim& r = p[i];
    EXPECT_EQ(r.kind, GD_PRIM_TEXT);
    EXPECT_EQ(r.nverts, 1);
    EXPECT_EQ(r.verts_n, 1);
    EXPECT_EQ(r.verts_own, GD_OWN_ARENA);
    EXPECT_EQ(r.verts[0], float(i));
    EXPECT_STREQ(static_cast<const char*>(r.data), texts[i]);
    // The length includes the terminating zero: 6 for "alpha" and 1 for the empty string, which
    // therefore still has data.
    EXPECT_EQ(r.data_n, int(std::strlen(texts[i]) + 1));
    EXPECT_EQ(r.data_own, GD_OWN_ARENA);
    // The count is asserted before the colour is read, as a record without colours has a null
    // pointer.
    ASSERT_EQ(r.colors_n, 1);
    EXPECT_EQ(r.colors_own, GD_OWN_ARENA);
    EXPECT_EQ(r.colors[2], float(i) / 4);
    EXPECT_EQ(r.label_offset[1], float(i));
    EXPECT_EQ(r.label_words[0], 7);
    EXPECT_EQ(r.label_words[2], 9);
  }
  GFAdestroy_obj(obj);

  // Without the colour flag no colour is handed over.
  GFAobj* plain = GFAcreate_label(nullptr, 0, 0, 0);
  float pos[3] = {0, 0, 0};
  GFAadd_label_strings(plain, "x", pos, pos, nullptr);
  p = convert_record(plain, cache.cache);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->colors, nullptr);
  GFAdestroy_obj(plain);
}

// Images: the format word picks the pixel field; every format also hands the vertex data over.
TEST(Converters, ImagePixelsByFormat) {
  // Format 1 has 3-byte pixels and format 2 has 4-byte pixels, each with a field of its own.
  // Formats 0 and 3 fill neither and leave only the typed data.
  struct {
    int format;
    int vsize;
    bool four, three;
  } cases[] = {{0, 4, false, false}, {1, 3, false, true}, {2, 4, true, false}, {3, 4, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    Cache cache;
    GFAobj* obj = GFAcreate_image(nullptr, c.format, 2, 3);
    std::vector<float> corners = {0, 0, 0, 1, 1, 0};
    GFAadd_vertices(obj, corners.data(), 2, 0);
    std::vector<unsigned char> px(size_t(6 * c.vsize));
    // The largest index is 23, giving 161, so nothing wraps and every byte is different. A shifted
    // or shortened copy cannot pass.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 7);
    GFAadd_vertex_data(obj, px.data(), 6, 0, c.vsize, 0);
    GDprim* p = convert_record(obj, cache.cache, GD_OWN_HEAP);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, GD_PRIM_IMAGE);
    EXPECT_EQ(p->dims[0], 2);
    EXPECT_EQ(p->dims[1], 3);
    EXPECT_EQ(p->dims[2], 0);
    // The vertex count is the number of pixels, 2 times 3, while the vertex array holds just the
    // two corners.
    EXPECT_EQ(p->nverts, 6);
    EXPECT_EQ(p->verts_n, 2);
    EXPECT_EQ(p->pixels4 != nullptr, c.four);
    EXPECT_EQ(p->pixels3 != nullptr, c.three);
    if (c.four) {
      EXPECT_TRUE(same(p->pixels4, p->pixels4_n, px.data(), int(px.size()), 1));
    }
    if (c.three) {
      EXPECT_TRUE(same(p->pixels3, p->pixels3_n, px.data(), int(px.size()), 1));
    }
    // Data is counted in items and pixels in bytes: for format 2 that is 6 here against 24 in
    // pixels4_n.
    EXPECT_EQ(p->data_n, 6);
    EXPECT_EQ(p->data_size, c.vsize);
    EXPECT_TRUE(same(p->data, p->data_n, px.data(), 6, c.vsize));
    // Pixels and data are separate blocks (each freed with the cache).
    EXPECT_NE(p->data, static_cast<void*>(p->pixels4 ? p->pixels4 : p->pixels3));
    expect_ownership(*p, GD_OWN_HEAP);
    GFAdestroy_obj(obj);
  }
}

// A tiled image keeps its tiling words and matrix; typed data only for format 3.
TEST(Converters, TiledImageKeepsItsTiling) {
  Cache cache;
  int tiling[8] = {3, 2, 0, 0, 0, 0, 0, 0};
  // The 0.5 makes the matrix differ from the identity, so a default matrix would not pass for the
  // stored one.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
  GFAobj* obj = GFAcreate_image_tiled(nullptr, 2, 2, 2, 1, tiling, m);
  std::vector<float> corners = {0, 0, 0, 1, 1, 0};
  GFAadd_vertices(obj, corners.data(), 2, 0);
  std::vector<unsigned char> px(16, 0xff);
  GFAadd_vertex_data(obj, px.data(), 4, 0, 4, 0);
  GDprim* p = convert_record(obj, cache.cache);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kind, GD_PRIM_IMAGE_TILED);
  EXPECT_EQ(0, std::memcmp(p->tiling, tiling, sizeof tiling));
  EXPECT_EQ(0, std::memcmp(p->tiling_matrix, m, sizeof m));
  EXPECT_EQ(p->dims[2], 1);
  // Four pixels of 4 bytes each give 16 bytes. The format is 2, so no typed data goes with them.
  EXPECT_EQ(p->pixels4_n, 16);
  EXPECT_EQ(p->data, nullptr);
  GDprim copy = *p;
  EXPECT_TRUE(gd::check_prim(copy));
  GFAdestroy_obj(obj);
}

// With a first argument of 1 the arena is used whatever the renderer. With 0, renderers 0 and 1
// still use the arena, and 2 and 3 use the heap.
TEST(Converters, AllocationModeFollowsFullCacheAndRenderer) {
  GDview* view = GDview_create();
  for (int renderer = 0; renderer < 4; ++renderer) {
    view->renderer = renderer;
    EXPECT_EQ(GFA2GeomAllocMode(1, view), GD_OWN_ARENA);
    EXPECT_EQ(GFA2GeomAllocMode(0, view), renderer >= 2 ? GD_OWN_HEAP : GD_OWN_ARENA);
  }
  GDview_delete(view);
}

// Objects without primitives and unreadable records give no records and a notice.
TEST(Converters, UnsupportedAndUnreadableObjects) {
  Cache cache;
  // Returns the bytes alone, so the object can be destroyed at once and the table below owns plain
  // strings.
  auto record_of = [](int type) {
    GFAobj* obj = gfafix::make_object(type, GFA_COLORS, 1);
    std::string bytes = gfafix::record(obj);
    GFAdestroy_obj(obj);
    return bytes;
  };
  struct {
    std::string bytes;
    const char* message;
  } cases[] = {
      {record_of(GFA_MESH), "unexpected GFAobj type"},
      {record_of(GFA_POLYH), "unexpected GFAobj type"},
      {gfafix::truncate(record_of(GFA_TRIANGLE), 90), "failed to read GFAObj"},
      {"", "failed to read GFAObj"},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps the messages of one record from satisfying the check of
    // the next.
    ErrCapture errors;
    MemFile f(c.bytes);
    GFAunixio* s = GFAunixio_create(f.fd());
    EXPECT_EQ(GFA2GeomReadObject(s, cache.cache, GD_OWN_ARENA), nullptr);
    GFAunixio_destroy(s);
    ASSERT_FALSE(ErrCapture::messages().empty());
    EXPECT_EQ(ErrCapture::messages().back(), c.message);
  }
  // A type the converters do not know.
  ErrCapture errors;
  GFAobj* odd = GFAcreate_obj(GFA_SPHERE, nullptr);
  // The type is changed in memory, which is why this goes through the object converter and not
  // through a record.
  odd->type = 12;
  EXPECT_EQ(GFA2GeomConvertObject(odd, cache.cache, GD_OWN_ARENA), nullptr);
  ASSERT_FALSE(ErrCapture::messages().empty());
  EXPECT_EQ(ErrCapture::messages().back(), "unknown GFAObj type");
  // The real type is put back first, so that the object is destroyed as what it was created as.
  odd->type = GFA_SPHERE;
  GFAdestroy_obj(odd);
  // A label object without labels has no records.
  GFAobj* empty = GFAcreate_label(nullptr, 0, 0, 0);
  EXPECT_EQ(GFA2GeomConvertObject(empty, cache.cache, GD_OWN_ARENA), nullptr);
  GFAdestroy_obj(empty);
}

// The names recorded in a fixed field are cut to fit; extents are copied only when valid.
TEST(Converters, LongNamesAreCutAndMissingExtentsLeftZero) {
  Cache cache;
  GFAobj* obj = GFAcreate_obj(GFA_SPHERE, nullptr);
  // Of the 300 characters 127 are kept, which with the terminating zero makes 128 bytes.
  std::string name(300, 'n');
  GFAset_name(obj, name.c_str());
  float c[3] = {1, 2, 3};
  GFAadd_vertices(obj, c, 1, 0);
  GDprim* p = convert(obj, cache.cache);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p->name), name.substr(0, 127));
  EXPECT_EQ(p->extent_max[0], 0.0f);
  GFAdestroy_obj(obj);
}

// A converted triangle object drawn by the software renderer covers the middle of the picture.
TEST(Converters, ConvertedTrianglesDrawInTheSoftwareRenderer) {
  // Without a renderer the test is skipped before it has created anything that would need freeing.
  gd::SoftwareRenderer* r = gd::SoftwareRenderer::shared();
  if (!r) GTEST_SKIP() << "no software renderer";
  GFAobj* obj = GFAcreate_obj(GFA_TRIANGLE, nullptr);
  std::vector<float> v = {-4, -4, 0, 4, -4, 0, 4, 4, 0, -4, 4, 0};
  std::vector<float> col = {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0};
  // The two triangles share the diagonal from vertex 0 to vertex 2 and together fill the square
  // from -4 to 4.
  std::vector<int> cells = {0, 1, 2, 0, 2, 3};
  GFAadd_vertices(obj, v.data(), 4, 0);
  GFAadd_float_vertex_colors(obj, col.data(), 4, 0);
  GFAadd_polygon_cells(obj, cells.data(), 6, 0);
  GDview* view = GDview_create();
  GDcamera* cam = GDcamera_create(view, GD_CAMERA_3D);
  GDcache* cache = GDcache_create();
  ASSERT_NE(convert_record(obj, cache), nullptr);
  GDobject* o = GDobject_alloc();
  // The cache goes into the slot of the view's renderer, the one that is in use when the view is
  // drawn. The object gets a reference of its own.
  o->caches[view->renderer] = cache;
  GDcache_ref(cache);
  GDcamera_add_object(cam, o);
  QImage img = r->render_image(view, 32, 32);
  ASSERT_FALSE(img.isNull());
  // The middle must have the colour of the vertices, while the corner shows that the square does
  // not fill the whole picture.
  EXPECT_EQ(img.pixel(16, 16), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
  // The view is deleted before the object that its camera was showing; the object is still the
  // test's to free afterwards.
  GDview_delete(view);
  GDobject_free(o);
  GFAdestroy_obj(obj);
}

}  // namespace
