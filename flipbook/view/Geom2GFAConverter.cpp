/*
 * Turns the primitive records of a render cache into one GFA object and writes it, or a texture,
 * to a stream. WriteGFAGeometry puts out the entry words, gets a converter chosen by the first
 * record's kind, feeds it the records one by one and serializes the result. CreateObject has to
 * come before AddGeometry, which works on the object it made, and Finish after the last record.
 * The converter owns both the object and the padded copies of short arrays, so it must outlive the
 * serializing. Textures skip the converters and go straight to the stream.
 */
#include "flipbook/view/Geom2GFAConverter.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "flipbook/gfa_record.h"
#include "kit/kernel/arr.h"
#include "kit/kernel/err.h"

namespace {

// Negative counts become 0, and the result is 64-bit so that callers can multiply it by 3 without
// int overflow.
long long count_of(int n) { return n > 0 ? n : 0; }

// Values of a record's vertex data (0 when it has none).
long long data_values(const GDprim* p) {
  if (!p->data || p->data_n <= 0 || p->data_size <= 0) return 0;
  return p->data_n;
}

}  // namespace

// The destructor body runs before the members are destroyed, so the object goes first and the
// padded arrays in scratch_ and scratch_ints_ after it.
Geom2GFAConverter::~Geom2GFAConverter() {
  if (obj_) GFAdestroy_obj(obj_);
}

// Kinds that need dimensions or label words at creation override this; the others need just the
// type and the extent.
GFAobj* Geom2GFAConverter::NewObject(const float* extent, const GDprim* /*prim*/) {
  return GFAcreate_obj(type_, extent);
}

int Geom2GFAConverter::CreateObject(const float* extent, const GDprim* p) {
  obj_ = NewObject(extent, p);
  if (!obj_) return 0;
  // The record's name is a fixed array that may be full with no terminator, so it is copied into a
  // buffer one byte longer and ended there.
  char name[sizeof p->name + 1];
  std::memcpy(name, p->name, sizeof p->name);
  name[sizeof p->name] = '\0';
  if (name[0]) GFAset_name(obj_, name);
  GFAset_surface_flag(obj_, p->surface);
  GFAset_lines_flag(obj_, p->lines);
  // The record's vertices are float triples whatever its space; the space is set once they
  // are all added (a two-dimensional object would take them as pairs).
  nspace_ = p->nspace;
  return 1;
}

// The converter still owns the returned object, so the caller must not destroy it. Null when
// CreateObject made none.
GFAobj* Geom2GFAConverter::Finish() {
  if (obj_) GFAset_nspace(obj_, nspace_);
  return obj_;
}

// Both sizes count floats, not vertices. With 6 floats held and 9 wanted, the copy has the 6
// values and three zeros. A later copy may make scratch_ grow, but moving the inner vectors keeps
// their buffers, so pointers returned earlier stay valid.
float* Geom2GFAConverter::Fit(const float* data, long long have, long long want) {
  if (!data || have <= 0 || want <= 0) return nullptr;
  if (have >= want) return const_cast<float*>(data);
  scratch_.emplace_back(std::size_t(want), 0.0f);
  std::copy(data, data + have, scratch_.back().begin());
  return scratch_.back().data();
}

int* Geom2GFAConverter::FitInts(const int* data, long long have, long long want) {
  if (!data || have <= 0 || want <= 0) return nullptr;
  if (have >= want) return const_cast<int*>(data);
  scratch_ints_.emplace_back(std::size_t(want), 0);
  std::copy(data, data + have, scratch_ints_.back().begin());
  return scratch_ints_.back().data();
}

// Without vertices the set is added with a count of 0. Normals and colours are fitted to the
// vertex count, so a short array is padded rather than read past its end.
int Geom2GFAConverter::AddVertexSet(const GDprim* p, bool colors) {
  long long n = count_of(p->verts_n);
  float* verts = Fit(p->verts, 3LL * n, 3 * n);
  float* normals = Fit(p->normals, 3LL * count_of(p->normals_n), 3 * n);
  int ok = GFAadd_vertex_set(obj_, verts, normals, nullptr, verts ? int(n) : 0, 0);
  // The call stands before "&& ok" so that it runs even after an earlier refusal; the other
  // methods here combine their results the same way.
  if (colors && p->colors)
    ok = GFAadd_float_vertex_colors(obj_, Fit(p->colors, 3LL * count_of(p->colors_n), 3 * n), int(n), 0) && ok;
  return ok;
}

