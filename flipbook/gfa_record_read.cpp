// Reading GFA object records.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "flipbook/gfa_alloc.h"
#include "flipbook/gfa_check.h"
#include "flipbook/gfa_env.h"
#include "flipbook/gfa_list.h"
#include "flipbook/gfa_record.h"
#include "flipbook/gfa_record_trace.h"

namespace {

// Reads the parts of one body, failing (with a message) at the first short read or bad count.
struct Body {
  // Body owns neither pointer and has no destructor, so a reader that stops early must itself free
  // the arrays it still holds.
  GFAunixio* s;
  GFAobj* obj;
  int flags;    // the record's flag word
  int discard;  // parts to read and drop

  // Tests the record's own flag word, kept here because run_body clears obj->data while the body
  // is read.
  bool has(int bit) const { return (flags & bit) != 0; }

  // A refused count or length leaves the stream inside the record: the stream is failed, so
  // that no caller reads the rest of the record as what follows it.
  bool bad_count(long long n, const char* what) const {
    // The refused value goes into the message as a long long, so products such as 3 * n are shown
    // whole even when they exceed an int.
    GFAerror("GFAread_obj: invalid count %lld for %s", n, what);
    s->error = 1;
    return false;
  }
  // Unlike bad_count, this leaves s->error alone and only adds the message. Both return false so
  // that callers can chain them after ||.
  bool short_read(const char* what) const {
    GFAerror("GFAread_obj: record ends inside %s", what);
    return false;
  }

  // Accepts any value, negative ones included. Use count() when the number will size an array or
  // bound a loop.
  bool word(int& v, const char* what) { return GFAread_int(s, &v) || short_read(what); }

  // Zero is a valid count, so callers must cope with empty lists. A negative one fails the stream
  // through bad_count.
  bool count(int& v, const char* what) {
    if (!word(v, what)) return false;
    return v >= 0 || bad_count(v, what);
  }

  // Reads `n` floats (n checked) into a new array.
  bool floats(long long n, float** out, const char* what) {
    *out = nullptr;
    // The range is tested in 64 bits before the cast below. 800,000,000 points ask for
    // 2,400,000,000 floats, which is above INT_MAX and is refused here instead of being cut down
    // to a wrong int.
    if (n < 0 || n > INT_MAX) return bad_count(n, what);
    return GFAread_float_array(s, out, int(n)) || short_read(what);
  }
  bool ints(long long n, int** out, const char* what) {
    *out = nullptr;
    // Same bound as for floats. Callers pass differences such as n - 2, so a negative n is refused
    // here too.
    if (n < 0 || n > INT_MAX) return bad_count(n, what);
    return GFAread_int_array(s, out, int(n)) || short_read(what);
  }

  // A part present when `bit` is set; dropped (left null) when `drop` names it.
  bool part(int bit, long long n, float** out, const char* what, int drop_bit = 0) {
    *out = nullptr;
    // An absent part takes no bytes in the record, so success with a null pointer is a normal
    // result. Callers must test the pointer, not only the return value.
    if (!has(bit)) return true;
    if (!floats(n, out, what)) return false;
    // The part is read first and dropped afterwards because the stream has to move past its bytes
    // to reach the next part. With drop_bit given, that bit decides instead of the presence bit:
    // strips drop their cell normals when cell colours are discarded.
    if (discard & (drop_bit ? drop_bit : bit)) {
      std::free(*out);
      *out = nullptr;
    }
    return true;
  }
  // The integer twin of part(), without a separate drop bit: the bit that announces the list is
  // also the one that discards it.
  bool int_part(int bit, long long n, int** out, const char* what) {
    *out = nullptr;
    if (!has(bit)) return true;
    if (!ints(n, out, what)) return false;
    if (discard & bit) {
      std::free(*out);
      *out = nullptr;
    }
    return true;
  }

