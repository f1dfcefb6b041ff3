// The polytriangle parts of GFA objects: strips, polylines, disjoint lines and their
// per-strip and per-line companions.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "flipbook/gfa_alloc.h"
#include "flipbook/gfa_list.h"
#include "flipbook/gfa_obj.h"
#include "flipbook/gfa_stream.h"

namespace {

// Used where an addition is refused before any list has seen the arrays. With `take` each non-null
// pointer must be a separate malloc block, since each is freed on its own; null entries are
// harmless to free.
void drop_all(int take, std::initializer_list<void*> arrays) {
  if (take)
    for (void* p : arrays) std::free(p);
}

// Grows one per-strip (or per-line) array of `item` bytes to `cap` entries, zeroing the new ones.
template <typename T>
bool grow_entries(T** array, int old_cap, int cap, const char* what) {
  // The result goes into a local first, so *array keeps its old pointer when the allocation fails.
  T* p = static_cast<T*>(GFArealloc(*array, size_t(cap) * sizeof(T), what));
  if (!p) return false;
  // A zeroed entry is a valid empty list, which both the appenders and the freeing loops count on.
  std::memset(static_cast<void*>(p + old_cap), 0, size_t(cap - old_cap) * sizeof(T));
  *array = p;
  return true;
}

// Makes sure index npts exists in all the per-strip arrays; the caller then claims it by raising
// npts.
bool reserve_strip(GFApolytri& p) {
  if (p.npts < p.pts_cap) return true;
  if (p.pts_cap > INT_MAX - 100) return false;
  // Capacity runs 0, 100, 200, 300, 450: steps of at least 100, then by half.
  int cap = p.pts_cap + std::max(100, p.pts_cap / 2);
  const char* what = "malloc failed adding polytriangle strips";
  // Nine arrays share the one pts_cap, so it may rise only after all have grown. When a later
  // attempt repeats the growth, zeroing from the old capacity again loses nothing, because no
  // strip lies there yet.
  if (!(grow_entries(&p.pts_verts, p.pts_cap, cap, what) && grow_entries(&p.pts_colors, p.pts_cap, cap, what) &&
        grow_entries(&p.pts_normals, p.pts_cap, cap, what) && grow_entries(&p.pts_uvs, p.pts_cap, cap, what) &&
        grow_entries(&p.pts_ccolors, p.pts_cap, cap, what) && grow_entries(&p.pts_cnormals, p.pts_cap, cap, what) &&
        grow_entries(&p.pts_vdata, p.pts_cap, cap, what) && grow_entries(&p.pts_pdata, p.pts_cap, cap, what) &&
        grow_entries(&p.pts_trans, p.pts_cap, cap, what)))
    return false;  // arrays already grown keep their zeroed tails; the capacity stays as it was
  p.pts_cap = cap;
  return true;
}

// The polyline twin of reserve_strip, with five arrays under pls_cap and the same growth steps.
bool reserve_line(GFApolytri& p) {
  if (p.npls < p.pls_cap) return true;
  if (p.pls_cap > INT_MAX - 100) return false;
  int cap = p.pls_cap + std::max(100, p.pls_cap / 2);
  const char* what = "malloc failed adding polylines";
  if (!(grow_entries(&p.pls_verts, p.pls_cap, cap, what) && grow_entries(&p.pls_colors, p.pls_cap, cap, what) &&
        grow_entries(&p.pls_ccolors, p.pls_cap, cap, what) && grow_entries(&p.pls_vdata, p.pls_cap, cap, what) &&
        grow_entries(&p.pls_pdata, p.pls_cap, cap, what)))
    return false;
  p.pls_cap = cap;
  return true;
}

// Guards the per-strip additions. The type is tested first because npts is meaningful only in a
// polytriangle's union member. On false the data has already been dropped, so the caller must just
// return 0 and not free it again.
bool check_strip(GFAobj* obj, int strip, const char* message, void* data, int take) {
  if (obj->type != GFA_POLYTRI || strip < 0 || strip >= obj->u.ptri.npts) {
    // `message` is a format with one %s, which yields for instance "must add u-v after you add
    // polytriangles".
    GFAerror(message, "after you add polytriangles");
    GFAdrop(data, take);
    return false;
  }
  return true;
}

// As check_strip, but the index is held against npls, the polylines added so far.
bool check_line(GFAobj* obj, int line, const char* message, void* data, int take) {
  if (obj->type != GFA_POLYTRI || line < 0 || line >= obj->u.ptri.npls) {
    GFAerror(message, "after you add polylines");
    GFAdrop(data, take);
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

// Adds one strip; its index, counted from 0 in order of adding, is what the per-strip calls below
// take as `strip`.
int GFAadd_polytriangles(GFAobj* obj, float* verts, float* normals, float* colors, float* ccolors,
                         float* cnormals, int n, int take) {
  if (obj->type != GFA_POLYTRI) {
    GFAerror("GFAadd_polytriangles: can only add strips to polytriangle objects");
    drop_all(take, {verts, normals, colors, ccolors, cnormals});
    return 0;
  }
  // Once the object carries normals, a strip without them is refused. The same goes for colors,
  // whose flag is shared with polylines and disjoint lines, so a colored polyline makes colors
  // mandatory here too.
  if ((obj->data & GFA_NORMALS) && !normals) {
    GFAerror("Normals required for polytriangle: ignoring");
    drop_all(take, {verts, normals, colors, ccolors, cnormals});
    return 0;
  }
  if ((obj->data & GFA_COLORS) && !colors) {
    GFAerror("Colors required for polytriangle: ignoring");
    drop_all(take, {verts, normals, colors, ccolors, cnormals});
    return 0;
  }
  GFApolytri& p = obj->u.ptri;
  if (n < 0 || !reserve_strip(p)) {
    drop_all(take, {verts, normals, colors, ccolors, cnormals});
    return 0;
  }
  int i = p.npts++;
  // A strip of n vertices has n - 2 triangles: 5 vertices take 3 cell colors or cell normals, and
  // fewer than 3 vertices take none.
  int cells = std::max(0, n - 2);
  int ok = GFAlist_add_triples(&p.pts_verts[i], verts, n, GFAhint(n), take);
  if (normals) {
    // The append stands left of `&& ok` so that it runs even after an earlier failure; otherwise a
    // taken array would be neither adopted nor freed.
    ok = GFAlist_add_triples(&p.pts_normals[i], normals, n, GFAhint(n), take) && ok;
    obj->data |= GFA_NORMALS;
  }
  if (colors) {
    ok = GFAlist_add_triples(&p.pts_colors[i], colors, n, GFAhint(n), take) && ok;
    obj->data |= GFA_COLORS;
  }
  if (ccolors) {
    ok = GFAlist_add_triples(&p.pts_ccolors[i], ccolors, cells, GFAhint(cells), take) && ok;
    obj->data |= GFA_CELL_COLORS;
  }
  if (cnormals) {
    ok = GFAlist_add_triples(&p.pts_cnormals[i], cnormals, cells, GFAhint(cells), take) && ok;
    obj->data |= GFA_CELL_NORMALS;
  }
  return ok;
}

int GFAadd_polylines(GFAobj* obj, float* verts, float* colors, float* ccolors, int ccolor_mode, int n,
                     int take) {
  // At most one refusal is chosen, with the type first, so all the cases share a single place that
  // reports and frees.
  const char* refusal = nullptr;
  if (obj->type != GFA_POLYTRI)
    refusal = "GFAadd_polylines: can only add polylines to polytriangle objects";
  else if ((obj->data & GFA_COLORS) && !colors)
    refusal = "Colors required for polyline: ignoring";
  else if ((obj->data & GFA_CELL_COLORS) && !ccolors)
    refusal = "Cell colors required for polyline: ignoring";
  if (refusal) {
    GFAerror("%s", refusal);
    drop_all(take, {verts, colors, ccolors});
    return 0;
  }
  GFApolytri& p = obj->u.ptri;
  if (n < 0 || !reserve_line(p)) {
    drop_all(take, {verts, colors, ccolors});
    return 0;
  }
  int i = p.npls++;
  int ok = GFAlist_add_triples(&p.pls_verts[i], verts, n, GFAhint(n), take);
  if (colors) {
    ok = GFAlist_add_triples(&p.pls_colors[i], colors, n, GFAhint(n), take) && ok;
    obj->data |= GFA_COLORS;
  }
  if (ccolors) {
    // By default one color covers the whole polyline. In segment mode there is one per segment, so
    // 4 points take 3 colors, and the flag recording this belongs to the object, not to the single
    // line.
    int cells = 1;
    if (ccolor_mode == GFA_POLYLINE_SEGMENT_COLORS) {
      cells = std::max(0, n - 1);
      obj->data |= GFA_SEGMENT_COLORS;
    }
    ok = GFAlist_add_triples(&p.pls_ccolors[i], ccolors, cells, GFAhint(cells), take) && ok;
    obj->data |= GFA_CELL_COLORS;
  }
  return ok;
}

// Disjoint lines have no entries of their own: all calls append to the same dl_ lists, where each
// pair of vertices forms one segment. `n` counts vertices, not segments.
int GFAadd_disjoint_lines(GFAobj* obj, float* verts, float* colors, float* ccolors, int n, int take) {
  if (obj->type != GFA_POLYTRI || n < 0) {
    GFAerror("Can't add disjoint lines to non-polytriangle objects");
    drop_all(take, {verts, colors, ccolors});
    return 0;
  }
  GFApolytri& p = obj->u.ptri;
  // GFAhint gives 100 only for a single item, but the smallest useful addition here is 2 vertices.
  // This rule makes room for 100 in that case too, so adding segments one by one does not
  // reallocate on each call.
  int hint = n > 2 ? n : 100;
  int ok = GFAlist_add_triples(&p.dl_verts, verts, n, hint, take);
  if (colors) {
    ok = GFAlist_add_triples(&p.dl_colors, colors, n, hint, take) && ok;
    obj->data |= GFA_COLORS;
  }
  if (ccolors) {
    // One color per segment: 6 vertices take 3 colors with hint 3, while 4 vertices take 2 colors
    // with hint 100.
    int cells = n / 2;
    ok = GFAlist_add_triples(&p.dl_ccolors, ccolors, cells, cells > 2 ? cells : 100, take) && ok;
    obj->data |= GFA_CELL_COLORS;
  }
  return ok;
}

// `n` counts vertices, and the list receives 2 floats for each.
int GFAadd_polytriangle_uvs(GFAobj* obj, int strip, float* data, int n, int take) {
  if (!check_strip(obj, strip, "GFAadd_polytriangle_uvs: must add u-v %s", data, take)) return 0;
  // Keeps 2 * n within int. check_strip has passed by now, so the array is still ours to drop, and
  // the comma expression returns 0 after doing so.
  if (n < 0 || n > INT_MAX / 2) return GFAdrop(data, take), 0;
  if (!GFAlist_add_scalars(&obj->u.ptri.pts_uvs[strip], data, 2 * n, take)) return 0;
  obj->data |= GFA_UVS;
  return 1;
}

// Shares pts_uvs with the u-v pairs. The list holds only a scalar count, so the object-wide flags
// are what tell 3 floats per vertex from 2.
int GFAadd_polytriangle_uvws(GFAobj* obj, int strip, float* data, int n, int take) {
  if (!check_strip(obj, strip, "GFAadd_polytriangle_uvws: must add u-v-w %s", data, take)) return 0;
  if (n < 0 || n > INT_MAX / 3) return GFAdrop(data, take), 0;
  if (!GFAlist_add_scalars(&obj->u.ptri.pts_uvs[strip], data, 3 * n, take)) return 0;
  obj->data |= GFA_UVWS;
  return 1;
}

// Same list and same flag as the primitive data, so ints added through either name end up one
// after the other.
int GFAadd_polytriangle_ints(GFAobj* obj, int strip, int* data, int n, int take) {
  return GFAadd_polytriangle_prim_data(obj, strip, data, n, take);
}

int GFAadd_polytriangle_prim_data(GFAobj* obj, int strip, int* data, int n, int take) {
  if (!check_strip(obj, strip, "GFAadd_polytriangle_prim_data: must add prim data %s", data, take)) return 0;
  if (!GFAlist_add_scalars(&obj->u.ptri.pts_pdata[strip], data, n, take)) return 0;
  // Set only after the append succeeded, so a refused addition does not announce data that is not
  // there.
  obj->data |= GFA_PRIM_DATA;
  return 1;
}

int GFAadd_polytriangle_vertex_data(GFAobj* obj, int strip, void* data, int n, int vtype, int vsize, int take) {
  if (!check_strip(obj, strip, "GFAadd_polytriangle_vertex_data: must add vertex data %s", data, take)) return 0;
  // The hint makes single values reserve room for 100; larger batches ask for just their own
  // number.
  if (!GFAadd_to_valist(&obj->u.ptri.pts_vdata[strip], data, n, vtype, vsize, GFAhint(n), take)) return 0;
  obj->data |= GFA_VERTEX_DATA;
  return 1;
}

int GFAadd_polytriangle_vertex_trans(GFAobj* obj, int strip, float* data, int n, int take) {
  if (!check_strip(obj, strip, "GFAadd_polytriangle_vertex_trans: must add vertex data %s", data, take)) return 0;
  if (!GFAlist_add_scalars(&obj->u.ptri.pts_trans[strip], data, n, take)) return 0;
  obj->data |= GFA_VERTEX_TRANS;
  return 1;
}

// `line` is the polyline's index in order of adding, separate from the strip numbering; the flag
// is shared with strips and disjoint lines.
int GFAadd_polyline_vertex_data(GFAobj* obj, int line, void* data, int n, int vtype, int vsize, int take) {
  if (!check_line(obj, line, "GFAadd_polyline_vertex_data: must add vertex data %s", data, take)) return 0;
  if (!GFAadd_to_valist(&obj->u.ptri.pls_vdata[line], data, n, vtype, vsize, GFAhint(n), take)) return 0;
  obj->data |= GFA_VERTEX_DATA;
  return 1;
}

int GFAadd_polyline_prim_data(GFAobj* obj, int line, int* data, int n, int take) {
  if (!check_line(obj, line, "GFAadd_polyline_prim_data: must add prim data %s", data, take)) return 0;
  if (!GFAlist_add_scalars(&obj->u.ptri.pls_pdata[line], data, n, take)) return 0;
  obj->data |= GFA_PRIM_DATA;
  return 1;
}

// Takes no index, since the values of all disjoint lines go into one list; only the type needs
// checking before the union is touched.
int GFAadd_disjoint_line_values(GFAobj* obj, void* data, int n, int vtype, int vsize, int take) {
  if (obj->type != GFA_POLYTRI) {
    GFAerror("Can't add disjoint lines to non-polytriangle objects");
    GFAdrop(data, take);
    return 0;
  }
  if (!GFAadd_to_valist(&obj->u.ptri.dl_vdata, data, n, vtype, vsize, GFAhint(n), take)) return 0;
  obj->data |= GFA_VERTEX_DATA;
  return 1;
}

int GFAadd_disjoint_line_prim_data(GFAobj* obj, int* data, int n, int take) {
  if (obj->type != GFA_POLYTRI) {
    GFAerror("Can't add disjoint lines to non-polytriangle objects");
    GFAdrop(data, take);
    return 0;
  }
  if (!GFAlist_add_scalars(&obj->u.ptri.dl_pdata, data, n, take)) return 0;
  obj->data |= GFA_PRIM_DATA;
  return 1;
}
}
