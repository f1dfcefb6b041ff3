// Checks of primitive records, the camera model and the walk over a view.
#include "kit/gd/gd_draw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "kit/gd/gd_modules.h"
#include "kit/kernel/err.h"
#include "kit/kernel/mat4.h"

namespace gd {
namespace {

using M4 = float[4][4];

// Views 16 consecutive floats as four rows without copying, so writes through the result change
// the caller's array.
M4& as4(float* m) { return *reinterpret_cast<M4*>(m); }
const M4& as4(const float* m) { return *reinterpret_cast<const M4*>(m); }

void identity(float* m) { MATmat4_identity(as4(m)); }

// The count is 64-bit because callers pass three times a vertex count: 1000000000 vertices make
// 3000000000 floats, more than an int holds.
bool finite_all(const float* p, long long n) {
  for (long long i = 0; i < n; ++i)
    if (!std::isfinite(p[i])) return false;
  return true;
}

// True when the first n normals (triples) are all of length 1 (within float rounding).
bool unit_all(const float* n, long long count) {
  for (long long i = 0; i < count; ++i, n += 3) {
    float l2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // The comparison is negated so that a NaN length, for which every comparison is false, also
    // fails.
    if (!(std::fabs(l2 - 1.0f) <= 1e-5f)) return false;
  }
  return true;
}

// Storing -1 makes check_prim return early from then on, so a bad primitive is reported once and
// not on each redraw.
bool refuse(GDprim& p, const char* why) {
  p.checked = -1;
  ERRverror("GD", ERR_NOTICE, "primitive \"%.100s\" (kind %d) not drawn: %s", p.name, p.kind, why);
  return false;
}

// Drawing functions of the cache records: each hands its record to the renderer of the pass.
template <int K>
void draw_kind(void* renderer, const GDprim* prim) {
  (void)renderer;
  (void)prim;
}

const GDdraw_func kDrawFuncs[GD_PRIM_KINDS] = {
    draw_kind<0>, draw_kind<1>, draw_kind<2>, draw_kind<3>, draw_kind<4>,  draw_kind<5>,
    draw_kind<6>, draw_kind<7>, draw_kind<8>, draw_kind<9>, draw_kind<10>, draw_kind<11>};

// Built once and kept for the whole run, so a DrawState may hold a pointer to it after the walk
// has ended.
const GDprops& default_props() {
  static GDprops props = [] {
    GDprops p{};
    GDprops_reset(&p);
    return p;
  }();
  return props;
}

// State shared by the recursion for one camera. top stays null until an outermost object is
// entered; collect_camera sets it beforehand for frame objects that stand for a camera object.
struct Walk {
  GDview* view;
  int camera;
  const GDobject* top;
  std::vector<DrawItem>* opaque;
  std::vector<DrawItem>* transparent;
  std::vector<const GDobject*> path;  // object modules being walked, for their child lists
};

void walk_object(Walk& w, const GDobject* o, const float* parent, const GDprops* props, const int* modes,
                 int normals_mode, int outline, const GDframe* below = nullptr);

// The child objects of an object module (`child_objs[]`: further object modules), walked inside
// the module's own structure only (flipbook objects that took the module's id do not repeat
// them). An object already on the way down is skipped, with one message per object.
void walk_module_children(Walk& w, const GDobject* o, const DrawState& st) {
  if (OMis_null_obj(o->obj_id)) return;
  OMobj_id list = OMfind_str_subobj(o->obj_id, "child_objs", 0);
  int n = 0;
  if (OMis_null_obj(list) || !OMget_array_size(list, &n) || n <= 0 || GDobject_of_module(o->obj_id) != o) return;
  w.path.push_back(o);
  for (int i = 0; i < n; ++i) {
    OMobj_id e = OMnull_obj;
    if (!OMget_array_val(list, i, &e, 0) || OMis_null_obj(e)) continue;
    const GDobject* c = GDobject_of_module(e);
    if (!c) continue;
    // Only objects on the current way down count as a cycle. If A lists B and C and both list D, D
    // is drawn under each; if D lists A, that entry is skipped.
    if (std::find(w.path.begin(), w.path.end(), c) != w.path.end()) {
      static std::unordered_set<const GDobject*> reported;
      if (reported.insert(o).second)
        ERRverror("GD", ERR_NOTICE, "object \"%.100s\" lists an object that contains it among its children; not drawn",
                  o->name);
      continue;
    }
    walk_object(w, c, st.model, st.props, st.mode, st.normals_mode, st.outline);
  }
  w.path.pop_back();
}

// `below` (when given) lists further objects drawn as children of `o`: a camera's flipbook frame
// below its top object.
void walk_object(Walk& w, const GDobject* o, const float* parent, const GDprops* props, const int* modes,
                 int normals_mode, int outline, const GDframe* below) {
  // An invisible object hides everything under it: its children, its module's children and the
  // objects in below.
  if (!o || !o->visible) return;
  DrawState st{};
  float local[16];
  // Values are refreshed from the network before anything is read from the structures. Structures
  // with a null id have no network side and are used as they stand.
  if (o->xform && !OMis_null_obj(o->xform->obj_id)) GDxform_update_from_obj(o->xform);
  if (o->props && !OMis_null_obj(o->props->obj_id)) GDprops_update_from_obj(o->props);
  if (o->modes && !OMis_null_obj(o->modes->obj_id)) GDmodes_update_from_obj(o->modes);
  GDxform_get_full(o->xform, local);
  // With row vectors the object's own transform comes first, then the parent's: under a parent
  // that scales by 2, an object moved by 1 puts its origin at 2.
  MATmat4_multiply(as4(local), as4(parent), as4(st.model));
  // Properties are taken whole from the nearest object that has them; there is no merging of
  // single fields. Modes below are merged entry by entry, where 0 keeps the parent's value.
  st.props = o->props ? o->props : props;
  std::memcpy(st.mode, modes, sizeof st.mode);
  st.normals_mode = normals_mode;
  if (o->modes) {
    for (int i = 0; i < 5; ++i)
      if (o->modes->mode[i] != 0) st.mode[i] = o->modes->mode[i];
    if (o->modes->normals != 0) st.normals_mode = o->modes->normals;
  }
  st.outline = o->modes && o->modes->outline != 0 ? o->modes->outline : outline;
  // The texture is not handed down: an object without one has none, even below a textured parent.
  st.texture = o->texture;
  st.object = o;
  st.top = w.top ? w.top : o;
  st.camera = w.camera;
  GDcache* cache = nullptr;
  // Cache choice: the slot of the view's renderer, then the slot of the object's own renderer,
  // then the first one filled. With a view slot of 2 that is empty and an object slot of 0,
  // caches[0] is used if present.
  int slot = w.view->renderer;
  if (slot >= 0 && slot < 4) cache = o->caches[slot];
  if (!cache && o->renderer >= 0 && o->renderer < 4) cache = o->caches[o->renderer];
  if (!cache)
    for (GDcache* c : o->caches)
      if (c) {
        cache = c;
        break;
      }
  if (cache) {
    for (GDcache_rec* rec = cache->first; rec; rec = rec->next) {
      if (!rec->prims) continue;
      int n = rec->prims[0].nrecords > 0 ? rec->prims[0].nrecords : 1;
      for (int i = 0; i < n; ++i) {
        GDprim& p = rec->prims[i];
        if (!check_prim(p)) continue;
        // A mode of 1 leaves out the primitives it governs. The tests come after check_prim, so a
        // malformed primitive is reported even when its mode would hide it.
        if (p.kind == GD_PRIM_POINTS && st.mode[GD_MODE_POINT] == 1) continue;
        if ((p.kind == GD_PRIM_POLYLINE || p.kind == GD_PRIM_DISJOINT_LINES) && st.mode[GD_MODE_LINE] == 1) continue;
        if (p.kind == GD_PRIM_VOLUME && st.mode[GD_MODE_VOLUME] == 1) continue;
        if ((p.kind == GD_PRIM_TRISTRIP || p.kind >= GD_PRIM_POLYGONS) && p.kind != GD_PRIM_VOLUME &&
            st.mode[GD_MODE_SURF] == 1)
          continue;
        // The item points into the cache, so the cache must stay alive until the list has been
        // drawn.
        DrawItem item{&p, st};
        (prim_transparency(p, *st.props) > 0.0f ? w.transparent : w.opaque)->push_back(item);
      }
    }
  }
  // The outermost object becomes the top for all it contains. Restoring the old value lets the
  // next outermost object become its own top.
  const GDobject* saved = w.top;
  if (!w.top) w.top = o;
  for (int i = 0; i < o->nchildren; ++i)
    walk_object(w, o->children ? o->children[i] : nullptr, st.model, st.props, st.mode, st.normals_mode,
                st.outline);
  walk_module_children(w, o, st);
  if (below)
    for (int i = 0; i < below->nobjs; ++i)
      walk_object(w, below->objs ? below->objs[i] : nullptr, st.model, st.props, st.mode, st.normals_mode,
                  st.outline);
  w.top = saved;
}

// True when the frame object `o` stands for the camera object `t`: the flipbook reader gave it
// the camera object's network id, or its transform (a frame read with the camera's objects as
// templates). Such an object is drawn in the camera object's place, not inside it, so that the
// shared transform applies once.
bool stands_for(const GDobject* o, const GDobject* t) {
  if (!o || !t) return false;
  // The null test keeps an object without a network id from being matched by id; the test of
  // t->xform likewise stops two missing transforms from counting as a shared one.
  if (!OMis_null_obj(t->obj_id) && OMequal_objs(o->obj_id, t->obj_id)) return true;
  return t->xform && o->xform == t->xform;
}

void collect_camera(GDview* view, int ci, std::vector<DrawItem>& opaque, std::vector<DrawItem>& transparent) {
  GDcamera* c = view->cameras[ci];
  if (!c) return;
  float id[16];
  identity(id);
  // Start values for objects with no modes of their own or above them; an object replaces an entry
  // only with a nonzero value.
  int modes[5] = {2, 2, 3, 2, 1};
  Walk w{view, ci, nullptr, &opaque, &transparent, {}};
  const GDprops* props = &default_props();
  const GDframe* f = c->flipbook ? c->flipbook->cur : nullptr;
  int nf = f && f->objs ? f->nobjs : 0;
  // Without a first camera object there is no top object to hang the frame on, so the frame's
  // objects are drawn as outermost ones, before the camera's remaining objects.
  if (c->nobjs <= 0 || !c->objs[0]) {
    for (int i = 0; i < nf; ++i) walk_object(w, f->objs[i], id, props, modes, 0, 0);
    for (int i = 1; i < c->nobjs; ++i) walk_object(w, c->objs[i], id, props, modes, 0, 0);
    return;
  }
  // The camera's own objects, each followed by the frame objects that stand for it (drawn beside
  // it, below it in the walk's sense of "top": its visibility hides them too); the frame's other
  // objects are drawn below the first camera object (the top object).
  std::vector<const GDobject*> rest;
  // For each frame object, the index of the first camera object it stands for, or -1. Since the
  // search stops at the first match, no frame object is drawn twice.
  std::vector<int> owner(std::size_t(nf), -1);
  for (int i = 0; i < nf; ++i) {
    for (int k = 0; k < c->nobjs && owner[std::size_t(i)] < 0; ++k)
      if (stands_for(f->objs[i], c->objs[k])) owner[std::size_t(i)] = k;
    if (owner[std::size_t(i)] < 0 && f->objs[i]) rest.push_back(f->objs[i]);
  }
  // Borrows the storage of rest, which must not change while the loop below runs.
  GDframe below{int(rest.size()), const_cast<GDobject**>(rest.data()), nullptr};
  for (int k = 0; k < c->nobjs; ++k) {
    const GDobject* t = c->objs[k];
    // With camera objects T and U and a frame of T2, standing for T, and X, standing for none, the
    // order is T, X inside T, T2 beside T, then U. If T is invisible, X and T2 vanish with it.
    walk_object(w, t, id, props, modes, 0, 0, k == 0 && !rest.empty() ? &below : nullptr);
    if (!t || !t->visible) continue;
    w.top = t;
    for (int i = 0; i < nf; ++i)
      if (owner[std::size_t(i)] == k) walk_object(w, f->objs[i], id, props, modes, 0, 0);
    w.top = nullptr;
  }
}

// out must not be a or b, because its components are written while the inputs are still being
// read.
void cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Returns false and leaves v untouched when the length is nearly zero or NaN, so callers can
// choose a fallback direction.
bool normalize(float* v) {
  float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(l > 1e-20f)) return false;
  v[0] /= l;
  v[1] /= l;
  v[2] /= l;
  return true;
}

}  // namespace

