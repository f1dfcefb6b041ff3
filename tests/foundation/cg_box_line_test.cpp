/*
 * Checks distance, containment and extent calculations on axis-aligned boxes and on lines, rays
 * and segments, with values that can be worked out by hand. A seeded random test compares the box
 * distance with an independent calculation. The line tests put the same points to the three line
 * kinds, which differ in where the closest point may lie: anywhere on a line, not before p0 on a
 * ray, and between p0 and p1 on a segment. Zero-length shapes and data values attached to points
 * are covered as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/cgBox.h"
#include "foundation/cgLine.h"

namespace {

TEST(cgBox, DistancesToTheUnitBox) {
  const cgBox box(0, 0, 0, 1, 1, 1);
  struct Case {
    double x, y, z, distance;
  };
  const Case cases[] = {
      {0.5, 0.5, 0.5, 0},       {1, 0.5, 0, 0},           {2, 0.5, 0.5, 1},       {-3, 0.5, 0.5, 3},
      {2, 2, 0.5, std::sqrt(2.0)}, {2, 2, 2, std::sqrt(3.0)}, {-1, 0.5, -1, std::sqrt(2.0)},
      {0.5, -2, 3, std::sqrt(8.0)}, {-1, -1, -1, std::sqrt(3.0)}, {2, 0.5, 4, std::sqrt(10.0)},
  };
  // An axis adds to the distance by how far the point lies outside the box's range on it. For
  // (0.5, -2, 3) that is 0, 2 and 2, giving sqrt(8); points inside or on a face give 0.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(box.GetDistance(cgPoint(c.x, c.y, c.z, 0)), c.distance);
  EXPECT_TRUE(box.ContainsPoint(cgPoint(1, 0.5, 0, 0)));
  EXPECT_FALSE(box.ContainsPoint(cgPoint(1.01, 0.5, 0, 0)));
  EXPECT_DOUBLE_EQ(box.GetDistance2D(cgPoint(2, 2, 50, 0)), std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(box.GetDistance2D(cgPoint(0.5, -2, 50, 0)), 2.0);
  EXPECT_DOUBLE_EQ(box.GetDistance2D(cgPoint(0.5, 0.5, 50, 0)), 0.0);

  double nearest = -1, farthest = -1;
  box.GetMinMaxDistance(cgPoint(0.5, 0.5, 0.5, 0), nearest, farthest);
  EXPECT_EQ(nearest, 0.0);
  // The farthest point is a corner, 0.5 away on each axis: 3 * 0.25 = 0.75 under the root.
  EXPECT_DOUBLE_EQ(farthest, std::sqrt(0.75));
}

TEST(cgBox, DistanceEqualsTheClampedDistance) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-3, 4);
  const cgBox box(-1, 0, 0.5, 1, 2, 1.5);
  for (int n = 0; n < 2000; ++n) {
    const cgPoint p(u(rng), u(rng), u(rng), 0);
    // Clamping each coordinate to the box gives its nearest point, a second route to the same
    // distance. The random range -3 to 4 reaches past both sides on each axis, so points inside
    // and outside occur.
    const double cx = std::clamp(p.x(), -1.0, 1.0), cy = std::clamp(p.y(), 0.0, 2.0), cz = std::clamp(p.z(), 0.5, 1.5);
    EXPECT_NEAR(box.GetDistance(p), p.GetDistance(cgPoint(cx, cy, cz, 0)), 1e-12);
  }
}

TEST(cgBox, ShapesContainmentAndIntersection) {
  // The shape tests overlap: a box with extent on one axis is a line and also counts as a plane.
  const cgBox line(0, 0, 0, 0, 0, 5), plane(0, 0, 0, 0, 3, 5), point(1, 1, 1, 1, 1, 1);
  EXPECT_TRUE(line.IsLine());
  EXPECT_TRUE(line.IsPlane());
  EXPECT_FALSE(line.IsPoint());
  EXPECT_TRUE(plane.IsPlane());
  EXPECT_FALSE(plane.IsLine());
  EXPECT_TRUE(point.IsPoint());

  const cgBox a(0, 0, 0, 1, 1, 1), face(1, 0, 0, 2, 1, 1), apart(1.5, 0, 0, 2, 1, 1);
  // Bounds are inclusive: sharing just the face x = 1 is an intersection, and a box contains
  // itself.
  EXPECT_TRUE(a.IntersectsBox(face));
  EXPECT_FALSE(a.IntersectsBox(apart));
  EXPECT_TRUE(a.IntersectsBox(cgBox(2, 1, 1, 0.5, 0.5, 0.5)));  // swapped corners are ordered first
  EXPECT_TRUE(a.ContainsBox(a));
  EXPECT_TRUE(a.ContainsBox(cgBox(0.2, 0.2, 0.2, 1, 1, 1)));
  EXPECT_FALSE(a.ContainsBox(face));
}

TEST(cgLine, SegmentRayAndLineDistances) {
  const cgSegment seg(0, 0, 0, 2, 0, 0);
  struct Case {
    double x, y, z, distance, cx;
  };
  const Case cases[] = {{1, 1, 0, 1, 1}, {3, 0, 0, 1, 2}, {-1, 0, 0, 1, 0}, {1, 0, 0, 0, 1}};
  for (const Case& c : cases) {
    cgPoint closest;
    EXPECT_DOUBLE_EQ(seg.GetDistance(cgPoint(c.x, c.y, c.z, 0), &closest), c.distance);
    EXPECT_EQ(closest, cgPoint(c.cx, 0, 0, 0));
  }
  const cgLine& asLine = seg;
  // The same object gave 1 for this point as a segment, since the foot was held at p1. The type of
  // the reference, not of the object, selects the calculation.
  EXPECT_DOUBLE_EQ(asLine.GetDistance(cgPoint(3, 0, 0, 0)), 0.0);  // through the base: the line
  const cgRay ray(0, 0, 0, 2, 0, 0);
  EXPECT_DOUBLE_EQ(ray.GetDistance(cgPoint(3, 0, 0, 0)), 0.0);
  EXPECT_DOUBLE_EQ(ray.GetDistance(cgPoint(-1, 0, 0, 0)), 1.0);
  cgPoint closest;
  // The foot would fall at x = -1, before the start, so it is held at p0: sqrt(1 + 25).
  EXPECT_DOUBLE_EQ(ray.GetDistance(cgPoint(-1, 5, 0, 0), &closest), std::sqrt(26.0));
  EXPECT_EQ(closest, cgPoint(0, 0, 0, 0));
  const cgLine line(0, 0, 0, 2, 0, 0);
  EXPECT_DOUBLE_EQ(line.GetDistance(cgPoint(-4, 3, 0, 0), &closest), 3.0);
  EXPECT_EQ(closest, cgPoint(-4, 0, 0, 0));

  // The foot of a line carries p0's data values.
  const double v[] = {9.0};
  const cgLine withData(cgPoint(0, 0, 0, 1, v), cgPoint(1, 0, 0, 0));
  withData.GetDistance(cgPoint(0.5, 1, 0, 0), &closest);
  EXPECT_EQ(closest.num_data(), 1);

  // Degenerate line, ray and segment measure to p0 (no NaN).
  const cgPoint q(3, 4, 0, 0);
  EXPECT_DOUBLE_EQ(cgLine(0, 0, 0, 0, 0, 0).GetDistance(q), 5.0);
  EXPECT_DOUBLE_EQ(cgRay(0, 0, 0, 0, 0, 0).GetDistance(q), 5.0);
  EXPECT_DOUBLE_EQ(cgSegment(0, 0, 0, 0, 0, 0).GetDistance(q), 5.0);
  EXPECT_DOUBLE_EQ(cgLine().GetDistance(q), 5.0);
}

TEST(cgSegment, TwoDimensionalExtentsAndProjection) {
  const cgSegment seg(0, 0, 0, 2, 0, 4);
  cgPoint closest;
  // The foot is found in x and y alone, so the point's z of 100 has no effect. It lies halfway
  // along, which puts z at 0.5 * 4 = 2.
  EXPECT_DOUBLE_EQ(seg.GetDistance2DSquared(cgPoint(1, 3, 100, 0), &closest), 9.0);
  EXPECT_EQ(closest, cgPoint(1, 0, 2, 0));  // interpolated in z too
  // The foot is held at p1, leaving differences of 3 and 4 in x and y.
  EXPECT_DOUBLE_EQ(seg.GetDistance2D(cgPoint(5, 4, 0, 0), &closest), 5.0);
  EXPECT_EQ(closest, cgPoint(2, 0, 4, 0));
  // A vertical segment has no extent in x and y: it measures to p0.
  EXPECT_DOUBLE_EQ(cgSegment(0, 0, 0, 0, 0, 9).GetDistance2D(cgPoint(3, 4, 5, 0)), 5.0);

  const cgBox box = cgSegment(1, 5, -2, 3, 0, 4).GetExtents();
  EXPECT_EQ(box.min, cgPoint(1, 0, -2, 0));
  EXPECT_EQ(box.max, cgPoint(3, 5, 4, 0));
  // A default segment has length, unlike the default cgLine above, which measures 5 to (3, 4, 0)
  // as a single point at the origin does; the x axis would give 4.
  EXPECT_DOUBLE_EQ(cgSegment().Length(), 1.0);
  EXPECT_EQ(cgSegment().p1, cgPoint(1, 0, 0, 0));
  const double v[] = {1.5};
  const cgSegment withData(cgPoint(0, 0, 0, 1, v), cgPoint(1, 1, 1, 0));
  const cgSegment moved = withData.ProjectBy(cgVector(1, 2, 3));
  // Point equality ignores data values: moved.p0 carries one and the expected point none, so the
  // count needs its own check.
  EXPECT_EQ(moved.p0, cgPoint(1, 2, 3, 0));
  EXPECT_EQ(moved.p0.num_data(), 1);
  EXPECT_EQ(moved.p1, cgPoint(2, 3, 4, 0));
}

}  // namespace
