/*
 * Measures distances from points to triangles by two methods, a closed form and one that works in
 * a frame of the triangle, chosen by the static switch cgTriangle::doMatrixDistances. The switch
 * also decides how the constructor orders the corners, so a guard object sets it before a triangle
 * is built and restores it at the end of the scope. The same cases run under both settings and
 * must agree on distance, side and nearest point. Hand-worked figures, edge segments and dense
 * sampling serve as independent answers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/cgTriangle.h"

namespace {

// Sets the distance method for the life of the object.
struct Method {
  bool saved;
  // The initialiser reads the switch before the body overwrites it; the other way round, the
  // destructor would restore the new value.
  explicit Method(bool matrix) : saved(cgTriangle::doMatrixDistances) { cgTriangle::doMatrixDistances = matrix; }
  ~Method() { cgTriangle::doMatrixDistances = saved; }
};

cgPoint P(double x, double y, double z) { return cgPoint(x, y, z, 0); }

TEST(cgTriangle, CornerOrderFollowsTheSwitch) {
  {
    Method m(true);
    const cgTriangle t(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
    // With the switch on, the corners are rotated until the longest edge runs from p0 to p1. Here
    // that is b to c, with length sqrt(2), so the order becomes b, c, a.
    EXPECT_EQ(t.p0, P(1, 0, 0));
    EXPECT_EQ(t.p1, P(0, 1, 0));
    EXPECT_EQ(t.p2, P(0, 0, 0));
    const cgVector n = t.Edge0Vec() * t.Edge1Vec();
    // A rotation keeps the direction in which the corners turn, so the normal still points up and
    // the sides keep their signs.
    EXPECT_GT(n.z, 0.0);
    // The three other orders of the rule.
    EXPECT_EQ(cgTriangle(P(0, 0, 0), P(3, 0, 0), P(1, 1, 0)).p0, P(0, 0, 0));  // a-b longest
    EXPECT_EQ(cgTriangle(P(0, 0, 0), P(1, 1, 0), P(0, 3, 0)).p0, P(0, 3, 0));  // c-a longest
    EXPECT_EQ(cgTriangle(P(0, 0, 0), P(0, 1, 0), P(3, 0, 0)).p0, P(0, 1, 0));  // b-c longest
  }
  Method m(false);
  const cgTriangle t(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
  EXPECT_EQ(t.p0, P(0, 0, 0));
  EXPECT_EQ(t.p1, P(1, 0, 0));
  EXPECT_DOUBLE_EQ(t.Area(), 0.5);
  // This edge runs from p1 to p2: (0,1) - (1,0) = (-1,1).
  const cgVector e2 = t.Edge2Vec();
  EXPECT_EQ(e2.x, -1.0);
  EXPECT_EQ(e2.y, 1.0);
  EXPECT_EQ(t.Origin(), P(0, 0, 0));
  EXPECT_DOUBLE_EQ(t.Edge2().Length(), std::sqrt(2.0));
  cgTriangle swapped(t);
  // Writing p0 before its old value is read as the second corner would leave (1,0,0) in both
  // places.
  swapped.SetTriangle(swapped.p1, swapped.p0, swapped.p2);  // corners of the triangle itself
  EXPECT_EQ(swapped.p0, P(1, 0, 0));
  EXPECT_EQ(swapped.p1, P(0, 0, 0));
}

TEST(cgTriangle, DistancesAndSidesByBothMethods) {
  struct Case {
    // The squared distance is worked by hand: (0.5,-1,3) is nearest to (0.5,0,0), which gives 1 +
    // 9 = 10, and (1,1,0) is nearest to the middle of the slanted edge, which gives 0.5.
    double x, y, z, squared;
    // 1 is the side from which the corners turn counter-clockwise, -1 the other, and 0 means in
    // the plane, even outside the triangle.
    int side;
  };
  const Case cases[] = {
      {0.25, 0.25, 1, 1, 1}, {0.25, 0.25, -2, 4, -1}, {2, 0, 0, 1, 0}, {1, 1, 0, 0.5, 0},
      {-1, -1, 0, 2, 0},     {0.5, -1, 3, 10, 1},     {0.2, 0.3, 0, 0, 0},
  };
  for (bool matrix : {false, true}) {
    Method m(matrix);
    cgTriangle t(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
    for (const Case& c : cases) {
      // 9 is no valid side, so a call that fails to write the result is noticed.
      int side = 9;
      testing::internal::CaptureStdout();
      const double d2 = t.GetSquaredDistance(P(c.x, c.y, c.z), &side);
      const std::string said = testing::internal::GetCapturedStdout();
      EXPECT_NEAR(d2, c.squared, 1e-6) << matrix << " " << c.x << "," << c.y << "," << c.z;
      EXPECT_EQ(side, c.side);
      // The frame method tells of points in the plane.
      EXPECT_EQ(!said.empty(), matrix && c.side == 0) << said;
    }
    // The signed distance takes the sign of the side, so a point 2 below the plane gives -2.
    EXPECT_NEAR(t.GetSignedDistance(P(0.25, 0.25, -2)), -2.0, 1e-6);
    EXPECT_NEAR(t.GetDistance(P(0.25, 0.25, 1)), 1.0, 1e-6);
  }
  Method m(true);
  cgTriangle t(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
  testing::internal::CaptureStdout();
  int side = 9;
  t.GetSquaredDistance(P(1, 1, 0), &side);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Point at [1.000000,1.000000,0.000000]: Side==0\n");
}

TEST(cgTriangle, PointInThePlaneBeyondAnEdge) {
  for (bool matrix : {false, true}) {
    Method m(matrix);
    cgTriangle t(P(0, 0, 0), P(4, 0, 0), P(1, 2, 0));
    testing::internal::CaptureStdout();
    cgPoint closest;
    // The slanted edge lies on 2x + 3y = 8. The point gives 2*3.5 + 3*1 = 10, so it is 2/sqrt(13)
    // away. The side is not wanted, and null is accepted for it.
    EXPECT_NEAR(t.GetDistance(P(3.5, 1, 0), nullptr, &closest), 2.0 / std::sqrt(13.0), 1e-6);
    // The text is dropped, but the call is needed: it ends the capture, and googletest allows only
    // one at a time.
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(closest.GetDistance(P(3.5, 1, 0)), 2.0 / std::sqrt(13.0), 1e-6);
    // Moving the corners rebuilds the frame.
    t.SetTriangle(P(0, 0, 5), P(4, 0, 5), P(1, 2, 5));
    // (1,1) lies under the interior of the moved triangle. A frame left from the old corners would
    // still have the plane z = 0 and give 0.
    EXPECT_NEAR(t.GetDistance(P(1, 1, 0)), 5.0, 1e-5);
  }
}

TEST(cgTriangle, DegenerateTrianglesMeasureToTheirEdges) {
  const cgPoint collinear[] = {P(0, 0, 0), P(1, 1, 1), P(3, 3, 3)};
  const cgPoint vertical[] = {P(2, 0, 0), P(2, 5, 0), P(2, 1, 0)};  // collinear along y
  const cgPoint coincident[] = {P(1, 2, 3), P(1, 2, 3), P(1, 2, 3)};
  const cgPoint twoSame[] = {P(0, 0, 0), P(0, 0, 0), P(0, 4, 0)};
  for (bool matrix : {false, true}) {
    Method m(matrix);
    for (const cgPoint* c : {collinear, vertical, coincident, twoSame}) {
      cgTriangle t(c[0], c[1], c[2]);
      // The edges come from the corners as given, so the expected distance does not depend on how
      // the triangle reorders them.
      const cgSegment edges[] = {cgSegment(c[0], c[1]), cgSegment(c[0], c[2]), cgSegment(c[1], c[2])};
      for (const cgPoint& q : {P(0, 0, 0), P(5, -1, 2), P(2, 2, 2), P(2, 6, 0), P(1, 2, 3)}) {
        double expected = 1e300;
        for (const cgSegment& e : edges) expected = std::min(expected, e.GetDistanceSquared(q));
        int side = 9;
        cgPoint closest;
        const double d2 = t.GetSquaredDistance(q, &side, &closest);
        EXPECT_FALSE(std::isnan(d2));
        EXPECT_NEAR(d2, expected, 1e-9);
        // Corners on one line span no plane, so there is no side to report.
        EXPECT_EQ(side, 0);
        EXPECT_NEAR(closest.GetDistanceSquared(q), expected, 1e-9);
      }
    }
  }
}

// The smallest squared distance over a dense grid of points of the triangle.
double sampled(const cgPoint& a, const cgPoint& b, const cgPoint& c, const cgPoint& q) {
  // Keeping i + j within n keeps s + t within 1, so each sample lies in the triangle and the
  // result can never be below the true distance.
  const int n = 300;
  double best = 1e300;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; i + j <= n; ++j) {
      const double s = double(i) / n, t = double(j) / n;
      const cgPoint x = a + (b - a) * s + (c - a) * t;
      best = std::min(best, x.GetDistanceSquared(q));
    }
  return best;
}

TEST(cgTriangle, ClosedFormFrameAndSamplingAgree) {
  // The fixed seed gives the same triangles on each run, so a failing n can be reproduced.
  std::mt19937 rng(2026);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int n = 0; n < 60; ++n) {
    cgPoint a(u(rng), u(rng), u(rng), 0), b(u(rng), u(rng), u(rng), 0), c(u(rng), u(rng), u(rng), 0);
    if (n % 3 == 0) b = a + cgVector(0, 3 + u(rng), 0);         // longest edge parallel to y
    // The comma puts both assignments under the if. b lies 1 to 5 below a and c lies 0.5 beside
    // it, so the longest edge, from b to c, is steep but not parallel to y.
    if (n % 3 == 1) b = a + cgVector(0, -3 - u(rng), 0), c = cgPoint(a.x() + 0.5, a.y(), a.z(), 0);
    const cgPoint q(u(rng), u(rng), u(rng), 0);
    double closed, frame;
    int closedSide, frameSide;
    cgPoint closedNearest, frameNearest;
    {
      Method m(false);
      cgTriangle t(a, b, c);
      closed = t.GetSquaredDistance(q, &closedSide, &closedNearest);
    }
    {
      Method m(true);
      cgTriangle t(a, b, c);
      testing::internal::CaptureStdout();
      frame = t.GetSquaredDistance(q, &frameSide, &frameNearest);
      testing::internal::GetCapturedStdout();
    }
    const double dense = sampled(a, b, c, q);
    ASSERT_FALSE(std::isnan(closed));
    ASSERT_FALSE(std::isnan(frame));
    EXPECT_LE(closed, dense + 1e-12) << n;
    // Sampling may overshoot. The edges from a are shorter than 7, so a grid step is below 0.024,
    // within the 0.03 allowed.
    EXPECT_NEAR(std::sqrt(closed), std::sqrt(dense), 0.03) << n;
    EXPECT_NEAR(std::sqrt(frame), std::sqrt(closed), 1e-4) << n;
    EXPECT_EQ(frameSide, closedSide) << n;
    EXPECT_NEAR(closedNearest.GetDistanceSquared(q), closed, 1e-9) << n;
    EXPECT_NEAR(std::sqrt(frameNearest.GetDistanceSquared(q)), std::sqrt(frame), 1e-4) << n;
  }
}

}  // namespace
