/*
 * Tests whether the lists of an object agree in length with each other and with the flags in
 * obj->data, and whether their floats are usable. GFAcheck_obj installs the callback, tests type
 * and extent, then picks a check by type. Most of these gather list addresses in a Lists and leave
 * the comparison to check_counts; labels have their own. Messages leave through GFAcheck_error,
 * which uses the file-wide callback that GFAcheck_obj saves and restores.
 */
#include "flipbook/gfa_check.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

GFAcheck_callback g_callback = nullptr;

// Looks at the bit pattern: all exponent bits set and a nonzero fraction. 0x7fc00000 is a NaN,
// while 0x7f800000 is infinity and passes. The memcpy reads the bits without breaking the aliasing
// rules.
bool is_nan(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return (bits & 0x7f800000u) == 0x7f800000u && (bits & 0x007fffffu) != 0;
}

// A missing list counts as empty, so it passes unless a flag demands entries in it.
int count_of(const GFAtriple_list* l) { return l ? l->n : 0; }
int count_of(const GFAscalar_list* l) { return l ? l->n : 0; }
int count_of(const GFAdata_list* l) { return l ? l->n : 0; }

// The lists of one vertex set (strip, polyline, whole object) as the count check sees them.
struct Lists {
  // A pointer left null means that the kind of object being checked has no such list.
  const GFAtriple_list* verts = nullptr;
  const GFAtriple_list* normals = nullptr;
  const GFAtriple_list* colors = nullptr;
  const GFAscalar_list* uvs = nullptr;
  const GFAdata_list* vdata = nullptr;
  const GFAscalar_list* pdata = nullptr;
  const GFAtriple_list* ccolors = nullptr;
  const GFAtriple_list* cnormals = nullptr;
  const GFAscalar_list* trans = nullptr;
  int ncells = -1;  // expected cell colours when they differ from the primitive count
};

const float* floats(const GFAtriple_list* l) { return l ? l->data : nullptr; }
const float* floats(const GFAscalar_list* l) { return l ? static_cast<const float*>(l->data) : nullptr; }

