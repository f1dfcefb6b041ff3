// Scenes for the graphics-display tests and benchmarks: a view with one camera whose flipbook
// holds the objects, and primitive records filled from vectors.
#pragma once

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "kit/gd/gd.h"

namespace gdtest {

template <typename T>
T* arena_copy(GDcache* cache, const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  auto* out = static_cast<T*>(GDcache_alloc(cache, v.size() * sizeof(T)));
  std::memcpy(out, v.data(), v.size() * sizeof(T));
  return out;
}

// A record of `kind` in a new cache, with vertices (triples) and optional colours and cells.
struct Prim {
  GDcache* cache;
  GDprim* prim;
};

inline Prim make_prim(int kind, const std::vector<float>& verts, const std::vector<float>& colors = {}) {
  GDcache* cache = GDcache_create();
  auto* p = static_cast<GDprim*>(GDcache_alloc(cache, sizeof(GDprim)));
  std::memset(p, 0, sizeof *p);
  p->kind = kind;
  p->nrecords = 1;
  p->nverts = int(verts.size() / 3);
  p->verts = arena_copy(cache, verts);
  p->verts_own = GD_OWN_ARENA;
  p->verts_n = p->nverts;
  if (!colors.empty()) {
    p->colors = arena_copy(cache, colors);
    p->colors_own = GD_OWN_ARENA;
    p->colors_n = int(colors.size() / 3);
  }
  GDcache_append_prim(nullptr, cache, p, kind, kind);
  return {cache, p};
}

inline void set_quad_cells(Prim& pr, const std::vector<int>& cells, int per) {
  pr.prim->quad_cells = arena_copy(pr.cache, cells);
  pr.prim->quad_cells_own = GD_OWN_ARENA;
  pr.prim->quad_cells_n = int(cells.size());
  pr.prim->ncells = int(cells.size()) / per;
}

inline void set_normals(Prim& pr, const std::vector<float>& n) {
  pr.prim->normals = arena_copy(pr.cache, n);
  pr.prim->normals_own = GD_OWN_ARENA;
  pr.prim->normals_n = int(n.size() / 3);
}

// An object drawing the cache (one reference taken), with optional properties.
inline GDobject* object_with(GDcache* cache, GDprops* props = nullptr) {
  GDobject* o = GDobject_alloc();
  if (cache) {
    o->caches[GD_RENDERER_SOFTWARE] = cache;
    GDcache_ref(cache);
    o->caches[GD_RENDERER_OPENGL] = cache;
    GDcache_ref(cache);
  }
  o->props = props;
  GDprops_ref_inc(props);
  return o;
}

inline GDprops* props_color(float r, float g, float b) {
  GDprops* p = GDprops_alloc(OMnull_obj);
  float c[3] = {r, g, b};
  GDprops_set_color(p, c);
  return p;
}

// Replaces the view's frames by a flipbook of one frame holding one object with one triangle from
// (1, 1, 1) to (5, 3, 1) (extent 4 x 2 about (3, 2, 1)), on the view's first camera.
inline void triangle_frame(GDview* view) {
  GDview_free_frames(view);
  GDflipbook* fb = GDflipbook_alloc();
  view->cameras[0]->flipbook = fb;
  GDframe* f = GDflipbook_add_frame(fb, 1);
  Prim pr = make_prim(GD_PRIM_TRIANGLES, {1, 1, 1, 5, 1, 1, 5, 3, 1});
  set_quad_cells(pr, {0, 1, 2}, 3);
  f->objs[0] = object_with(pr.cache);
  GDview_set_frame_count(view, 1);
}

inline void add_child(GDobject* parent, GDobject* child) {
  parent->children = static_cast<GDobject**>(realloc(parent->children, sizeof(GDobject*) * (parent->nchildren + 1)));
  parent->children[parent->nchildren++] = child;
}

// A view with one 3-D camera looking down -z from (0, 0, 12), orthographic, and a flipbook of
// frames; objects added go into the last frame. The view owns everything.
struct Scene {
  GDview* view;
  GDcamera* camera;
  GDflipbook* flipbook;
  explicit Scene(int nframes = 1) {
    view = GDview_create();
    camera = GDcamera_create(view, GD_CAMERA_3D);
    flipbook = GDflipbook_alloc();
    camera->flipbook = flipbook;
    for (int i = 0; i < nframes; ++i) GDflipbook_add_frame(flipbook, 0);
    GDview_set_frame_count(view, nframes);
  }
  ~Scene() { GDview_delete(view); }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  GDobject* add(GDobject* o, int frame = -1) {
    GDframe* f = flipbook->first;
    if (frame < 0)
      f = flipbook->last;
    else
      for (int i = 0; i < frame && f->next; ++i) f = f->next;
    f->objs = static_cast<GDobject**>(realloc(f->objs, sizeof(GDobject*) * (f->nobjs + 1)));
    f->objs[f->nobjs++] = o;
    return o;
  }
  // Adds an object drawing `pr`; caches and properties are made without a reference, so the
  // object holds the only ones.
  GDobject* add(const Prim& pr, GDprops* props = nullptr, int frame = -1) {
    return add(object_with(pr.cache, props), frame);
  }
};

// A turn as the view's controls make one: azimuth about y, then elevation about x, then roll
// about z (degrees), as a matrix in the row-vector convention.
inline std::vector<float> turn_matrix(float azimuth, float elevation, float roll) {
  auto rot = [](int axis, float deg) {
    float a = deg * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    std::vector<float> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[4 * i + i] = c, m[4 * i + j] = s, m[4 * j + i] = -s, m[4 * j + j] = c;
    return m;
  };
  auto mul = [](const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> m(16, 0.0f);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k) m[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    return m;
  };
  return mul(mul(rot(1, azimuth), rot(0, elevation)), rot(2, roll));
}

// Adds an object with a label `text` in `color` whose object is turned by `turn` (a rotation,
// row-vector convention) and whose lower left corner then lies at the world point `at`: the
// label's own position is `at` turned back.
inline GDobject* add_label(Scene& s, const char* text, const float at[3], const std::vector<float>& turn,
                           const float color[3]) {
  float pos[3];
  for (int j = 0; j < 3; ++j) pos[j] = at[0] * turn[4 * j] + at[1] * turn[4 * j + 1] + at[2] * turn[4 * j + 2];
  Prim pr = make_prim(GD_PRIM_TEXT, {pos[0], pos[1], pos[2]});
  std::vector<char> str(text, text + std::strlen(text) + 1);
  pr.prim->data = arena_copy(pr.cache, str);
  pr.prim->data_n = int(str.size());
  GDobject* o = s.add(pr, props_color(color[0], color[1], color[2]));
  o->xform = GDxform_alloc(OMnull_obj);
  GDxform_ref_inc(o->xform);
  GDxform_set_matrix(o->xform, turn.data());
  return o;
}

}  // namespace gdtest