GDdraw_func draw_func_for_kind(int kind) {
  return kind >= 0 && kind < GD_PRIM_KINDS ? kDrawFuncs[kind] : nullptr;
}

float prim_transparency(const GDprim& prim, const GDprops& props) {
  float t = props.trans;
  // Per-vertex transparency and volumes blend: they are drawn after the opaque primitives.
  if ((prim.trans && prim.trans_n > 0) || prim.kind == GD_PRIM_VOLUME) t = t > 0 ? t : 1e-6f;
  return t < 0 ? 0 : t;
}

// All zeros mean that no matrix was set; an identity matrix counts as used.
bool tiling_matrix_used(const GDprim& p) {
  for (float v : p.tiling_matrix)
    if (v != 0.0f) return true;
  return false;
}

// The verdict is kept in checked: 0 not yet examined, 1 accepted, -1 refused. Code that changes
// the arrays or counts of an examined primitive has to set it back to 0, or the old verdict
// stands. Later code indexes the arrays relying on this check.
bool check_prim(GDprim& p) {
  if (p.checked) return p.checked > 0;
  if (p.kind < 0 || p.kind >= GD_PRIM_KINDS) return refuse(p, "unknown kind");
  if (p.nverts < 0) return refuse(p, "negative vertex count");
  long long nv = p.nverts;
  switch (p.kind) {
    case GD_PRIM_IMAGE:
    case GD_PRIM_IMAGE_TILED: {
      if (!p.verts || p.verts_n < 2) return refuse(p, "image without its corners");
      if (!finite_all(p.verts, 6)) return refuse(p, "non-finite coordinates");
      // Widened before multiplying, since 50000 x 50000 pixels exceed an int. Dividing the array
      // counts below, instead of multiplying px, needs no further headroom: 640 x 480 needs
      // 1228800 entries in pixels4 or 921600 in pixels3.
      long long px = (long long)p.dims[0] * p.dims[1];
      if (p.dims[0] <= 0 || p.dims[1] <= 0) return refuse(p, "empty image");
      bool ok4 = p.pixels4 && p.pixels4_n / 4 >= px;
      bool ok3 = p.pixels3 && p.pixels3_n / 3 >= px;
      if (!ok4 && !ok3) return refuse(p, "pixel count disagrees with the dimensions");
      if (p.kind == GD_PRIM_IMAGE_TILED && !finite_all(p.tiling_matrix, 16))
        return refuse(p, "non-finite tiling matrix");
      break;
    }
    case GD_PRIM_VOLUME: {
      if (!p.verts || p.verts_n < 2 || !finite_all(p.verts, 6)) return refuse(p, "volume without its corners");
      long long vox = (long long)p.dims[0] * p.dims[1] * p.dims[2];
      if (p.dims[0] <= 0 || p.dims[1] <= 0 || p.dims[2] <= 0) return refuse(p, "empty volume");
      if (!p.data || p.data_size != 1 || p.data_n < vox) return refuse(p, "volume data disagrees with the dimensions");
      break;
    }
    case GD_PRIM_TEXT:
      if (!p.verts || p.verts_n < 1 || !finite_all(p.verts, 3)) return refuse(p, "text without a position");
      if (!p.data || p.data_n < 1) return refuse(p, "text without its string");
      break;
    default: {
      if (nv == 0) return refuse(p, "no vertices");
      if (!p.verts || p.verts_n < nv) return refuse(p, "vertex count disagrees with the vertex array");
      if (!finite_all(p.verts, nv * 3)) return refuse(p, "non-finite coordinates");
      if (p.kind == GD_PRIM_SPHERES && p.radii && p.radii_n < nv) return refuse(p, "radius count disagrees");
      if (p.kind == GD_PRIM_POLYGONS) {
        if (!p.cells || p.cells_n < 1) return refuse(p, "polygons without cells");
        // A cell list: per polygon its vertex count and its indices, closed by a 0.
        long long i = 0;
        // For {3,0,1,2, 4,0,2,3,4, 0} i goes 0, 4, 9 and stops at the closing 0. A list that ends
        // exactly at cells_n without the 0 is accepted too, so readers must also stop at the
        // count.
        while (i < p.cells_n && p.cells[i] != 0) {
          long long k = p.cells[i];
          if (k < 0 || i + 1 + k > p.cells_n) return refuse(p, "cell list overruns its array");
          for (long long j = 0; j < k; ++j)
            if (p.cells[i + 1 + j] < 0 || p.cells[i + 1 + j] >= nv) return refuse(p, "cell index out of range");
          i += 1 + k;
        }
      }
      if (p.kind == GD_PRIM_TRIANGLES || p.kind == GD_PRIM_QUADS) {
        // These kinds keep a flat index list in quad_cells without counts in between: 10 triangles
        // need 30 entries, 10 quads 40.
        long long per = p.kind == GD_PRIM_TRIANGLES ? 3 : 4;
        if (p.ncells < 0 || !p.quad_cells || p.quad_cells_n < p.ncells * per)
          return refuse(p, "cell count disagrees with the cell array");
        for (long long j = 0; j < p.ncells * per; ++j)
          if (p.quad_cells[j] < 0 || p.quad_cells[j] >= nv) return refuse(p, "cell index out of range");
      }
      break;
    }
  }
  // The normals drawn: a vertex's when there is one for every vertex, a cell's likewise.
  p.unit_normals = (!p.normals || p.normals_n < nv || unit_all(p.normals, nv)) &&
                   (!p.cell_normals || p.ncells <= 0 || p.cell_normals_n < p.ncells ||
                    unit_all(p.cell_normals, p.ncells));
  // unit_normals also holds when normals are absent or too few, as those are not drawn; renderers
  // may read it only after this point.
  p.checked = 1;
  return true;
}

