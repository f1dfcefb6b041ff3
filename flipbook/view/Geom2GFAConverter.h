// Writes in-memory geometry back out in the flipbook's own item layout, for the disc frame
// cache: the primitive records of a render cache become GFA objects (one converter class per
// primitive kind), and a texture becomes a texture block.
#pragma once

#include <vector>

#include "flipbook/gfa_obj.h"
#include "flipbook/gfa_stream.h"
#include "kit/gd/gd.h"

// A cache file being written: a GFA file with the format word handed to the record writer.
class GFAFileWriter : public GFAFile {
 public:
  int format = 0;
};

class Geom2GFAConverter {
 public:
  virtual ~Geom2GFAConverter();
  Geom2GFAConverter(const Geom2GFAConverter&) = delete;
  Geom2GFAConverter& operator=(const Geom2GFAConverter&) = delete;

  // Creates the object (with `extent`, six floats, or none) and copies the record's name,
  // surface and lines flags and space. 1 created, 0 out of memory.
  virtual int CreateObject(const float* extent, const GDprim* prim);
  // Adds one primitive record's geometry to the object: 1 added, 0 refused.
  virtual int AddGeometry(const GDprim* prim) = 0;
  // The object, its space set (vertices are added as triples first, whatever the space).
  GFAobj* Finish();

 protected:
  explicit Geom2GFAConverter(int type) : type_(type) {}
  virtual GFAobj* NewObject(const float* extent, const GDprim* prim);
  // `want` floats of `data` (which holds `have`): the array itself, a zero-padded copy when it
  // holds fewer, or null when there is none. Copies live as long as the converter.
  float* Fit(const float* data, long long have, long long want);
  int* FitInts(const int* data, long long have, long long want);
  // Adds a record's vertices, normals and vertex colours.
  int AddVertexSet(const GDprim* p, bool colors);
  // Pixel data as vertex data: four-byte or three-byte pixels as bytes, else the typed data.
  int AddPixels(const GDprim* p);

  GFAobj* obj_ = nullptr;
  int type_;
  int nspace_ = 0;
  std::vector<std::vector<float>> scratch_;
  std::vector<std::vector<int>> scratch_ints_;
};

class GFAPoint : public Geom2GFAConverter {
 public:
  GFAPoint() : Geom2GFAConverter(GFA_SPHERE) {}
  int AddGeometry(const GDprim* prim) override;
};

class GFAPolyLine : public Geom2GFAConverter {
 public:
  GFAPolyLine() : Geom2GFAConverter(GFA_POLYTRI) {}
  int AddGeometry(const GDprim* prim) override;
};

class GFADisjointLine : public Geom2GFAConverter {
 public:
  GFADisjointLine() : Geom2GFAConverter(GFA_POLYTRI) {}
  int AddGeometry(const GDprim* prim) override;
};

class GFATriStrip : public Geom2GFAConverter {
 public:
  GFATriStrip() : Geom2GFAConverter(GFA_POLYTRI) {}
  int AddGeometry(const GDprim* prim) override;
};

class GFASphere : public Geom2GFAConverter {
 public:
  GFASphere() : Geom2GFAConverter(GFA_SPHERE) {}
  int AddGeometry(const GDprim* prim) override;
};

class GFAImage : public Geom2GFAConverter {
 public:
  GFAImage() : Geom2GFAConverter(GFA_IMAGE) {}
  int AddGeometry(const GDprim* prim) override;

 protected:
  GFAobj* NewObject(const float* extent, const GDprim* prim) override;
};

class GFALabel : public Geom2GFAConverter {
 public:
  GFALabel() : Geom2GFAConverter(GFA_LABEL) {}
  int AddGeometry(const GDprim* prim) override;

 protected:
  GFAobj* NewObject(const float* extent, const GDprim* prim) override;
};

class GFAImageTiled : public Geom2GFAConverter {
 public:
  GFAImageTiled() : Geom2GFAConverter(GFA_IMAGE_TILED) {}
  int AddGeometry(const GDprim* prim) override;

 protected:
  GFAobj* NewObject(const float* extent, const GDprim* prim) override;
};

class GFAPolygon : public Geom2GFAConverter {
 public:
  GFAPolygon() : Geom2GFAConverter(GFA_POLYGON) {}
  int AddGeometry(const GDprim* prim) override;
};

class GFAVolume : public Geom2GFAConverter {
 public:
  GFAVolume() : Geom2GFAConverter(GFA_VOLUME) {}
  int AddGeometry(const GDprim* prim) override;

 protected:
  GFAobj* NewObject(const float* extent, const GDprim* prim) override;
};

// Quads: the cell list holds `per_cell_` indices per cell.
class GFAQuad : public Geom2GFAConverter {
 public:
  GFAQuad() : Geom2GFAConverter(GFA_QUAD) {}
  int AddGeometry(const GDprim* prim) override;

 protected:
  GFAQuad(int type, int per_cell) : Geom2GFAConverter(type), per_cell_(per_cell) {}
  int per_cell_ = 4;
};

class GFATriangle : public GFAQuad {
 public:
  GFATriangle() : GFAQuad(GFA_TRIANGLE, 3) {}
};

// The converter for a primitive record's kind with its object created, or null (a kind outside
// 0 to 11 is reported as "Invalid geom cache type %d").
Geom2GFAConverter* GFAFileWrite(const GDprim* prim);
// Writes one cache record as a geometry entry (the word 3, the two kinds, one object record):
// 1 written, 0 when no converter exists for the record's kind or the stream failed.
int WriteGFAGeometry(GFAFileWriter* writer, const GDcache_rec* rec);
// Writes the ints 2, id, count: 1, or 0 when the stream failed.
int WriteGFABlockHeader(GFAFileWriter* writer, int id, int count);
// Writes a texture block (13, id, the texture record): 1, or 0 when the stream failed.
int WriteGFATextureBlock(GFAFileWriter* writer, int id, const GDtexture* texture);
