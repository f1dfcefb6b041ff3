/*
 * Turns one GFA object into an array of GDprim records allocated from a render cache.
 * GFA2GeomConvertObject picks a converter by the object's type; its Convert first runs the base
 * version, which allocates and zeroes the records, then sets the kind and copies the arrays in.
 * Most arrays pass through CopyData, which writes an ownership word beside the pointer, so the two
 * must be set together. The records themselves sit in the arena in both modes. Since arrays are
 * copied and the source is only read, GFA2GeomReadObject can destroy the object as soon as the
 * conversion returns.
 */
#include "flipbook/view/GFA2GeomConverter.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "flipbook/gfa_record.h"
#include "kit/kernel/err.h"

namespace {

// Items of a list as a count the record can carry (a negative count is none).
long long items(int n) { return n > 0 ? n : 0; }

// Item `i` of a triple list, or null past its end.
const float* triple_at(const GFAtriple_list& list, int i) {
  // The index is widened before it is multiplied, so the offset cannot overflow an int. Item 2
  // starts at float 6.
  return list.data && i >= 0 && i < list.n ? list.data + 3LL * i : nullptr;
}

}  // namespace

// Nothing is allocated here: a record count of zero or less is accepted and becomes a null result
// in Convert.
GFA2GeomConverter::GFA2GeomConverter(GDcache* cache, int mode, int nrecords)
    : nrecords_(nrecords), mode_(mode), cache_(cache) {}

void* GFA2GeomConverter::AllocArena(std::size_t size) {
  // Null comes back only after the out-of-memory handler has declined another try.
  void* p;
  while ((p = GDcache_alloc(cache_, size)) == nullptr && ERRout_of_memory("cannot alloc GFA data")) {
  }
  return p;
}

void* GFA2GeomConverter::AllocData(std::size_t size) {
  if (mode_ != GD_OWN_HEAP) return AllocArena(size);
  void* p;
  // malloc(0) may return null, which this loop would take for a lack of memory, so at least one
  // byte is requested.
  while ((p = std::malloc(size ? size : 1)) == nullptr && ERRout_of_memory("cannot alloc GFA data")) {
  }
  return p;
}

void* GFA2GeomConverter::CopyData(const void* src, long long bytes, int* own) {
  *own = GD_OWN_NONE;
  // The byte count is 64 bits wide and is checked before the cast, because size_t can be narrower.
  // An empty or refused list gives a null pointer with GD_OWN_NONE.
  if (!src || bytes <= 0 || static_cast<unsigned long long>(bytes) > SIZE_MAX) return nullptr;
  void* p = AllocData(static_cast<std::size_t>(bytes));
  // The ownership word is still GD_OWN_NONE at this point, so a failed allocation leaves no record
  // claiming a block it does not have.
  if (!p) return nullptr;
  std::memcpy(p, src, static_cast<std::size_t>(bytes));
  *own = mode_;
  return p;
}

float* GFA2GeomConverter::CopyTriples(const GFAtriple_list& list, int* own, int* n) {
  // Five triples copy 60 bytes, yet the count reported is 5: triples, not floats. The count drops
  // to 0 when nothing was copied, so pointer and count agree.
  auto* p = static_cast<float*>(CopyData(list.data, items(list.n) * 3 * sizeof(float), own));
  *n = p ? list.n : 0;
  return p;
}

float* GFA2GeomConverter::CopyFloats(const GFAscalar_list& list, int* own, int* n) {
  auto* p = static_cast<float*>(CopyData(list.data, items(list.n) * sizeof(float), own));
  *n = p ? list.n : 0;
  return p;
}

int* GFA2GeomConverter::CopyInts(const GFAscalar_list& list, int* own, int* n) {
  auto* p = static_cast<int*>(CopyData(list.data, items(list.n) * sizeof(int), own));
  *n = p ? list.n : 0;
  return p;
}

void GFA2GeomConverter::CopyValues(const GFAdata_list& list, GDprim& prim) {
  prim.data_type = list.vtype;
  prim.data_size = list.vsize;
  // The product is taken in 64 bits: 10 items of 4 bytes give 40. A zero or negative item size
  // gives no data, though type and size are still recorded; data_n counts items, not bytes.
  long long bytes = list.vsize > 0 ? items(list.n) * list.vsize : 0;
  prim.data = CopyData(list.data, bytes, &prim.data_own);
  prim.data_n = prim.data ? list.n : 0;
}

