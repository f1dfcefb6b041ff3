// cgTriangle: three corners, their edges, the area, and the distance from a point with the side
// of the triangle's plane on which the point lies. Two methods compute the distance, chosen by
// doMatrixDistances: a closed-form minimisation over the triangle's parameter plane, or a frame
// in which the triangle lies flat (built once with the kernel's 4 x 4 matrix functions).
#pragma once

#include <memory>

#include "foundation/cgLine.h"
#include "foundation/cgPoint.h"

class cgTriangle {
 public:
  cgPoint p0, p1, p2;

  // True: SetTriangle puts the longest edge first and distances use the frame method; false:
  // the corners stay in order and distances use the closed form.
  static bool doMatrixDistances;

  cgTriangle();
  cgTriangle(const cgPoint& a, const cgPoint& b, const cgPoint& c);
  // Copies the corners; the copy builds its own frame when it needs one.
  cgTriangle(const cgTriangle& other);
  cgTriangle& operator=(const cgTriangle& other);
  ~cgTriangle();

  void SetTriangle(const cgPoint& a, const cgPoint& b, const cgPoint& c);
  cgSegment Edge0() const { return cgSegment(p0, p1); }
  cgSegment Edge1() const { return cgSegment(p0, p2); }
  cgSegment Edge2() const { return cgSegment(p1, p2); }
  cgVector Edge0Vec() const { return p1 - p0; }
  cgVector Edge1Vec() const { return p2 - p0; }
  cgVector Edge2Vec() const { return p2 - p1; }
  cgPoint Origin() const { return p0; }
  double Area() const;

  // Squared distance from p to the triangle. side receives +1 when p lies on the side into which
  // (p1 - p0) x (p2 - p0) points, -1 on the other side, 0 in the plane; closest receives the
  // nearest point of the triangle. A triangle whose corners are collinear or coincide measures
  // as the union of its edges, with side 0.
  double GetSquaredDistance(const cgPoint& p, int* side = nullptr, cgPoint* closest = nullptr);
  double GetDistance(const cgPoint& p, int* side = nullptr, cgPoint* closest = nullptr);
  // The distance times the side code.
  double GetSignedDistance(const cgPoint& p, cgPoint* closest = nullptr);

 private:
  double GetClosedFormSquaredDistance(const cgPoint& p, int* side, cgPoint* closest) const;
  double GetMatSquaredDistance(const cgPoint& p, int* side, cgPoint* closest);
  // Builds the frame when there is none; false for a triangle that has no frame (collinear or
  // coincident corners).
  bool CreateRotationMatrix();
  double GetEdgesSquaredDistance(const cgPoint& p, cgPoint* closest) const;

  // The frame matrix M (16 numbers, row by row), then the corners in the frame:
  // A' = (0, 0, 0), B' = (b, 0, 0), C' = (cx, 0, cz) with cz > 0.
  std::unique_ptr<float[]> frame;
};