// The order of choice must match image_format, which sets the format word from the same tests;
// otherwise the word would not describe the data added. A record with no pixels counts as success.
int Geom2GFAConverter::AddPixels(const GDprim* p) {
  if (p->pixels4 && p->pixels4_n > 0) return GFAadd_vertex_data(obj_, p->pixels4, p->pixels4_n, 1, 1, 0);
  if (p->pixels3 && p->pixels3_n > 0) return GFAadd_vertex_data(obj_, p->pixels3, p->pixels3_n, 1, 1, 0);
  if (data_values(p)) return GFAadd_vertex_data(obj_, p->data, p->data_n, p->data_type, p->data_size, 0);
  return 1;
}

// ---- points, lines and strips

int GFAPoint::AddGeometry(const GDprim* p) { return AddVertexSet(p, true); }

int GFAPolyLine::AddGeometry(const GDprim* p) {
  long long n = count_of(p->verts_n);
  GFApolytri& t = obj_->u.ptri;
  int before = t.npls;
  bool segments = p->segment_colors == 1;
  // One colour per segment, or one for the whole line: 5 vertices want 4 colours (12 floats) with
  // segment colours, else 1 (3 floats). The max keeps an empty record from giving -1.
  long long cells = segments ? std::max(0LL, n - 1) : 1;
  GFAadd_polylines(obj_, Fit(p->verts, 3 * n, 3 * n), Fit(p->colors, 3LL * count_of(p->colors_n), 3 * n),
                   Fit(p->cell_colors, 3LL * count_of(p->cell_colors_n), 3 * cells),
                   segments ? GFA_POLYLINE_SEGMENT_COLORS : 0, int(n), 0);
  // Success is judged by whether the line count grew; the new line is then the last one, npls - 1,
  // which the vertex data is attached to.
  if (t.npls == before) return 0;
  if (data_values(p))
    return GFAadd_polyline_vertex_data(obj_, t.npls - 1, p->data, p->data_n, p->data_type, p->data_size, 0);
  return 1;
}

// Each pair of vertices makes one line, so the cell colours are fitted to n / 2: 6 vertices want 3
// colours, 9 floats.
int GFADisjointLine::AddGeometry(const GDprim* p) {
  long long n = count_of(p->verts_n);
  int ok = GFAadd_disjoint_lines(obj_, Fit(p->verts, 3 * n, 3 * n), Fit(p->colors, 3LL * count_of(p->colors_n), 3 * n),
                                 Fit(p->cell_colors, 3LL * count_of(p->cell_colors_n), 3 * (n / 2)), int(n), 0);
  if (ok && data_values(p))
    ok = GFAadd_disjoint_line_values(obj_, p->data, p->data_n, p->data_type, p->data_size, 0);
  return ok;
}

int GFATriStrip::AddGeometry(const GDprim* p) {
  long long n = count_of(p->verts_n);
  // A strip of n vertices has n - 2 triangles: 6 vertices give 4 cells, so 12 floats each of cell
  // colours and cell normals. Fewer than 3 vertices give 0, and Fit then returns null.
  long long cells = std::max(0LL, n - 2);
  GFApolytri& t = obj_->u.ptri;
  int before = t.npts;
  GFAadd_polytriangles(obj_, Fit(p->verts, 3 * n, 3 * n), Fit(p->normals, 3LL * count_of(p->normals_n), 3 * n),
                       Fit(p->colors, 3LL * count_of(p->colors_n), 3 * n),
                       Fit(p->cell_colors, 3LL * count_of(p->cell_colors_n), 3 * cells),
                       Fit(p->cell_normals, 3LL * count_of(p->cell_normals_n), 3 * cells), int(n), 0);
  if (t.npts == before) return 0;
  int strip = t.npts - 1;
  int ok = 1;
  // uv_n and uvw_n are taken as float counts, unlike the vertex, normal and colour counts, which
  // are multiplied by 3.
  if (p->uv && p->uv_n > 0) ok = GFAadd_polytriangle_uvs(obj_, strip, Fit(p->uv, p->uv_n, 2 * n), int(n), 0) && ok;
  if (p->uvw && p->uvw_n > 0)
    ok = GFAadd_polytriangle_uvws(obj_, strip, Fit(p->uvw, p->uvw_n, 3 * n), int(n), 0) && ok;
  if (data_values(p))
    ok = GFAadd_polytriangle_vertex_data(obj_, strip, p->data, p->data_n, p->data_type, p->data_size, 0) && ok;
  if (p->trans && p->trans_n > 0) ok = GFAadd_polytriangle_vertex_trans(obj_, strip, p->trans, p->trans_n, 0) && ok;
  return ok;
}