  // A vertex-data block: count, value type, value size, count × size bytes.
  struct Values {
    // data stays null when the block is absent, empty or discarded, and add_values takes that as
    // nothing to add.
    int n = 0, vtype = 0, vsize = 0;
    char* data = nullptr;
  };
  bool values(Values& v) {
    v = {};
    if (!has(GFA_VERTEX_DATA)) return true;
    if (!count(v.n, "vertex data") || !word(v.vtype, "vertex data") || !word(v.vsize, "vertex data"))
      return false;
    // The value size matters only when there are values; an empty block may carry any size. With
    // values present, a size of zero or less is refused.
    if (v.n > 0 && v.vsize <= 0) return bad_count(v.vsize, "vertex data value size");
    // Multiplied in 64 bits so that the INT_MAX test sees the true product: 10 values of 12 bytes
    // give 120, while 100,000 values of 50,000 bytes give 5,000,000,000 and are refused.
    long long bytes = (long long)v.n * (v.n > 0 ? v.vsize : 0);
    if (bytes > INT_MAX) return bad_count(bytes, "vertex data");
    if (!GFAread_bytes_alloc(s, &v.data, int(bytes))) return short_read("vertex data");
    // An empty block ends up like a discarded one, with null data and a zero count, so callers
    // have a single case to check.
    if ((discard & GFA_VERTEX_DATA) || v.n == 0) {
      std::free(v.data);
      v.data = nullptr;
      v.n = 0;
    }
    return true;
  }
};

// Adds triples straight to a list: the record always holds three coordinates per vertex.
bool add_triples(GFAtriple_list* list, float* data, int n) {
  // Null data counts as success, so a part that was absent or dropped can be passed straight in
  // without a test at the call.
  return !data || GFAlist_add_triples(list, data, n, GFAhint(n), 1);
}

// Adds what Body::values read. The pointer is taken out of v before the call, so v no longer
// refers to the block once it has been handed to the list.
bool add_values(GFAdata_list* list, Body::Values& v) {
  if (!v.data) return true;
  char* d = v.data;
  v.data = nullptr;
  return GFAadd_to_valist(list, d, v.n, v.vtype, v.vsize, GFAhint(v.n), 1);
}

// Texture coordinates: u-v then u-v-w, both into the one list.
bool read_texture(Body& b, GFAscalar_list* list, long long n) {
  float* uv = nullptr;
  float* uvw = nullptr;
  // For n = 4 the u-v part is 8 floats and the u-v-w part 12. Both are read before either is
  // added, so a failure in the second has only the first to free.
  if (!b.part(GFA_UVS, 2 * n, &uv, "uv list")) return false;
  if (!b.part(GFA_UVWS, 3 * n, &uvw, "uvw list")) {
    std::free(uv);
    return false;
  }
  bool ok = true;
  // The order of these two calls is the order in the list, and put_texture depends on it: it takes
  // the first 2 * n floats as u-v and starts u-v-w right after them.
  if (uv) ok = GFAlist_add_scalars(list, uv, int(2 * n), 1) && ok;
  if (uvw) ok = GFAlist_add_scalars(list, uvw, int(3 * n), 1) && ok;
  return ok;
}

void trace_body(const char* name, GFAobj* obj, GFAunixio* s, int discard, int protocol) {
  if (GFAdebug_on())
    std::printf("      %s (obj=0x%p, arg=0x%p, flags=0x%x, proto_version=%d)\n", name, static_cast<void*>(obj),
                static_cast<void*>(s), discard, protocol);
}

// Vertices, normals and colours of a vertex set of n points.
bool read_vertex_set(Body& b, GFAtriple_list* verts, GFAtriple_list* normals, GFAtriple_list* colors, long long n) {
  float *v = nullptr, *nrm = nullptr, *col = nullptr;
  // Points come first and have no flag. This read also proves that 3 * n fits in an int, which the
  // int(n) casts below and the texture reads made after this call rely on.
  if (!b.floats(3 * n, &v, "vert list")) return false;
  bool ok = add_triples(verts, v, int(n));
  if (!ok) return false;
  // Normals are read only if the caller gave a list for them.
  if (normals && !b.part(GFA_NORMALS, 3 * n, &nrm, "vertex normal list")) return false;
  if (nrm && !add_triples(normals, nrm, int(n))) return false;
  if (!b.part(GFA_COLORS, 3 * n, &col, "vertex color list")) return false;
  return !col || add_triples(colors, col, int(n));
}

// Reads one strip. The vertex and cell arrays are gathered first and added in one call, which
// creates the strip; texture, values, cell data and transparency are then attached to it by index,
// in record order.
bool read_strip(Body& b) {
  GFAobj* obj = b.obj;
  int n;
  if (!b.count(n, "strip")) return false;
  long long n3 = 3LL * n;
  // A strip of n points has n - 2 cells, so below two points the cell parts would have negative
  // lengths: n = 1 gives 3 - 6 = -3. With n = 2 the length is zero and passes.
  if (n < 2 && (b.has(GFA_CELL_NORMALS) || b.has(GFA_CELL_COLORS) || b.has(GFA_PRIM_DATA)))
    return b.bad_count(n, "strip cells");
  float *v = nullptr, *nrm = nullptr, *cn = nullptr, *col = nullptr, *cc = nullptr;
  // The && chain stops at the first failure, and its order is the record's order. For n = 5,
  // points, normals and colours take 15 floats each, and the cell lists take 9 (15 - 6), three for
  // each of 3 cells.
  bool ok = b.floats(n3, &v, "vert list") && b.part(GFA_NORMALS, n3, &nrm, "vertex normal list") &&
            b.part(GFA_CELL_NORMALS, n3 - 6, &cn, "cell normal list", GFA_CELL_COLORS) &&
            b.part(GFA_COLORS, n3, &col, "vertex color list") &&
            b.part(GFA_CELL_COLORS, n3 - 6, &cc, "cell color list");
  if (!ok) {
    // All five pointers started as null, and free ignores null, so one loop serves whichever part
    // failed.
    for (float* p : {v, nrm, cn, col, cc}) std::free(p);
    return false;
  }
  if (!GFAadd_polytriangles(obj, v, nrm, col, cc, cn, n, 1)) return false;
  // The strip just added is the last one, so its index is the new count less one. This must be
  // taken after GFAadd_polytriangles, and the lists below go to that index.
  int strip = obj->u.ptri.npts - 1;
  float* uv = nullptr;
  float* uvw = nullptr;
  if (!b.part(GFA_UVS, 2LL * n, &uv, "uv list")) return false;
  if (uv && !GFAlist_add_scalars(&obj->u.ptri.pts_uvs[strip], uv, 2 * n, 1)) return false;
  if (!b.part(GFA_UVWS, n3, &uvw, "uvw list")) return false;
  if (uvw && !GFAlist_add_scalars(&obj->u.ptri.pts_uvs[strip], uvw, 3 * n, 1)) return false;
  Body::Values vals;
  if (!b.values(vals) || !add_values(&obj->u.ptri.pts_vdata[strip], vals)) return false;
  int* pd = nullptr;
  // One integer per cell, n - 2 of them. The flag test above has already refused n below 2 when
  // this part is present.
  if (!b.int_part(GFA_PRIM_DATA, n - 2LL, &pd, "pdata list")) return false;
  if (pd && !GFAlist_add_scalars(&obj->u.ptri.pts_pdata[strip], pd, n - 2, 1)) return false;
  float* tr = nullptr;
  if (!b.part(GFA_VERTEX_TRANS, n, &tr, "vtrans list")) return false;
  return !tr || GFAlist_add_scalars(&obj->u.ptri.pts_trans[strip], tr, n, 1);
}

// Reads one polyline in the same two stages as read_strip: one call creates it from points and
// colours, then values and segment data are attached to the last index. Polylines carry no
// normals, texture coordinates or transparency.
bool read_polyline(Body& b) {
  GFAobj* obj = b.obj;
  int n;
  if (!b.count(n, "polyline")) return false;
  bool segments = b.has(GFA_SEGMENT_COLORS);
  // n points make n - 1 segments, so an empty line cannot hold per-segment parts. A single colour
  // for the whole line does not depend on n and is still allowed.
  if (n < 1 && ((b.has(GFA_CELL_COLORS) && segments) || b.has(GFA_PRIM_DATA)))
    return b.bad_count(n, "polyline cells");
  float *v = nullptr, *col = nullptr, *cc = nullptr;
  bool ok = b.floats(3LL * n, &v, "vert list") && b.part(GFA_COLORS, 3LL * n, &col, "vertex color list") &&
            b.part(GFA_CELL_COLORS, segments ? 3LL * n - 3 : 3, &cc, "cell color list");
  if (!ok) {
    for (float* p : {v, col, cc}) std::free(p);
    return false;
  }
  // The segment-colour choice has to be passed as an argument because obj->data is zero while the
  // body is read.
  if (!GFAadd_polylines(obj, v, col, cc, segments ? GFA_POLYLINE_SEGMENT_COLORS : 0, n, 1)) return false;
  int line = obj->u.ptri.npls - 1;
  Body::Values vals;
  if (!b.values(vals) || !add_values(&obj->u.ptri.pls_vdata[line], vals)) return false;
  int* pd = nullptr;
  if (!b.int_part(GFA_PRIM_DATA, n - 1LL, &pd, "pdata list")) return false;
  return !pd || GFAlist_add_scalars(&obj->u.ptri.pls_pdata[line], pd, n - 1, 1);
}

// Reads the single set of disjoint lines. Each pair of points is one segment, so colours and
// integer data come in n / 2 entries; an odd last point gets none, as 7 points give 3 segments.
bool read_disjoint(Body& b) {
  GFAobj* obj = b.obj;
  int n;
  if (!b.count(n, "disjoint lines")) return false;
  float *v = nullptr, *col = nullptr, *cc = nullptr;
  bool ok = b.floats(3LL * n, &v, "vert list") && b.part(GFA_COLORS, 3LL * n, &col, "vertex color list") &&
            b.part(GFA_CELL_COLORS, 3LL * (n / 2), &cc, "cell color list");
  if (!ok) {
    for (float* p : {v, col, cc}) std::free(p);
    return false;
  }
  if (!GFAadd_disjoint_lines(obj, v, col, cc, n, 1)) return false;
  Body::Values vals;
  if (!b.values(vals) || !add_values(&obj->u.ptri.dl_vdata, vals)) return false;
  int* pd = nullptr;
  if (!b.int_part(GFA_PRIM_DATA, n / 2, &pd, "pdata list")) return false;
  return !pd || GFAlist_add_scalars(&obj->u.ptri.dl_pdata, pd, n / 2, 1);
}

// Runs a body reader with the object's flag word cleared, so that the adding operations see
// an empty object, and restores the record's flag word afterwards.
template <typename Fn>
int run_body(GFAobj* obj, GFAunixio* s, int discard, Fn&& fn) {
  // The flag word is copied into Body before obj->data is cleared. In the other order each has()
  // test would fail and the optional parts would be taken for something else.
  Body b{s, obj, obj->data, discard};
  int saved = obj->data;
  obj->data = 0;
  bool ok = fn(b);
  // Restored on failure as well as success, which also drops any bits the adding calls set
  // meanwhile. The result turns round here: body readers return true for success, the GFA_read_
  // functions return 0.
  obj->data = saved;
  return ok ? 0 : 1;
}

// Reads the two length-carrying strings of the new layout, group name first. The object gets them
// only when both reads are over, so a failure frees them here and leaves the object unnamed.
bool read_names_new(GFAunixio* s, GFAobj* obj) {
  char* group = nullptr;
  char* name = nullptr;
  // A refused (over-long) name reads as empty; only a short read fails the record.
  GFAstring_read(s, &group);
  if (!GFAstream_error(s)) GFAstring_read(s, &name);
  if (GFAstream_error(s)) {
    std::free(group);
    std::free(name);
    GFAerror("GFAread_obj: record ends inside the names");
    return false;
  }
  // An empty name is stored as null, so the rest of the program sees one form of "no name".
  if (group && !*group) {
    std::free(group);
    group = nullptr;
  }
  if (name && !*name) {
    std::free(name);
    name = nullptr;
  }
  obj->groupname = group;
  obj->name = name;
  return true;
}

// Reads the names of the old layout, two zero-terminated strings sharing what is left of the
// header area. No area left means no names, which is not an error.
bool read_names_old(GFAunixio* s, GFAobj* obj, int area) {
  if (area <= 0) return true;
  char* block = nullptr;
  // The area is read with a terminating zero added, so both names end inside the block.
  if (!GFAread_bytes_alloc(s, &block, area)) {
    GFAerror("GFAread_obj: record ends inside the names");
    return false;
  }
  size_t first = std::strlen(block);
  obj->groupname = GFAstrdup(block, "malloc fails allocating group name");
  bool ok = obj->groupname != nullptr;
  // The second name starts after the first one's zero, if that is still inside the area. With
  // "ab", zero, "cd", zero in an area of 6, first is 2 and the second name starts at 3. An empty
  // second name leaves obj->name null.
  if (ok && first + 1 < size_t(area) && block[first + 1]) {
    obj->name = GFAstrdup(block + first + 1, "malloc fails allocating object name");
    ok = obj->name != nullptr;
  }
  std::free(block);
  return ok;
}

// Value records, back to back in one block; each must fit in what the header announced.
bool read_values(GFAunixio* s, GFAobj* obj, int hdrsize, int nvals, int* used) {
  *used = 0;
  // obj->vals and *used stay untouched from here unless every record is read, so the caller can
  // treat a failure as "no values attached".
  if (nvals <= 0) return true;
  char* block = nullptr;
  long long have = 0;
  for (int i = 0; i < nvals; ++i) {
    // A record starts with three words, and the middle one is the number of bytes that follow.
    int w[3];
    if (!GFAread_int(s, &w[0]) || !GFAread_int(s, &w[1]) || !GFAread_int(s, &w[2])) {
      std::free(block);
      GFAerror("GFAread_obj: record ends inside the value records");
      return false;
    }
    // Each record takes 12 bytes of words plus its data. Summing in 64 bits keeps a huge length
    // from wrapping round. With hdrsize 40, two records of 8 data bytes fill it exactly (20 + 20),
    // and a third is refused even when empty.
    long long step = 12LL + w[1];
    // Tested before anything is allocated for the record. As each step is at least 12, this also
    // bounds the number of rounds by hdrsize / 12, however large nvals is.
    if (w[1] < 0 || have + step > hdrsize) {
      std::free(block);
      GFAerror("GFAread_obj: value record %d of %d bytes does not fit in the header size %d", i, w[1], hdrsize);
      s->error = 1;  // a bad length: the stream stands inside the record
      return false;
    }
    char* bytes = nullptr;
    if (!GFAread_bytes_alloc(s, &bytes, w[1])) {
      std::free(block);
      GFAerror("GFAread_obj: record ends inside the value records");
      return false;
    }
    char* grown = static_cast<char*>(GFArealloc(block, size_t(have + step), "malloc fails on GFAval array"));
    // When growing fails the earlier block is still held here, so it is freed along with the new
    // bytes.
    if (!grown) {
      std::free(bytes);
      std::free(block);
      return false;
    }
    block = grown;
    // The words are stored as the host integers GFAread_int produced, with the data bytes directly
    // behind them and no padding between records.
    std::memcpy(block + have, w, 12);
    std::memcpy(block + have + 12, bytes, size_t(w[1]));
    std::free(bytes);
    have += step;
  }
  obj->vals = block;
  *used = int(have);
  return true;
}

// The common exit for a failed read. It leaves the stream's error state as it is; refused() is the
// variant that sets it.
GFAobj* null_result() {
  if (GFAdebug_on()) std::printf("      return from GFAunserialize_obj with result of NULL\n");
  return nullptr;
}

// A record refused inside itself (its magic word, its header's sizes, its object type): the
// stream is failed, so that its caller does not take the rest of the record for what follows.
GFAobj* refused(GFAunixio* s) {
  s->error = 1;
  return null_result();
}

}  // namespace

