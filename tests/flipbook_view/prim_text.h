// Render caches and textures as text, for comparing what two ways of loading give.
#pragma once

#include <string>
#include <vector>

#include "flipbook/gfa_test_util.h"
#include "kit/gd/gd.h"

namespace primtext {

inline std::string bytes_of(const void* data, long long n) {
  return data && n > 0 ? std::string(static_cast<const char*>(data), std::size_t(n)) : std::string();
}

// Everything a record carries that the display uses, as text.
// `extents`: with the extent values (a record's extent travels through the cache files only
// when its extent flag is set, which the reader's converters leave clear).
inline std::string describe(const GDprim& p, bool extents = true) {
  std::string out;
  auto field = [&](const char* name, const std::string& value) { out += std::string(name) + "=" + gfatest::hex(value) + "\n"; };
  auto num = [&](const char* name, long long v) { out += std::string(name) + "=" + std::to_string(v) + "\n"; };
  out += std::string("name=") + p.name + "\n";
  num("kind", p.kind);
  num("nrecords", p.nrecords);
  num("nverts", p.nverts);
  field("dims", bytes_of(p.dims, sizeof p.dims));
  num("nspace", p.nspace);
  field("verts", bytes_of(p.verts, 12LL * p.verts_n));
  num("ncells", p.ncells);
  field("cells", bytes_of(p.cells, 4LL * p.cells_n));
  field("normals", bytes_of(p.normals, 12LL * p.normals_n));
  field("radii", bytes_of(p.radii, 4LL * p.radii_n));
  field("colors", bytes_of(p.colors, 12LL * p.colors_n));
  field("pixels4", bytes_of(p.pixels4, p.pixels4_n));
  field("pixels3", bytes_of(p.pixels3, p.pixels3_n));
  field("cell_normals", bytes_of(p.cell_normals, 12LL * p.cell_normals_n));
  if (p.kind != GD_PRIM_POINTS) field("cell_colors", bytes_of(p.cell_colors, 12LL * p.cell_colors_n));
  num("segment_colors", p.segment_colors);
  if (p.kind == GD_PRIM_TEXT) {
    field("data", bytes_of(p.data, p.data_n));
  } else {
    // Pixels travel as bytes: their type and size words become those of bytes.
    if (p.kind != GD_PRIM_IMAGE && p.kind != GD_PRIM_IMAGE_TILED) {
      num("data_type", p.data_type);
      num("data_size", p.data_size);
    }
    field("data", bytes_of(p.data, (long long)p.data_n * p.data_size));
  }
  field("quad_cells", bytes_of(p.quad_cells, 4LL * p.quad_cells_n));
  field("trans", bytes_of(p.trans, 4LL * p.trans_n));
  field("uv", bytes_of(p.uv, 4LL * p.uv_n));
  field("uvw", bytes_of(p.uvw, 4LL * p.uvw_n));
  if (extents) field("extent", bytes_of(p.extent_min, sizeof p.extent_min) + bytes_of(p.extent_max, sizeof p.extent_max));
  num("surface", p.surface);
  num("lines", p.lines);
  field("tiling", bytes_of(p.tiling, sizeof p.tiling) + bytes_of(p.tiling_matrix, sizeof p.tiling_matrix));
  field("label", bytes_of(p.label_words, sizeof p.label_words) + bytes_of(p.label_offset, sizeof p.label_offset));
  return out;
}

inline std::vector<std::string> describe(const GDcache* cache, bool extents = true) {
  std::vector<std::string> out;
  for (const GDcache_rec* r = cache->first; r; r = r->next) {
    out.push_back("kinds " + std::to_string(r->kind2d) + " " + std::to_string(r->kind3d));
    for (int i = 0; i < r->prims[0].nrecords; ++i) out.push_back(describe(r->prims[i], extents));
  }
  return out;
}

}  // namespace primtext
