// The scene model: reference counts, cache arenas, frames, the view calls, the attribute
// setters with their network mirrors, and the walk seen through the recording renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "gd/gd_scene.h"
#include "kit/gd/gd.h"
#include "kit/gd/gd_record.h"
#include "kit/kernel/err.h"

using namespace gdtest;

namespace {
// Collects the reported errors as one "module: message" line each. It is a global because the
// handler is a plain function and has no argument through which a test could hand it a buffer.
std::string g_errors;
// The closing newline marks the end of one report, which lets a test tell one message from
// several. The middle argument is ignored.
void capture_errors(const char* module, int, const char* message) {
  g_errors += module;
  g_errors += ": ";
  g_errors += message;
  g_errors += "\n";
}

// Redirects error reports into g_errors for the length of a scope. The destructor puts the
// previous handler back even when a failed ASSERT leaves the test early, so later tests report as
// before.
struct ErrorCapture {
  ErrorCapture() {
    g_errors.clear();
    old = ERRset_handler(capture_errors);
  }
  ~ErrorCapture() { ERRset_handler(old); }
  ERRhandler old;
};

// Three vertices at depth 0, as x, y, z triples. With no cells set they serve as points or as a
// polyline; triangle records also need set_quad_cells.
const std::vector<float> kTri = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
}  // namespace

TEST(GdCache, ArenaBlocksAreAlignedAndLargeRequestsGetTheirOwnChunk) {
  GDcache* c = GDcache_create();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->refs, 0);
  auto* a = static_cast<char*>(GDcache_alloc(c, 3));
  auto* b = static_cast<char*>(GDcache_alloc(c, 5));
  // The request for 3 bytes takes up 8, so the next block starts 8 bytes on and is aligned as
  // well.
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  void* big = GDcache_alloc(c, 200000);
  ASSERT_NE(big, nullptr);
  // Writing all the bytes lets a sanitizer notice a block shorter than the 200000 requested.
  std::memset(big, 1, 200000);
  // A new cache has no references, so two are taken here. The first unref leaves one and c->refs
  // may still be read; after the second, c must not be touched.
  GDcache_ref(c);
  GDcache_ref(c);
  GDcache_unref(c);
  EXPECT_EQ(c->refs, 1);
  GDcache_unref(c);  // freed: the sanitizers watch the rest
}

TEST(GdCache, HeapOwnedArraysAreFreedWithTheCache) {
  Prim pr = make_prim(GD_PRIM_POINTS, kTri);
  // The array comes from malloc, not from the arena, so it must be marked GD_OWN_HEAP for the
  // cache to free it separately.
  pr.prim->radii = static_cast<float*>(malloc(3 * sizeof(float)));
  pr.prim->radii_own = GD_OWN_HEAP;
  pr.prim->radii_n = 3;
  EXPECT_NE(pr.cache->first->func3d, nullptr);
  // make_prim leaves the count at 0, so taking one reference and dropping it is what triggers the
  // release.
  GDcache_ref(pr.cache);
  GDcache_unref(pr.cache);  // the leak checker would see a lost radius array
}

TEST(GdCache, UnknownKindsGetNoDrawingFunction) {
  Prim pr = make_prim(GD_PRIM_POINTS, kTri);
  GDprim* p2 = static_cast<GDprim*>(GDcache_alloc(pr.cache, sizeof(GDprim)));
  // The record is cleared before use, so that its pointers and counts are zero and not whatever
  // the arena memory held.
  std::memset(p2, 0, sizeof *p2);
  p2->nrecords = 1;
  GDcache_append_prim(nullptr, pr.cache, p2, 99, -1);
  EXPECT_EQ(pr.cache->last->func2d, nullptr);
  EXPECT_EQ(pr.cache->last->func3d, nullptr);
  GDcache_ref(pr.cache);
  GDcache_unref(pr.cache);
}

