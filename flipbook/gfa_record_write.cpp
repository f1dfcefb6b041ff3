// Writing GFA object records (always the new layout).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "flipbook/gfa_check.h"
#include "flipbook/gfa_env.h"
#include "flipbook/gfa_record.h"
#include "flipbook/gfa_record_trace.h"

namespace {

// Writes `want` floats from `data` (which holds `have`), zeros standing in for missing ones,
// so that the body always matches what its counts and flag word announce.
bool put_floats(GFAunixio* s, const void* data, long long have, long long want) {
  // A negative want, such as n - 2 for a one-point strip, writes nothing and succeeds.
  if (want <= 0) return true;
  // The list is cut at want and padded up to it: with 5 floats held and 9 wanted, 5 come from the
  // list and 4 are zeros; with 12 held, the last 3 are left out.
  long long from_list = std::clamp(have, 0LL, want);
  if (from_list > 0 && !GFAwrite_float_array(s, static_cast<const float*>(data), int(from_list))) return false;
  static const float zeros[256] = {};
  // Zeros go out in blocks of up to 256, so 600 missing floats take writes of 256, 256 and 88.
  for (long long left = want - from_list; left > 0; left -= 256)
    if (!GFAwrite_float_array(s, zeros, int(std::min(left, 256LL)))) return false;
  return true;
}

// Writes what the integer list holds and leaves the padding to put_floats: 3 held and 5 wanted
// gives 3 integers and 2 zero words.
bool put_ints(GFAunixio* s, const void* data, long long have, long long want) {
  // Integer zeros and float zeros are the same four bytes.
  if (want <= 0) return true;
  long long from_list = std::clamp(have, 0LL, want);
  if (from_list > 0 && !GFAwrite_int_array(s, static_cast<const int*>(data), int(from_list))) return false;
  return put_floats(s, nullptr, 0, want - from_list);
}

// n counts points, not floats. The list's own length is passed too, so a colour or normal list
// shorter than the points is padded.
bool put_triples(GFAunixio* s, const GFAtriple_list& l, long long n) { return put_floats(s, l.data, 3LL * l.n, 3 * n); }

bool put_values(GFAunixio* s, const GFAdata_list& l) {
  // An empty list is written with size 0, whatever size it remembers, so no data bytes follow. The
  // block carries its own count, so there is no padding.
  int vsize = l.n > 0 ? l.vsize : 0;
  return GFAwrite_int(s, l.n) && GFAwrite_int(s, l.vtype) && GFAwrite_int(s, vsize) &&
         GFAwrite_bytes(s, l.data, l.n * vsize);
}

// Texture coordinates: u-v then u-v-w, taken one after the other from the one list.
bool put_texture(GFAunixio* s, int flags, const GFAscalar_list& l, long long n) {
  // With n = 4 the u-v part takes floats 0 to 7 and the u-v-w part starts at 8. If u-v is not
  // announced, u-v-w starts at 0.
  long long at = 0;
  const float* d = static_cast<const float*>(l.data);
  if (flags & GFA_UVS) {
    if (!put_floats(s, d, l.n, 2 * n)) return false;
    at = 2 * n;
  }
  if (flags & GFA_UVWS) {
    long long left = l.n - at;
    // When the list ends before the u-v-w part, left is zero or negative; null is passed in place
    // of an out-of-range pointer and put_floats writes zeros only.
    if (!put_floats(s, left > 0 ? d + at : nullptr, left, 3 * n)) return false;
  }
  return true;
}

void trace_writer(const char* name, const GFAhead* head, const GFAobj* obj, GFAunixio* s, int protocol) {
  if (GFAdebug_on())
    std::printf("      %s (head=0x%p, obj=0x%p, arg=0x%p, proto_version=%d)\n", name,
                static_cast<const void*>(head), static_cast<const void*>(obj), static_cast<void*>(s), protocol);
}

// The writers ignore most single results and ask the stream once at the end, so they depend on a
// failed write leaving its mark there. 1 means failure.
int result(GFAunixio* s) { return GFAstream_error(s) ? 1 : 0; }

bool put_vertex_set(GFAunixio* s, int flags, const GFAtriple_list& v, const GFAtriple_list& n,
                    const GFAtriple_list& c, long long count) {
  // A list that is not announced counts as written, and a failed write stops the chain.
  return put_triples(s, v, count) && (!(flags & GFA_NORMALS) || put_triples(s, n, count)) &&
         (!(flags & GFA_COLORS) || put_triples(s, c, count));
}

}  // namespace

