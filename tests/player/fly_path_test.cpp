// The fly-through path: points and their distances, the spline fitted through key points (open
// and closed), its sampling in proportion to the stretches' lengths, and the resampling at equal
// distances along a path.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/SkMatrix.h"
#include "player/modules/FlyPath.h"

namespace {

struct P3 {
  double x, y, z;
};

// A list of one slot holding a path through the points.
struct OnePath {
  FlyPathList list{1, nullptr};
  explicit OnePath(const std::vector<P3>& points) {
    list.data[0] = new FlyPath(250);
    for (const P3& p : points) list.data[0]->add_point(p.x, p.y, p.z);
  }
  ~OnePath() { FreeFlyPaths(list); }
  FlyPath& path() { return *list.data[0]; }
  P3 at(int i) { return {path().x.data[i], path().y.data[i], path().z.data[i]}; }
};

void expect_point(P3 got, P3 want, const char* what, int i) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what << " " << i;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what << " " << i;
  EXPECT_NEAR(got.z, want.z, 1e-9) << what << " " << i;
}

// The tangents as the dense augmented system gives them after reduction to reduced row echelon
// form, one coordinate.
std::vector<double> dense_tangents(const std::vector<double>& p, bool closed) {
  const int m = static_cast<int>(p.size());
  SkMatrix a(m, m + 1);
  for (int i = 0; i < m; ++i) {
    const bool first = i == 0, last = i == m - 1;
    if (!first) a.set_element(i, i - 1, 1.0);
    a.set_element(i, i, (first || last) && !closed ? 2.0 : 4.0);
    if (!last) a.set_element(i, i + 1, 1.0);
  }
  if (closed && m > 2) {
    a.set_element(0, m - 1, 1.0);
    a.set_element(m - 1, 0, 1.0);
  }
  for (int i = 0; i < m; ++i) {
    const double before = i > 0 ? p[i - 1] : closed ? p[m - 1] : p[0];
    const double after = i < m - 1 ? p[i + 1] : closed ? p[0] : p[m - 1];
    a.set_element(i, m, 3.0 * (after - before));
  }
  a.set_to_rref();
  std::vector<double> d(m);
  for (int i = 0; i < m; ++i) d[i] = a.return_elem(i, m);
  return d;
}

TEST(FlyPath, PointsCarryTheirDistanceAlongThePathAndTheArraysGrowBy250) {
  FlyPath path(2);
  EXPECT_EQ(path.count, 0);
  EXPECT_EQ(path.x.size, 2);
  path.add_point(0, 0, 0);
  path.add_point(3, 4, 0);
  path.add_point(3, 4, 12);
  EXPECT_EQ(path.count, 3);
  EXPECT_EQ(path.x.size, 252);
  EXPECT_EQ(path.dist.size, 252);
  EXPECT_DOUBLE_EQ(path.dist.data[0], 0.0);
  EXPECT_DOUBLE_EQ(path.dist.data[1], 5.0);
  EXPECT_DOUBLE_EQ(path.dist.data[2], 17.0);
  EXPECT_DOUBLE_EQ(path.z.data[2], 12.0);
}

TEST(FlyPath, TangentsSolveTheSplineSystemOpenAndClosed) {
  const std::vector<double> values = {0.5, 3.0, -2.0, 7.5, 1.0, 4.0, -6.0};
  for (bool closed : {false, true}) {
    for (int m = 2; m <= 7; ++m) {
      std::vector<double> p(values.begin(), values.begin() + m);
      std::vector<double> d(m);
      FlyPathTangents(p.data(), m, closed, d.data());
      const std::vector<double> want = dense_tangents(p, closed);
      for (int i = 0; i < m; ++i) EXPECT_NEAR(d[i], want[i], 1e-9) << (closed ? "closed " : "open ") << m << " " << i;
    }
  }
  double one = 5.0, d = 99.0;
  FlyPathTangents(&one, 1, true, &d);
  EXPECT_EQ(d, 0.0) << "a closed path of one point stands still";
}

TEST(FlyPath, TwoOpenKeyPointsFitTheStraightSegment) {
  OnePath p({{0, 0, 0}, {10, 0, 0}});
  EXPECT_TRUE(FitFlyPathSpline(p.list, 0, 10.0, 0.01));
  // One stretch of ten shares: nine points at t = j / 9, then its end.
  ASSERT_EQ(p.path().count, 10);
  for (int j = 0; j < 10; ++j) expect_point(p.at(j), {10.0 * j / 9, 0, 0}, "straight", j);
}

