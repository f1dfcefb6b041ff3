// The rules the head readers of the converter classes apply to a step's heads once they are read:
// values that are no numbers and layers the step does not hold are written as inactive, and a
// dry cell takes a head from the cells below it. A cell is dry as the model's flow package says
// (its HDRY, the no-flow head, or a head below the bottom in a layer that can go dry; a confined
// layer keeps a head below its bottom); where the package was not read, a head below the bottom
// makes a dry cell in every layer. A constant-head cell is never dry; a marker beyond 1e29 is
// never a head.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace oxu {

// The head the writers leave out of node sums: a cell written as inactive for its step.
constexpr float kInactiveHead = -999.0f;

// Heads beyond this magnitude are markers of dry or inactive cells (MODFLOW writes 1e30), never heads.
constexpr float kMarkerMagnitude = 1e29f;

inline bool IsMarker(float v) { return std::isfinite(v) && std::fabs(v) > kMarkerMagnitude; }

// What the model says about its cells: the status of each (IBOUND; 0 is inactive), laid out as
// status[cell2d * nlay + layer], and the head of no-flow cells (HNOFLO) when the basic package
// gave one.
struct HeadCellRules {
  const int* status = nullptr;  // null: every cell active
  int nlay = 0;
  bool has_no_flow = false;
  float no_flow = 0.0f;
  // The flow package's terms when it was read: per layer, 1 for a layer that can go dry (null:
  // not known), and its head of dry cells (HDRY).
  const char* can_dry = nullptr;
  bool has_dry_head = false;
  float dry_head = 0.0f;

  // 1 for a constant-head cell (IBOUND below 0), laid out like `status` (null: none): its head
  // is the model's, at HDRY, at the no-flow head or below its bottom alike.
  const char* fixed_head = nullptr;

  // Whether `head`, read for cell `cell2d` of `layer` whose bottom is `bottom`, marks a dry cell.
  bool dry(int layer, std::size_t cell2d, float head, double bottom) const {
    if (IsMarker(head)) return true;
    if (fixed(layer, cell2d)) return false;
    if (can_dry == nullptr) return static_cast<double>(head) < bottom;
    if (can_dry[layer] == 0) return false;
    return (has_dry_head && head == dry_head) || (has_no_flow && head == no_flow) || static_cast<double>(head) < bottom;
  }

  bool fixed(int layer, std::size_t cell2d) const {
    return fixed_head != nullptr && fixed_head[cell2d * static_cast<std::size_t>(nlay) + layer] != 0;
  }

  // A cell whose head may stand in for a dry cell above it.
  bool usable(int layer, std::size_t cell2d, float head) const {
    if (status != nullptr && status[cell2d * static_cast<std::size_t>(nlay) + layer] == 0) return false;
    return !(has_no_flow && head == no_flow) && head != kInactiveHead;
  }

  // The head that a cell of `layer` left below its bottom takes: the head of the first cell
  // below it that is active and not at the no-flow head, else the model's bottom. `heads` holds
  // the layers one after another, `plane` cells each.
  float head_below(const float* heads, int layer, std::size_t cell2d, std::size_t plane, double model_bottom) const {
    for (int k = layer + 1; k < nlay; ++k) {
      const float h = heads[static_cast<std::size_t>(k) * plane + cell2d];
      if (usable(k, cell2d, h)) return h;
    }
    return static_cast<float>(model_bottom);
  }
};

// An infinity or no number (an exponent of all ones), tested on the bits: compilers vectorise a
// loop of these where they keep std::isfinite in a branch.
inline bool NotFinite(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x7f800000u) == 0x7f800000u;
}

// Writes every value of values[0, n) that is not a finite number as inactive; how many there were.
inline long MarkNonFiniteInactive(float* values, std::size_t n) {
  long count = 0;
  constexpr std::size_t kBlock = 256;
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t to = n - from < kBlock ? n : from + kBlock;
    // Most blocks hold numbers only: tested without branches, and only a block that holds
    // another is walked value by value.
    int odd = 0;
    for (std::size_t i = from; i < to; ++i) odd |= static_cast<int>(NotFinite(values[i]));
    if (odd == 0) continue;
    for (std::size_t i = from; i < to; ++i) {
      if (std::isfinite(values[i])) continue;
      values[i] = kInactiveHead;
      ++count;
    }
  }
  return count;
}

}  // namespace oxu
