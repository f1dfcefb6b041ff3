// Converters from GFA objects to graphics-display primitive records: one class per primitive
// kind, chosen by the object type. The records and their arrays live in a render cache (the
// cache's arena) or, in heap mode, in malloc blocks that the cache frees when it goes.
#pragma once

#include <cstddef>

#include "flipbook/gfa_obj.h"
#include "flipbook/gfa_stream.h"
#include "kit/gd/gd.h"

// Error tag of the conversion reports.
#define GFA2GEOM_TAG "GFAFileRead(GFA2GeomConverter)"

class GFA2GeomConverter {
 public:
  // `mode` is the ownership word of the arrays: GD_OWN_ARENA or GD_OWN_HEAP.
  GFA2GeomConverter(GDcache* cache, int mode, int nrecords);
  virtual ~GFA2GeomConverter() = default;
  GFA2GeomConverter(const GFA2GeomConverter&) = delete;
  GFA2GeomConverter& operator=(const GFA2GeomConverter&) = delete;

  // Fills the records from `obj`: the first record, or null (no records, or no memory).
  virtual GDprim* Convert(const GFAobj* obj);
  GDprim* Result() const { return result_; }

 protected:
  // `size` bytes in the converter's mode (retried through the out-of-memory handler).
  void* AllocData(std::size_t size);
  // `size` bytes in the cache's arena whatever the mode.
  void* AllocArena(std::size_t size);
  // Copies `bytes` bytes of `src` (null for none); *own receives the mode, or 0 for none.
  void* CopyData(const void* src, long long bytes, int* own);
  float* CopyTriples(const GFAtriple_list& list, int* own, int* n);
  float* CopyFloats(const GFAscalar_list& list, int* own, int* n);
  int* CopyInts(const GFAscalar_list& list, int* own, int* n);
  // Type, size, data and count of a vertex-data list.
  void CopyValues(const GFAdata_list& list, GDprim& prim);
  // Vertices with the vertex count, and the colours, normals and cell colours that are given.
  void CopyVertexParts(GDprim& prim, const GFAtriple_list& verts, const GFAtriple_list* colors,
                       const GFAtriple_list* normals, const GFAtriple_list* cell_colors);

  int nrecords_;
  int mode_;
  GDcache* cache_;
  GDprim* result_ = nullptr;
};

// Triangle strips of a polytriangle: one record per strip.
class GeomTriStrip : public GFA2GeomConverter {
 public:
  GeomTriStrip(GDcache* cache, int mode, const GFAobj* obj);
  GDprim* Convert(const GFAobj* obj) override;
};

// Polylines of a polytriangle: one record per polyline.
class GeomPolyLine : public GFA2GeomConverter {
 public:
  GeomPolyLine(GDcache* cache, int mode, const GFAobj* obj);
  GDprim* Convert(const GFAobj* obj) override;
};

// Disjoint lines of a polytriangle: one record.
class GeomDisjointLine : public GFA2GeomConverter {
 public:
  GeomDisjointLine(GDcache* cache, int mode) : GFA2GeomConverter(cache, mode, 1) {}
  GDprim* Convert(const GFAobj* obj) override;
};

class GeomSphere : public GFA2GeomConverter {
 public:
  GeomSphere(GDcache* cache, int mode) : GFA2GeomConverter(cache, mode, 1) {}
  GDprim* Convert(const GFAobj* obj) override;
};

class GeomPoint : public GFA2GeomConverter {
 public:
  GeomPoint(GDcache* cache, int mode) : GFA2GeomConverter(cache, mode, 1) {}
  GDprim* Convert(const GFAobj* obj) override;
};

// Text: one record per label.
class GeomLabel : public GFA2GeomConverter {
 public:
  GeomLabel(GDcache* cache, int mode, const GFAobj* obj);
  GDprim* Convert(const GFAobj* obj) override;
};

class GeomVolume : public GFA2GeomConverter {
 public:
  GeomVolume(GDcache* cache, int mode) : GFA2GeomConverter(cache, mode, 1) {}
  GDprim* Convert(const GFAobj* obj) override;
};

class GeomImage : public GFA2GeomConverter {
 public:
  GeomImage(GDcache* cache, int mode) : GFA2GeomConverter(cache, mode, 1) {}
  GDprim* Convert(const GFAobj* obj) override;
};

class GeomImageTiled : public GFA2GeomConverter {
 public:
  GeomImageTiled(GDcache* cache, int mode) : GFA2GeomConverter(cache, mode, 1) {}
  GDprim* Convert(const GFAobj* obj) override;
};

class GeomPolygon : public GFA2GeomConverter {
 public:
  GeomPolygon(GDcache* cache, int mode) : GFA2GeomConverter(cache, mode, 1) {}
  GDprim* Convert(const GFAobj* obj) override;
};

// Quads: the cell list holds `per_cell_` indices per cell.
class GeomQuad : public GFA2GeomConverter {
 public:
  GeomQuad(GDcache* cache, int mode) : GFA2GeomConverter(cache, mode, 1) {}
  GDprim* Convert(const GFAobj* obj) override;

 protected:
  int per_cell_ = 4;
};

class GeomTriangle : public GeomQuad {
 public:
  GeomTriangle(GDcache* cache, int mode) : GeomQuad(cache, mode) { per_cell_ = 3; }
};

// The ownership mode of a conversion: the arena with the full-cache flag set, else heap
// blocks when the view draws from renderer slot 2 or 3, else the arena.
int GFA2GeomAllocMode(int full_cache, const GDview* view);
// Picks the converter for the object's type and runs it: the first record, or null with a
// report for types that have no primitives.
GDprim* GFA2GeomConvertObject(const GFAobj* obj, GDcache* cache, int mode);
// Reads one object record from `s` and converts it; null (with a report) when the record
// cannot be read or has no primitives.
GDprim* GFA2GeomReadObject(GFAunixio* s, GDcache* cache, int mode);