TEST(GdAttributes, ReferenceCountsAndSetters) {
  GDxform* x = GDxform_alloc(OMnull_obj);
  EXPECT_EQ(x->mat[0], 1.0f);
  EXPECT_EQ(x->mat[15], 1.0f);
  // The object starts without a reference. Two are taken and one dropped, so x stays alive until
  // the last GDxform_ref_dec below.
  GDxform_ref_inc(x);
  GDxform_ref_inc(x);
  GDxform_ref_dec(x);
  float t[3] = {1, 2, 3}, c[3] = {1, 0, 0};
  GDxform_set_xlate(x, t);
  GDxform_set_center(x, c);
  float full[16];
  // Translation sits in elements 12 to 14. The centre's x is 1, so applying only one of its two
  // shifts would give 0 or 2 in full[12] instead of 1.
  GDxform_get_full(x, full);
  // Identity rotation: the centre cancels, the translation stays.
  EXPECT_FLOAT_EQ(full[12], 1);
  EXPECT_FLOAT_EQ(full[13], 2);
  EXPECT_FLOAT_EQ(full[14], 3);
  GDxform_ref_dec(x);

  GDprops* p = GDprops_alloc(OMnull_obj);
  GDprops_ref_inc(p);
  float col[3] = {0.5f, 0.25f, 1};
  GDprops_set_color(p, col);
  GDprops_set_transparency(p, 0.5f);
  GDprops_set_line_width(p, 3);
  GDprops_set_font(p, std::string(300, 'f').c_str());
  // A name of 300 characters is cut to 127 and still ends in a terminator, or strlen would run on.
  EXPECT_EQ(std::strlen(p->font), 127u);
  EXPECT_EQ(p->changed, 1);
  GDprops_update(p);
  EXPECT_EQ(p->changed, 0);
  // Reset brings back the default values (green from 0.25 to 1, transparency from 0.5 to 0) but
  // must keep the reference count, since the holders still rely on it.
  GDprops_reset(p);
  EXPECT_EQ(p->refs, 1);
  EXPECT_EQ(p->color[1], 1.0f);
  EXPECT_EQ(p->trans, 0.0f);
  GDprops_ref_dec(p);

  GDmodes* m = GDmodes_alloc(OMnull_obj);
  GDmodes_ref_inc(m);
  GDmodes_set_normals(m, 2);
  GDmodes_set_outline(m, 1);
  GDmodes_update(m);
  EXPECT_EQ(m->normals, 2);
  GDmodes_ref_dec(m);

  GDtexture* tex = GDtexture_alloc();
  tex->pixels = static_cast<unsigned char*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, 16, "texture"));
  GDtexture_ref_inc(tex);
  GDtexture_ref_dec(tex);
}

TEST(GdAttributes, SettersMirrorIntoTheNetworkObject) {
  // The setters find their targets by member name, so the names in this group must match those
  // they write to.
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj, "group Xf { float mat[16]; float xlate[3]; float center[3]; int rspace; float dcenter[3]; int mode[5]; };", 0));
  OMobj_id id = OMfind_str_subobj(OMinst_obj, "Xf", 0);
  ASSERT_FALSE(OMis_null_obj(id));
  GDxform* x = GDxform_alloc(id);
  GDxform_ref_inc(x);
  float t[3] = {4, 5, 6};
  EXPECT_TRUE(GDxform_set_xlate(x, t));
  double v = 0;
  OMget_rarray_val(OMfind_str_subobj(id, "xlate", 0), 2, &v);
  EXPECT_EQ(v, 6);
  EXPECT_TRUE(GDset_int_val(id, "rspace", 7));
  int r = 0;
  OMget_int_val(OMfind_str_subobj(id, "rspace", 0), &r);
  EXPECT_EQ(r, 7);
  int modes[5] = {1, 2, 3, 2, 1};
  EXPECT_TRUE(GDset_int_array(id, "mode", 5, modes));
  // A missing member is a failure, unlike a null object, for which the setter succeeds without
  // writing.
  EXPECT_FALSE(GDset_int_val(id, "nothing", 1));
  EXPECT_TRUE(GDset_int_val(OMnull_obj, "rspace", 1));  // no network object: nothing to mirror
  GDxform_ref_dec(x);
}

