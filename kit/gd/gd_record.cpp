/*
 * Keeps a list of what was drawn instead of making a picture. begin empties the list, draw appends
 * one entry with the primitive's counts, transparency and a checksum over its raw array bytes, and
 * count and summary read the entries afterwards. The entries therefore describe a single frame and
 * last until the next begin.
 */
#include "kit/gd/gd_record.h"

#include <cstdio>

namespace gd {
namespace {
std::uint64_t fnv(std::uint64_t h, const void* data, long long bytes) {
  auto* p = static_cast<const unsigned char*>(data);
  for (long long i = 0; i < bytes; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}
}  // namespace

bool RecordingRenderer::begin(const FrameSetup& setup) {
  entries_.clear();
  width_ = setup.width;
  height_ = setup.height;
  return true;
}

void RecordingRenderer::draw(const GDprim& p, const DrawState& st) {
  Entry e{};
  e.kind = p.kind;
  e.nverts = p.nverts;
  e.ncells = p.ncells;
  e.camera = st.camera;
  e.trans = prim_transparency(p, *st.props);
  e.object = st.object;
  std::uint64_t h = 1469598103934665603ull;
  // The counts are of elements, 12 bytes for three floats and 4 for an int, so verts_n 10 hashes
  // 120 bytes.
  if (p.verts) h = fnv(h, p.verts, (long long)p.verts_n * 12);
  if (p.colors) h = fnv(h, p.colors, (long long)p.colors_n * 12);
  if (p.cells) h = fnv(h, p.cells, (long long)p.cells_n * 4);
  if (p.quad_cells) h = fnv(h, p.quad_cells, (long long)p.quad_cells_n * 4);
  e.checksum = h;
  entries_.push_back(e);
}

int RecordingRenderer::count(int kind) const {
  int n = 0;
  for (const Entry& e : entries_) n += e.kind == kind;
  return n;
}

std::string RecordingRenderer::summary() const {
  std::string out;
  char line[96];
  for (const Entry& e : entries_) {
    std::snprintf(line, sizeof line, "%d %d %d %016llx\n", e.kind, e.nverts, e.ncells, (unsigned long long)e.checksum);
    out += line;
  }
  return out;
}

}  // namespace gd
