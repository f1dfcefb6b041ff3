/*
 * Produces test data for the flipbook record code and turns decoded objects back into comparable
 * text. A chained byte builder assembles headers, damaged records and whole flipbooks by hand,
 * while other records come from filling library objects with seeded values and serializing them
 * through in-memory files. Decoding goes the opposite way, from bytes through a stream to one text
 * dump per object. The values are computed from seeds, so repeated calls give the same bytes.
 * Objects that are built here have to be destroyed by whoever asked for them.
 */
#include "tools/gfa/gfa_fixture.h"

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "flipbook/gfa_record.h"
#include "flipbook/gfa_stream.h"
#include "kit/kernel/xdr.h"

namespace gfafix {

Bytes& Bytes::word(uint32_t v) {
  char b[4];
  if (big_)
    xdr_store_be32(b, v);
  else
    xdr_store_le32(b, v);
  out_.append(b, 4);
  return *this;
}

// Overwrites four bytes already written, in the builder's own byte order, which lets a count be
// filled in once it is known. An offset whose word would run past the end leaves the buffer as it
// was.
Bytes& Bytes::put(size_t offset, uint32_t v) {
  if (offset + 4 <= out_.size()) {
    if (big_)
      xdr_store_be32(&out_[offset], v);
    else
      xdr_store_le32(&out_[offset], v);
  }
  return *this;
}

// The bits are copied into an integer with memcpy so that the float goes through the same
// byte-order step as other words, without breaking aliasing rules.
Bytes& Bytes::f32(float v) {
  uint32_t w;
  std::memcpy(&w, &v, 4);
  return word(w);
}

Bytes& Bytes::floats(const std::vector<float>& v) {
  for (float f : v) f32(f);
  return *this;
}

Bytes& Bytes::ints(const std::vector<int>& v) {
  for (int i : v) i32(i);
  return *this;
}

// Only big-endian output is padded to a multiple of four: 5 bytes get (4 - 1) % 4 = 3 zeros. The
// outer modulo turns a pad of 4 into 0 when the length already fits, as with 8 bytes.
Bytes& Bytes::run(const std::string& bytes) {
  out_ += bytes;
  if (big_) out_.append((4 - bytes.size() % 4) % 4, '\0');
  return *this;
}

// The count is the text's own length, without the padding that run() may add after it.
Bytes& Bytes::str(const std::string& text) {
  i32(int(text.size()));
  return run(text);
}

// Appends without padding in either byte order, so the words that follow are unaligned unless the
// caller's bytes are a multiple of four.
Bytes& Bytes::raw(const std::string& bytes) {
  out_ += bytes;
  return *this;
}

namespace {

// Gives a repeatable value from 0 to 0.999 for non-negative arguments: seed 2 and index 3 give
// (262 + 51) % 1000 = 313, hence 0.313. Neighbouring indices differ, so a shifted or swapped
// element shows up in a dump.
float value(int seed, int i) { return float((seed * 131 + i * 17) % 1000) / 1000.0f; }

// A zero or negative n gives an empty vector, because the size is clamped before the cast to
// size_t.
std::vector<float> series(int seed, int n) {
  std::vector<float> v(size_t(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) v[size_t(i)] = value(seed, i);
  return v;
}

// Seeds stay apart in the result as long as n is at most 1000: seed 2 gives 2000, 2001 and so on.
std::vector<int> int_series(int seed, int n) {
  std::vector<int> v(size_t(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) v[size_t(i)] = seed * 1000 + i;
  return v;
}

// Here n is cast without a clamp, so it must not be negative.
std::vector<double> double_series(int seed, int n) {
  std::vector<double> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = seed + i * 0.5;
  return v;
}

// Packs the value records back to back: 12 bytes of words, then as many payload bytes as the
// second word says. With payloads of 3 and 8 bytes the block takes 15 + 20 = 35 bytes, and the
// second record starts at the odd offset 15, so readers can't assume alignment. The words are in
// the machine's own byte order.
void add_value_records(GFAobj* obj) {
  // Two records: 3 bytes and 8 bytes of payload.
  const char* payloads[2] = {"abc", "12345678"};
  std::string block;
  int words[2][3] = {{7, 3, -1}, {8, 8, 42}};
  for (int i = 0; i < 2; ++i) {
    block.append(reinterpret_cast<const char*>(words[i]), 12);
    block.append(payloads[i], size_t(words[i][1]));
  }
  obj->vals = static_cast<char*>(std::malloc(block.size()));
  std::memcpy(obj->vals, block.data(), block.size());
  obj->nvals = 2;
}

// Vertex-set parts common to meshes, polyhedra and polygons.
void add_vertex_parts(GFAobj* obj, int flags, int n, int seed) {
  auto v = series(seed, 3 * n);
  GFAadd_vertices(obj, v.data(), n, 0);
  if (flags & GFA_NORMALS) GFAadd_normals(obj, series(seed + 1, 3 * n).data(), n, 0);
  if (flags & GFA_COLORS) GFAadd_float_vertex_colors(obj, series(seed + 2, 3 * n).data(), n, 0);
  if (flags & GFA_UVS) GFAadd_uv_pairs(obj, series(seed + 3, 2 * n).data(), n, 0);
  if (flags & GFA_UVWS) GFAadd_uvs(obj, series(seed + 4, 3 * n).data(), n, 0);
  // The 8 is the size of one double; the integer data added elsewhere in this code uses 4 in the
  // same place.
  if (flags & GFA_VERTEX_DATA) GFAadd_vertex_data(obj, double_series(seed, n).data(), n, 3, 8, 0);
}

}  // namespace

// Each entry is a single bit, so callers can try them one at a time or OR them together. The
// default covers the volume and image types, for which make_object looks at one flag only.
std::vector<int> flag_bits(int type) {
  switch (type) {
    case GFA_MESH:
    case GFA_POLYH: return {0x1, 0x2, 0x4, 0x8, 0x40, 0x80, 0x100};
    case GFA_POLYTRI: return {0x1, 0x2, 0x4, 0x8, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800};
    case GFA_SPHERE: return {0x1, 0x2, 0x20, 0x80, 0x100, 0x200};
    case GFA_LABEL: return {0x2};
    case GFA_POLYGON:
    case GFA_QUAD:
    case GFA_TRIANGLE: return {0x1, 0x2, 0x4, 0x8, 0x80, 0x200};
    default: return {0x80};
  }
}

// Works in two passes over the type: the first creates the object, the second adds the geometry,
// with the names, flags and value records common to all types set in between. Optional arrays are
// added only where their flag is set. The seed drives the numbers, and its lowest bit also sets
// the lines flag. The caller destroys the result.
GFAobj* make_object(int type, int flags, int seed) {
  float extent[6] = {-1, 1, -2, 2, -3, 3};
  GFAobj* obj = nullptr;
  switch (type) {
    case GFA_LABEL: obj = GFAcreate_label(extent, 4, 5, 6); break;
    case GFA_VOLUME: obj = GFAcreate_volume(extent, 2, 2, 1); break;
    case GFA_IMAGE: obj = GFAcreate_image(extent, 1, 2, 2); break;
    case GFA_IMAGE_TILED: {
      int tiling[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      auto m = series(seed, 16);
      obj = GFAcreate_image_tiled(extent, 2, 2, 2, 1, tiling, m.data());
      break;
    }
    default: obj = GFAcreate_obj(type, extent); break;
  }
  GFAset_name(obj, "object");
  GFAset_groupname(obj, "group");
  GFAset_surface_flag(obj, 1);
  GFAset_lines_flag(obj, seed & 1);
  GFAset_nspace(obj, 3);
  add_value_records(obj);
  switch (type) {
    case GFA_MESH: {
      // A 3 by 2 grid has 6 vertices and (3 - 1) * (2 - 1) = 2 cells, which is why there are 6
      // transparencies but 2 primitive values.
      GFAset_mesh_dims(obj, 3, 2);
      add_vertex_parts(obj, flags, 6, seed);
      if (flags & GFA_PRIM_DATA) GFAadd_prim_data(obj, int_series(seed, 2).data(), 2, 0);
      if (flags & GFA_VERTEX_TRANS) GFAadd_vertex_trans(obj, series(seed + 5, 6).data(), 6, 0);
      break;
    }
    case GFA_POLYH: {
      // Each polygon is a vertex count followed by its indices: 3 with 0 1 2, then 4 with 1 2 3 4.
      // That makes 2 polygons and 7 references, and with the closing 0 the list has 2 + 7 + 1 = 10
      // entries. The highest index is 4, so 5 vertices are needed.
      std::vector<int> list = {3, 0, 1, 2, 4, 1, 2, 3, 4, 0};
      GFAadd_polyh_list(obj, list.data(), 2, 7, 0);
      add_vertex_parts(obj, flags, 5, seed);
      if (flags & GFA_PRIM_DATA) GFAadd_prim_data(obj, int_series(seed, 2).data(), 2, 0);
      if (flags & GFA_VERTEX_TRANS) GFAadd_vertex_trans(obj, series(seed + 5, 5).data(), 5, 0);
      break;
    }
    case GFA_POLYTRI: {
      // A strip of n vertices has n - 2 triangles, so the strips of 4 and 5 vertices carry 2 and 3
      // cell colours, cell normals and primitive values.
      for (int n : {4, 5}) {
        auto v = series(seed + n, 3 * n), nrm = series(seed + 1, 3 * n), c = series(seed + 2, 3 * n);
        auto cc = series(seed + 3, 3 * (n - 2)), cn = series(seed + 4, 3 * (n - 2));
        GFAadd_polytriangles(obj, v.data(), (flags & GFA_NORMALS) ? nrm.data() : nullptr,
                             (flags & GFA_COLORS) ? c.data() : nullptr, (flags & GFA_CELL_COLORS) ? cc.data() : nullptr,
                             (flags & GFA_CELL_NORMALS) ? cn.data() : nullptr, n, 0);
        // The per-strip calls below take an index, and the strip just added is the last one, so
        // this must be read after GFAadd_polytriangles.
        int strip = obj->u.ptri.npts - 1;
        if (flags & GFA_UVS) GFAadd_polytriangle_uvs(obj, strip, series(seed + 5, 2 * n).data(), n, 0);
        if (flags & GFA_UVWS) GFAadd_polytriangle_uvws(obj, strip, series(seed + 6, 3 * n).data(), n, 0);
        if (flags & GFA_VERTEX_DATA)
          GFAadd_polytriangle_vertex_data(obj, strip, int_series(seed, n).data(), n, 1, 4, 0);
        if (flags & GFA_PRIM_DATA) GFAadd_polytriangle_prim_data(obj, strip, int_series(seed, n - 2).data(), n - 2, 0);
        if (flags & GFA_VERTEX_TRANS) GFAadd_polytriangle_vertex_trans(obj, strip, series(seed + 7, n).data(), n, 0);
      }
      // A line of n points has n - 1 segments, which sizes the primitive data. The colour array cc
      // holds n colours, enough for one per point as well as one per segment.
      for (int n : {3, 2}) {
        bool seg = flags & GFA_SEGMENT_COLORS;
        auto v = series(seed + 10 + n, 3 * n), c = series(seed + 2, 3 * n), cc = series(seed + 3, 3 * n);
        GFAadd_polylines(obj, v.data(), (flags & GFA_COLORS) ? c.data() : nullptr,
                         (flags & GFA_CELL_COLORS) ? cc.data() : nullptr, seg ? GFA_POLYLINE_SEGMENT_COLORS : 0, n, 0);
        int line = obj->u.ptri.npls - 1;
        if (flags & GFA_VERTEX_DATA) GFAadd_polyline_vertex_data(obj, line, int_series(seed, n).data(), n, 1, 4, 0);
        if (flags & GFA_PRIM_DATA) GFAadd_polyline_prim_data(obj, line, int_series(seed, n - 1).data(), n - 1, 0);
      }
      // Four points, taken in pairs, make two separate segments: 12 coordinates, 6 cell colour
      // values and 2 primitive values.
      auto v = series(seed + 20, 12), c = series(seed + 21, 12), cc = series(seed + 22, 6);
      GFAadd_disjoint_lines(obj, v.data(), (flags & GFA_COLORS) ? c.data() : nullptr,
                            (flags & GFA_CELL_COLORS) ? cc.data() : nullptr, 4, 0);
      if (flags & GFA_VERTEX_DATA) GFAadd_disjoint_line_values(obj, int_series(seed, 4).data(), 4, 1, 4, 0);
      if (flags & GFA_PRIM_DATA) GFAadd_disjoint_line_prim_data(obj, int_series(seed, 2).data(), 2, 0);
      break;
    }
    case GFA_SPHERE: {
      GFAadd_vertices(obj, series(seed, 9).data(), 3, 0);
      // This flag works the other way round from the rest: setting it leaves the radii out, so an
      // object made with flags 0 has them.
      if (!(flags & GFA_NO_RADII)) GFAadd_radii(obj, series(seed + 1, 3).data(), 3, 0);
      if (flags & GFA_NORMALS) GFAadd_normals(obj, series(seed + 2, 9).data(), 3, 0);
      if (flags & GFA_COLORS) GFAadd_float_vertex_colors(obj, series(seed + 3, 9).data(), 3, 0);
      if (flags & GFA_VERTEX_DATA) GFAadd_vertex_data(obj, double_series(seed, 3).data(), 3, 3, 8, 0);
      if (flags & GFA_VERTEX_TRANS) GFAadd_vertex_trans(obj, series(seed + 4, 3).data(), 3, 0);
      if (flags & GFA_CELL_COLORS) GFAadd_colors(obj, series(seed + 5, 9).data(), 3, 0);
      break;
    }
    case GFA_LABEL: {
      // The empty text in the middle makes a label of length zero part of the sample, with
      // non-empty ones on both sides.
      const char* texts[3] = {"one", "", "three words here"};
      for (int i = 0; i < 3; ++i) {
        auto p = series(seed + i, 3), o = series(seed + 10 + i, 3), c = series(seed + 20 + i, 3);
        GFAadd_label_strings(obj, texts[i], p.data(), o.data(), (flags & GFA_COLORS) ? c.data() : nullptr);
      }
      break;
    }
    case GFA_VOLUME:
    case GFA_IMAGE:
    case GFA_IMAGE_TILED:
      GFAadd_vertices(obj, series(seed, 12).data(), 4, 0);
      if (flags & GFA_VERTEX_DATA) GFAadd_vertex_data(obj, int_series(seed, 4).data(), 4, 1, 4, 0);
      break;
    default: {  // polygon, quad, triangle
      add_vertex_parts(obj, flags, 4, seed);
      // The polygon form starts with its vertex count, while quads and triangles are bare indices.
      // The same four corners become one polygon, one quad, or two triangles that share the edge
      // from 0 to 2, hence 2 cell colours for the triangle type.
      std::vector<int> cells = type == GFA_POLYGON ? std::vector<int>{4, 0, 1, 2, 3}
                               : type == GFA_QUAD  ? std::vector<int>{0, 1, 2, 3}
                                                   : std::vector<int>{0, 1, 2, 0, 2, 3};
      GFAadd_polygon_cells(obj, cells.data(), int(cells.size()), 0);
      int ncells = type == GFA_TRIANGLE ? 2 : 1;
      if (flags & GFA_CELL_COLORS) GFAadd_colors(obj, series(seed + 9, 3 * ncells).data(), ncells, 0);
      break;
    }
  }
  return obj;
}

namespace {

// Nine significant digits are enough to tell any two different finite floats apart, so dumps that
// match mean the values survived exactly rather than to within rounding.
void put(std::string& out, const char* label, const float* d, long long n) {
  out += label;
  out += '[' + std::to_string(n) + "]";
  char buf[32];
  for (long long i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, " %.9g", double(d[i]));
    out += buf;
  }
  out += '\n';
}
void put(std::string& out, const char* label, const int* d, long long n) {
  out += label;
  out += '[' + std::to_string(n) + "]";
  for (long long i = 0; i < n; ++i) out += ' ' + std::to_string(d[i]);
  out += '\n';
}
// The list counts triples, so the printed length is three times n; the multiplication is done in
// 64 bits to keep a large n from overflowing.
void put(std::string& out, const char* label, const GFAtriple_list& l) { put(out, label, l.data, 3LL * l.n); }
void putf(std::string& out, const char* label, const GFAscalar_list& l) {
  put(out, label, static_cast<const float*>(l.data), l.n);
}
void puti(std::string& out, const char* label, const GFAscalar_list& l) {
  put(out, label, static_cast<const int*>(l.data), l.n);
}
// Elements are printed as raw bytes in hex, whatever their type, so a byte of 0xa5 appears as
// "a5". The element size of an empty list is shown as 0, which keeps a leftover vsize from making
// two empty lists look different.
void put(std::string& out, const char* label, const GFAdata_list& l) {
  out += std::string(label) + "[" + std::to_string(l.n) + "] type " + std::to_string(l.vtype) + " size " +
         std::to_string(l.n ? l.vsize : 0) + " :";
  static const char* hex = "0123456789abcdef";
  for (long long i = 0; i < (long long)l.n * l.vsize; ++i) {
    unsigned char c = static_cast<unsigned char>(l.data[i]);
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  out += '\n';
}

}  // namespace

// Two objects can be compared by comparing these texts, since the flags, names, value records and
// the arrays of the type are written in a fixed order. A null object gives "<null>", the text
// decode_all leaves as its last entry when a record can't be decoded.
std::string dump(const GFAobj* obj) {
  if (!obj) return "<null>";
  std::string out;
  char buf[256];
  std::snprintf(buf, sizeof buf, "type %d data 0x%x surface %d lines %d nspace %d extent %d", obj->type, obj->data,
                obj->has_surface, obj->has_lines, obj->nspace, obj->has_extent);
  out += buf;
  if (obj->has_extent) put(out, "", obj->extent, 6);
  else out += '\n';
  out += "group " + std::string(obj->groupname ? obj->groupname : "(none)") + " name " +
         (obj->name ? obj->name : "(none)") + "\n";
  for (int i = 0; obj->vals && i < obj->nvals; ++i) {
    GFAval v = GFAval_at(obj, i);
    // The payload is taken by its size and not as a C string, so zero bytes inside it are kept.
    out += "val " + std::to_string(v.word1) + " " + std::to_string(v.size) + " " + std::to_string(v.word3) + " " +
           std::string(v.bytes, size_t(v.size)) + "\n";
  }
  switch (obj->type) {
    case GFA_MESH: {
      const GFAmesh& m = obj->u.mesh;
      out += "dims " + std::to_string(m.dim_a) + " " + std::to_string(m.dim_b) + "\n";
      put(out, "verts", m.verts);
      put(out, "normals", m.normals);
      put(out, "colors", m.colors);
      putf(out, "uvs", m.uvs);
      put(out, "vdata", m.vdata);
      puti(out, "pdata", m.pdata);
      putf(out, "trans", m.trans);
      break;
    }
    case GFA_POLYH: {
      const GFApolyh& p = obj->u.polyh;
      out += "polys " + std::to_string(p.plist.npolys) + " refs " + std::to_string(p.plist.nrefs) + "\n";
      // With no list data the count passed is 0, so the null pointer is never read.
      put(out, "plist", p.plist.data, p.plist.data ? p.plist.total : 0);
      put(out, "verts", p.verts);
      put(out, "normals", p.normals);
      put(out, "colors", p.colors);
      putf(out, "uvs", p.uvs);
      put(out, "vdata", p.vdata);
      puti(out, "pdata", p.pdata);
      putf(out, "trans", p.trans);
      break;
    }
    case GFA_POLYTRI: {
      const GFApolytri& p = obj->u.ptri;
      for (int i = 0; i < p.npts; ++i) {
        out += "strip " + std::to_string(i) + "\n";
        put(out, " verts", p.pts_verts[i]);
        put(out, " normals", p.pts_normals[i]);
        put(out, " cnormals", p.pts_cnormals[i]);
        put(out, " colors", p.pts_colors[i]);
        put(out, " ccolors", p.pts_ccolors[i]);
        putf(out, " uvs", p.pts_uvs[i]);
        put(out, " vdata", p.pts_vdata[i]);
        puti(out, " pdata", p.pts_pdata[i]);
        putf(out, " trans", p.pts_trans[i]);
      }
      for (int i = 0; i < p.npls; ++i) {
        out += "polyline " + std::to_string(i) + "\n";
        put(out, " verts", p.pls_verts[i]);
        put(out, " colors", p.pls_colors[i]);
        put(out, " ccolors", p.pls_ccolors[i]);
        put(out, " vdata", p.pls_vdata[i]);
        puti(out, " pdata", p.pls_pdata[i]);
      }
      out += "disjoint\n";
      put(out, " verts", p.dl_verts);
      put(out, " colors", p.dl_colors);
      put(out, " ccolors", p.dl_ccolors);
      put(out, " vdata", p.dl_vdata);
      puti(out, " pdata", p.dl_pdata);
      break;
    }
    case GFA_SPHERE: {
      const GFAsphere& s = obj->u.sphere;
      put(out, "verts", s.verts);
      putf(out, "radii", s.radii);
      put(out, "normals", s.normals);
      put(out, "colors", s.colors);
      put(out, "vdata", s.vdata);
      putf(out, "trans", s.trans);
      put(out, "ccolors", s.ccolors);
      break;
    }
    case GFA_LABEL: {
      const GFAlabel& l = obj->u.label;
      put(out, "words", l.words, 3);
      for (int i = 0; i < l.labels.n; ++i) out += "label \"" + std::string(l.labels.data[i]) + "\"\n";
      put(out, "positions", l.verts);
      put(out, "offsets", l.offsets);
      put(out, "colors", l.colors);
      break;
    }
    // Images are read through the volume member too, so both types must keep using that same
    // member or layout.
    case GFA_VOLUME:
    case GFA_IMAGE:
      put(out, "words", obj->u.volume.words, 3);
      put(out, "verts", obj->u.volume.verts);
      put(out, "vdata", obj->u.volume.vdata);
      break;
    case GFA_IMAGE_TILED: {
      const GFAimage_tiled& t = obj->u.tiled;
      put(out, "format", &t.format, 1);
      put(out, "dims", t.dims, 3);
      put(out, "tiling", t.tiling, 8);
      put(out, "matrix", t.matrix, 16);
      put(out, "verts", t.verts);
      put(out, "vdata", t.vdata);
      break;
    }
    // Polygons, quads and triangles all end up here and share the polygon member.
    default: {
      const GFApolygon& p = obj->u.polygon;
      put(out, "verts", p.verts);
      put(out, "normals", p.normals);
      put(out, "colors", p.colors);
      putf(out, "uvs", p.uvs);
      puti(out, "cells", p.cells);
      put(out, "ccolors", p.ccolors);
      put(out, "vdata", p.vdata);
      break;
    }
  }
  return out;
}

namespace {

// pread takes its own offset, so the whole file is read from byte 0 even though writing left the
// descriptor's position at the end. A read error stops the loop just as the end of the file does,
// and what was read so far is returned.
std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  off_t at = 0;
  ssize_t r;
  while ((r = ::pread(fd, buf, sizeof buf, at)) > 0) {
    out.append(buf, size_t(r));
    at += r;
  }
  return out;
}

}  // namespace

// Serializes into an anonymous memory file, so no path is needed. The stream is destroyed before
// the bytes are read back, but the descriptor has to stay open through read_all and is closed here
// separately.
std::string record(GFAobj* obj) {
  int fd = memfd_create("gfa-record", MFD_CLOEXEC);
  GFAunixio* s = GFAunixio_create(fd);
  GFAserialize_obj(obj, s, 0, 0, 10);
  GFAunixio_destroy(s);
  std::string out = read_all(fd);
  ::close(fd);
  return out;
}

// Decodes records until the stream ends or one fails, returning one dump for each. Empty input
// gives an empty vector, and a final "<null>" marks a record that was refused. The position is set
// back to 0 after the write, because stream and write share the descriptor.
std::vector<std::string> decode_all(const std::string& bytes, int discard, int protocol) {
  int fd = memfd_create("gfa-decode", MFD_CLOEXEC);
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
    ::close(fd);
    return {"<write failed>"};
  }
  ::lseek(fd, 0, SEEK_SET);
  GFAunixio* s = GFAunixio_create(fd);
  std::vector<std::string> out;
  for (;;) {
    // Reading one byte first separates a clean end of the stream from a failed decode, which would
    // otherwise both look like a missing object.
    char probe;
    int got = GFAunixio_read(s, &probe, 1);
    if (got <= 0) break;
    // Put the probed byte back: the buffer still holds it.
    s->rpos -= 1;
    GFAobj* obj = GFAunserialize_obj(s, discard, protocol);
    out.push_back(dump(obj));
    // After a failure the stream position no longer marks the start of a record, so nothing more
    // is decoded.
    if (!obj) break;
    GFAdestroy_obj(obj);
  }
  GFAunixio_destroy(s);
  ::close(fd);
  return out;
}

// The caller keeps obj, which is only read. Its names move from counted strings to zero-terminated
// ones, and the header size is set to match the new layout.
std::string old_record(GFAobj* obj) {
  // The body comes from the library's own body writer on a stream at protocol 7, which writes
  // raw little-endian words and unpadded runs; its head (header, value records and the names as
  // counted strings) is replaced by the old head with its name area.
  std::string group = obj->groupname ? obj->groupname : "";
  std::string name = obj->name ? obj->name : "";
  GFAhead h{};
  h.magic = GFA_MAGIC_OLD;
  h.data = obj->data;
  h.type = obj->type;
  std::memcpy(h.extent, obj->extent, sizeof h.extent);
  h.has_extent = obj->has_extent;
  h.has_surface = obj->has_surface;
  h.has_lines = obj->has_lines;
  h.nspace = obj->nspace;
  h.nvals = obj->vals ? obj->nvals : 0;
  int vals = GFAvals_size(obj);
  // The old layout counts the names in the header size, each with its terminating zero: "group"
  // and "object" add 6 + 7 = 13 bytes to the value records.
  h.hdrsize = vals + int(group.size() + 1 + name.size() + 1);
  // The flag is derived from the radii actually present and not from the object's own flag word,
  // so the header agrees with what the body holds.
  if (obj->type == GFA_SPHERE) {
    if (obj->u.sphere.radii.n == 0)
      h.data |= GFA_NO_RADII;
    else
      h.data &= ~GFA_NO_RADII;
  }

  int fd = memfd_create("gfa-old-record", MFD_CLOEXEC);
  GFAunixio* s = GFAunixio_create(fd);
  GFAset_protocol(s, 7);
  switch (obj->type) {
    case GFA_MESH: GFA_write_mesh(&h, obj, s, 7); break;
    case GFA_POLYH: GFA_write_polyh(&h, obj, s, 7); break;
    case GFA_POLYTRI: GFA_write_polytri(&h, obj, s, 7); break;
    case GFA_SPHERE: GFA_write_sphere(&h, obj, s, 7); break;
    case GFA_LABEL: GFA_write_label(&h, obj, s, 7); break;
    case GFA_VOLUME: GFA_write_volume(&h, obj, s, 7); break;
    case GFA_IMAGE: GFA_write_image(&h, obj, s, 7); break;
    case GFA_IMAGE_TILED: GFA_write_image_tiled(&h, obj, s, 7); break;
    default: GFA_write_polygon(&h, obj, s, 7); break;
  }
  GFAunixio_destroy(s);
  std::string written = read_all(fd);
  ::close(fd);
  // The fixed head is 64 bytes: magic and three words make 16, the extent 24, and six more words
  // 24. The value records come right after it.
  size_t head_and_values = 64 + size_t(vals);
  // Each counted name has a 4-byte length and no padding at this protocol, so "group" and "object"
  // take 9 + 10 = 19 bytes. These are cut out and the 13 zero-terminated bytes go in their place;
  // a wrong sum here would shift the whole body.
  size_t counted_names = 4 + group.size() + 4 + name.size();
  std::string out = written.substr(0, head_and_values);
  out += group + '\0' + name + '\0';
  out += written.substr(head_and_values + counted_names);
  return out;
}

// Spells out an old little-endian record by hand, independent of the library's writers. There are
// no value records, so the name area alone makes up the header size. For "grp", "obj" and 2
// spheres the length is 64 + 8 + 4 + 24 = 100 bytes.
std::string old_sphere_record(const std::string& group, const std::string& name, int n) {
  Bytes b(false);
  int area = int(group.size() + 1 + name.size() + 1);
  b.raw("MOEG").i32(area).i32(GFA_NO_RADII).i32(GFA_SPHERE);
  b.floats({0, 1, 0, 1, 0, 1});
  b.ints({1, 0, 0, 3, 0, 0});
  // The zero bytes are built with a length because a "\0" literal would convert to an empty string
  // and append nothing.
  b.raw(group).raw(std::string(1, '\0')).raw(name).raw(std::string(1, '\0'));
  b.i32(n);
  b.floats(series(3, 3 * n));
  return b.str();
}

// Writes only the 64-byte head; value records, names and body are left for the caller to chain on.
// The swapped form changes the four magic bytes alone, while the words after them keep their
// order.
Bytes new_header(int type, int data, int hdrsize, int nvals, bool swapped_magic) {
  Bytes b;
  b.raw(swapped_magic ? "4OEG" : "GEO4").i32(hdrsize).i32(data).i32(type);
  b.floats({0, 0, 0, 0, 0, 0});
  b.ints({0, 0, 0, 3, 0, nvals});
  return b;
}

// An n beyond the end returns the whole input, since substr clamps the length.
std::string truncate(const std::string& bytes, size_t n) { return bytes.substr(0, n); }

// Applying the same mask twice restores the input, and an offset past the end gives an unchanged
// copy.
std::string flip(const std::string& bytes, size_t offset, unsigned char mask) {
  std::string out = bytes;
  if (offset < out.size()) out[offset] = char(out[offset] ^ mask);
  return out;
}

// The word is stored big-endian whatever the input's layout, so it does not suit the little-endian
// old records.
std::string set_word(const std::string& bytes, size_t offset, uint32_t value) {
  std::string out = bytes;
  if (offset + 4 <= out.size()) xdr_store_be32(&out[offset], value);
  return out;
}

// Each entry announces a count or size that is negative, overflows, or goes far beyond the few
// bytes that follow. A reader has to refuse it before allocating or looping on the number. The
// name says which quantity is being tested.
std::vector<Bomb> count_bombs() {
  const int big = 0x7fffffff;
  std::vector<Bomb> out;
  auto add = [&out](const std::string& name, Bytes b) {
    b.raw(std::string(32, '\x41'));  // a little data after the count, far less than announced
    out.push_back({name, b.str()});
  };
  // Adds two empty counted names, 8 bytes in all, so the type's own counts begin at offset 72.
  auto names = [](Bytes b) {
    b.str("").str("");
    return b;
  };
  // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would make the mesh look empty.
  add("mesh A*B", names(new_header(GFA_MESH, 0, 0, 0)).i32(65536).i32(65536));
  add("mesh negative dim", names(new_header(GFA_MESH, 0, 0, 0)).i32(-1).i32(4));
  add("mesh 3N overflow", names(new_header(GFA_MESH, 0, 0, 0)).i32(big).i32(2));
  // This product still fits in a signed 64-bit integer, but three times it does not.
  add("mesh A*B near 2^62", names(new_header(GFA_MESH, 0, 0, 0)).i32(big).i32(big));
  // The sum big + big + 1 is 2^32 - 1, which reads as -1 once cut to a signed 32-bit integer.
  add("polyhedron P+R+1", names(new_header(GFA_POLYH, 0, 0, 0)).i32(big).i32(big).i32(3));
  add("polyhedron vertices", names(new_header(GFA_POLYH, 0, 0, 0)).i32(0).i32(0).i32(big / 4).i32(0));
  add("strip count", names(new_header(GFA_POLYTRI, 0, 0, 0)).i32(big).i32(0).i32(0));
  // Three times this count is 2147483646, which just fits in an int, while the size in bytes, four
  // times larger, does not.
  add("strip vertices", names(new_header(GFA_POLYTRI, 0, 0, 0)).i32(1).i32(0).i32(0).i32(big / 3));
  // A strip of one vertex makes 3n - 6 equal to -3, so a size worked out from n turns negative
  // although n itself is positive.
  add("strip 3n-6 with n<2", names(new_header(GFA_POLYTRI, GFA_CELL_COLORS, 0, 0)).i32(1).i32(0).i32(0).i32(1));
  add("negative strip", names(new_header(GFA_POLYTRI, 0, 0, 0)).i32(-5).i32(0).i32(0));
  // The counts announce no strips and one polyline with 0 points, so 3n - 3 gives -3.
  add("polyline 3n-3 with n<1",
      names(new_header(GFA_POLYTRI, GFA_CELL_COLORS | GFA_SEGMENT_COLORS, 0, 0)).i32(0).i32(1).i32(0).i32(0));
  add("sphere count", names(new_header(GFA_SPHERE, 0, 0, 0)).i32(big));
  add("label count", names(new_header(GFA_LABEL, 0, 0, 0)).i32(big).ints({0, 0, 0}));
  add("label length", names(new_header(GFA_LABEL, 0, 0, 0)).i32(1).ints({0, 0, 0}).i32(big));
  add("negative label length", names(new_header(GFA_LABEL, 0, 0, 0)).i32(1).ints({0, 0, 0}).i32(-2));
  add("volume vertices", names(new_header(GFA_VOLUME, 0, 0, 0)).ints({1, 1, 1}).i32(big));
  add("polygon cells", names(new_header(GFA_POLYGON, 0, 0, 0)).i32(0).i32(big));
  add("cell colours K", names(new_header(GFA_POLYGON, GFA_CELL_COLORS, 0, 0)).i32(0).i32(0).i32(big));
  add("vertex data count", names(new_header(GFA_VOLUME, GFA_VERTEX_DATA, 0, 0)).ints({1, 1, 1, 0}).ints({big, 1, 8}));
  add("vertex data size", names(new_header(GFA_VOLUME, GFA_VERTEX_DATA, 0, 0)).ints({1, 1, 1, 0}).ints({1, 1, big}));
  // The 12 integers are the format, three dimensions and eight tiling values; with the 16 matrix
  // floats they must all be present for the reader to reach the vertex count.
  add("tiled vertices", names(new_header(GFA_IMAGE_TILED, 0, 0, 0)).ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                            .floats(std::vector<float>(16, 0.0f)).i32(big));
  // From here on the names helper is not used, because value records, where there are any, come
  // between the head and the names.
  add("nvals", new_header(GFA_SPHERE, 0, big, big));
  add("negative nvals", new_header(GFA_SPHERE, 0, 0, -1));
  // The header leaves 16 bytes, and 12 of them go to the value's own words, so only 4 payload
  // bytes could fit where 100 are announced.
  add("value size beyond hdrsize", new_header(GFA_SPHERE, 0, 16, 1).ints({0, 100, 0}));
  // The size plus its 12 words bytes equals the header size exactly, so the two numbers agree with
  // each other and only the missing data gives the record away.
  add("value size huge", new_header(GFA_SPHERE, 0, big, 1).ints({0, big - 12, 0}));
  add("name length", new_header(GFA_SPHERE, 0, 0, 0).i32(9999999));
  add("name beyond the limit", new_header(GFA_SPHERE, 0, 0, 0).i32(-1));
  Bytes old(false);
  old.raw("MOEG").i32(big).i32(0).i32(GFA_SPHERE).floats({0, 0, 0, 0, 0, 0}).ints({0, 0, 0, 3, 0, 0});
  add("old name area", old);
  return out;
}

namespace {

// Writes one object and then its children, which follow the parent's complete record. Children are
// written with a child count of 0, so the nesting stops at one level.
void object_record(Bytes& b, int geometry, int children) {
  b.i32(18).ints({geometry, 1, 1, 1, -1, -1});
  b.i32(children);
  // The name is a fixed field of 128 bytes filled up with zeros; as a multiple of four it gets no
  // padding from run().
  std::string name(128, '\0');
  std::memcpy(&name[0], "object", 6);
  b.run(name);
  b.i32(1).floats({-1, -1, -1, 1, 1, 1});
  b.ints({3, 1, 1, 0, 0, 0, 0}).f32(0).floats({0, 0, 0}).ints({0, 0, 0, 0, 0, 3, 0, 0});
  for (int i = 0; i < children; ++i) object_record(b, geometry, 0);
}

}  // namespace

// Writes the blocks in file order, each opened by its number and its item count. The shape sets
// the number of geometries, frames and objects, and can leave out the end block. At least one
// geometry is needed when frames have objects, because the geometry number is taken modulo that
// count.
std::string flipbook(const FlipbookShape& shape) {
  Bytes b;
  // The header's item total is the reader's progress steps, counted as the blocks go out: 2
  // for each geometry block, 1 for each other item, camera and frame block.
  int steps = 0;
  b.word(0x47454F34).i32(0).i32(shape.frames).i32(0).i32(0);
  // With bad_item_count set, the block announces one geometry more than is written, so the next
  // block stands where a reader expects another item.
  b.i32(1).i32(shape.geometries + (shape.bad_item_count ? 1 : 0));
  for (int g = 0; g < shape.geometries; ++g) {
    b.i32(2).i32(g + 1);
    steps += 2;
    b.i32(1).i32(3).i32(3).i32(3);  // one entry: unused word, 2-D kind, 3-D kind (strips)
    GFAobj* mesh = GFAcreate_obj(GFA_MESH, nullptr);
    int side = shape.mesh_side;
    GFAset_mesh_dims(mesh, side, side);
    auto v = series(g + 1, 3 * side * side);
    GFAadd_vertices(mesh, v.data(), side * side, 0);
    b.raw(record(mesh));
    GFAdestroy_obj(mesh);
  }
  b.i32(4).i32(1).i32(5).i32(1);  // one transform
  ++steps;
  std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  b.floats(identity).floats({0, 0, 0}).floats({0, 0, 0}).floats(identity).i32(0).floats({0, 0, 0}).i32(0);
  b.floats(identity).floats({0, 0, 0});
  b.i32(6).i32(1).i32(7).i32(1);  // one properties record
  ++steps;
  b.i32(0x2).i32(0).floats({1, 1, 1, 1, 1, 1, 1, 1, 1, 0.3f, 0.7f, 0.2f, 1, 1, 1, 1}).f32(0);
  b.ints({0, 1, 0, 0}).f32(1).ints({0, 0, 0, 0, 0, 0, 0}).f32(0).f32(0);
  b.run(std::string(128, '\0')).i32(1).i32(0);
  b.i32(8).i32(1).i32(9).i32(1);  // one modes record
  ++steps;
  b.ints({1, 0, 1, 2, 0, 0, 0, 0, 0, 0});
  b.i32(12).i32(1).i32(13).i32(1);  // one 2 x 2 RGB texture with a colour map
  ++steps;
  // The pixel data is 2 * 2 * 3 = 12 bytes, matching the size and the three channels given just
  // before.
  b.ints({2, 3, 2, 2, 0, 0, 0, 0, 0, 0}).i32(1).run(std::string(12, '\x7f')).i32(1).run(std::string(1024, '\x10'));
  b.i32(14).i32(1).i32(15).i32(0);
  ++steps;
  b.i32(16).i32(shape.frames);
  for (int f = 0; f < shape.frames; ++f) {
    b.i32(17).i32(shape.objects_per_frame);
    ++steps;
    // Geometry numbers start at 1 and rotate with the frame: with 3 geometries, frame 1 uses 2, 3,
    // 1. Objects at odd positions get one child, so both forms occur once a frame has two objects.
    for (int o = 0; o < shape.objects_per_frame; ++o) object_record(b, 1 + (f + o) % shape.geometries, o % 2);
  }
  if (shape.end_block) b.i32(19).i32(0);
  // Offset 16 is the fifth header word, written as 0 at the start. Three geometries and two frames
  // give 6 + 5 + 2 = 13 steps, the 5 being the transform, properties, modes, texture and camera
  // items.
  b.put(16, uint32_t(steps));
  return b.str();
}

// Repeats one mesh record and 20 strip records until the target is reached. Only whole batches are
// added, so the result can exceed the target by nearly a batch; a target of 0 gives an empty
// string.
std::string record_stream(size_t target_bytes) {
  std::string out;
  int seed = 1;
  // Large meshes and strips, so that most bytes are float arrays as in real flipbooks; the
  // coordinates vary like measured data, so that gzip compresses them as it would real ones.
  GFAobj* mesh = GFAcreate_obj(GFA_MESH, nullptr);
  const int side = 200;
  GFAset_mesh_dims(mesh, side, side);
  std::vector<float> v(size_t(3 * side * side));
  // The fixed start value makes the numbers the same on each run, so sizes and timings can be
  // compared.
  uint32_t state = 12345;
  for (size_t i = 0; i < v.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // The top 24 bits of the state are divided by 2^24, which a float holds exactly, giving a
    // fraction below 1. The offset keeps the axes apart: x starts at 0, y at 10 and z at 20.
    v[i] = float(i % 3) * 10.0f + float(state >> 8) / float(1 << 24);
  }
  GFAadd_vertices(mesh, v.data(), side * side, 0);
  GFAadd_normals(mesh, v.data(), side * side, 0);
  GFAadd_float_vertex_colors(mesh, v.data(), side * side, 0);
  std::string mesh_record = record(mesh);
  GFAdestroy_obj(mesh);
  GFAobj* strips = make_object(GFA_POLYTRI, GFA_NORMALS | GFA_COLORS | GFA_CELL_COLORS, seed);
  std::string strip_record = record(strips);
  GFAdestroy_obj(strips);
  while (out.size() < target_bytes) {
    out += mesh_record;
    for (int i = 0; i < 20; ++i) out += strip_record;
  }
  return out;
}

std::string gzip(const std::string& bytes, int level) {
  z_stream z{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own
  // format; 15 is the largest window.
  deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the worst-case size, so one deflate call with Z_FINISH can take in all the
  // input without a loop. The buffer is cut to the bytes really produced afterwards.
  std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The trailer is left uncompressed after the end of the gzip data, as a test of how a reader
// treats what follows the compressed stream.
std::string gzip_with_trailer(const std::string& bytes, const std::string& trailer) {
  return gzip(bytes) + trailer;
}

bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write, and because buffered
  // data may fail to reach the disk only at that point.
  return std::fclose(f) == 0 && ok;
}

}  // namespace gfafix
