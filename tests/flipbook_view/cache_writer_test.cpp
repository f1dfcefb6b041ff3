// Render caches written back as flipbook geometry items and texture blocks, and read back
// through the flipbook reader: equal to the originals.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "flipbook/gfa_record.h"
#include "flipbook/gfa_test_util.h"
#include "flipbook/view/GFA2GeomConverter.h"
#include "flipbook/view/GFAFileRead.h"
#include "flipbook/view/Geom2GFAConverter.h"
#include "tools/gfa/gfa_fixture.h"
#include "flipbook_view/prim_text.h"

using gfatest::ErrCapture;
using gfatest::MemFile;

using primtext::bytes_of;
using primtext::describe;

namespace {

// A cache holding one reference for the test's life, filled from GFA objects.
struct Cache {
  Cache() { GDcache_ref(cache); }
  ~Cache() { GDcache_unref(cache); }
  void add(const GFAobj* obj, int kind2d = -1) {
    GDprim* p = GFA2GeomConvertObject(obj, cache, GD_OWN_ARENA);
    ASSERT_NE(p, nullptr);
    GDcache_append_prim(nullptr, cache, p, kind2d < 0 ? p->kind : kind2d, p->kind);
  }
  GDcache* cache = GDcache_create();
};

// A writer and a reader over one anonymous file.
struct Pipe {
  Pipe() {
    writer.fd = ::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0);
    writer.Open(nullptr, O_RDWR, 0);
    writer.format = 64;
  }
  // Writes one geometry item of `cache` under `id`.
  bool write(GDcache* cache, int id) {
    int n = 0;
    for (GDcache_rec* r = cache->first; r; r = r->next) ++n;
    bool ok = WriteGFABlockHeader(&writer, id, n);
    for (GDcache_rec* r = cache->first; r && ok; r = r->next) ok = WriteGFAGeometry(&writer, r);
    GFAunixio_flush(writer.stream);
    return ok;
  }
  // A reader at the start of the file.
  GFAFileRead* reader(GDview* view = nullptr) {
    read_ = std::make_unique<GFAFileRead>(view);
    read_->file.fd = ::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0);
    ::lseek(read_->file.fd, 0, SEEK_SET);
    read_->file.Open(nullptr, 0, 0);
    return read_.get();
  }
  MemFile file;
  GFAFileWriter writer;
  std::unique_ptr<GFAFileRead> read_;
};

// A polytriangle of polylines only (or disjoint lines only).
GFAobj* lines_object(bool disjoint, bool segments) {
  GFAobj* obj = GFAcreate_obj(GFA_POLYTRI, nullptr);
  GFAset_name(obj, "lines");
  std::vector<float> v = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, c(12, 0.5f), cc = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int data[4] = {1, 2, 3, 4};
  if (disjoint) {
    GFAadd_disjoint_lines(obj, v.data(), c.data(), cc.data(), 4, 0);
    GFAadd_disjoint_line_values(obj, data, 4, 1, 4, 0);
  } else {
    for (int n : {4, 3}) {
      GFAadd_polylines(obj, v.data(), c.data(), cc.data(), segments ? GFA_POLYLINE_SEGMENT_COLORS : 0, n, 0);
      GFAadd_polyline_vertex_data(obj, obj->u.ptri.npls - 1, data, n, 1, 4, 0);
    }
  }
  return obj;
}

struct Sample {
  std::string name;
  GFAobj* obj;
};

// Objects of every type and part the converters turn into records.
std::vector<Sample> samples() {
  std::vector<Sample> out;
  for (int type = GFA_POLYTRI; type <= GFA_IMAGE_TILED; ++type) {
    int all = 0;
    for (int bit : gfafix::flag_bits(type)) all |= bit;
    all &= ~GFA_PRIM_DATA;  // not carried into records
    std::vector<int> sets = {0, all};
    if (type == GFA_SPHERE) sets = {0, all, all & ~GFA_NO_RADII};
    if (type == GFA_POLYTRI) sets = {0, all & ~GFA_UVWS, all & ~GFA_UVS};
    for (int flags : sets)
      out.push_back({"type " + std::to_string(type) + " flags " + std::to_string(flags), gfafix::make_object(type, flags, 5)});
  }
  out.push_back({"polylines", lines_object(false, false)});
  out.push_back({"segment polylines", lines_object(false, true)});
  out.push_back({"disjoint lines", lines_object(true, false)});
  // A two-dimensional object: in memory its vertices are float triples like every other's.
  GFAobj* flat = gfafix::make_object(GFA_QUAD, GFA_COLORS, 2);
  GFAset_nspace(flat, 2);
  out.push_back({"two-dimensional quads", flat});
  return out;
}