void GFA2GeomConverter::CopyVertexParts(GDprim& p, const GFAtriple_list& verts, const GFAtriple_list* colors,
                                        const GFAtriple_list* normals, const GFAtriple_list* cell_colors) {
  p.verts = CopyTriples(verts, &p.verts_own, &p.verts_n);
  // The vertex count comes from the copy and not from the source list, so a failed copy leaves a
  // record with no vertices.
  p.nverts = p.verts_n;
  // A null list pointer means the kind has no such part; its fields keep the zeros written by the
  // base Convert.
  if (colors) p.colors = CopyTriples(*colors, &p.colors_own, &p.colors_n);
  if (normals) p.normals = CopyTriples(*normals, &p.normals_own, &p.normals_n);
  if (cell_colors) p.cell_colors = CopyTriples(*cell_colors, &p.cell_colors_own, &p.cell_colors_n);
}

GDprim* GFA2GeomConverter::Convert(const GFAobj* obj) {
  // Cleared first, so that a failed run does not leave the records of an earlier one in Result().
  result_ = nullptr;
  if (!obj || nrecords_ <= 0 || !cache_) return nullptr;
  std::size_t size = std::size_t(nrecords_) * sizeof(GDprim);
  auto* prims = static_cast<GDprim*>(AllocArena(size));
  if (!prims) return nullptr;
  // The zeros are relied on later: every array a converter does not fill must read as a null
  // pointer, a count of 0 and no owner.
  std::memset(static_cast<void*>(prims), 0, size);
  for (int i = 0; i < nrecords_; ++i) {
    GDprim& p = prims[i];
    if (obj->name) {
      // strncpy writes no terminator when the name fills the field, hence the explicit one; longer
      // names are cut.
      std::strncpy(p.name, obj->name, sizeof p.name - 1);
      p.name[sizeof p.name - 1] = '\0';
    }
    // Each record carries the size of the whole array, so the count can be read from the first
    // one.
    p.nrecords = nrecords_;
    p.nspace = obj->nspace;
    p.surface = obj->has_surface;
    p.lines = obj->has_lines;
    if (obj->has_extent) {
      for (int a = 0; a < 3; ++a) {
        // The extent is stored as min, max pairs per axis: axis 1 takes its minimum from element 2
        // and its maximum from element 3.
        p.extent_min[a] = obj->extent[2 * a];
        p.extent_max[a] = obj->extent[2 * a + 1];
      }
    }
  }
  result_ = prims;
  return prims;
}

// ---- polytriangle parts

GeomTriStrip::GeomTriStrip(GDcache* cache, int mode, const GFAobj* obj)
    : GFA2GeomConverter(cache, mode, obj->u.ptri.npts) {}

GDprim* GeomTriStrip::Convert(const GFAobj* obj) {
  // The base call must come first, as it sets result_. The object must be the one given to the
  // constructor, because nrecords_ was taken from its strip count and indexes its lists below.
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  const GFApolytri& t = obj->u.ptri;
  for (int i = 0; i < nrecords_; ++i) {
    GDprim& p = result_[i];
    p.kind = GD_PRIM_TRISTRIP;
    // The pts_ lists are parallel arrays, one entry per strip, so the same index picks all parts
    // of a strip.
    CopyVertexParts(p, t.pts_verts[i], &t.pts_colors[i], &t.pts_normals[i], &t.pts_ccolors[i]);
    p.cell_normals = CopyTriples(t.pts_cnormals[i], &p.cell_normals_own, &p.cell_normals_n);
    CopyValues(t.pts_vdata[i], p);
    p.trans = CopyFloats(t.pts_trans[i], &p.trans_own, &p.trans_n);
    const GFAscalar_list& uv = t.pts_uvs[i];
    long long n = p.nverts;
    // The number of texture components is worked out from the length: with 10 vertices, 20 floats
    // go to uv and 30 to uvw. Other lengths are left out.
    if (uv.n > 0 && uv.n == 2 * n)
      p.uv = CopyFloats(uv, &p.uv_own, &p.uv_n);
    else if (uv.n > 0 && uv.n == 3 * n)
      p.uvw = CopyFloats(uv, &p.uvw_own, &p.uvw_n);
  }
  return result_;
}

