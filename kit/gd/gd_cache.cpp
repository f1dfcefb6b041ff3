// Render caches: a chain of cache records over an arena of memory chunks.
#include <cstdlib>
#include <cstring>

#include "kit/gd/gd.h"
#include "kit/gd/gd_draw.h"
#include "kit/kernel/err.h"

// Head of one malloc block. size counts the data bytes after the head and used those handed out,
// so used never exceeds size. The list runs from the newest chunk to the oldest.
struct GDcache_chunk {
  GDcache_chunk* next;
  std::size_t size;
  std::size_t used;
  // data follows, 16-byte aligned
};

namespace {
constexpr std::size_t kChunkHead = (sizeof(GDcache_chunk) + 15) & ~std::size_t(15);
constexpr std::size_t kMinChunk = 64 * 1024;

// Frees only arrays marked GD_OWN_HEAP. An array shared by two fields may carry that mark once, or
// it would be freed twice.
void free_prim_arrays(GDprim& p) {
  auto drop = [](void* data, int own) {
    if (own == GD_OWN_HEAP) std::free(data);
  };
  drop(p.verts, p.verts_own);
  drop(p.cells, p.cells_own);
  drop(p.normals, p.normals_own);
  drop(p.radii, p.radii_own);
  drop(p.colors, p.colors_own);
  drop(p.pixels4, p.pixels4_own);
  drop(p.pixels3, p.pixels3_own);
  drop(p.cell_normals, p.cell_normals_own);
  drop(p.cell_colors, p.cell_colors_own);
  drop(p.data, p.data_own);
  drop(p.quad_cells, p.quad_cells_own);
  drop(p.trans, p.trans_own);
  drop(p.uv, p.uv_own);
  drop(p.uvw, p.uvw_own);
}
}  // namespace

extern "C" {

GDcache* GDcache_create(void) {
  auto* cache = static_cast<GDcache*>(std::calloc(1, sizeof(GDcache)));
  return cache;
}

void* GDcache_alloc(GDcache* cache, std::size_t size) {
  if (!cache) return nullptr;
  size = (size + 7) & ~std::size_t(7);
  if (size == 0) size = 8;
  GDcache_chunk* chunk = cache->chunks;
  // Only the newest chunk is tried; what is left in older ones stays unused. A request of 100000
  // bytes that does not fit gets a chunk of just that size, a small one a chunk of 65536.
  if (!chunk || chunk->size - chunk->used < size) {
    std::size_t want = size > kMinChunk ? size : kMinChunk;
    auto* mem = static_cast<char*>(std::malloc(kChunkHead + want));
    if (!mem) return nullptr;
    chunk = reinterpret_cast<GDcache_chunk*>(mem);
    chunk->next = cache->chunks;
    chunk->size = want;
    chunk->used = 0;
    cache->chunks = chunk;
  }
  char* out = reinterpret_cast<char*>(chunk) + kChunkHead + chunk->used;
  chunk->used += size;
  return out;
}

int GDcache_append_prim(GDview* view, GDcache* cache, GDprim* prims, int kind2d, int kind3d) {
  if (!cache || !prims) return 0;
  auto* rec = static_cast<GDcache_rec*>(GDcache_alloc(cache, sizeof(GDcache_rec)));
  if (!rec) return 0;
  std::memset(rec, 0, sizeof *rec);
  // GDcache_unref frees the heap arrays of these primitives but not prims itself, so prims must
  // come from GDcache_alloc or other storage that outlasts the cache.
  rec->prims = prims;
  rec->kind2d = kind2d;
  rec->kind3d = kind3d;
  rec->func2d = gd::draw_func_for_kind(kind2d);
  rec->func3d = gd::draw_func_for_kind(kind3d);
  if (cache->last)
    cache->last->next = rec;
  else
    cache->first = rec;
  cache->last = rec;
  return 1;
}

void GDcache_ref(GDcache* cache) {
  if (cache) ++cache->refs;
}

void GDcache_unref(GDcache* cache) {
  if (!cache) return;
  if (--cache->refs > 0) return;
  // Records live in the chunks, so the arrays they lead to are freed before the chunks, and the
  // cache last.
  for (GDcache_rec* rec = cache->first; rec; rec = rec->next) {
    int n = rec->prims[0].nrecords > 0 ? rec->prims[0].nrecords : 1;
    for (int i = 0; i < n; ++i) free_prim_arrays(rec->prims[i]);
  }
  GDcache_chunk* chunk = cache->chunks;
  while (chunk) {
    GDcache_chunk* next = chunk->next;
    std::free(chunk);
    chunk = next;
  }
  std::free(cache);
}
}
