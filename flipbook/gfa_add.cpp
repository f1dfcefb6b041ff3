// The adding operations of GFA objects other than the polytriangle parts.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "flipbook/gfa_alloc.h"
#include "flipbook/gfa_list.h"
#include "flipbook/gfa_obj.h"
#include "flipbook/gfa_stream.h"

namespace {

// The range test depends on the order of the enum: a type with a value between these two ends is
// treated as a polygon throughout, and the list pickers below then hand out lists of u.polygon for
// it.
bool is_polygon(int type) { return type >= GFA_POLYGON && type <= GFA_TRIANGLE; }

// The type tag decides which member of u holds the list, and its address is returned so that
// callers append in place. Null means that the type has no single vertex list, which
// GFAadd_vertices turns into a refusal.
GFAtriple_list* vertex_list(GFAobj* obj) {
  switch (obj->type) {
    case GFA_MESH: return &obj->u.mesh.verts;
    case GFA_POLYH: return &obj->u.polyh.verts;
    case GFA_SPHERE: return &obj->u.sphere.verts;
    case GFA_LABEL: return &obj->u.label.verts;
    case GFA_VOLUME:
    case GFA_IMAGE: return &obj->u.volume.verts;
    case GFA_POLYGON:
    case GFA_QUAD:
    case GFA_TRIANGLE: return &obj->u.polygon.verts;
    case GFA_IMAGE_TILED: return &obj->u.tiled.verts;
    default: return nullptr;
  }
}

// Labels, volumes and images have no normals and end in the default branch with null, so
// GFAadd_normals refuses them.
GFAtriple_list* normal_list(GFAobj* obj) {
  switch (obj->type) {
    case GFA_MESH: return &obj->u.mesh.normals;
    case GFA_POLYH: return &obj->u.polyh.normals;
    case GFA_SPHERE: return &obj->u.sphere.normals;
    default: return is_polygon(obj->type) ? &obj->u.polygon.normals : nullptr;
  }
}

// These are the colours per vertex. Colours per cell live in separate ccolors lists, which
// GFAadd_colors picks for itself.
GFAtriple_list* color_list(GFAobj* obj) {
  switch (obj->type) {
    case GFA_MESH: return &obj->u.mesh.colors;
    case GFA_POLYH: return &obj->u.polyh.colors;
    case GFA_SPHERE: return &obj->u.sphere.colors;
    case GFA_LABEL: return &obj->u.label.colors;
    default: return is_polygon(obj->type) ? &obj->u.polygon.colors : nullptr;
  }
}

// Texture coordinates sit in a scalar list, so its count is in floats and not in vertices. That
// lets pairs and triples share one list.
GFAscalar_list* uv_list(GFAobj* obj) {
  switch (obj->type) {
    case GFA_MESH: return &obj->u.mesh.uvs;
    case GFA_POLYH: return &obj->u.polyh.uvs;
    default: return is_polygon(obj->type) ? &obj->u.polygon.uvs : nullptr;
  }
}

GFAdata_list* vdata_list(GFAobj* obj) {
  switch (obj->type) {
    case GFA_MESH: return &obj->u.mesh.vdata;
    case GFA_POLYH: return &obj->u.polyh.vdata;
    case GFA_SPHERE: return &obj->u.sphere.vdata;
    case GFA_VOLUME:
    case GFA_IMAGE: return &obj->u.volume.vdata;
    case GFA_IMAGE_TILED: return &obj->u.tiled.vdata;
    default: return is_polygon(obj->type) ? &obj->u.polygon.vdata : nullptr;
  }
}

// Ends a call that cannot be carried out, keeping the ownership rule: with `take` set the buffer
// is released even though nothing was added, so the caller must not touch it afterwards. The
// message goes through "%s" so that a percent sign in it is never read as a conversion.
int refuse(void* data, int take, const char* message) {
  GFAerror("%s", message);
  GFAdrop(data, take);
  return 0;
}

// Appends n texture coordinates of `per` floats each.
int add_texture(GFAobj* obj, float* data, int n, int per, int flag, const char* message, int take) {
  GFAscalar_list* list = uv_list(obj);
  if (!list) return refuse(data, take, message);
  // The product is formed in 64 bits because the list counts in int. With per = 3, n = 800,000,000
  // would need 2,400,000,000 floats, more than INT_MAX, and is refused here instead of wrapping in
  // the call below.
  if (n < 0 || int64_t(n) * per > INT_MAX) return refuse(data, take, message);
  if (!GFAlist_add_scalars(list, data, n * per, take)) return 0;
  // The flag follows a successful append, since GFAcheck_obj compares flags with list lengths:
  // GFA_UVS demands two floats per vertex, GFA_UVWS three. An add of zero coordinates also
  // succeeds and sets it.
  obj->data |= flag;
  return 1;
}

// Stores the pointer itself without copying the text. The label list owns `owned` only when 1 is
// returned; on 0 the caller still has to free it.
int add_label(GFAlabel& l, char* owned) {
  // Capacity grows in fixed steps of 100 pointers: the first label allocates 100 slots and the
  // 101st enlarges the array to 200.
  if (l.labels.n == l.labels.cap) {
    if (l.labels.cap > INT_MAX - 100) return 0;
    int cap = l.labels.cap + 100;
    const char* what = l.labels.cap ? "can't realloc label list" : "can't alloc label list";
    char** p = static_cast<char**>(GFArealloc(l.labels.data, size_t(cap) * sizeof(char*), what));
    // A failed realloc leaves the old block alive, and data and cap are changed only after this
    // test, so the labels already stored stay valid.
    if (!p) return 0;
    l.labels.data = p;
    l.labels.cap = cap;
  }
  l.labels.data[l.labels.n++] = owned;
  return 1;
}

}  // namespace