GeomPolyLine::GeomPolyLine(GDcache* cache, int mode, const GFAobj* obj)
    : GFA2GeomConverter(cache, mode, obj->u.ptri.npls) {}

GDprim* GeomPolyLine::Convert(const GFAobj* obj) {
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  const GFApolytri& t = obj->u.ptri;
  for (int i = 0; i < nrecords_; ++i) {
    GDprim& p = result_[i];
    p.kind = GD_PRIM_POLYLINE;
    // Polylines pass null for the normals, so those fields stay empty.
    CopyVertexParts(p, t.pls_verts[i], &t.pls_colors[i], nullptr, &t.pls_ccolors[i]);
    CopyValues(t.pls_vdata[i], p);
    // The flag belongs to the object as a whole, so every polyline record gets the same value.
    p.segment_colors = (obj->data & GFA_SEGMENT_COLORS) ? 1 : 0;
  }
  return result_;
}

GDprim* GeomDisjointLine::Convert(const GFAobj* obj) {
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  const GFApolytri& t = obj->u.ptri;
  GDprim& p = *result_;
  p.kind = GD_PRIM_DISJOINT_LINES;
  CopyVertexParts(p, t.dl_verts, &t.dl_colors, nullptr, &t.dl_ccolors);
  CopyValues(t.dl_vdata, p);
  return result_;
}

// ---- spheres and points

GDprim* GeomSphere::Convert(const GFAobj* obj) {
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  const GFAsphere& s = obj->u.sphere;
  GDprim& p = *result_;
  p.kind = GD_PRIM_SPHERES;
  CopyVertexParts(p, s.verts, &s.colors, &s.normals, &s.ccolors);
  p.radii = CopyFloats(s.radii, &p.radii_own, &p.radii_n);
  p.trans = CopyFloats(s.trans, &p.trans_own, &p.trans_n);
  return result_;
}

GDprim* GeomPoint::Convert(const GFAobj* obj) {
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  // Points are read from the sphere part of the object too, but its radii and transparency lists
  // are not carried over.
  const GFAsphere& s = obj->u.sphere;
  GDprim& p = *result_;
  p.kind = GD_PRIM_POINTS;
  CopyVertexParts(p, s.verts, &s.colors, &s.normals, &s.ccolors);
  return result_;
}

// ---- labels

GeomLabel::GeomLabel(GDcache* cache, int mode, const GFAobj* obj)
    : GFA2GeomConverter(cache, mode, obj->u.label.labels.n) {}

GDprim* GeomLabel::Convert(const GFAobj* obj) {
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  const GFAlabel& l = obj->u.label;
  // Colours need both the object's flag and a list with entries; a list without the flag is
  // ignored.
  bool colored = (obj->data & GFA_COLORS) && l.colors.n > 0;
  for (int i = 0; i < nrecords_; ++i) {
    GDprim& p = result_[i];
    p.kind = GD_PRIM_TEXT;
    std::memcpy(p.label_words, l.words, sizeof p.label_words);
    // A missing label array or entry becomes an empty string, so the record still gets a
    // terminated text.
    const char* text = l.labels.data && l.labels.data[i] ? l.labels.data[i] : "";
    // The terminator is counted: a three-letter label gives a length of 4, and data_n holds that
    // value.
    std::size_t len = std::strlen(text) + 1;
    if (auto* copy = static_cast<char*>(AllocArena(len))) {
      std::memcpy(copy, text, len);
      p.data = copy;
      // The block came from the arena even in heap mode, so the ownership word must say so and not
      // repeat mode_.
      p.data_own = GD_OWN_ARENA;
      p.data_n = len > INT_MAX ? INT_MAX : int(len);
    }
    // One vertex: the label's position, in the arena whatever the mode.
    p.nverts = 1;
    if (const float* pos = triple_at(l.verts, i)) {
      if (auto* v = static_cast<float*>(AllocArena(3 * sizeof(float)))) {
        std::memcpy(v, pos, 3 * sizeof(float));
        p.verts = v;
        p.verts_own = GD_OWN_ARENA;
        p.verts_n = 1;
      }
    }
    // A label past the end of the colour list simply gets no colour; the other labels are
    // unaffected.
    if (const float* c = colored ? triple_at(l.colors, i) : nullptr) {
      if (auto* v = static_cast<float*>(AllocArena(3 * sizeof(float)))) {
        std::memcpy(v, c, 3 * sizeof(float));
        p.colors = v;
        p.colors_own = GD_OWN_ARENA;
        p.colors_n = 1;
      }
    }
    // The offset lies inside the record itself, so it needs no block and no ownership word.
    if (const float* off = triple_at(l.offsets, i)) std::memcpy(p.label_offset, off, sizeof p.label_offset);
  }
  return result_;
}