extern "C" {

int GFA_read_mesh(int protocol, GFAobj* obj, GFAunixio* s, int discard) {
  trace_body("GFA_read_mesh", obj, s, discard, protocol);
  return run_body(obj, s, discard, [](Body& b) {
    GFAmesh& m = b.obj->u.mesh;
    // dim_b comes before dim_a in the record. Both are stored straight into the object, so an
    // empty mesh keeps its dimensions.
    if (!b.count(m.dim_b, "mesh") || !b.count(m.dim_a, "mesh")) return false;
    long long n = (long long)m.dim_a * m.dim_b;
    // A mesh without points ends here: GFA_write_mesh writes nothing after the two dimensions in
    // that case, whatever the flag word says.
    if (n == 0) return true;
    // From here on n, 2 * n and 3 * n all fit in an int, as the casts below need.
    if (n > INT_MAX / 3) return b.bad_count(n, "mesh");
    if (!read_vertex_set(b, &m.verts, &m.normals, &m.colors, n) || !read_texture(b, &m.uvs, n)) return false;
    Body::Values vals;
    if (!b.values(vals) || !add_values(&m.vdata, vals)) return false;
    int* pd = nullptr;
    // Quads between the grid points: a 4 by 3 mesh has 3 * 2 = 6. Both dimensions are at least 1
    // here, because n == 0 has already returned, so the product cannot be negative.
    long long prims = (long long)(m.dim_a - 1) * (m.dim_b - 1);
    if (!b.int_part(GFA_PRIM_DATA, prims, &pd, "pdata list")) return false;
    if (pd && !GFAlist_add_scalars(&m.pdata, pd, int(prims), 1)) return false;
    float* tr = nullptr;
    if (!b.part(GFA_VERTEX_TRANS, n, &tr, "vtrans list")) return false;
    return !tr || GFAlist_add_scalars(&m.trans, tr, int(n), 1);
  });
}

int GFA_read_polyh(int protocol, GFAobj* obj, GFAunixio* s, int discard) {
  trace_body("GFA_read_polyh", obj, s, discard, protocol);
  return run_body(obj, s, discard, [](Body& b) {
    GFApolyh& p = b.obj->u.polyh;
    int np, nr, nv;
    // All three counts stand at the front of the body, before the polygon list, so nv is known
    // long before the points are read.
    if (!b.count(np, "polygon list") || !b.count(nr, "polygon list") || !b.count(nv, "vert list")) return false;
    int* list = nullptr;
    // The list holds np + nr + 1 integers, so it is read even when both counts are zero. Two
    // polygons with 7 references take 10.
    if (!b.ints((long long)np + nr + 1, &list, "polygon list")) return false;
    if (!GFAadd_polyh_list(b.obj, list, np, nr, 1)) return false;
    if (!read_vertex_set(b, &p.verts, &p.normals, &p.colors, nv) || !read_texture(b, &p.uvs, nv)) return false;
    Body::Values vals;
    if (!b.values(vals) || !add_values(&p.vdata, vals)) return false;
    int* pd = nullptr;
    if (!b.int_part(GFA_PRIM_DATA, np, &pd, "pdata list")) return false;
    if (pd && !GFAlist_add_scalars(&p.pdata, pd, np, 1)) return false;
    float* tr = nullptr;
    if (!b.part(GFA_VERTEX_TRANS, nv, &tr, "vtrans list")) return false;
    return !tr || GFAlist_add_scalars(&p.trans, tr, nv, 1);
  });
}

int GFA_read_polytri(int protocol, GFAobj* obj, GFAunixio* s, int discard) {
  trace_body("GFA_read_polytri", obj, s, discard, protocol);
  return run_body(obj, s, discard, [](Body& b) {
    int npts, npls, dls;
    // The third word is not a size but a switch, so it is read without the sign test; only the
    // value 1 makes a disjoint set follow.
    if (!b.count(npts, "polytriangle strips") || !b.count(npls, "polylines") || !b.word(dls, "disjoint lines"))
      return false;
    if (GFAdebug_on()) {
      std::printf("         phead.npts = %d\n", npts);
      std::printf("         phead.npls = %d\n", npls);
      std::printf("         phead.dls = %d\n", dls);
    }
    // The strips come first, then the polylines, then the disjoint lines. Each one carries its own
    // point count, so a wrong length in one would shift everything behind it.
    for (int i = 0; i < npts; ++i)
      if (!read_strip(b)) return false;
    for (int i = 0; i < npls; ++i)
      if (!read_polyline(b)) return false;
    return dls != 1 || read_disjoint(b);
  });
}

int GFA_read_sphere(int protocol, GFAobj* obj, GFAunixio* s, int discard) {
  trace_body("GFA_read_sphere", obj, s, discard, protocol);
  return run_body(obj, s, discard, [](Body& b) {
    GFAsphere& sp = b.obj->u.sphere;
    int n;
    if (!b.count(n, "spheres")) return false;
    float* v = nullptr;
    if (!b.floats(3LL * n, &v, "vert list") || !add_triples(&sp.verts, v, n)) return false;
    // Here the flag marks absence: radii follow the points unless GFA_NO_RADII is set. They are
    // read with floats(), so the discard word has no effect on them.
    if (!b.has(GFA_NO_RADII)) {
      float* r = nullptr;
      if (!b.floats(n, &r, "radii") || !GFAlist_add_scalars(&sp.radii, r, n, 1)) return false;
    }
    float *nrm = nullptr, *col = nullptr;
    // A missing or dropped list arrives as null, which add_triples accepts, so these lines need no
    // separate test.
    if (!b.part(GFA_NORMALS, 3LL * n, &nrm, "vertex normal list") || !add_triples(&sp.normals, nrm, n)) return false;
    if (!b.part(GFA_COLORS, 3LL * n, &col, "vertex color list") || !add_triples(&sp.colors, col, n)) return false;
    Body::Values vals;
    if (!b.values(vals) || !add_values(&sp.vdata, vals)) return false;
    // In a sphere body transparency stands before the cell colours, and there is one cell colour
    // for each sphere.
    float* tr = nullptr;
    if (!b.part(GFA_VERTEX_TRANS, n, &tr, "vtrans list")) return false;
    if (tr && !GFAlist_add_scalars(&sp.trans, tr, n, 1)) return false;
    float* cc = nullptr;
    return b.part(GFA_CELL_COLORS, 3LL * n, &cc, "cell color list") && add_triples(&sp.ccolors, cc, n);
  });
}

int GFA_read_label(int protocol, GFAobj* obj, GFAunixio* s, int discard) {
  trace_body("GFA_read_label", obj, s, discard, protocol);
  return run_body(obj, s, discard, [](Body& b) {
    GFAlabel& l = b.obj->u.label;
    int n;
    if (!b.count(n, "labels")) return false;
    for (int& w : l.words)
      if (!b.word(w, "labels")) return false;
    // An empty label set ends after the fixed words, as GFA_write_label leaves it.
    if (n == 0) return true;
    // Holds the texts until the label set takes them. The vector does not free what its pointers
    // refer to, so each failure before the hand-over must go through drop().
    std::vector<char*> strings;
    auto drop = [&strings] {
      for (char* p : strings) std::free(p);
      return false;
    };
    for (int i = 0; i < n; ++i) {
      int len;
      if (!b.count(len, "label length")) return drop();
      char* text = nullptr;
      // The comma operator reports the short read first and then returns drop()'s false, after the
      // texts read so far have been freed.
      if (!GFAread_bytes_alloc(b.s, &text, len)) return b.short_read("labels"), drop();
      strings.push_back(text);
    }
    float *pos = nullptr, *off = nullptr, *col = nullptr;
    if (!b.floats(3LL * n, &pos, "vert list") || !b.floats(3LL * n, &off, "offset list") ||
        !b.part(GFA_COLORS, 3LL * n, &col, "vertex color list")) {
      for (float* p : {pos, off, col}) std::free(p);
      return drop();
    }
    char** array = static_cast<char**>(GFAmalloc(size_t(n) * sizeof(char*), "can't allocate list for labels"));
    if (!array) {
      for (float* p : {pos, off, col}) std::free(p);
      return drop();
    }
    // Only the pointers are copied. After this the texts belong with the array passed to
    // GFAadd_label_set, so drop() must not be used any more.
    std::copy(strings.begin(), strings.end(), array);
    return GFAadd_label_set(b.obj, array, pos, off, col, n, 1) != 0;
  });
}

// Shared by volumes and images, which both keep their data in u.volume: the fixed words, the
// points, then the optional values.
static bool read_volume_body(Body& b) {
  GFAvolume& v = b.obj->u.volume;
  for (int& w : v.words)
    if (!b.word(w, "volume")) return false;
  int n;
  float* verts = nullptr;
  if (!b.count(n, "vert list") || !b.floats(3LL * n, &verts, "vert list") || !add_triples(&v.verts, verts, n))
    return false;
  Body::Values vals;
  return b.values(vals) && add_values(&v.vdata, vals);
}

int GFA_read_volume(int protocol, GFAobj* obj, GFAunixio* s, int discard) {
  trace_body("GFA_read_volume", obj, s, discard, protocol);
  return run_body(obj, s, discard, read_volume_body);
}

int GFA_read_image(int protocol, GFAobj* obj, GFAunixio* s, int discard) {
  trace_body("GFA_read_image", obj, s, discard, protocol);
  return run_body(obj, s, discard, read_volume_body);
}

int GFA_read_polygon(int protocol, GFAobj* obj, GFAunixio* s, int discard) {
  trace_body("GFA_read_polygon", obj, s, discard, protocol);
  return run_body(obj, s, discard, [](Body& b) {
    GFApolygon& p = b.obj->u.polygon;
    int nv, nc;
    if (!b.count(nv, "vert list") || !b.count(nc, "cell list")) return false;
    int* cells = nullptr;
    // Cell sizes come before the points here. An empty list is skipped altogether and leaves
    // p.cells as it was.
    if (nc > 0 && (!b.ints(nc, &cells, "cell list") || !GFAlist_add_scalars(&p.cells, cells, nc, 1))) return false;
    if (!read_vertex_set(b, &p.verts, &p.normals, &p.colors, nv) || !read_texture(b, &p.uvs, nv)) return false;
    Body::Values vals;
    if (!b.values(vals) || !add_values(&p.vdata, vals)) return false;
    // Cell colours have a count of their own, written only when the flag is set, so it must not be
    // read otherwise.
    if (!b.has(GFA_CELL_COLORS)) return true;
    int k;
    float* cc = nullptr;
    if (!b.count(k, "cell color list") || !b.part(GFA_CELL_COLORS, 3LL * k, &cc, "cell color list")) return false;
    return add_triples(&p.ccolors, cc, k);
  });
}

int GFA_read_image_tiled(int protocol, GFAobj* obj, GFAunixio* s, int discard) {
  trace_body("GFA_read_image_tiled", obj, s, discard, protocol);
  return run_body(obj, s, discard, [](Body& b) {
    GFAimage_tiled& t = b.obj->u.tiled;
    if (!b.word(t.format, "tiled image")) return false;
    for (int& w : t.dims)
      if (!b.word(w, "tiled image")) return false;
    for (int& w : t.tiling)
      if (!b.word(w, "tiled image")) return false;
    // The pointer starts at the struct's own array so that the 16 floats land there; Body::floats
    // starts from null to get a new array.
    float* m = t.matrix;
    if (!GFAread_float_array(b.s, &m, 16)) return b.short_read("tiled image");
    int n;
    float* verts = nullptr;
    if (!b.count(n, "vert list") || !b.floats(3LL * n, &verts, "vert list") || !add_triples(&t.verts, verts, n))
      return false;
    Body::Values vals;
    return b.values(vals) && add_values(&t.vdata, vals);
  });
}

GFAobj* GFAunserialize_obj(GFAunixio* s, int discard, int protocol) {
  const bool debug = GFAdebug_on();
  if (debug)
    std::printf("   GFAunserialize_obj (arg=0x%p, flags=%d, proto_version=%d)\n", static_cast<void*>(s), discard,
                protocol);
  GFAset_protocol(s, 7);
  GFAhead head{};
  unsigned char magic[4];
  // A stream that has already failed is not read again. The result keeps a clean end (0 bytes)
  // apart from a record cut short (1 to 3 bytes), and only the latter is reported below.
  int got = GFAstream_error(s) ? 0 : GFAunixio_read(s, reinterpret_cast<char*>(magic), 4);
  int status = got == 4;
  head.magic = status ? int(xdr_load_le32(magic)) : 0;
  if (debug) std::printf("      first read status = %d\n", status);
  uint32_t raw = uint32_t(head.magic);
  // For the new layout either byte order of the magic word is accepted: bytes loaded as 0x11223344
  // are also compared as 0x44332211. The old layout is matched in one order only.
  uint32_t net = __builtin_bswap32(raw);  // the same four bytes taken in network order
  if (raw == GFA_MAGIC_64 || net == GFA_MAGIC_64) {
    GFAerror("GFAread_obj: Unsupported file format");
    return refused(s);
  }
  if (!status) {
    if (got > 0) GFAerror("GFAread_obj: record ends inside the header");
    return null_result();
  }
  bool old = raw == GFA_MAGIC_OLD;
  if (old) {
    // The magic word overrules the caller's protocol: an old record is read at 7 at most, a new
    // one at 10 at least. A caller passing 12 gets 7 for an old record, and one passing 7 gets 10
    // for a new one.
    protocol = std::min(protocol, 7);
    if (debug) std::printf("      using old (v2) format, proto_version = %d\n", protocol);
  } else if (raw == GFA_MAGIC || net == GFA_MAGIC) {
    protocol = std::max(protocol, 10);
    if (debug) std::printf("      using new (v3) format, proto_version = %d\n", protocol);
  } else {
    std::fprintf(stderr, "GFAunserialize_obj: wrong magic number: %x\n", raw);
    return refused(s);
  }
  // This has to come before the first GFAread_int, because the protocol decides how the words that
  // follow are decoded.
  GFAset_protocol(s, protocol);
  int words[3];
  float* extent = head.extent;
  int tail[6];
  bool ok = GFAread_int(s, &words[0]) && GFAread_int(s, &words[1]) && GFAread_int(s, &words[2]) &&
            GFAread_float_array(s, &extent, 6);
  // Once ok is false the remaining reads are skipped, so tail must not be used before the test
  // below.
  for (int& w : tail) ok = ok && GFAread_int(s, &w);
  if (!ok) {
    GFAerror("GFAread_obj: record ends inside the header");
    return null_result();
  }
  head.hdrsize = words[0];
  head.data = words[1];
  head.type = words[2];
  head.has_extent = tail[0];
  head.has_surface = tail[1];
  head.has_lines = tail[2];
  head.nspace = tail[3];
  head.bytecount = tail[4];
  head.nvals = tail[5];
  if (debug) GFAtrace_head(&head);
  // Both numbers steer read_values, and hdrsize also gives the length of the old name area, so
  // negative ones are refused before an object exists.
  if (head.hdrsize < 0 || head.nvals < 0) {
    GFAerror("GFAread_obj: invalid header (hdrsize %d, nvals %d)", head.hdrsize, head.nvals);
    return refused(s);
  }

  GFAobj* obj = GFAcreate_obj(head.type, head.has_extent > 0 ? head.extent : nullptr);
  if (!obj) return null_result();
  obj->has_surface = head.has_surface;
  obj->has_lines = head.has_lines;
  obj->nspace = head.nspace;
  obj->nvals = head.nvals;
  int used = 0;
  if (!read_values(s, obj, head.hdrsize, head.nvals, &used)) {
    // read_values attaches its block only on success, so the count is set back to match before the
    // object is destroyed.
    obj->nvals = 0;
    GFAdestroy_obj(obj);
    return null_result();
  }
  // The flag word must be in place before the body is read, as run_body takes it from here.
  obj->data = head.data;
  // In the old layout hdrsize covers the values and the names together, so the names get what the
  // values left: 100 bytes with 40 used leaves 60.
  ok = old ? read_names_old(s, obj, head.hdrsize - used) : read_names_new(s, obj);
  if (!ok) {
    GFAdestroy_obj(obj);
    return null_result();
  }
  if (debug) {
    std::printf("      groupname = %s\n", obj->groupname ? obj->groupname : "(null)");
    std::printf("      name = %s\n", obj->name ? obj->name : "(null)");
  }
  int failed;
  switch (head.type) {
    case GFA_MESH: failed = GFA_read_mesh(protocol, obj, s, discard); break;
    case GFA_POLYH: failed = GFA_read_polyh(protocol, obj, s, discard); break;
    case GFA_POLYTRI: failed = GFA_read_polytri(protocol, obj, s, discard); break;
    case GFA_SPHERE: failed = GFA_read_sphere(protocol, obj, s, discard); break;
    case GFA_LABEL: failed = GFA_read_label(protocol, obj, s, discard); break;
    case GFA_VOLUME: failed = GFA_read_volume(protocol, obj, s, discard); break;
    case GFA_IMAGE: failed = GFA_read_image(protocol, obj, s, discard); break;
    case GFA_POLYGON:
    case GFA_QUAD:
    case GFA_TRIANGLE: failed = GFA_read_polygon(protocol, obj, s, discard); break;
    case GFA_IMAGE_TILED: failed = GFA_read_image_tiled(protocol, obj, s, discard); break;
    default:
      GFAerror("GFAread_obj: unable to read object type");
      s->error = 1;  // the stream stands after the names, inside the record
      failed = 1;
      break;
  }
  if (failed) {
    GFAdestroy_obj(obj);
    return null_result();
  }
  // Done after the body because run_body restores the full flag word. Normals, colours and texture
  // coordinates that were dropped are then no longer announced by the object.
  obj->data &= ~(discard & (GFA_NORMALS | GFA_COLORS | GFA_UVS | GFA_UVWS));
  if (GFAverify_on()) GFAcheck_obj(obj, 0, nullptr);
  if (debug) std::printf("   return from GFAunserialize_obj\n");
  return obj;
}
}