// std::clamp would let a NaN through, hence the test first. The angle is in degrees.
double GDheld_fov(double fov) { return std::isfinite(fov) ? std::clamp(fov, kGDFovMin, kGDFovMax) : 45.0; }

void camera_matrices(const GDcamera& c, int w, int h, float view[16], float proj[16]) {
  // View: look from `from` at `at` with `up`.
  float f[3] = {c.at[0] - c.from[0], c.at[1] - c.from[1], c.at[2] - c.from[2]};
  float dist = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  // When from and at coincide the camera looks down -z with distance 1, which also keeps the
  // orthographic size below above zero.
  if (!normalize(f)) {
    f[0] = 0, f[1] = 0, f[2] = -1;
    dist = 1;
  }
  float up[3] = {c.up[0], c.up[1], c.up[2]};
  float s[3];
  cross(f, up, s);
  // up is parallel to the view direction or zero. The replacement is z, or y when the view runs
  // mostly along z, so it is never parallel to f and the second normalize succeeds.
  if (!normalize(s)) {
    float alt[3] = {0, 0, 1};
    if (std::fabs(f[2]) > 0.9f) alt[1] = 1, alt[2] = 0;
    cross(f, alt, s);
    normalize(s);
  }
  float u[3];
  // s and f are perpendicular unit vectors, so u has length 1 already. For f = (0,0,-1) and up =
  // (0,1,0), s is (1,0,0) and u is (0,1,0).
  cross(s, f, u);
  // Row-vector convention: p_eye = p_world x V; columns of the rotation are s, u, -f.
  float* V = view;
  std::memset(V, 0, 16 * sizeof(float));
  if (c.kind == GD_CAMERA_2D) {
    // A 2-D camera looks down -z at `at` with y up; depth plays no part.
    f[0] = 0, f[1] = 0, f[2] = -1;
    s[0] = 1, s[1] = 0, s[2] = 0;
    u[0] = 0, u[1] = 1, u[2] = 0;
  }
  for (int i = 0; i < 3; ++i) {
    V[i * 4 + 0] = s[i];
    V[i * 4 + 1] = u[i];
    V[i * 4 + 2] = -f[i];
  }
  const float* eye = c.from;
  float eye2d[3] = {c.at[0], c.at[1], c.at[2] + dist};
  if (c.kind == GD_CAMERA_2D) eye = eye2d;
  // Moves the eye to the origin, measured along the camera axes. The third term is positive
  // because that column is -f: an eye at (0,0,5) looking down -z gives V[14] = -5, which puts the
  // world origin 5 in front.
  V[12] = -(s[0] * eye[0] + s[1] * eye[1] + s[2] * eye[2]);
  V[13] = -(u[0] * eye[0] + u[1] * eye[1] + u[2] * eye[2]);
  V[14] = (f[0] * eye[0] + f[1] * eye[1] + f[2] * eye[2]);
  V[15] = 1;

  float aspect = h > 0 ? float(w) / float(h) : 1.0f;
  // Near and far are kept apart so that fa - n is never 0. With hither and yon both 0, n becomes
  // 0.0001 and fa 0.1.
  float n = c.hither > 1e-4f ? c.hither : 1e-4f;
  float fa = c.yon > n * 1.001f ? c.yon : n * 1000.0f;
  float fov = static_cast<float>(GDheld_fov(c.fov));
  // Tangent of half the angle, hence 360 and not 180: a fov of 90 gives 1.
  float t = std::tan(fov * 3.14159265358979f / 360.0f);
  std::memset(proj, 0, 16 * sizeof(float));
  if (c.perspec && c.kind != GD_CAMERA_2D) {
    // Column-vector perspective transposed into the row-vector layout.
    proj[0] = 1.0f / (t * aspect);
    proj[5] = 1.0f / t;
    proj[10] = -(fa + n) / (fa - n);
    // Makes clip w equal to -z in eye space, so it is positive in front of the camera; text_corner
    // rejects points by that sign.
    proj[11] = -1.0f;
    proj[14] = -2.0f * fa * n / (fa - n);
  } else {
    // Orthographic: the size that the perspective shows at the distance of `at`.
    float hh = dist * t;
    // At distance 10 with a fov of 90, hh is 10; with an aspect of 2, hw is 20.
    float hw = hh * aspect;
    float on = -fa, of = fa;  // keep everything around the centre visible
    proj[0] = 1.0f / hw;
    proj[5] = 1.0f / hh;
    proj[10] = -2.0f / (of - on);
    proj[14] = -(of + on) / (of - on);
    proj[15] = 1.0f;
  }
}

