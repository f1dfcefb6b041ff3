// The infinite line cgLine through two points and its restrictions: the ray cgRay (from p0
// through p1) and the segment cgSegment (from p0 to p1). Each measures its distance to a point
// and can report the nearest point.
#pragma once

#include "foundation/cgPoint.h"

class cgBox;

class cgLine : public cgElement {
 public:
  cgPoint p0, p1;

  cgLine(const cgPoint& a, const cgPoint& b);
  cgLine(double x0, double y0, double z0, double x1, double y1, double z1);
  // p0 at the origin, p1 at (x, y, z).
  cgLine(double x = 0.0, double y = 0.0, double z = 0.0);
  cgLine(const cgLine& other) = default;
  cgLine& operator=(const cgLine& other);
  ~cgLine() = default;

  // Distance to the line; closest, when given, receives the foot of the perpendicular (which
  // carries p0's data values). A line whose two points coincide measures to p0.
  double GetDistance(const cgPoint& p, cgPoint* closest) const;
  double GetDistance(const cgPoint& p) const override;
};

class cgRay : public cgLine {
 public:
  cgRay(const cgPoint& a, const cgPoint& b) : cgLine(a, b) {}
  cgRay(double x0, double y0, double z0, double x1, double y1, double z1) : cgLine(x0, y0, z0, x1, y1, z1) {}
  cgRay(double x = 1.0, double y = 0.0, double z = 0.0) : cgLine(x, y, z) {}
  cgRay(const cgRay& other) = default;
  cgRay& operator=(const cgRay& other);

  double GetDistance(const cgPoint& p, cgPoint* closest) const;
  double GetDistance(const cgPoint& p) const override;
};

// Through a cgElement or cgLine reference a segment measures like its infinite line; through its
// own type like a segment.
class cgSegment final : public cgLine {
 public:
  cgSegment(const cgPoint& a, const cgPoint& b) : cgLine(a, b) {}
  cgSegment(double x0, double y0, double z0, double x1, double y1, double z1)
      : cgLine(x0, y0, z0, x1, y1, z1) {}
  cgSegment(double x = 1.0, double y = 0.0, double z = 0.0) : cgLine(x, y, z) {}
  cgSegment(const cgSegment& other) = default;
  cgSegment& operator=(const cgSegment& other);

  double GetDistanceSquared(const cgPoint& p, cgPoint* closest = nullptr) const;
  // Hides the line's distances on purpose (see above), which clang would take for a mistake.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
  double GetDistance(const cgPoint& p, cgPoint* closest = nullptr) const;
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  // The same measured over x and y only; the nearest point is interpolated in x, y and z.
  double GetDistance2DSquared(const cgPoint& p, cgPoint* closest = nullptr) const;
  double GetDistance2D(const cgPoint& p, cgPoint* closest = nullptr) const;
  double Length() const;
  // The box from the smaller to the larger end coordinate on each axis.
  cgBox GetExtents() const;
  cgSegment ProjectBy(const cgVector& v) const;
};