// Builds the same object type as GFAPoint, plus radii, cell colours and transparency. These go in
// with their own counts and are not padded to the vertex count.
int GFASphere::AddGeometry(const GDprim* p) {
  int ok = AddVertexSet(p, true);
  if (p->radii && p->radii_n > 0) ok = GFAadd_radii(obj_, p->radii, p->radii_n, 0) && ok;
  if (p->cell_colors && p->cell_colors_n > 0) ok = GFAadd_colors(obj_, p->cell_colors, p->cell_colors_n, 0) && ok;
  if (p->trans && p->trans_n > 0) ok = GFAadd_vertex_trans(obj_, p->trans, p->trans_n, 0) && ok;
  return ok;
}

// ---- images, labels and volumes

namespace {

// The format word of an image record: 2 four-byte pixels, 1 three-byte pixels, 3 typed data.
int image_format(const GDprim* p) {
  if (p->pixels4 && p->pixels4_n > 0) return 2;
  if (p->pixels3 && p->pixels3_n > 0) return 1;
  if (data_values(p)) return 3;
  return 0;
}

}  // namespace

// Format and dimensions are fixed here from the first record, before any pixels are added.
GFAobj* GFAImage::NewObject(const float* extent, const GDprim* p) {
  return GFAcreate_image(extent, image_format(p), p->dims[0], p->dims[1]);
}

int GFAImage::AddGeometry(const GDprim* p) {
  long long n = count_of(p->verts_n);
  int ok = GFAadd_vertices(obj_, Fit(p->verts, 3 * n, 3 * n), int(n), 0);
  return AddPixels(p) && ok;
}

GFAobj* GFAImageTiled::NewObject(const float* extent, const GDprim* p) {
  return GFAcreate_image_tiled(extent, image_format(p), p->dims[0], p->dims[1], p->dims[2], p->tiling,
                               p->tiling_matrix);
}

int GFAImageTiled::AddGeometry(const GDprim* p) {
  long long n = count_of(p->verts_n);
  int ok = GFAadd_vertices(obj_, Fit(p->verts, 3 * n, 3 * n), int(n), 0);
  return AddPixels(p) && ok;
}

GFAobj* GFALabel::NewObject(const float* extent, const GDprim* p) {
  return GFAcreate_label(extent, p->label_words[0], p->label_words[1], p->label_words[2]);
}

int GFALabel::AddGeometry(const GDprim* p) {
  // The string is the record's data, ended within its bytes.
  std::string text;
  // strnlen stops at the first zero byte or at data_n, so data without a terminator is not read
  // past its end. No data gives an empty label.
  if (p->data && p->data_n > 0) {
    const char* s = static_cast<const char*>(p->data);
    text.assign(s, strnlen(s, std::size_t(p->data_n)));
  }
  const float* position = p->verts && p->verts_n > 0 ? p->verts : nullptr;
  const float* color = p->colors && p->colors_n > 0 ? p->colors : nullptr;
  return GFAadd_label_strings(obj_, text.c_str(), position, p->label_offset, color);
}

GFAobj* GFAVolume::NewObject(const float* extent, const GDprim* p) {
  return GFAcreate_volume(extent, p->dims[0], p->dims[1], p->dims[2]);
}

int GFAVolume::AddGeometry(const GDprim* p) {
  long long n = count_of(p->verts_n);
  int ok = GFAadd_vertices(obj_, Fit(p->verts, 3 * n, 3 * n), int(n), 0);
  if (data_values(p)) ok = GFAadd_vertex_data(obj_, p->data, p->data_n, p->data_type, p->data_size, 0) && ok;
  return ok;
}