// Transparent primitives of all cameras follow the opaque ones of all cameras here, whereas
// draw_view finishes each camera before the next.
void collect_view(GDview* view, std::vector<DrawItem>& out) {
  out.clear();
  if (!view) return;
  std::vector<DrawItem> transparent;
  for (int ci = 0; ci < view->ncameras; ++ci) collect_camera(view, ci, out, transparent);
  out.insert(out.end(), transparent.begin(), transparent.end());
}

// Projects the text's anchor to window pixels with y upwards and depth 0 to 1. Clip (0,0,0,1) in a
// 640 x 480 window gives (320, 240, 0.5). Points behind the camera or outside the depth range
// fail, but ones off to the side are returned.
bool text_corner(const GDprim& p, const float* mvp, int w, int h, float out[3]) {
  float in[4] = {p.verts[0] + p.label_offset[0], p.verts[1] + p.label_offset[1], p.verts[2] + p.label_offset[2], 1};
  float clip[4];
  for (int c = 0; c < 4; ++c) clip[c] = in[0] * mvp[c] + in[1] * mvp[4 + c] + in[2] * mvp[8 + c] + in[3] * mvp[12 + c];
  if (!(clip[3] > 0) || !std::isfinite(clip[0]) || !std::isfinite(clip[1]) || !(std::fabs(clip[2]) <= clip[3]))
    return false;
  out[0] = (clip[0] / clip[3] * 0.5f + 0.5f) * float(w);
  out[1] = (clip[1] / clip[3] * 0.5f + 0.5f) * float(h);
  out[2] = clip[2] / clip[3] * 0.5f + 0.5f;
  return std::isfinite(out[0]) && std::isfinite(out[1]);
}