// ---- volumes and images

GDprim* GeomVolume::Convert(const GFAobj* obj) {
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  const GFAvolume& v = obj->u.volume;
  GDprim& p = *result_;
  p.kind = GD_PRIM_VOLUME;
  std::memcpy(p.dims, v.words, sizeof p.dims);
  // The vertices are copied without CopyVertexParts, so nverts stays 0 for a volume.
  p.verts = CopyTriples(v.verts, &p.verts_own, &p.verts_n);
  CopyValues(v.vdata, p);
  return result_;
}

namespace {

// Pixels of an image from its vertex data by the format word: 2 four bytes a pixel, 1 three.
template <typename Copy>
void copy_pixels(int format, const GFAdata_list& d, GDprim& p, Copy copy) {
  long long bytes = d.vsize > 0 && d.n > 0 ? (long long)d.n * d.vsize : 0;
  if (bytes > INT_MAX) bytes = 0;  // beyond what a record can count
  if (format == 2) {
    // The copy is done by the caller's function because CopyData is a protected member that this
    // free template cannot reach. Formats other than 1 and 2 leave both pixel fields empty.
    p.pixels4 = static_cast<unsigned char*>(copy(d.data, bytes, &p.pixels4_own));
    p.pixels4_n = p.pixels4 ? int(bytes) : 0;
  } else if (format == 1) {
    p.pixels3 = static_cast<unsigned char*>(copy(d.data, bytes, &p.pixels3_own));
    p.pixels3_n = p.pixels3 ? int(bytes) : 0;
  }
}

}  // namespace

GDprim* GeomImage::Convert(const GFAobj* obj) {
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  const GFAvolume& v = obj->u.volume;  // words: format, width, height
  GDprim& p = *result_;
  p.kind = GD_PRIM_IMAGE;
  p.dims[0] = v.words[1];
  p.dims[1] = v.words[2];
  p.dims[2] = 0;
  // The product is taken in 64 bits: 70000 by 70000 is 4900000000, which does not fit the int
  // count and is recorded as 0.
  long long n = (long long)v.words[1] * v.words[2];
  p.nverts = n >= 0 && n <= INT_MAX ? int(n) : 0;
  p.verts = CopyTriples(v.verts, &p.verts_own, &p.verts_n);
  copy_pixels(v.words[0], v.vdata, p,
              [this](const void* src, long long bytes, int* own) { return CopyData(src, bytes, own); });
  // Every format also hands the vertex data over as typed data.
  CopyValues(v.vdata, p);
  return result_;
}

GDprim* GeomImageTiled::Convert(const GFAobj* obj) {
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  const GFAimage_tiled& t = obj->u.tiled;
  GDprim& p = *result_;
  p.kind = GD_PRIM_IMAGE_TILED;
  std::memcpy(p.dims, t.dims, sizeof p.dims);
  std::memcpy(p.tiling, t.tiling, sizeof p.tiling);
  std::memcpy(p.tiling_matrix, t.matrix, sizeof p.tiling_matrix);
  p.verts = CopyTriples(t.verts, &p.verts_own, &p.verts_n);
  copy_pixels(t.format, t.vdata, p,
              [this](const void* src, long long bytes, int* own) { return CopyData(src, bytes, own); });
  // Unlike GeomImage, which hands over typed data for every format, a tiled image does so for
  // format 3 alone.
  if (t.format == 3) CopyValues(t.vdata, p);
  return result_;
}

// ---- polygons, quads and triangles