// Prints without testing GFAdebug_on(); the reader and the writer both test it before calling.
void GFAtrace_head(const GFAhead* h) {
  std::printf("      head.magic = 0x%x\n", unsigned(h->magic));
  std::printf("      head.hdrsize = %d\n", h->hdrsize);
  std::printf("      head.data = 0x%x\n", unsigned(h->data));
  std::printf("      head.type = %d\n", h->type);
  std::printf("      head.extent = %g %g %g %g %g %g\n", h->extent[0], h->extent[1], h->extent[2], h->extent[3],
              h->extent[4], h->extent[5]);
  std::printf("      head.has_extent = %d\n", h->has_extent);
  std::printf("      head.has_surface = %d\n", h->has_surface);
  std::printf("      head.has_lines = %d\n", h->has_lines);
  std::printf("      head.nspace = %d\n", h->nspace);
  std::printf("      head.bytecount = %d\n", h->bytecount);
  std::printf("      head.nvals = %d\n", h->nvals);
}

extern "C" {

// Writes the header words, the value records and the two names, in the order the reader expects.
// Each body writer calls this first.
int GFA_write_head(const GFAhead* h, const GFAobj* obj, GFAunixio* s) {
  GFAwrite_int(s, h->magic);
  GFAwrite_int(s, h->hdrsize);
  GFAwrite_int(s, h->data);
  GFAwrite_int(s, h->type);
  GFAwrite_float_array(s, h->extent, 6);
  for (int w : {h->has_extent, h->has_surface, h->has_lines, h->nspace, h->bytecount, h->nvals}) GFAwrite_int(s, w);
  // The loop follows obj->nvals while the header carries h->nvals. The two agree because
  // GFAserialize_obj copies the header's count into the object view it passes.
  for (int i = 0; i < obj->nvals && obj->vals; ++i) {
    GFAval v = GFAval_at(obj, i);
    GFAwrite_int(s, v.word1);
    GFAwrite_int(s, v.size);
    GFAwrite_int(s, v.word3);
    GFAwrite_bytes(s, v.bytes, v.size);
  }
  GFAstring_write(s, obj->groupname);
  GFAstring_write(s, obj->name);
  return result(s);
}

int GFA_write_mesh(const GFAhead* h, const GFAobj* obj, GFAunixio* s, int protocol) {
  trace_writer("GFA_write_mesh", h, obj, s, protocol);
  if (GFA_write_head(h, obj, s)) return 1;
  const GFAmesh& m = obj->u.mesh;
  // This is the flag word of the view made by GFAserialize_obj, so lists left out by the caller's
  // flags are skipped here as well.
  int f = obj->data;
  GFAwrite_int(s, m.dim_b);
  GFAwrite_int(s, m.dim_a);
  long long n = (long long)m.dim_a * m.dim_b;
  // An empty mesh ends after its dimensions, and the reader stops at the same place.
  if (n <= 0) return result(s);
  // The chain is used as a statement: && keeps the parts in order and stops at the first failed
  // write, and result() then reports it. A 4 by 3 mesh announces 3 * 2 = 6 primitive integers.
  put_vertex_set(s, f, m.verts, m.normals, m.colors, n) && put_texture(s, f, m.uvs, n) &&
      (!(f & GFA_VERTEX_DATA) || put_values(s, m.vdata)) &&
      (!(f & GFA_PRIM_DATA) || put_ints(s, m.pdata.data, m.pdata.n, (long long)(m.dim_a - 1) * (m.dim_b - 1))) &&
      (!(f & GFA_VERTEX_TRANS) || put_floats(s, m.trans.data, m.trans.n, n));
  return result(s);
}

int GFA_write_polyh(const GFAhead* h, const GFAobj* obj, GFAunixio* s, int protocol) {
  trace_writer("GFA_write_polyh", h, obj, s, protocol);
  if (GFA_write_head(h, obj, s)) return 1;
  const GFApolyh& p = obj->u.polyh;
  int f = obj->data;
  bool listed = p.plist.data != nullptr;
  int np = listed ? p.plist.npolys : 0, nr = listed ? p.plist.nrefs : 0, nv = p.verts.n;
  GFAwrite_int(s, np);
  GFAwrite_int(s, nr);
  GFAwrite_int(s, nv);
  // Without a polygon list both counts are 0 and one integer is still wanted, so a single zero is
  // written. The reader takes np + nr + 1 integers in every case.
  put_ints(s, p.plist.data, listed ? p.plist.total : 0, (long long)np + nr + 1) &&
      put_vertex_set(s, f, p.verts, p.normals, p.colors, nv) && put_texture(s, f, p.uvs, nv) &&
      (!(f & GFA_VERTEX_DATA) || put_values(s, p.vdata)) &&
      (!(f & GFA_PRIM_DATA) || put_ints(s, p.pdata.data, p.pdata.n, np)) &&
      (!(f & GFA_VERTEX_TRANS) || put_floats(s, p.trans.data, p.trans.n, nv));
  return result(s);
}

int GFA_write_polytri(const GFAhead* h, const GFAobj* obj, GFAunixio* s, int protocol) {
  trace_writer("GFA_write_polytri", h, obj, s, protocol);
  if (GFA_write_head(h, obj, s)) return 1;
  const GFApolytri& p = obj->u.ptri;
  int f = obj->data;
  // Written as 1 or 0, never as a point count, because the reader looks for exactly 1 before it
  // reads a disjoint set.
  int dls = p.dl_verts.n > 0 ? 1 : 0;
  GFAwrite_int(s, p.npts);
  GFAwrite_int(s, p.npls);
  GFAwrite_int(s, dls);
  // The stream is tested on each round because the chain's own result is dropped; without the test
  // a failed write would be followed by the remaining strips.
  for (int i = 0; i < p.npts && !GFAstream_error(s); ++i) {
    long long n = p.pts_verts[i].n;
    GFAwrite_int(s, int(n));
    // Cell lists have n - 2 entries: a strip of 5 points writes 3 cell normals, 3 cell colours and
    // 3 primitive integers, as read_strip expects.
    put_triples(s, p.pts_verts[i], n) && (!(f & GFA_NORMALS) || put_triples(s, p.pts_normals[i], n)) &&
        (!(f & GFA_CELL_NORMALS) || put_triples(s, p.pts_cnormals[i], n - 2)) &&
        (!(f & GFA_COLORS) || put_triples(s, p.pts_colors[i], n)) &&
        (!(f & GFA_CELL_COLORS) || put_triples(s, p.pts_ccolors[i], n - 2)) && put_texture(s, f, p.pts_uvs[i], n) &&
        (!(f & GFA_VERTEX_DATA) || put_values(s, p.pts_vdata[i])) &&
        (!(f & GFA_PRIM_DATA) || put_ints(s, p.pts_pdata[i].data, p.pts_pdata[i].n, n - 2)) &&
        (!(f & GFA_VERTEX_TRANS) || put_floats(s, p.pts_trans[i].data, p.pts_trans[i].n, n));
  }
  for (int i = 0; i < p.npls && !GFAstream_error(s); ++i) {
    long long n = p.pls_verts[i].n;
    GFAwrite_int(s, int(n));
    // One colour per segment when the flag is set, otherwise one for the whole line. A line of 4
    // points writes 3 colours or 1.
    long long cells = (f & GFA_SEGMENT_COLORS) ? n - 1 : 1;
    put_triples(s, p.pls_verts[i], n) && (!(f & GFA_COLORS) || put_triples(s, p.pls_colors[i], n)) &&
        (!(f & GFA_CELL_COLORS) || put_triples(s, p.pls_ccolors[i], cells)) &&
        (!(f & GFA_VERTEX_DATA) || put_values(s, p.pls_vdata[i])) &&
        (!(f & GFA_PRIM_DATA) || put_ints(s, p.pls_pdata[i].data, p.pls_pdata[i].n, n - 1));
  }
  if (dls) {
    long long n = p.dl_verts.n;
    GFAwrite_int(s, int(n));
    // Points are taken in pairs, so per-segment lists have n / 2 entries: 6 points give 3.
    put_triples(s, p.dl_verts, n) && (!(f & GFA_COLORS) || put_triples(s, p.dl_colors, n)) &&
        (!(f & GFA_CELL_COLORS) || put_triples(s, p.dl_ccolors, n / 2)) &&
        (!(f & GFA_VERTEX_DATA) || put_values(s, p.dl_vdata)) &&
        (!(f & GFA_PRIM_DATA) || put_ints(s, p.dl_pdata.data, p.dl_pdata.n, n / 2));
  }
  return result(s);
}

int GFA_write_sphere(const GFAhead* h, const GFAobj* obj, GFAunixio* s, int protocol) {
  trace_writer("GFA_write_sphere", h, obj, s, protocol);
  const GFAsphere& sp = obj->u.sphere;
  // The header is copied because h is const and the radius flag has to be set from the list
  // itself. The reader uses that flag alone to decide whether radii follow, so it must match what
  // is written below.
  GFAhead head = *h;
  if (sp.radii.n == 0)
    head.data |= GFA_NO_RADII;
  else
    head.data &= ~GFA_NO_RADII;
  if (GFA_write_head(&head, obj, s)) return 1;
  int f = obj->data;
  long long n = sp.verts.n;
  GFAwrite_int(s, int(n));
  // Transparency comes before the cell colours here. A radius list shorter than the points is
  // padded with zeros.
  put_triples(s, sp.verts, n) && (sp.radii.n == 0 || put_floats(s, sp.radii.data, sp.radii.n, n)) &&
      (!(f & GFA_NORMALS) || put_triples(s, sp.normals, n)) && (!(f & GFA_COLORS) || put_triples(s, sp.colors, n)) &&
      (!(f & GFA_VERTEX_DATA) || put_values(s, sp.vdata)) &&
      (!(f & GFA_VERTEX_TRANS) || put_floats(s, sp.trans.data, sp.trans.n, n)) &&
      (!(f & GFA_CELL_COLORS) || put_triples(s, sp.ccolors, n));
  return result(s);
}

int GFA_write_label(const GFAhead* h, const GFAobj* obj, GFAunixio* s, int protocol) {
  trace_writer("GFA_write_label", h, obj, s, protocol);
  if (GFA_write_head(h, obj, s)) return 1;
  const GFAlabel& l = obj->u.label;
  int n = l.labels.n;
  GFAwrite_int(s, n);
  for (int w : l.words) GFAwrite_int(s, w);
  // With no labels the body ends after the fixed words, and the reader returns at the same point.
  if (n == 0) return result(s);
  for (int i = 0; i < n; ++i) {
    const char* text = l.labels.data[i] ? l.labels.data[i] : "";
    // The length includes the terminating zero, so "abc" is written as 4 and a null text, taken as
    // empty, as 1.
    int len = int(std::strlen(text)) + 1;
    GFAwrite_int(s, len);
    GFAwrite_bytes(s, text, len);
  }
  put_triples(s, l.verts, n) && put_triples(s, l.offsets, n) &&
      (!(obj->data & GFA_COLORS) || put_triples(s, l.colors, n));
  return result(s);
}

// Serves volumes and images alike, and mirrors read_volume_body: words, point count, points, then
// values if announced.
static int write_volume_body(const GFAhead* h, const GFAobj* obj, GFAunixio* s) {
  if (GFA_write_head(h, obj, s)) return 1;
  const GFAvolume& v = obj->u.volume;
  for (int w : v.words) GFAwrite_int(s, w);
  GFAwrite_int(s, v.verts.n);
  put_triples(s, v.verts, v.verts.n) && (!(obj->data & GFA_VERTEX_DATA) || put_values(s, v.vdata));
  return result(s);
}

int GFA_write_volume(const GFAhead* h, const GFAobj* obj, GFAunixio* s, int protocol) {
  trace_writer("GFA_write_volume", h, obj, s, protocol);
  return write_volume_body(h, obj, s);
}

int GFA_write_image(const GFAhead* h, const GFAobj* obj, GFAunixio* s, int protocol) {
  trace_writer("GFA_write_image", h, obj, s, protocol);
  return write_volume_body(h, obj, s);
}

int GFA_write_polygon(const GFAhead* h, const GFAobj* obj, GFAunixio* s, int protocol) {
  trace_writer("GFA_write_polygon", h, obj, s, protocol);
  if (GFA_write_head(h, obj, s)) return 1;
  const GFApolygon& p = obj->u.polygon;
  int f = obj->data;
  long long nv = p.verts.n;
  GFAwrite_int(s, p.verts.n);
  GFAwrite_int(s, p.cells.n);
  // The size list is written at exactly its own length, so it is not padded. Cell colours carry
  // their own count, which is written only when the flag announces them.
  put_ints(s, p.cells.data, p.cells.n, p.cells.n) && put_vertex_set(s, f, p.verts, p.normals, p.colors, nv) &&
      put_texture(s, f, p.uvs, nv) && (!(f & GFA_VERTEX_DATA) || put_values(s, p.vdata)) &&
      (!(f & GFA_CELL_COLORS) || (GFAwrite_int(s, p.ccolors.n) && put_triples(s, p.ccolors, p.ccolors.n)));
  return result(s);
}

int GFA_write_image_tiled(const GFAhead* h, const GFAobj* obj, GFAunixio* s, int protocol) {
  trace_writer("GFA_write_image_tiled", h, obj, s, protocol);
  if (GFA_write_head(h, obj, s)) return 1;
  const GFAimage_tiled& t = obj->u.tiled;
  // Format, dimensions, tiling words and matrix are fixed in number and stand before the point
  // count, with no flag to announce them.
  GFAwrite_int(s, t.format);
  for (int w : t.dims) GFAwrite_int(s, w);
  for (int w : t.tiling) GFAwrite_int(s, w);
  GFAwrite_float_array(s, t.matrix, 16);
  GFAwrite_int(s, t.verts.n);
  put_triples(s, t.verts, t.verts.n) && (!(obj->data & GFA_VERTEX_DATA) || put_values(s, t.vdata));
  return result(s);
}

int GFAserialize_obj(GFAobj* obj, GFAunixio* s, int format, int flags, int protocol) {
  const bool debug = GFAdebug_on();
  if (debug)
    std::printf("   GFAserialize_obj (obj=0x%p, arg=0x%p, format=%d, flags=%d, proto_version=%d)\n",
                static_cast<void*>(obj), static_cast<void*>(s), format, flags, protocol);
  if (GFAverify_on()) GFAcheck_obj(obj, 0, nullptr);
  // Only the new layout is written: below it the words would be raw under the new magic.
  protocol = std::max(protocol, 10);
  // Must be set before the type's writer runs, since that writer sends the first word of the
  // header.
  GFAset_protocol(s, protocol);
  GFAhead h{};
  h.magic = GFA_MAGIC;
  // Only normals and colours can be left out through flags. Clearing their bits is enough, because
  // each writer goes by the flag word.
  h.data = obj->data & ~(flags & (GFA_NORMALS | GFA_COLORS));
  h.type = obj->type;
  std::memcpy(h.extent, obj->extent, sizeof h.extent);
  h.has_extent = obj->has_extent;
  h.has_surface = obj->has_surface;
  h.has_lines = obj->has_lines;
  h.nspace = obj->nspace;
  h.bytecount = 0;
  h.nvals = obj->vals ? obj->nvals : 0;
  // The reader refuses value records that go beyond this size, so it has to cover them all.
  h.hdrsize = GFAvals_size(obj);
  if (debug) GFAtrace_head(&h);
  // The body follows the written flag word.
  GFAobj view = *obj;
  // The view is a shallow copy that shares the object's lists. Changing its flag word and value
  // count steers the writers without altering the caller's object.
  view.data = h.data;
  view.nvals = h.nvals;
  int failed;
  switch (obj->type) {
    case GFA_MESH: failed = GFA_write_mesh(&h, &view, s, protocol); break;
    case GFA_POLYH: failed = GFA_write_polyh(&h, &view, s, protocol); break;
    case GFA_POLYTRI: failed = GFA_write_polytri(&h, &view, s, protocol); break;
    case GFA_SPHERE: failed = GFA_write_sphere(&h, &view, s, protocol); break;
    case GFA_LABEL: failed = GFA_write_label(&h, &view, s, protocol); break;
    case GFA_VOLUME: failed = GFA_write_volume(&h, &view, s, protocol); break;
    case GFA_IMAGE: failed = GFA_write_image(&h, &view, s, protocol); break;
    case GFA_POLYGON:
    case GFA_QUAD:
    case GFA_TRIANGLE: failed = GFA_write_polygon(&h, &view, s, protocol); break;
    case GFA_IMAGE_TILED: failed = GFA_write_image_tiled(&h, &view, s, protocol); break;
    default:
      // No byte of the record has been written at this point, because the header goes out inside
      // the type's own writer.
      GFAerror("GFAserialize_obj: unable to write out object type");
      failed = 1;
      break;
  }
  if (debug) std::printf("   return from GFAserialize_obj\n");
  // The sense is turned round here: the writers return 0 for success, while this returns 1 for
  // success and 0 for failure.
  return failed ? 0 : 1;
}
}