extern "C" {

// Polytriangles are passed on whole, together with the ownership of `data`. For the other types
// nspace gives the input layout: with 2, each vertex is two floats that are widened to x, y, 0;
// otherwise three floats are expected.
int GFAadd_vertices(GFAobj* obj, float* data, int n, int take) {
  if (obj->type == GFA_POLYTRI)
    return GFAadd_polytriangles(obj, data, nullptr, nullptr, nullptr, nullptr, n, take);
  GFAtriple_list* list = vertex_list(obj);
  if (!list) return refuse(data, take, "GFAadd_vertices: can't add vertices to object type");
  if (obj->nspace == 2) return GFAlist_add_vertices2d(list, data, n, GFAhint(n), take);
  return GFAlist_add_triples(list, data, n, GFAhint(n), take);
}

int GFAadd_normals(GFAobj* obj, float* data, int n, int take) {
  GFAtriple_list* list = normal_list(obj);
  if (!list) return refuse(data, take, "GFAadd_normals: can't add normals to object type specified");
  if (!GFAlist_add_triples(list, data, n, GFAhint(n), take)) return 0;
  // Set only once the normals are in the list, because the consistency check reports a flag whose
  // list does not match the vertex count.
  obj->data |= GFA_NORMALS;
  return 1;
}

// The appender turns the caller's colour format into float triples. Once it is called, it is
// responsible for `data`: nothing here releases the buffer if it fails, so an appender must honour
// `take` on each of its paths.
int GFAadd_vertex_colors(GFAobj* obj, void* data, int n, GFAcolor_appender appender, int take) {
  GFAtriple_list* list = color_list(obj);
  if (!list || !appender) return refuse(data, take, "GFAadd_colors: can't add colors to object type specified");
  if (!appender(list, data, n, take)) return 0;
  obj->data |= GFA_COLORS;
  return 1;
}

int GFAadd_float_vertex_colors(GFAobj* obj, float* data, int n, int take) {
  return GFAadd_vertex_colors(obj, data, n, GFAlist_add_float_colors, take);
}

// Adds one colour per cell instead of per vertex, hence the separate flag and list. Only spheres
// and the polygon types can receive them here.
int GFAadd_colors(GFAobj* obj, float* data, int n, int take) {
  GFAtriple_list* list = obj->type == GFA_SPHERE ? &obj->u.sphere.ccolors
                         : is_polygon(obj->type) ? &obj->u.polygon.ccolors
                                                 : nullptr;
  if (!list) return refuse(data, take, "GFAadd_colors: can't add colors to object type specified");
  if (!GFAlist_add_triples(list, data, n, GFAhint(n), take)) return 0;
  obj->data |= GFA_CELL_COLORS;
  return 1;
}

// Here n counts vertices: n = 4 appends 12 floats.
int GFAadd_uvs(GFAobj* obj, float* data, int n, int take) {
  return add_texture(obj, data, n, 3, GFA_UVWS, "GFAadd_uvs: can't add u-v-w to object type", take);
}

// Pairs go into the same list as the triples of GFAadd_uvs, so an object should use one kind only.
// If both flags are set, the check measures the list as pairs.
int GFAadd_uv_pairs(GFAobj* obj, float* data, int n, int take) {
  return add_texture(obj, data, n, 2, GFA_UVS, "GFAadd_uvs: can't add u-v to object type", take);
}

// Radii have no flag in obj->data. The check goes by the list itself: an empty one is accepted,
// otherwise its length is compared with the number of vertices.
int GFAadd_radii(GFAobj* obj, float* data, int n, int take) {
  if (obj->type != GFA_SPHERE) return refuse(data, take, "GFAadd_radii: can't add radii to obj type");
  return GFAlist_add_scalars(&obj->u.sphere.radii, data, n, take);
}

// Each item is vsize bytes of kind vtype. The first add fixes both for the list, and
// GFAadd_to_valist refuses a later add that differs. Labels and polytriangles are turned away
// first to give them their own messages.
int GFAadd_vertex_data(GFAobj* obj, void* data, int n, int vtype, int vsize, int take) {
  if (obj->type == GFA_LABEL) return refuse(data, take, "Don't support primitive data for labels");
  if (obj->type == GFA_POLYTRI)
    return refuse(data, take, "GFAadd_vertex_data: use GFAadd_polytriangle_vertex_data\n");
  GFAdata_list* list = vdata_list(obj);
  if (!list) return refuse(data, take, "GFAadd_vertex_data: can't add vertex data to object type");
  if (!GFAadd_to_valist(list, data, n, vtype, vsize, GFAhint(n), take)) return 0;
  obj->data |= GFA_VERTEX_DATA;
  return 1;
}

int GFAadd_prim_data(GFAobj* obj, int* data, int n, int take) {
  switch (obj->type) {
    case GFA_LABEL: return refuse(data, take, "Don't support primitive data for labels");
    case GFA_SPHERE: return refuse(data, take, "Don't support primitive data for spheres (use vertex data)");
    case GFA_POLYTRI: return refuse(data, take, "GFAadd_prim_data: use GFAadd_polytriangle_prim_data\n");
    case GFA_MESH:
    case GFA_POLYH: {
      // The values are ints, yet they fit the scalar list that elsewhere holds floats, since both
      // take 4 bytes an item.
      GFAscalar_list* list = obj->type == GFA_MESH ? &obj->u.mesh.pdata : &obj->u.polyh.pdata;
      if (!GFAlist_add_scalars(list, data, n, take)) return 0;
      obj->data |= GFA_PRIM_DATA;
      return 1;
    }
    default:
      if (obj->type < GFA_VOLUME || obj->type > GFA_IMAGE_TILED)
        return refuse(data, take, "GFAadd_prim_data: can't add primitive data to object type");
      // Types in this range keep no array of primitive values. The buffer is released if it was
      // handed over, and the flag alone records the call.
      GFAdrop(data, take);
      obj->data |= GFA_PRIM_DATA;
      return 1;
  }
}

// Works like GFAadd_prim_data: a few types store the values, a range of types only sets the flag,
// and the rest refuse. Spheres are accepted here because their transparency is per vertex. Stored
// values should lie in 0 to 1, which the check reports on.
int GFAadd_vertex_trans(GFAobj* obj, float* data, int n, int take) {
  switch (obj->type) {
    case GFA_LABEL: return refuse(data, take, "Don't support primitive data for labels");
    case GFA_POLYTRI: return refuse(data, take, "GFAadd_vertex_trans:use GFAadd_polytriangle_vertex_trans\n");
    case GFA_MESH:
    case GFA_POLYH:
    case GFA_SPHERE: {
      GFAscalar_list* list = obj->type == GFA_MESH    ? &obj->u.mesh.trans
                             : obj->type == GFA_POLYH ? &obj->u.polyh.trans
                                                      : &obj->u.sphere.trans;
      if (!GFAlist_add_scalars(list, data, n, take)) return 0;
      obj->data |= GFA_VERTEX_TRANS;
      return 1;
    }
    default:
      if (obj->type < GFA_VOLUME || obj->type > GFA_IMAGE_TILED)
        return refuse(data, take, "GFAadd_vertex_trans: can't add transparency to object type");
      // As with primitive data, nothing is stored for these types beyond the flag.
      GFAdrop(data, take);
      obj->data |= GFA_VERTEX_TRANS;
      return 1;
  }
}

// Repeated calls extend the cell list. No flag is set, and the values are stored as given.
int GFAadd_polygon_cells(GFAobj* obj, int* data, int n, int take) {
  if (!is_polygon(obj->type))
    return refuse(data, take, "GFAadd_polygon_cells: can only add polygon data to Polygon, Quad or Triangle \n");
  return GFAlist_add_scalars(&obj->u.polygon.cells, data, n, take);
}

// Replaces the polygon list instead of extending it. `data` must hold npolys + nrefs + 1 ints: 6
// polygons with 24 references need 31. With `take` the block itself becomes the list, so it must
// come from malloc, because a later call frees it.
int GFAadd_polyh_list(GFAobj* obj, int* data, int npolys, int nrefs, int take) {
  // The sum is made in 64 bits so that two large counts cannot wrap past INT_MAX before being
  // compared. Negative counts are refused first, as they would spoil the size of the copy.
  if (obj->type != GFA_POLYH || npolys < 0 || nrefs < 0 || int64_t(npolys) + nrefs + 1 > INT_MAX)
    return refuse(data, take, "GFAadd_polyh_list: can only add a polygon list to a polyhedron");
  GFApoly_list& l = obj->u.polyh.plist;
  int total = npolys + nrefs + 1;
  int* list = data;
  // The copy is complete before the old list is freed, so a failed allocation leaves the object as
  // it was.
  if (!take) {
    list = static_cast<int*>(GFAmalloc(size_t(total) * 4, "can't alloc polygon list"));
    if (!list) return 0;
    std::memcpy(list, data, size_t(total) * 4);
  }
  std::free(l.data);
  l.data = list;
  l.total = total;
  l.npolys = npolys;
  l.nrefs = nrefs;
  return 1;
}

int GFAadd_labels(GFAobj* obj, char** strings, int n, int take) {
  if (obj->type != GFA_LABEL) {
    GFAerror("GFAadd_labels: can't add labels to object type");
    return 0;
  }
  GFAlabel& l = obj->u.label;
  // This call works only on an object without labels; GFAadd_label_strings can append to existing
  // ones.
  if (l.labels.n > 0) {
    GFAerror("GFAadd_labels: can't add to object with existing labels");
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    // Each label is a private copy, whatever `take` says, and a null entry becomes an empty text
    // so that label indices keep matching the input.
    char* copy = GFAstrdup(strings[i] ? strings[i] : "", "can't allocate label name");
    if (!copy || !add_label(l, copy)) {
      std::free(copy);
      return 0;
    }
  }
  // The labels are copies, so the original strings and the array that held them can both go.
  if (take) {
    for (int i = 0; i < n; ++i) std::free(strings[i]);
    std::free(strings);
  }
  return 1;
}

// Appends one label with its position and offset. A null position or offset is stored as 0, 0, 0,
// which keeps those lists as long as the label list.
int GFAadd_label_strings(GFAobj* obj, const char* string, const float* position, const float* offset,
                         const float* color) {
  if (obj->type != GFA_LABEL) {
    GFAerror("GFAadd_labels: can't add labels to object type");
    return 0;
  }
  GFAlabel& l = obj->u.label;
  static const float zero[3] = {0, 0, 0};
  char* copy = GFAstrdup(string ? string : "", "can't allocate label name");
  if (!copy) return 0;
  if (!add_label(l, copy)) {
    std::free(copy);
    return 0;
  }
  // `take` is 0 because the source may be the static zero array or the caller's own memory, which
  // must not be freed. The hint of 100 lets these lists grow in the same steps as the label array.
  int ok = GFAlist_add_triples(&l.verts, const_cast<float*>(position ? position : zero), 1, 100, 0) &&
           GFAlist_add_triples(&l.offsets, const_cast<float*>(offset ? offset : zero), 1, 100, 0);
  // Colour is optional, but the check wants as many colours as labels once the flag is set. Calls
  // on one object should therefore all pass a colour or all leave it out.
  if (ok && color) {
    ok = GFAlist_add_triples(&l.colors, const_cast<float*>(color), 1, 100, 0);
    obj->data |= GFA_COLORS;
  }
  return ok;
}

int GFAadd_label_set(GFAobj* obj, char** strings, float* positions, float* offsets, float* colors, int n,
                     int take) {
  // A refusal has to release four separate buffers plus the strings, which is more than refuse()
  // can do, so the clean-up is written out here.
  if (obj->type != GFA_LABEL || n < 0) {
    GFAerror("GFAadd_labels: can't add labels to object type");
    if (take) {
      for (int i = 0; strings && i < n; ++i) std::free(strings[i]);
      for (void* p : {static_cast<void*>(strings), static_cast<void*>(positions), static_cast<void*>(offsets),
                      static_cast<void*>(colors)})
        std::free(p);
    }
    return 0;
  }
  GFAlabel& l = obj->u.label;
  int ok = 1;
  for (int i = 0; i < n; ++i) {
    // With `take` the string moves into the label list without a copy, and its slot is cleared so
    // that ownership has one holder. Otherwise it is duplicated, a null entry becoming an empty
    // text.
    char* s = take ? strings[i] : GFAstrdup(strings[i] ? strings[i] : "", "can't allocate label name");
    if (take) strings[i] = nullptr;
    if (!s || !add_label(l, s)) {
      std::free(s);
      ok = 0;
      // Strings before i already belong to the label list and the one at i was just freed, so only
      // those after i are left to release.
      if (take)
        for (int k = i + 1; k < n; ++k) std::free(strings[k]);
      break;
    }
  }
  // Only the pointer array is freed here; its strings have been moved or released by the loop.
  if (take) std::free(strings);
  // The append stands left of && so that it runs even when an earlier step failed. With ok first,
  // it would be skipped and an array handed over with `take` would never be released.
  ok = GFAlist_add_triples(&l.verts, positions, n, GFAhint(n), take) && ok;
  ok = GFAlist_add_triples(&l.offsets, offsets, n, GFAhint(n), take) && ok;
  if (colors) {
    ok = GFAlist_add_triples(&l.colors, colors, n, GFAhint(n), take) && ok;
    obj->data |= GFA_COLORS;
  }
  return ok;
}

// Normals and colours are optional and each array is handed over separately. As in
// GFAadd_label_set, each call stands before && so that a failed vertex add does not stop the
// others from consuming their buffers. The colours must be packed, four bytes per vertex.
int GFAadd_vertex_set(GFAobj* obj, float* verts, float* normals, void* packed_colors, int n, int take) {
  int ok = GFAadd_vertices(obj, verts, n, take);
  if (normals) ok = GFAadd_normals(obj, normals, n, take) && ok;
  if (packed_colors) ok = GFAadd_vertex_colors(obj, packed_colors, n, GFAlist_add_packed_colors, take) && ok;
  return ok;
}
}