TEST(GdView, FramesReplayAndDeleteHook) {
  // Static, because a lambda converted to a plain function pointer cannot capture a local
  // variable.
  static GDview* hooked = nullptr;
  GDview_set_delete_hook([](GDview* v) { hooked = v; });
  {
    // The inner block ends the scene's life before the hook's result is checked: the Scene
    // destructor deletes the view, which calls the hook.
    Scene s(3);
    // Each frame gets a different kind of primitive, so the recorded kind tells which frame was
    // drawn.
    s.add(make_prim(GD_PRIM_POINTS, kTri), nullptr, 0);
    s.add(make_prim(GD_PRIM_POLYLINE, kTri), nullptr, 1);
    s.add(make_prim(GD_PRIM_DISJOINT_LINES, {0, 0, 0, 1, 1, 1}), nullptr, 2);
    EXPECT_EQ(GDview_get_frame_count(s.view), 3);
    gd::RecordingRenderer rec;
    gd::draw_view(s.view, 64, 64, rec);
    ASSERT_EQ(rec.entries().size(), 1u);
    EXPECT_EQ(rec.entries()[0].kind, GD_PRIM_POINTS);

    GDview_set_frame(s.view, 2);
    EXPECT_EQ(GDview_get_cur_frame(s.view), 2);
    EXPECT_EQ(s.flipbook->prev, s.flipbook->first);
    GDview_enter_replay(s.view);
    EXPECT_EQ(s.view->replay_mode, 2);
    gd::draw_view(s.view, 64, 64, rec);
    // Still one entry after a second draw: the recorder starts afresh with each draw instead of
    // adding to the last.
    ASSERT_EQ(rec.entries().size(), 1u);
    EXPECT_EQ(rec.entries()[0].kind, GD_PRIM_DISJOINT_LINES);

    GDview_set_frame(s.view, 99);  // past the end: the last frame
    EXPECT_EQ(s.flipbook->cur, s.flipbook->last);
    GDview* v = s.view;
    (void)v;
  }
  EXPECT_NE(hooked, nullptr);
  // The hook is removed so that views deleted by later tests no longer reach it.
  GDview_set_delete_hook(nullptr);
}

TEST(GdView, FreeFramesEmptiesEveryCamera) {
  Scene s(2);
  s.add(make_prim(GD_PRIM_POINTS, kTri));
  // This frees the flipbook that s.flipbook still points to, so that pointer must not be used
  // until it is replaced below.
  GDview_free_frames(s.view);
  EXPECT_EQ(s.camera->flipbook, nullptr);
  EXPECT_EQ(GDview_get_frame_count(s.view), 0);
  s.flipbook = GDflipbook_alloc();  // the destructor frees nothing twice
  s.camera->flipbook = s.flipbook;
}

TEST(GdView, LocalStructuresAreKeptPerNetworkObject) {
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj, "group V1 {};", 0));
  OMobj_id id = OMfind_str_subobj(OMinst_obj, "V1", 0);
  auto* v = static_cast<GDview*>(GDget_local(id, GDview_init));
  ASSERT_NE(v, nullptr);
  // The second call must find the structure made by the first, not run GDview_init again.
  EXPECT_EQ(GDget_local(id, GDview_init), v);
  EXPECT_EQ(v->ncameras, 1);
  EXPECT_EQ(GDget_local(OMnull_obj, GDview_init), nullptr);
  GDview_delete(v);
  // With no init function the lookup cannot create a new view, so null shows that the deletion
  // also detached the old one from its network object.
  EXPECT_EQ(GDget_local(id, nullptr), nullptr);
}

TEST(GdView, NextIdsAndDatamaps) {
  GDflipbook_set_state_a(12);
  GDflipbook_set_state_b(5);
  EXPECT_EQ(GDflipbook_get_state_a(), 12);
  EXPECT_EQ(GDflipbook_get_state_b(), 5);
  EXPECT_EQ(GDobject_dmap_ref(OMnull_obj), 1);
}

TEST(GdWalk, TransformsPropertiesModesAndTransparencyOrder) {
  Scene s;
  GDprops* glass = props_color(0, 0, 1);
  GDprops_set_transparency(glass, 0.5f);
  GDobject* top = s.add(object_with(nullptr));
  Prim tri = make_prim(GD_PRIM_TRIANGLES, kTri);
  set_quad_cells(tri, {0, 1, 2}, 3);
  GDobject* a = object_with(tri.cache, glass);
  GDobject* b = object_with(make_prim(GD_PRIM_POINTS, kTri).cache);
  // The transparent triangle is added before the points yet is expected after them, so the order
  // checked below cannot come from insertion.
  add_child(top, a);
  add_child(top, b);
  gd::RecordingRenderer rec;
  gd::draw_view(s.view, 32, 16, rec);
  ASSERT_EQ(rec.entries().size(), 2u);
  EXPECT_EQ(rec.entries()[0].kind, GD_PRIM_POINTS);  // opaque first
  EXPECT_EQ(rec.entries()[1].kind, GD_PRIM_TRIANGLES);
  EXPECT_FLOAT_EQ(rec.entries()[1].trans, 0.5f);
  EXPECT_EQ(rec.width(), 32);

  // Points switched off by the top object's modes; children inherit them.
  top->modes = GDmodes_alloc(OMnull_obj);
  GDmodes_ref_inc(top->modes);
  top->modes->mode[GD_MODE_POINT] = 1;
  gd::draw_view(s.view, 32, 16, rec);
  EXPECT_EQ(rec.count(GD_PRIM_POINTS), 0);
  // An invisible object hides its subtree.
  top->visible = 0;
  gd::draw_view(s.view, 32, 16, rec);
  EXPECT_TRUE(rec.entries().empty());
}

