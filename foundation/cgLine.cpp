/*
 * Measures how far a point lies from a line, a ray or a segment by projecting it on the direction
 * p1 - p0. The ray checks the sign of the projection and leaves the forward case to the line; the
 * segment's distances run through one helper that stops at both ends. No direction or length is
 * stored, so a change to p0 or p1 counts from the next call.
 */
#include "foundation/cgLine.h"

#include <algorithm>
#include <cmath>

#include "foundation/cgBox.h"

cgLine::cgLine(const cgPoint& a, const cgPoint& b) : p0(a), p1(b) {}

cgLine::cgLine(double x0, double y0, double z0, double x1, double y1, double z1)
    : p0(x0, y0, z0, 0), p1(x1, y1, z1, 0) {}

cgLine::cgLine(double x, double y, double z) : p0(0.0, 0.0, 0.0, 0), p1(x, y, z, 0) {}

cgLine& cgLine::operator=(const cgLine& other) {
  p0 = other.p0;
  p1 = other.p1;
  return *this;
}

double cgLine::GetDistance(const cgPoint& p, cgPoint* closest) const {
  const cgVector d = p1 - p0;
  const double dd = d.DotProduct(d);
  const double t = dd > 0.0 ? (p - p0).DotProduct(d) / dd : 0.0;
  const cgPoint foot = p0 + d * t;
  if (closest == nullptr) return p.GetDistance(foot);
  *closest = foot;
  return closest->GetDistance(p);
}

double cgLine::GetDistance(const cgPoint& p) const { return GetDistance(p, nullptr); }

cgRay& cgRay::operator=(const cgRay& other) {
  cgLine::operator=(other);
  return *this;
}

double cgRay::GetDistance(const cgPoint& p, cgPoint* closest) const {
  // Only the sign of s matters: with p0 at the origin, p1 at (1, 0, 0) and p at (-3, 4, 0), s is
  // -3, so the result is 5, measured to p0, and not the line's 4.
  const double s = (p - p0).DotProduct(p1 - p0);
  if (s > 0.0) return cgLine::GetDistance(p, closest);
  if (closest != nullptr) *closest = p0;
  return p0.GetDistance(p);
}

// The two-argument form is not virtual, so a ray needs this override to measure as a ray through a
// base reference.
double cgRay::GetDistance(const cgPoint& p) const { return GetDistance(p, nullptr); }

cgSegment& cgSegment::operator=(const cgSegment& other) {
  cgLine::operator=(other);
  return *this;
}

namespace {

// The squared distance from p to the segment a-b, measured in x, y and z or in x and y only;
// the nearest point (interpolated in all three coordinates) goes to closest when given.
double segment_distance_squared(const cgPoint& a, const cgPoint& b, const cgPoint& p, cgPoint* closest, bool flat) {
  const cgVector d = b - a, ap = p - a;
  const double s = flat ? ap.DotProduct2D(d) : ap.DotProduct(d);
  const double dd = flat ? d.DotProduct2D(d) : d.DotProduct(d);
  // Both ends are tested before the division, so dd is above 0 when s / dd is taken; coinciding
  // ends, or in flat mode a vertical segment, give s = 0 and pick a.
  const cgPoint* end = s <= 0.0 ? &a : (s >= dd ? &b : nullptr);
  const cgPoint nearest = end != nullptr ? *end : a + d * (s / dd);
  const double result = flat ? nearest.GetDistance2DSquared(p) : nearest.GetDistanceSquared(p);
  if (closest != nullptr) *closest = nearest;
  return result;
}

}  // namespace

double cgSegment::GetDistanceSquared(const cgPoint& p, cgPoint* closest) const {
  return segment_distance_squared(p0, p1, p, closest, false);
}

double cgSegment::GetDistance(const cgPoint& p, cgPoint* closest) const {
  return std::sqrt(GetDistanceSquared(p, closest));
}

double cgSegment::GetDistance2DSquared(const cgPoint& p, cgPoint* closest) const {
  return segment_distance_squared(p0, p1, p, closest, true);
}

double cgSegment::GetDistance2D(const cgPoint& p, cgPoint* closest) const {
  return std::sqrt(GetDistance2DSquared(p, closest));
}

double cgSegment::Length() const { return p0.GetDistance(p1); }

cgBox cgSegment::GetExtents() const {
  return cgBox(std::min(p0.x(), p1.x()), std::min(p0.y(), p1.y()), std::min(p0.z(), p1.z()),
               std::max(p0.x(), p1.x()), std::max(p0.y(), p1.y()), std::max(p0.z(), p1.z()));
}

// Shifts both ends by v into a new segment, which keeps their data values.
cgSegment cgSegment::ProjectBy(const cgVector& v) const { return cgSegment(p0 + v, p1 + v); }
