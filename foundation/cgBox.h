// cgBox: the axis-aligned box between two corners (min <= max on every axis is expected; the
// corners are kept in the order given). Used for extents and as the cell of the octree.
#pragma once

#include "foundation/cgPoint.h"

class cgBox final : public cgElement {
 public:
  cgPoint min, max;

  cgBox(double x0, double y0, double z0, double x1, double y1, double z1);
  cgBox(const cgPoint& a, const cgPoint& b);
  cgBox(const cgBox& other) = default;
  cgBox& operator=(const cgBox& other);
  ~cgBox() = default;

  bool IsPoint() const;  // min equals max on all axes
  bool IsLine() const;   // ... on at least two axes
  bool IsPlane() const;  // ... on at least one axis
  // The faces belong to the box.
  bool ContainsPoint(const cgPoint& p) const;
  bool ContainsBox(const cgBox& b) const;
  // True when the boxes overlap or touch on every axis (each box's corners ordered first).
  bool IntersectsBox(const cgBox& b) const;

  // Euclidean distance to the box, 0 inside or on it.
  double GetDistance(const cgPoint& p) const override;
  // The same for the rectangle in x and y.
  double GetDistance2D(const cgPoint& p) const;
  // nearest: GetDistance; farthest: the largest distance to any corner.
  void GetMinMaxDistance(const cgPoint& p, double& nearest, double& farthest) const;
};
