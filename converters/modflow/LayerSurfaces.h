// Layer surfaces that a model's flow package does not give (a confined MODFLOW-96 layer has no
// top and no bottom), drawn from the nearest surfaces it gives, so that every layer has a body to
// draw its heads on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "converters/ShownText.h"

namespace oxu {

// What a surface of the layer stack rests on.
enum SurfaceSource : char { kSurfaceMissing = 0, kSurfaceStandIn = 1, kSurfaceGiven = 2 };

// The thickness a layer is drawn with when nothing near it gives one.
constexpr double kDrawnLayerThickness = 100.0;

// Fills the missing surfaces of `elev` (plane cells, `surfaces` values per cell, surface s of
// cell i at i * surfaces + s) from `source`: a surface between two others is spaced evenly
// between them; one above (below) the others stands as far above (below) the nearest surface as
// the nearest layer whose both surfaces are there is thick, or kDrawnLayerThickness where no such
// layer is there or it is not thicker than 0; with no surface at all, layers are
// kDrawnLayerThickness thick from 0 down.
inline void DrawMissingSurfaces(double* elev, std::size_t plane, int surfaces, const std::vector<char>& source) {
  auto at = [&](std::size_t i, int s) -> double& { return elev[i * static_cast<std::size_t>(surfaces) + s]; };
  auto there = [&](int s) { return s >= 0 && s < surfaces && source[static_cast<std::size_t>(s)] != kSurfaceMissing; };
  for (int s = 0; s < surfaces; ++s) {
    if (there(s)) continue;
    int above = s - 1, below = s + 1;
    while (above >= 0 && !there(above)) --above;
    while (below < surfaces && !there(below)) ++below;
    const bool hasAbove = above >= 0, hasBelow = below < surfaces;
    // The nearest layer (its top surface) whose both surfaces are there, on the side drawn from.
    int layer = -1;
    if (hasAbove && !hasBelow) {
      for (int k = above - 1; k >= 0 && layer < 0; --k)
        if (there(k) && there(k + 1)) layer = k;
    } else if (hasBelow && !hasAbove) {
      for (int k = below; k + 1 < surfaces && layer < 0; ++k)
        if (there(k) && there(k + 1)) layer = k;
    }
    for (std::size_t i = 0; i < plane; ++i) {
      double thickness = kDrawnLayerThickness;
      if (layer >= 0 && at(i, layer) - at(i, layer + 1) > 0.0) thickness = at(i, layer) - at(i, layer + 1);
      if (hasAbove && hasBelow) at(i, s) = at(i, above) + (at(i, below) - at(i, above)) * (s - above) / (below - above);
      else if (hasAbove) at(i, s) = at(i, above) - (s - above) * thickness;
      else if (hasBelow) at(i, s) = at(i, below) + (below - s) * thickness;
      else at(i, s) = -kDrawnLayerThickness * s;
    }
  }
}

// The status line of a model with confining beds (LAYCBD) below `layers` (from 1, above the bottom
// one): the mesh gives two neighbouring layers one surface, so a bed between them cannot be shown
// and is drawn as part of the layer below it. Empty without beds.
inline std::string ConfiningBedNote(const std::vector<int>& layers) {
  if (layers.empty()) return std::string();
  const std::string named = number_ranges(layers);
  return std::string("a confining bed (LAYCBD) lies below layer") +
         (named.find_first_of(",-") == std::string::npos ? " " : "s ") + named +
         "; the mesh gives neighbouring layers one surface, so each bed is drawn as part of the layer below it\n";
}

// The layers (from 1) with a surface not given, as "1, 7-27"; empty when every layer has both.
inline std::string LayersNotGiven(const std::vector<char>& source) {
  std::vector<int> layers;
  for (std::size_t k = 0; k + 1 < source.size(); ++k)
    if (source[k] != kSurfaceGiven || source[k + 1] != kSurfaceGiven) layers.push_back(static_cast<int>(k) + 1);
  return number_ranges(layers);
}

}  // namespace oxu