// ---- polygons, quads and triangles

namespace {

// Shared by polygons and quads; the caller has already fitted uv to 2 * n floats and uvw to 3 * n,
// and null means the record has none.
int add_surface_parts(GFAobj* obj, const GDprim* p, float* uv, float* uvw, long long n) {
  int ok = 1;
  if (uv) ok = GFAadd_uv_pairs(obj, uv, int(n), 0) && ok;
  if (uvw) ok = GFAadd_uvs(obj, uvw, int(n), 0) && ok;
  if (data_values(p)) ok = GFAadd_vertex_data(obj, p->data, p->data_n, p->data_type, p->data_size, 0) && ok;
  return ok;
}

}  // namespace

int GFAPolygon::AddGeometry(const GDprim* p) {
  long long n = count_of(p->verts_n);
  int ok = AddVertexSet(p, true);
  ok = add_surface_parts(obj_, p, Fit(p->uv, p->uv_n, 2 * n), Fit(p->uvw, p->uvw_n, 3 * n), n) && ok;
  if (p->cells && p->cells_n > 0) ok = GFAadd_polygon_cells(obj_, p->cells, p->cells_n, 0) && ok;
  if (p->cell_colors && p->cell_colors_n > 0) ok = GFAadd_colors(obj_, p->cell_colors, p->cell_colors_n, 0) && ok;
  return ok;
}

int GFAQuad::AddGeometry(const GDprim* p) {
  long long n = count_of(p->verts_n);
  int ok = AddVertexSet(p, true);
  ok = add_surface_parts(obj_, p, Fit(p->uv, p->uv_n, 2 * n), Fit(p->uvw, p->uvw_n, 3 * n), n) && ok;
  // Indices wanted: 2 cells need 8 for quads and 6 for triangles, which share this method through
  // per_cell_. A product beyond int becomes 0, so FitInts returns null and no cells are added. A
  // list that is too short is filled up with index 0.
  long long cells = count_of(p->ncells) * per_cell_;
  if (cells > INT_MAX) cells = 0;
  if (int* c = FitInts(p->quad_cells, count_of(p->quad_cells_n), cells))
    ok = GFAadd_polygon_cells(obj_, c, int(cells), 0) && ok;
  if (p->cell_colors && p->cell_colors_n > 0) {
    // Colours beyond the cell count are dropped: 5 colours for 2 cells add 2.
    long long ncolors = std::min<long long>(p->cell_colors_n, count_of(p->ncells));
    if (ncolors > 0) ok = GFAadd_colors(obj_, p->cell_colors, int(ncolors), 0) && ok;
  }
  return ok;
}

// ---- writing

Geom2GFAConverter* GFAFileWrite(const GDprim* p) {
  // Minimum and maximum alternate by axis: min (0, 0, 0) and max (1, 2, 3) become 0, 1, 0, 2, 0,
  // 3. Without an extent the object is created with null.
  float extent[6];
  const float* ext = nullptr;
  if (p->has_extent) {
    for (int a = 0; a < 3; ++a) {
      extent[2 * a] = p->extent_min[a];
      extent[2 * a + 1] = p->extent_max[a];
    }
    ext = extent;
  }
  std::unique_ptr<Geom2GFAConverter> c;
  switch (p->kind) {
    case GD_PRIM_POINTS: c = std::make_unique<GFAPoint>(); break;
    case GD_PRIM_POLYLINE: c = std::make_unique<GFAPolyLine>(); break;
    case GD_PRIM_DISJOINT_LINES: c = std::make_unique<GFADisjointLine>(); break;
    case GD_PRIM_TRISTRIP: c = std::make_unique<GFATriStrip>(); break;
    case GD_PRIM_SPHERES: c = std::make_unique<GFASphere>(); break;
    case GD_PRIM_IMAGE: c = std::make_unique<GFAImage>(); break;
    case GD_PRIM_TEXT: c = std::make_unique<GFALabel>(); break;
    case GD_PRIM_IMAGE_TILED: c = std::make_unique<GFAImageTiled>(); break;
    case GD_PRIM_POLYGONS: c = std::make_unique<GFAPolygon>(); break;
    case GD_PRIM_VOLUME: c = std::make_unique<GFAVolume>(); break;
    case GD_PRIM_TRIANGLES: c = std::make_unique<GFATriangle>(); break;
    case GD_PRIM_QUADS: c = std::make_unique<GFAQuad>(); break;
    default:
      ERRverror("GFAFileWrite", ERR_NOTICE, "Invalid geom cache type %d", p->kind);
      return nullptr;
  }
  if (!c->CreateObject(ext, p)) return nullptr;
  // Ownership passes to the caller, which must delete the converter; on the failure paths above
  // the unique_ptr frees it.
  return c.release();
}