// Returns 0 at the first length that does not fit. The expected counts are long long because a
// mesh passes the product of two int dimensions, which may exceed the range of int.
int check_counts(long long nverts, int flags, long long nprims, const Lists& l) {
  if (count_of(l.verts) != nverts) {
    GFAcheck_error("number of vertices: %d does not match the expected number: %lld", count_of(l.verts), nverts);
    return 0;
  }
  // From here on the actual vertex count equals the expected one, so an int is enough.
  int nv = count_of(l.verts);
  // The same rule applies to each optional list: with the flag set its length must fit, with the
  // flag clear it must be empty.
  if (flags & GFA_NORMALS) {
    if (count_of(l.normals) != nv) {
      GFAcheck_error("number of normals: %d, does not match the number of verts: %d", count_of(l.normals), nv);
      return 0;
    }
  } else if (count_of(l.normals) != 0) {
    GFAcheck_error("object has normal information but flag is not set");
    return 0;
  }
  if (flags & GFA_COLORS) {
    if (count_of(l.colors) != nv) {
      GFAcheck_error("number of colors: %d, does not match the number of verts: %d", count_of(l.colors), nv);
      return 0;
    }
  } else if (count_of(l.colors) != 0) {
    GFAcheck_error("object has color information but flag is not set");
    return 0;
  }
  if (flags & GFA_UVS) {
    // The LL factor keeps the comparison in 64 bits, where doubling a large vertex count cannot
    // overflow.
    if (count_of(l.uvs) != 2LL * nv) {
      GFAcheck_error("number of uvs: %d, does not match the number of 2*verts: %d", count_of(l.uvs), 2 * nv);
      return 0;
    }
  } else if (flags & GFA_UVWS) {
    if (count_of(l.uvs) != 3LL * nv) {
      GFAcheck_error("number of uvws: %d, does not match the number of 3*verts: %d", count_of(l.uvs), 3 * nv);
      return 0;
    }
  } else if (count_of(l.uvs) != 0) {
    GFAcheck_error("object has uv information but flag is not set");
    return 0;
  }
  if (flags & GFA_VERTEX_DATA) {
    if (count_of(l.vdata) != nv) {
      GFAcheck_error("number of vertex data: %d, does not match the no. of verts: %d", count_of(l.vdata), nv);
      return 0;
    }
  } else if (count_of(l.vdata) != 0) {
    GFAcheck_error("object has vert data info but flag is not set");
    return 0;
  }
  if (flags & GFA_PRIM_DATA) {
    if (count_of(l.pdata) != nprims) {
      GFAcheck_error("number of prim data: %d, does not match the number of prims: %lld", count_of(l.pdata), nprims);
      return 0;
    }
  } else if (count_of(l.pdata) != 0) {
    GFAcheck_error("object has prim data info but flag is not set");
    return 0;
  }
  // A negative l.ncells stands for one cell per primitive; polylines set it, because one colour
  // may cover a whole line.
  long long ncells = l.ncells >= 0 ? l.ncells : nprims;
  const GFAtriple_list* cells[2] = {l.ccolors, l.cnormals};
  const int cell_flags[2] = {GFA_CELL_COLORS, GFA_CELL_NORMALS};
  for (int k = 0; k < 2; ++k) {
    // Without a cell normal list, cell normals are not looked at, even if their flag is set. Only
    // the strips of a polytriangle object supply one.
    if (k == 1 && !l.cnormals) break;
    if (flags & cell_flags[k]) {
      if (count_of(cells[k]) != ncells) {
        GFAcheck_error("number of cell color: %d, does not match the number of prims: %lld", count_of(cells[k]),
                       ncells);
        return 0;
      }
    } else if (count_of(cells[k]) != 0) {
      GFAcheck_error("object has cell color info but flag is not set");
      return 0;
    }
  }
  // Values are scanned only after the lengths have been accepted. Lists count in triples, hence
  // the factor 3, except uvs, which already count floats.
  if (!GFAcheck_nan(floats(l.verts), 3 * count_of(l.verts), "verts")) return 0;
  if (!GFAcheck_nan(floats(l.normals), 3 * count_of(l.normals), "normals")) return 0;
  if (!GFAcheck_nan(floats(l.uvs), count_of(l.uvs), "uvs")) return 0;
  // Colours outside 0 to 1 are reported but do not fail the object; only a NaN makes this return
  // 0.
  if (!GFAcheck_range("colors", floats(l.colors), 3 * count_of(l.colors), 0.0f, 1.0f)) return 0;
  if (!GFAcheck_range("vertex trans", floats(l.trans), count_of(l.trans), 0.0f, 1.0f)) return 0;
  return 1;
}

int check_sphere(const GFAsphere& s, int flags) {
  int n = s.verts.n;
  if (n < 0) {
    GFAcheck_error("negative number of spheres/dots: %d", n);
    return 0;
  }
  // Radii may be absent altogether. A wrong number is reported without ending the check, so the
  // result can still be 1.
  if (s.radii.n != 0 && s.radii.n != n)
    GFAcheck_error("no. of radii: %d different from no. of verts: %d", s.radii.n, n);
  if (!GFAcheck_range("radii", floats(&s.radii), s.radii.n, 0.0f, 1e24f)) return 0;
  Lists l;
  l.verts = &s.verts;
  l.normals = &s.normals;
  l.colors = &s.colors;
  l.vdata = &s.vdata;
  l.ccolors = &s.ccolors;
  l.trans = &s.trans;
  // Each sphere is both a vertex and a primitive, so n serves as both counts.
  return check_counts(n, flags, n, l);
}