TEST(CacheWriter, EveryRecordKindReadsBackEqual) {
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    Cache original;
    original.add(s.obj, 3);
    original.add(s.obj);  // a second entry, with other kinds
    // Records whose extent flag is set: the objects written carry their extents. (The reader's
    // converters fill the extents and leave the flag clear.)
    for (GDcache_rec* r = original.cache->first; r; r = r->next)
      for (int i = 0; i < r->prims[0].nrecords; ++i) r->prims[i].has_extent = 1;
    Pipe pipe;
    ErrCapture errors;
    ASSERT_TRUE(pipe.write(original.cache, 42));
    GDcache* back = pipe.reader()->ReadGeometryItem(42, 1);
    ASSERT_NE(back, nullptr);
    GDcache_ref(back);
    EXPECT_EQ(back->id, 42);
    for (GDcache_rec* r = original.cache->first; r; r = r->next)
      for (int i = 0; i < r->prims[0].nrecords; ++i) r->prims[i].has_extent = 0;
    EXPECT_EQ(describe(back), describe(original.cache));
    GDcache_unref(back);
    EXPECT_TRUE(errors.messages().empty()) << errors.messages().front();
    GFAdestroy_obj(s.obj);
  }
}

// Reads the header words and object records of a written item.
struct WrittenItem {
  std::vector<int> header;
  std::vector<std::vector<int>> entry_words;
  std::vector<GFAobj*> objects;
  ~WrittenItem() {
    for (GFAobj* o : objects) GFAdestroy_obj(o);
  }
  void read(const std::string& bytes) {
    MemFile f(bytes);
    GFAunixio* s = GFAunixio_create(f.fd());
    GFAset_protocol(s, 10);
    int w[3];
    for (int& x : w) GFAread_int(s, &x);
    header.assign(w, w + 3);
    for (int i = 0; i < header[2]; ++i) {
      for (int& x : w) GFAread_int(s, &x);
      entry_words.push_back({w[0], w[1], w[2]});
      objects.push_back(GFAunserialize_obj(s, 0, 10));
    }
    GFAunixio_destroy(s);
  }
};

TEST(CacheWriter, ItemLayoutAndObjectsWritten) {
  GFAobj* points = gfafix::make_object(GFA_SPHERE, GFA_NO_RADII | GFA_COLORS, 1);
  GFAobj* lines = lines_object(false, true);
  Cache cache;
  cache.add(points);
  cache.add(lines);
  cache.add(points, 5);
  Pipe pipe;
  ASSERT_TRUE(pipe.write(cache.cache, 7));
  WrittenItem item;
  item.read(pipe.file.contents());
  EXPECT_EQ(item.header, (std::vector<int>{2, 7, 3}));
  ASSERT_EQ(item.entry_words.size(), 3u);
  EXPECT_EQ(item.entry_words[0], (std::vector<int>{3, GD_PRIM_POINTS, GD_PRIM_POINTS}));
  EXPECT_EQ(item.entry_words[2], (std::vector<int>{3, 5, GD_PRIM_POINTS}));
  // Points become a sphere object without radii, written with its no-radii flag; the extent
  // flag of the records is clear, so the objects have none.
  ASSERT_NE(item.objects[0], nullptr);
  EXPECT_EQ(item.objects[0]->type, GFA_SPHERE);
  EXPECT_EQ(item.objects[0]->u.sphere.radii.n, 0);
  EXPECT_NE(item.objects[0]->data & GFA_NO_RADII, 0);
  EXPECT_EQ(item.objects[0]->has_extent, 0);
  // Polylines with per-segment colours keep one colour per segment.
  ASSERT_NE(item.objects[1], nullptr);
  const GFApolytri& t = item.objects[1]->u.ptri;
  EXPECT_NE(item.objects[1]->data & GFA_SEGMENT_COLORS, 0);
  ASSERT_EQ(t.npls, 2);
  EXPECT_EQ(t.pls_ccolors[0].n, 3);
  EXPECT_EQ(t.pls_ccolors[1].n, 2);
  GFAdestroy_obj(points);
  GFAdestroy_obj(lines);
}