TEST(FlyPath, AClosedPathIsASmoothLoopBackToItsFirstPoint) {
  // The last key point lies within the closing tolerance of the first: a square loop of four.
  OnePath p({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0.005, 0}});
  FitFlyPathSpline(p.list, 0, 40.0, 0.01);
  // Four stretches of equal length, ten shares each: nine points each and the end.
  const int n = p.path().count;
  ASSERT_EQ(n, 37);
  expect_point(p.at(0), {0, 0, 0}, "start", 0);
  expect_point(p.at(n - 1), {0, 0, 0}, "back to the first key point", n - 1);
  // Smooth through the first point: by symmetry the loop crosses it heading along (1, -1).
  const P3 a = p.at(1), b = p.at(n - 2);
  EXPECT_NEAR(a.x - b.x, -(a.y - b.y), 1e-6);
  // A loop, not a straight stretch: it bulges outside the square between the key points.
  double lowest = 0;
  for (int i = 0; i < n; ++i) lowest = std::min(lowest, p.at(i).y);
  EXPECT_LT(lowest, -0.1);
}

TEST(FlyPath, SamplesFollowTheStretchLengthsWithAtLeastOnePointEach) {
  struct Case {
    const char* what;
    std::vector<P3> keys;
    double frames;
    int count;
  };
  const Case cases[] = {
      {"a very short stretch between long ones", {{0, 0, 0}, {100, 0, 0}, {100.001, 0, 0}}, 10.0, -1},
      {"no frames: one point each and the end", {{0, 0, 0}, {1, 2, 0}, {4, 0, 1}, {5, 5, 5}}, 0.0, 4},
      {"all key points equal", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 20.0, 3},
  };
  for (const Case& c : cases) {
    OnePath p(c.keys);
    FitFlyPathSpline(p.list, 0, c.frames, 0.01);
    if (c.count >= 0) {
      EXPECT_EQ(p.path().count, c.count) << c.what;
    }
    expect_point(p.at(0), c.keys.front(), c.what, 0);
    expect_point(p.at(p.path().count - 1), c.keys.back(), c.what, p.path().count - 1);
  }
  OnePath shortOne({{0, 0, 0}, {100, 0, 0}, {100.001, 0, 0}});
  FitFlyPathSpline(shortOne.list, 0, 10.0, 0.01);
  const int n = shortOne.path().count;
  EXPECT_GE(n, 9);
  expect_point(shortOne.at(n - 2), {100, 0, 0}, "the short stretch's one point", n - 2);
}

TEST(FlyPath, ResamplingSpacesThePointsEquallyAlongThePath) {
  // Three then four units: one point per unit; one lands exactly on the corner, the next is one
  // step on from it towards the end.
  OnePath p({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
  EXPECT_EQ(ResampleFlyPath(p.list, 0, 8), 1);
  ASSERT_EQ(p.path().count, 8);
  EXPECT_EQ(p.path().x.size, 18) << "room for n + 10 points";
  const P3 want[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0}, {3, 3, 0}, {3, 4, 0}};
  for (int i = 0; i < 8; ++i) {
    expect_point(p.at(i), want[i], "unit steps", i);
    EXPECT_NEAR(p.path().dist.data[i], i, 1e-9);
  }

  // A target between two source points of a finely divided path.
  OnePath fine({{0, 0, 0}, {0.5, 0, 0}, {1.25, 0, 0}, {2, 0, 0}});
  EXPECT_EQ(ResampleFlyPath(fine.list, 0, 3), 1);
  ASSERT_EQ(fine.path().count, 3);
  expect_point(fine.at(1), {1, 0, 0}, "between source points", 1);

  // Across a corner the new path's own distances are the straight steps between its points.
  OnePath corner({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  ResampleFlyPath(corner.list, 0, 2);
  ASSERT_EQ(corner.path().count, 2);
  EXPECT_NEAR(corner.path().dist.data[1], std::sqrt(2.0), 1e-12);
}

TEST(FlyPath, ResamplingToOneOrTwoPointsKeepsTheEndsAndAZeroLengthPathIsLeftAlone) {
  for (int n : {1, 2}) {
    OnePath p({{0, 0, 0}, {1, 0, 0}, {1, 5, 0}});
    EXPECT_EQ(ResampleFlyPath(p.list, 0, n), 1);
    ASSERT_EQ(p.path().count, 2) << n;
    expect_point(p.at(0), {0, 0, 0}, "first", n);
    expect_point(p.at(1), {1, 5, 0}, "last", n);
  }
  OnePath still({{2, 2, 2}, {2, 2, 2}, {2, 2, 2}});
  FlyPath* before = &still.path();
  EXPECT_EQ(ResampleFlyPath(still.list, 0, 11), -1);
  EXPECT_EQ(&still.path(), before);
  EXPECT_EQ(still.path().count, 3);
  // A request beyond what a path may hold is refused the same way.
  OnePath line({{0, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(ResampleFlyPath(line.list, 0, kMaxFlyPathPoints + 1), -1);
  EXPECT_EQ(line.path().count, 2);
}

TEST(FlyPath, FreeingTheListKeepsItsSizeWithNullSlots) {
  FlyPathList list(3, nullptr);
  list.data[0] = new FlyPath(250);
  list.data[2] = new FlyPath(5);
  FreeFlyPaths(list);
  EXPECT_EQ(list.size, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.data[i], nullptr);
}

}  // namespace