// The number of strings is the reference here, and positions must match it one for one. A label's
// list set differs too much from Lists for check_counts to be used.
int check_label(const GFAlabel& lab, int flags) {
  int n = lab.labels.n;
  if (!GFAcheck_nan(lab.offsets.data, 3 * lab.offsets.n, "label offset")) return 0;
  if (lab.verts.n != n) {
    GFAcheck_error("number of vertices: %d does not match the expected number: %d", lab.verts.n, n);
    return 0;
  }
  if (flags & GFA_COLORS) {
    if (lab.colors.n != n) {
      GFAcheck_error("number of colors: %d, does not match the number of verts: %d", lab.colors.n, n);
      return 0;
    }
  } else if (lab.colors.n != 0) {
    GFAcheck_error("object has color information but flag is not set");
    return 0;
  }
  // A label has none of these lists: a flag claiming one is reported with a count of 0.
  if (flags & GFA_NORMALS) {
    GFAcheck_error("number of normals: %d, does not match the number of verts: %d", 0, n);
    return 0;
  }
  if (flags & GFA_UVS) {
    GFAcheck_error("number of uvs: %d, does not match the number of 2*verts: %d", 0, 2 * n);
    return 0;
  }
  if (flags & GFA_UVWS) {
    GFAcheck_error("number of uvws: %d, does not match the number of 3*verts: %d", 0, 3 * n);
    return 0;
  }
  if (flags & GFA_VERTEX_DATA) {
    GFAcheck_error("number of vertex data: %d, does not match the no. of verts: %d", 0, n);
    return 0;
  }
  if (flags & GFA_PRIM_DATA) {
    GFAcheck_error("number of prim data: %d, does not match the number of prims: %d", 0, n);
    return 0;
  }
  if (flags & (GFA_CELL_COLORS | GFA_CELL_NORMALS)) {
    GFAcheck_error("number of cell color: %d, does not match the number of prims: %d", 0, n);
    return 0;
  }
  if (!GFAcheck_nan(lab.verts.data, 3 * lab.verts.n, "verts")) return 0;
  return GFAcheck_range("colors", lab.colors.data, 3 * lab.colors.n, 0.0f, 1.0f);
}

// Each strip and each polyline is checked as a vertex set of its own, all against the same object
// flags. The first one that fails ends the check.
int check_polytri(const GFApolytri& p, int flags) {
  if (p.npts < 0) {
    GFAcheck_error("negative number of polytris: %d", p.npts);
    return 0;
  }
  if (p.npls < 0) {
    GFAcheck_error("negative number of polylines: %d", p.npls);
    return 0;
  }
  for (int i = 0; i < p.npts; ++i) {
    Lists l;
    l.verts = &p.pts_verts[i];
    l.normals = &p.pts_normals[i];
    l.colors = &p.pts_colors[i];
    l.uvs = &p.pts_uvs[i];
    l.vdata = &p.pts_vdata[i];
    l.pdata = &p.pts_pdata[i];
    l.ccolors = &p.pts_ccolors[i];
    l.cnormals = &p.pts_cnormals[i];
    l.trans = &p.pts_trans[i];
    int n = p.pts_verts[i].n;
    // A strip of n vertices has n - 2 triangles: 5 vertices make 3, and fewer than 3 make none.
    if (!check_counts(n, flags, n > 2 ? n - 2 : 0, l)) return 0;
  }
  // Polylines carry colours, cell colours, vertex data and primitive data only.
  int line_flags = flags & (GFA_COLORS | GFA_CELL_COLORS | GFA_VERTEX_DATA | GFA_PRIM_DATA);
  for (int i = 0; i < p.npls; ++i) {
    Lists l;
    l.verts = &p.pls_verts[i];
    l.colors = &p.pls_colors[i];
    l.vdata = &p.pls_vdata[i];
    l.pdata = &p.pls_pdata[i];
    l.ccolors = &p.pls_ccolors[i];
    int n = p.pls_verts[i].n;
    // A line of 5 points has 4 segments. It needs 4 cell colours with GFA_SEGMENT_COLORS and
    // otherwise 1 for the whole line, while primitive data is expected per segment in both cases.
    l.ncells = (flags & GFA_SEGMENT_COLORS) ? (n > 1 ? n - 1 : 0) : 1;
    if (!check_counts(n, line_flags, n > 1 ? n - 1 : 0, l)) return 0;
  }
  return 1;
}

}  // namespace

