/*
 * Answers containment, overlap and distance questions for an axis-aligned box by comparing
 * coordinates axis by axis. The distance methods first sort the point into below, inside or above
 * on each axis, and that pattern picks the formula. Only the 3D case beside an edge or corner
 * needs a cgSegment.
 */
#include "foundation/cgBox.h"

#include <algorithm>
#include <cmath>

#include "foundation/cgLine.h"

namespace {

// -1 below lo, 1 above hi, 0 inside [lo, hi] (bounds included).
int classify(double c, double lo, double hi) {
  if (c < lo) return -1;
  if (c > hi) return 1;
  return 0;
}

}  // namespace

cgBox::cgBox(double x0, double y0, double z0, double x1, double y1, double z1)
    : min(x0, y0, z0, 0), max(x1, y1, z1, 0) {}

cgBox::cgBox(const cgPoint& a, const cgPoint& b) : min(a), max(b) {}

cgBox& cgBox::operator=(const cgBox& other) {
  min = other.min;
  max = other.max;
  return *this;
}

bool cgBox::IsPoint() const { return min.x() == max.x() && min.y() == max.y() && min.z() == max.z(); }

bool cgBox::IsLine() const {
  const bool x = min.x() == max.x(), y = min.y() == max.y(), z = min.z() == max.z();
  return (x && y) || (x && z) || (y && z);
}

bool cgBox::IsPlane() const { return min.x() == max.x() || min.y() == max.y() || min.z() == max.z(); }

// With a min above its max on some axis no point passes, as the corners are not reordered here.
bool cgBox::ContainsPoint(const cgPoint& p) const {
  return min.x() <= p.x() && p.x() <= max.x() && min.y() <= p.y() && p.y() <= max.y() &&
         min.z() <= p.z() && p.z() <= max.z();
}

bool cgBox::ContainsBox(const cgBox& b) const { return ContainsPoint(b.min) && ContainsPoint(b.max); }

bool cgBox::IntersectsBox(const cgBox& b) const {
  // Takes its arguments by value, so the swaps leave both boxes unchanged.
  auto overlaps = [](double a0, double a1, double b0, double b1) {
    if (a0 > a1) std::swap(a0, a1);
    if (b0 > b1) std::swap(b0, b1);
    return a0 <= b1 && b0 <= a1;
  };
  return overlaps(min.x(), max.x(), b.min.x(), b.max.x()) && overlaps(min.y(), max.y(), b.min.y(), b.max.y()) &&
         overlaps(min.z(), max.z(), b.min.z(), b.max.z());
}

// The number of axes on which p lies outside decides: none gives 0, one the straight gap to a
// face, more the distance to an edge. For the box (0,0,0)-(1,1,1) and p (2,3,0.5), x and y are
// above, so the edge runs from (1,1,0) to (1,1,1) and the result is the square root of 5.
double cgBox::GetDistance(const cgPoint& p) const {
  const double c[3] = {p.x(), p.y(), p.z()};
  const double lo[3] = {min.x(), min.y(), min.z()};
  const double hi[3] = {max.x(), max.y(), max.z()};
  int side[3], outside = 0;
  for (int a = 0; a < 3; ++a) {
    side[a] = classify(c[a], lo[a], hi[a]);
    if (side[a] != 0) ++outside;
  }
  if (outside == 0) return 0.0;
  if (outside == 1) {
    for (int a = 0; a < 3; ++a)
      if (side[a] != 0) return side[a] < 0 ? lo[a] - c[a] : c[a] - hi[a];
  }
  // The edge at the outside faces that runs along the remaining axis (z when all are outside).
  int along = 2;
  for (int a = 0; a < 3; ++a)
    if (side[a] == 0) along = a;
  double e0[3], e1[3];
  for (int a = 0; a < 3; ++a) {
    if (a == along) {
      e0[a] = lo[a], e1[a] = hi[a];
    } else {
      e0[a] = e1[a] = side[a] < 0 ? lo[a] : hi[a];
    }
  }
  const cgSegment edge(e0[0], e0[1], e0[2], e1[0], e1[1], e1[2]);
  return edge.GetDistance(p);
}

double cgBox::GetDistance2D(const cgPoint& p) const {
  const int sx = classify(p.x(), min.x(), max.x());
  const int sy = classify(p.y(), min.y(), max.y());
  if (sx == 0 && sy == 0) return 0.0;
  if (sy == 0) return sx < 0 ? min.x() - p.x() : p.x() - max.x();
  if (sx == 0) return sy < 0 ? min.y() - p.y() : p.y() - max.y();
  // Outside on both axes, the nearest point is the corner on p's side.
  const double dx = p.x() - (sx < 0 ? min.x() : max.x());
  const double dy = p.y() - (sy < 0 ? min.y() : max.y());
  return std::sqrt(dx * dx + dy * dy);
}

void cgBox::GetMinMaxDistance(const cgPoint& p, double& nearest, double& farthest) const {
  nearest = GetDistance(p);
  farthest = 0.0;
  // The farthest point of a box is a corner. Bits 0, 1 and 2 of k choose max over min for x, y and
  // z, so k = 5 is (max x, min y, max z).
  for (int k = 0; k < 8; ++k) {
    const cgPoint corner(k & 1 ? max.x() : min.x(), k & 2 ? max.y() : min.y(), k & 4 ? max.z() : min.z(), 0);
    farthest = std::max(farthest, corner.GetDistance(p));
  }
}