GDprim* GeomPolygon::Convert(const GFAobj* obj) {
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  const GFApolygon& g = obj->u.polygon;
  GDprim& p = *result_;
  p.kind = GD_PRIM_POLYGONS;
  CopyVertexParts(p, g.verts, &g.colors, &g.normals, &g.ccolors);
  p.cells = CopyInts(g.cells, &p.cells_own, &p.cells_n);
  p.ncells = p.cells_n;
  CopyValues(g.vdata, p);
  return result_;
}

GDprim* GeomQuad::Convert(const GFAobj* obj) {
  if (!GFA2GeomConverter::Convert(obj)) return nullptr;
  const GFApolygon& g = obj->u.polygon;
  GDprim& p = *result_;
  p.kind = per_cell_ == 3 ? GD_PRIM_TRIANGLES : GD_PRIM_QUADS;
  CopyVertexParts(p, g.verts, &g.colors, &g.normals, &g.ccolors);
  p.quad_cells = CopyInts(g.cells, &p.quad_cells_own, &p.quad_cells_n);
  // Twelve indices make 3 quads, or 4 triangles when GeomTriangle has set per_cell_ to 3. Leftover
  // indices do not count as a cell.
  p.ncells = p.quad_cells_n / per_cell_;
  CopyValues(g.vdata, p);
  return result_;
}

// ---- choosing

int GFA2GeomAllocMode(int full_cache, const GDview* view) {
  if (full_cache) return GD_OWN_ARENA;
  if (view && (view->renderer == 2 || view->renderer == 3)) return GD_OWN_HEAP;
  return GD_OWN_ARENA;
}

namespace {

std::unique_ptr<GFA2GeomConverter> choose(const GFAobj* obj, GDcache* cache, int mode) {
  switch (obj->type) {
    case GFA_MESH:
    case GFA_POLYH:
      ERRverror(GFA2GEOM_TAG, ERR_NOTICE, "unexpected GFAobj type");
      return nullptr;
    case GFA_POLYTRI:
      // The order of these tests decides what is drawn: an object with both strips and polylines
      // yields its strips only. Disjoint lines are the fallback, even when their lists are empty.
      if (obj->u.ptri.npts > 0) return std::make_unique<GeomTriStrip>(cache, mode, obj);
      if (obj->u.ptri.npls > 0) return std::make_unique<GeomPolyLine>(cache, mode, obj);
      return std::make_unique<GeomDisjointLine>(cache, mode);
    case GFA_SPHERE:
      // Spheres without any radii are turned into points.
      if (obj->u.sphere.radii.data && obj->u.sphere.radii.n > 0) return std::make_unique<GeomSphere>(cache, mode);
      return std::make_unique<GeomPoint>(cache, mode);
    case GFA_LABEL: return std::make_unique<GeomLabel>(cache, mode, obj);
    case GFA_VOLUME: return std::make_unique<GeomVolume>(cache, mode);
    case GFA_IMAGE: return std::make_unique<GeomImage>(cache, mode);
    case GFA_POLYGON: return std::make_unique<GeomPolygon>(cache, mode);
    case GFA_QUAD: return std::make_unique<GeomQuad>(cache, mode);
    case GFA_TRIANGLE: return std::make_unique<GeomTriangle>(cache, mode);
    case GFA_IMAGE_TILED: return std::make_unique<GeomImageTiled>(cache, mode);
    default:
      ERRverror(GFA2GEOM_TAG, ERR_NOTICE, "unknown GFAObj type");
      return nullptr;
  }
}

}  // namespace

GDprim* GFA2GeomConvertObject(const GFAobj* obj, GDcache* cache, int mode) {
  if (!obj) return nullptr;
  // The converter lives only for this call. The records outlast it because their memory belongs to
  // the cache or to heap blocks marked in the records.
  std::unique_ptr<GFA2GeomConverter> converter = choose(obj, cache, mode);
  if (!converter) return nullptr;
  return converter->Convert(obj);
}

GDprim* GFA2GeomReadObject(GFAunixio* s, GDcache* cache, int mode) {
  GFAobj* obj = GFAunserialize_obj(s, 0, 10);
  if (!obj) {
    ERRverror(GFA2GEOM_TAG, ERR_NOTICE, "failed to read GFAObj");
    return nullptr;
  }
  GDprim* result = GFA2GeomConvertObject(obj, cache, mode);
  // Must follow the conversion, which reads the object's arrays; it runs whether or not any
  // records came out.
  GFAdestroy_obj(obj);
  return result;
}