extern "C" {

// vsnprintf cuts a message that does not fit the buffer. The callback gets the bare text, valid
// only during the call since it lives on this stack frame.
void GFAcheck_error(const char* format, ...) {
  char buf[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (g_callback)
    g_callback(buf);
  else
    std::fprintf(stderr, "GFAcheck_obj error: %s\n", buf);
}

// A null array passes, so callers need not test for absent lists. The index in the message counts
// floats: entry 7 of a vertex list is the y of the third vertex.
int GFAcheck_nan(const float* array, int n, const char* name) {
  for (int i = 0; array && i < n; ++i)
    if (is_nan(array[i])) {
      GFAcheck_error("nan encountered in %s array entry: %d", name, i);
      return 0;
    }
  return 1;
}

// The six floats are min and max pairs by axis, so axis 1 compares extent[3] with extent[2]. Equal
// values pass, which allows flat objects. NaNs are sought first because a comparison with one is
// false and would let it through.
int GFAcheck_extent(const float* extent) {
  if (!GFAcheck_nan(extent, 6, "extent")) return 0;
  for (int axis = 0; axis < 3; ++axis)
    if (extent[2 * axis + 1] < extent[2 * axis]) {
      char lo[64], hi[64];
      std::snprintf(lo, sizeof lo, "%f", extent[2 * axis]);
      std::snprintf(hi, sizeof hi, "%f", extent[2 * axis + 1]);
      GFAcheck_error("extent min: %s is greater than max: %s", lo, hi);
      return 0;
    }
  return 1;
}

// The NaN test has to come first here too, as a NaN is neither below `low` nor above `high`.
int GFAcheck_range(const char* name, const float* array, int n, float low, float high) {
  if (!GFAcheck_nan(array, n, name)) return 0;
  for (int i = 0; array && i < n; ++i)
    if (array[i] < low || array[i] > high) {
      char value[64], range[128];
      std::snprintf(value, sizeof value, "%f", array[i]);
      std::snprintf(range, sizeof range, "%f - %f", low, high);
      GFAcheck_error("%s array entry: %s is out of the range: %s", name, value, range);
    }
  return 1;
}

int GFAcheck_obj(const GFAobj* obj, int, GFAcheck_callback callback) {
  // The previous callback is kept so that a check started from inside a callback does not redirect
  // the messages of the outer one.
  GFAcheck_callback saved = g_callback;
  g_callback = callback;
  int ok = 1;
  if (!obj) {
    GFAcheck_error("NULL object received");
    ok = 0;
  } else if (obj->type < GFA_MESH || obj->type > GFA_LABEL) {
    GFAcheck_error("invalid object type %d!", obj->type);
    ok = 0;
  } else if (obj->has_extent && !GFAcheck_extent(obj->extent)) {
    ok = 0;
  } else {
    // A type without a case here keeps ok at 1: for it only the type range and the extent are
    // tested.
    switch (obj->type) {
      case GFA_SPHERE: ok = check_sphere(obj->u.sphere, obj->data); break;
      case GFA_LABEL: ok = check_label(obj->u.label, obj->data); break;
      case GFA_POLYTRI: ok = check_polytri(obj->u.ptri, obj->data); break;
      case GFA_POLYH: {
        const GFApolyh& p = obj->u.polyh;
        if (p.plist.npolys < 0 || p.verts.n < 0) {
          GFAcheck_error("polyhedron object has negative polys: (%d) or verts: (%d)", p.plist.npolys, p.verts.n);
          ok = 0;
          break;
        }
        // Cell colours stay null, so GFA_CELL_COLORS on a polyhedron that has polygons is reported
        // as a mismatch with a count of 0.
        Lists l;
        l.verts = &p.verts;
        l.normals = &p.normals;
        l.colors = &p.colors;
        l.uvs = &p.uvs;
        l.vdata = &p.vdata;
        l.pdata = &p.pdata;
        l.trans = &p.trans;
        ok = check_counts(p.verts.n, obj->data, p.plist.npolys, l);
        break;
      }
      case GFA_MESH: {
        const GFAmesh& m = obj->u.mesh;
        if (m.dim_a < 0 || m.dim_b < 0) {
          GFAcheck_error("mesh object has negative dims");
          ok = 0;
          break;
        }
        Lists l;
        l.verts = &m.verts;
        l.normals = &m.normals;
        l.colors = &m.colors;
        l.uvs = &m.uvs;
        l.vdata = &m.vdata;
        l.pdata = &m.pdata;
        l.trans = &m.trans;
        // The dimensions are widened before multiplying. A 4 by 3 mesh needs 12 vertices and has 3
        // * 2 = 6 cells; a dimension of 0 gives no cells instead of a product with -1.
        long long a = m.dim_a, b = m.dim_b;
        long long prims = (a > 0 && b > 0) ? (a - 1) * (b - 1) : 0;
        ok = check_counts(a * b, obj->data, prims, l);
        break;
      }
    }
  }
  g_callback = saved;
  return ok;
}
}