int WriteGFABlockHeader(GFAFileWriter* w, int id, int count) {
  GFAunixio* s = w->stream;
  return s && GFAwrite_int(s, 2) && GFAwrite_int(s, id) && GFAwrite_int(s, count);
}

int WriteGFAGeometry(GFAFileWriter* w, const GDcache_rec* rec) {
  GFAunixio* s = w->stream;
  if (!s || !rec) return 0;
  // These words go out before the record is examined, so a return of 0 does not mean that nothing
  // was written.
  if (!(GFAwrite_int(s, 3) && GFAwrite_int(s, rec->kind2d) && GFAwrite_int(s, rec->kind3d))) return 0;
  if (!rec->prims) return 0;
  std::unique_ptr<Geom2GFAConverter> c(GFAFileWrite(rec->prims));
  if (!c) return 0;
  // The first record holds the count for the whole array, and is itself converted even when that
  // count is 0 or less.
  int n = std::max(1, rec->prims[0].nrecords);
  for (int i = 0; i < n; ++i) c->AddGeometry(&rec->prims[i]);
  GFAobj* obj = c->Finish();
  return obj && GFAserialize_obj(obj, s, w->format, 0, 10);
}

namespace {

// Writes `want` bytes of a kit array, zeros standing in for bytes it does not hold.
bool put_array(GFAunixio* s, const unsigned char* data, long long want) {
  // `want` must fit an int because the write takes one; the callers pass a checked size or 1024.
  long long have = data ? (long long)uruzuzu::arr_count(data) : 0;
  if (have >= want) return GFAwrite_bytes(s, reinterpret_cast<const char*>(data), int(want));
  std::vector<char> padded(std::size_t(want), 0);
  if (have > 0) std::memcpy(padded.data(), data, std::size_t(have));
  return GFAwrite_bytes(s, padded.data(), int(want));
}

}  // namespace

int WriteGFATextureBlock(GFAFileWriter* w, int id, const GDtexture* t) {
  GFAunixio* s = w->stream;
  if (!s || !t) return 0;
  if (!(GFAwrite_int(s, 13) && GFAwrite_int(s, id) && GFAwrite_int_array(s, t->words, 10))) return 0;
  // The pixel bytes the block's words announce (the reader reads exactly that many).
  const int* wd = t->words;
  // The size is the product of words 1 to 4, with a 0 in word 4 counted as 1: 64, 32, 4, 0 give
  // 8192. A negative word leaves -1, so no pixels are written. Multiplying stops once the product
  // exceeds INT_MAX, which keeps it within 64 bits.
  long long bytes = -1;
  if (wd[1] >= 0 && wd[2] >= 0 && wd[3] >= 0 && wd[4] >= 0) {
    bytes = wd[1];
    for (long long f : {(long long)wd[2], (long long)wd[3], (long long)(wd[4] ? wd[4] : 1)})
      bytes = bytes > INT_MAX ? bytes : bytes * f;
  }
  bool pixels = t->pixels && bytes > 0 && bytes <= INT_MAX;
  // A 1 or 0 ahead of each array tells whether its bytes follow, so the flag must agree with what
  // is written next.
  if (!GFAwrite_int(s, pixels ? 1 : 0)) return 0;
  if (pixels && !put_array(s, t->pixels, bytes)) return 0;
  if (!GFAwrite_int(s, t->colormap ? 1 : 0)) return 0;
  if (t->colormap && !put_array(s, t->colormap, 1024)) return 0;
  return !GFAstream_error(s);
}