// A transparency array shorter than the vertex count is ignored as a whole.
bool per_vertex_transparency(const GDprim& p) { return p.trans && p.nverts > 0 && p.trans_n >= p.nverts; }

namespace {
// The vertex data value i as a double (types 0 and 1 unsigned bytes, 2 shorts, 3 ints, 4 floats,
// 5 doubles, each of its own size); false for another type or size.
bool data_value(const GDprim& p, int i, double& out) {
  // There is no range test: i must lie below data_n. The wider types are read through memcpy
  // because the data need not be aligned for them.
  const auto* d = static_cast<const unsigned char*>(p.data);
  switch (p.data_size) {
    case 1:
      if (p.data_type > 1) return false;
      out = d[i];
      return true;
    case 2: {
      if (p.data_type != 2) return false;
      short v;
      std::memcpy(&v, d + 2LL * i, 2);
      out = v;
      return true;
    }
    case 4: {
      if (p.data_type == 3) {
        int v;
        std::memcpy(&v, d + 4LL * i, 4);
        out = v;
        return true;
      }
      if (p.data_type != 4) return false;
      float v;
      std::memcpy(&v, d + 4LL * i, 4);
      out = v;
      return true;
    }
    case 8: {
      if (p.data_type != 5) return false;
      std::memcpy(&out, d + 8LL * i, 8);
      return true;
    }
    default:
      return false;
  }
}

bool colour_mapped(const GDprim& p, const DrawState& st) {
  if (!st.texture || !st.texture->colormap || !p.data || p.nverts <= 0 || p.data_n < p.nverts) return false;
  // For these kinds data is not a value per vertex: check_prim takes it as the string of a text
  // and the voxels of a volume.
  if (p.kind == GD_PRIM_TEXT || p.kind == GD_PRIM_VOLUME || p.kind == GD_PRIM_IMAGE || p.kind == GD_PRIM_IMAGE_TILED)
    return false;
  double v;
  // Reading value 0 only tests that type and size are supported; the first test made sure that it
  // exists.
  return data_value(p, 0, v);
}
}  // namespace

