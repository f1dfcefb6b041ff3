// The recording renderer: keeps, for every primitive the drawing code hands it, the kind,
// counts and a checksum of its vertices and colours, for tests and diagnostics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/gd/gd_draw.h"

namespace gd {

class RecordingRenderer : public Renderer {
 public:
  struct Entry {
    int kind;
    int nverts;
    int ncells;
    int camera;
    float trans;
    std::uint64_t checksum;  // FNV-1a of the vertex, colour and cell arrays
    const GDobject* object;
  };
  bool begin(const FrameSetup& setup) override;
  void draw(const GDprim& prim, const DrawState& state) override;
  void end() override { ++frames_; }

  const std::vector<Entry>& entries() const { return entries_; }
  int frames() const { return frames_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Number of entries of a kind.
  int count(int kind) const;
  // One line per entry: "kind nverts ncells checksum".
  std::string summary() const;

 private:
  std::vector<Entry> entries_;
  int frames_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace gd