TEST(GdWalk, BadRecordsAreSkippedWithOneMessage) {
  ErrorCapture errors;
  float nan = std::numeric_limits<float>::quiet_NaN();
  // One faulty record: `what` is text the error must contain, an nverts_override of -1 keeps the
  // true count, and `fix` makes changes the other fields cannot express.
  struct Case {
    const char* what;
    int kind;
    std::vector<float> verts;
    std::vector<int> cells;
    int nverts_override;
    void (*fix)(Prim&) = nullptr;
  } cases[] = {
      {"vertex count disagrees", GD_PRIM_POINTS, kTri, {}, 5},
      {"non-finite", GD_PRIM_POLYLINE, {0, 0, 0, nan, 1, 0}, {}, -1},
      {"cell index out of range", GD_PRIM_TRIANGLES, kTri, {0, 1, 3}, -1},
      {"cell count disagrees", GD_PRIM_QUADS, kTri, {0, 1, 2}, -1},
      {"negative vertex count", GD_PRIM_POINTS, kTri, {}, -4},
      {"cell list overruns", GD_PRIM_POLYGONS, kTri, {5, 0, 1, 2}, -1},
      {"non-finite tiling matrix", GD_PRIM_IMAGE_TILED, {-1, -1, 0, 1, 1, 0}, {}, -1,
       [](Prim& pr) {
         // One pixel with three bytes makes the image itself consistent, which leaves the infinite
         // matrix element as the only fault.
         pr.prim->dims[0] = pr.prim->dims[1] = 1;
         pr.prim->pixels3 = arena_copy(pr.cache, std::vector<unsigned char>{1, 2, 3});
         pr.prim->pixels3_n = 3;
         pr.prim->tiling_matrix[0] = 1;
         pr.prim->tiling_matrix[5] = std::numeric_limits<float>::infinity();
       }},
  };
  for (const Case& c : cases) {
    g_errors.clear();
    Scene s;
    Prim pr = make_prim(c.kind, c.verts);
    if (c.nverts_override != -1) pr.prim->nverts = c.nverts_override;
    if (c.kind == GD_PRIM_POLYGONS) {
      // Polygon cells are a list with each count ahead of its indices: {5, 0, 1, 2} announces five
      // indices, but three follow.
      pr.prim->cells = arena_copy(pr.cache, c.cells);
      pr.prim->cells_n = int(c.cells.size());
    } else if (!c.cells.empty()) {
      set_quad_cells(pr, c.cells, 3);
      if (c.kind == GD_PRIM_QUADS) pr.prim->ncells = 1;  // one quad needs four indices
    }
    if (c.fix) c.fix(pr);
    s.add(pr);
    gd::RecordingRenderer rec;
    gd::draw_view(s.view, 8, 8, rec);
    // The second draw meets the same bad record again and must stay silent, or a fault would be
    // reported on every redraw.
    gd::draw_view(s.view, 8, 8, rec);
    EXPECT_TRUE(rec.entries().empty()) << c.what;
    EXPECT_NE(g_errors.find(c.what), std::string::npos) << c.what << ": " << g_errors;
    // The first newline being the last character means exactly one message. An empty text would
    // pass too, as npos equals size() - 1 at size 0, but the search above rules that out.
    EXPECT_EQ(g_errors.find('\n'), g_errors.size() - 1) << "reported once: " << g_errors;
  }
}

TEST(GdWalk, ZeroSizeWindowsDrawNothing) {
  Scene s;
  s.add(make_prim(GD_PRIM_POINTS, kTri));
  gd::RecordingRenderer rec;
  gd::draw_view(s.view, 0, 10, rec);
  // The frame count stays at 0, so the renderer is not even asked to begin a frame, whether a side
  // is zero or negative.
  EXPECT_EQ(rec.frames(), 0);
  gd::draw_view(s.view, 10, -1, rec);
  EXPECT_EQ(rec.frames(), 0);
}