// Fills four floats per vertex. It returns false with rgba empty when there is neither a usable
// map nor per-vertex transparency, so the primitive's plain colours apply.
bool vertex_rgba(const GDprim& p, const DrawState& st, std::vector<float>& rgba) {
  rgba.clear();
  bool mapped = colour_mapped(p, st), alpha = per_vertex_transparency(p);
  if (!mapped && !alpha) return false;
  const GDprops& pr = *st.props;
  float opacity = 1.0f - std::clamp(pr.trans, 0.0f, 1.0f);
  rgba.resize(std::size_t(p.nverts) * 4);
  bool colors = p.colors && p.colors_n >= p.nverts;
  for (int i = 0; i < p.nverts; ++i) {
    const float* c = colors ? p.colors + 3 * i : pr.color;
    std::copy(c, c + 3, &rgba[4 * std::size_t(i)]);
    // The two transparencies combine as a product of opacities: 0.5 for the object and 0.2 for the
    // vertex give 0.5 * 0.8 = 0.4.
    rgba[4 * std::size_t(i) + 3] = opacity * (alpha ? 1.0f - std::clamp(p.trans[i], 0.0f, 1.0f) : 1.0f);
  }
  if (!mapped) return true;
  // Byte values index the map; wider values are spread over it from their smallest to their
  // largest finite value. Entries are A, R, G, B bytes (the A byte is not used).
  double lo = DBL_MAX, hi = -DBL_MAX, v;
  bool bytes = p.data_size == 1;
  if (!bytes)
    for (int i = 0; i < p.nverts; ++i)
      if (data_value(p, i, v) && std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  // The index reaches 255, so the map must hold 256 entries of 4 bytes, 1024 in all.
  const unsigned char* map = st.texture->colormap;
  for (int i = 0; i < p.nverts; ++i) {
    float* out = &rgba[4 * std::size_t(i)];
    // Values without a position on the map take the object's missing colour, or black without an
    // object; the opacity written above stays.
    if (!data_value(p, i, v) || !std::isfinite(v) || (!bytes && lo > hi)) {
      const float* miss = st.object ? st.object->missing_rgb : nullptr;
      for (int k = 0; k < 3; ++k) out[k] = miss ? miss[k] : 0.0f;
      continue;
    }
    // For values from 10 to 20, 15 lies at 0.5, and 127.5 rounds to index 128. When all values are
    // equal the index is 0, which avoids dividing by zero.
    int index = bytes ? int(v) : (hi > lo ? int(std::lround((v - lo) / (hi - lo) * 255.0)) : 0);
    index = std::clamp(index, 0, 255);
    for (int k = 0; k < 3; ++k) out[k] = map[4 * index + 1 + k] / 255.0f;
  }
  return true;
}

void camera_view(const GDcamera& c, const std::vector<DrawItem>& items, int w, int h, float view[16],
                 float proj[16]) {
  camera_matrices(c, w, h, view, proj);
  float k = std::isfinite(c.norm_scale) && c.norm_scale > 0 ? c.norm_scale : 1.0f;
  float mid[3] = {0, 0, 0};
  if (c.auto_norm) {
    // Fit what the camera draws (world coordinates) into a cube of side 6 around the origin.
    float mn[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, mx[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const DrawItem& it : items) {
      const GDprim& p = *it.prim;
      bool box = p.kind == GD_PRIM_IMAGE || p.kind == GD_PRIM_IMAGE_TILED || p.kind == GD_PRIM_VOLUME;
      int n = box ? 2 : p.kind == GD_PRIM_TEXT ? 1 : p.nverts;
      for (int i = 0; i < n; ++i) {
        float q[3] = {p.verts[3 * i], p.verts[3 * i + 1], p.verts[3 * i + 2]};
        MATvec3_mat4_multiply(q, as4(const_cast<float*>(it.state.model)));
        for (int a = 0; a < 3; ++a) mn[a] = std::min(mn[a], q[a]), mx[a] = std::max(mx[a], q[a]);
      }
    }
    float side = std::max({mx[0] - mn[0], mx[1] - mn[1], mx[2] - mn[2]});
    // With nothing to draw, mn stays above mx and only norm_scale applies. A single point has side
    // 0 and is centred but not scaled; a side of 12 gives a factor of 0.5.
    if (mn[0] <= mx[0] && std::isfinite(side)) {
      for (int a = 0; a < 3; ++a) mid[a] = 0.5f * (mn[a] + mx[a]);
      if (side > 0) k *= 6.0f / side;
    }
  }
  if (k == 1.0f && mid[0] == 0 && mid[1] == 0 && mid[2] == 0) return;
  float n[16], out[16];
  identity(n);
  // Centring comes before scaling, and both before the view: with mid x = 5 and k = 0.5, a world x
  // of 7 becomes 2, then 1. The camera's from and at therefore refer to the normalized space.
  MATmat4_translate(as4(n), -mid[0], -mid[1], -mid[2]);
  float s[16];
  identity(s);
  s[0] = s[5] = s[10] = k;
  MATmat4_multiply(as4(n), as4(s), as4(n));
  MATmat4_multiply(as4(n), as4(view), as4(out));
  std::memcpy(view, out, sizeof out);
}

void draw_view(GDview* view, int width, int height, Renderer& r) {
  if (!view) return;
  FrameSetup setup{};
  setup.width = width;
  setup.height = height;
  std::memcpy(setup.back_col, view->back_col, sizeof setup.back_col);
  setup.lights = view->lights;
  identity(setup.view);
  identity(setup.proj);
  // begin gets the first camera's plain matrices, without normalization; each camera computes its
  // own again in the loop, so nothing carries over from one to the next.
  if (view->ncameras > 0 && view->cameras[0]) camera_matrices(*view->cameras[0], width, height, setup.view, setup.proj);
  if (width <= 0 || height <= 0) return;
  // When begin fails, nothing is drawn and end is not called.
  if (!r.begin(setup)) return;
  std::vector<DrawItem> opaque, transparent;
  for (int ci = 0; ci < view->ncameras; ++ci) {
    GDcamera* c = view->cameras[ci];
    if (!c) continue;
    opaque.clear();
    transparent.clear();
    collect_camera(view, ci, opaque, transparent);
    std::vector<DrawItem> all;
    // The joined list is built only for auto_norm, because camera_view reads the items in that
    // case alone.
    if (c->auto_norm) {
      all = opaque;
      all.insert(all.end(), transparent.begin(), transparent.end());
    }
    camera_view(*c, all, width, height, setup.view, setup.proj);
    setup.camera_kind = c->kind;
    r.camera(setup);
    // Transparent primitives blend with what is already there, so each camera's opaque ones go
    // first. Within each list the order of the walk is kept; there is no sorting by depth.
    for (const DrawItem& it : opaque) r.draw(*it.prim, it.state);
    for (const DrawItem& it : transparent) r.draw(*it.prim, it.state);
  }
  r.end();
}

}  // namespace gd