TEST(CacheWriter, ShortArraysArePaddedNeverReadPast) {
  // Records whose arrays hold fewer items than their counts call for: a strip of 4 vertices
  // with 2 colours, and quads announcing 2 cells with the indices of one.
  Cache cache;
  auto* strip = static_cast<GDprim*>(GDcache_alloc(cache.cache, 2 * sizeof(GDprim)));
  std::memset(static_cast<void*>(strip), 0, 2 * sizeof(GDprim));
  static float verts[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  static float colors[6] = {1, 0, 0, 0, 1, 0};
  static int quad[4] = {0, 1, 3, 2};
  strip[0].kind = GD_PRIM_TRISTRIP;
  strip[0].nrecords = 1;
  strip[0].nverts = strip[0].verts_n = 4;
  strip[0].verts = verts;
  strip[0].colors = colors;
  strip[0].colors_n = 2;
  GDprim& quads = strip[1];
  quads.kind = GD_PRIM_QUADS;
  quads.nrecords = 1;
  quads.nverts = quads.verts_n = 4;
  quads.verts = verts;
  quads.ncells = 2;
  quads.quad_cells = quad;
  quads.quad_cells_n = 4;
  GDcache_append_prim(nullptr, cache.cache, &strip[0], 3, 3);
  GDcache_append_prim(nullptr, cache.cache, &quads, 11, 11);
  Pipe pipe;
  ASSERT_TRUE(pipe.write(cache.cache, 1));
  GDcache* back = pipe.reader()->ReadGeometryItem(1, 1);
  ASSERT_NE(back, nullptr);
  GDcache_ref(back);
  const GDprim& s = back->first->prims[0];
  ASSERT_EQ(s.colors_n, 4);
  EXPECT_EQ(bytes_of(s.colors, 24), bytes_of(colors, 24));
  EXPECT_EQ(bytes_of(s.colors + 6, 24), std::string(24, '\0'));
  const GDprim& q = back->first->next->prims[0];
  ASSERT_EQ(q.quad_cells_n, 8);
  EXPECT_EQ(bytes_of(q.quad_cells, 16), bytes_of(quad, 16));
  GDcache_unref(back);
}

TEST(CacheWriter, AnUnknownKindIsReportedAndNotWritten) {
  GFAobj* obj = gfafix::make_object(GFA_QUAD, 0, 1);
  Cache cache;
  cache.add(obj);
  cache.cache->first->prims[0].kind = 12;
  Pipe pipe;
  ErrCapture errors;
  EXPECT_EQ(WriteGFAGeometry(&pipe.writer, cache.cache->first), 0);
  ASSERT_EQ(errors.messages().size(), 1u);
  EXPECT_EQ(errors.messages()[0], "Invalid geom cache type 12");
  EXPECT_EQ(GFAFileWrite(&cache.cache->first->prims[0]), nullptr);
  GFAdestroy_obj(obj);
}

TEST(CacheWriter, TexturesReadBackEqual) {
  struct {
    int words[10];
    bool pixels, colormap;
  } cases[] = {
      {{2, 3, 4, 2, 0, 1, 0, 0, 0, 0}, true, false},
      {{3, 1, 2, 2, 2, 0, 0, 0, 0, 0}, true, true},
      {{2, 4, 1, 1, 0, 0, 0, 0, 0, 0}, false, false},
  };
  for (const auto& c : cases) {
    GDtexture* t = GDtexture_alloc();
    GDtexture_ref_inc(t);
    std::memcpy(t->words, c.words, sizeof t->words);
    std::size_t n = std::size_t(c.words[1]) * c.words[2] * c.words[3] * (c.words[4] ? c.words[4] : 1);
    if (c.pixels) {
      t->pixels = static_cast<unsigned char*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, n, "pixels"));
      for (std::size_t i = 0; i < n; ++i) t->pixels[i] = static_cast<unsigned char>(7 * i + 1);
    }
    if (c.colormap) {
      t->colormap = static_cast<unsigned char*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, 1024, "map"));
      for (int i = 0; i < 1024; ++i) t->colormap[i] = static_cast<unsigned char>(i);
    }
    Pipe pipe;
    ASSERT_TRUE(WriteGFATextureBlock(&pipe.writer, 9, t));
    GFAunixio_flush(pipe.writer.stream);
    GDtexture* back = pipe.reader()->ReadTextureItem(9);
    ASSERT_NE(back, nullptr);
    GDtexture_ref_inc(back);
    EXPECT_EQ(back->id, 9);
    EXPECT_EQ(0, std::memcmp(back->words, t->words, sizeof t->words));
    EXPECT_EQ(bytes_of(back->pixels, back->pixels ? long(n) : 0), bytes_of(t->pixels, t->pixels ? long(n) : 0));
    EXPECT_EQ(bytes_of(back->colormap, back->colormap ? 1024 : 0), bytes_of(t->colormap, t->colormap ? 1024 : 0));
    // Another id, or a geometry header, is not this texture.
    EXPECT_EQ(pipe.reader()->ReadTextureItem(8), nullptr);
    EXPECT_EQ(pipe.reader()->ReadGeometryItem(9, 1), nullptr);
    GDtexture_ref_dec(back);
    GDtexture_ref_dec(t);
  }
}

}  // namespace
