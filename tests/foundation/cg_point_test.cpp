/*
 * Exercises points that carry a counted array of extra data values beside their three coordinates,
 * and the vectors that come from subtracting or adding such points. Equality and ptCompare look at
 * coordinates alone, so tests that care about the data copy it out and compare it separately.
 * Copying, assignment and averaging are judged by what becomes of the value array, which is null
 * when the count is zero. Each test builds its own points and vectors, so the order of the tests
 * does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/cgPoint.h"

namespace {

std::vector<double> values(const cgPoint& p) {
  return std::vector<double>(p.safe_data(), p.safe_data() + p.num_data());
}

TEST(cgPoint, DataArrayFollowsTheCount) {
  cgPoint none(1, 2, 3, 0);
  EXPECT_EQ(none.data(), nullptr);
  cgPoint copy(none);
  EXPECT_EQ(copy.data(), nullptr);
  // Starts with two values so that the assignment has an array to give up; a pointer left over
  // beside a count of 0 would break the rule that no values means a null array.
  cgPoint assigned(0, 0, 0, 2);
  assigned = none;
  EXPECT_EQ(assigned.data(), nullptr);
  EXPECT_EQ(assigned.num_data(), 0);

  cgPoint zeros(0, 0, 0, 3);
  EXPECT_EQ(values(zeros), (std::vector<double>{0, 0, 0}));
  const double v[] = {1, 2, 3};
  cgPoint three(4, 5, 6, 3, v);
  cgPoint deep(three);
  // Each point owns its array. If the copy shared it, a change or release through one point would
  // reach the other.
  EXPECT_NE(deep.data(), three.data());
  EXPECT_EQ(values(deep), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(three[1], 2.0);
  EXPECT_EQ(three[3], 0.0);  // outside the values
  EXPECT_EQ(three[-1], 0.0);
}

TEST(cgPoint, AssignmentReusesAnArrayOfTheSameCount) {
  const double a[] = {1, 2, 3}, b[] = {7, 8};
  cgPoint source(2, 2, 2, 3, a);
  cgPoint reused(0, 0, 0, 3);
  // Keeps the address from before the assignment. With equal counts the values must be copied into
  // the existing storage, so pointers taken earlier stay valid.
  const double* array = reused.data();
  reused = source;
  EXPECT_EQ(reused.data(), array);
  EXPECT_EQ(values(reused), (std::vector<double>{1, 2, 3}));
  cgPoint two(3, 3, 3, 2, b);
  // The count drops from 3 to 2, so only the new count and values are checked here, not the
  // address.
  reused = two;
  EXPECT_EQ(values(reused), (std::vector<double>{7, 8}));
  reused = reused;  // self-assignment keeps the values
  EXPECT_EQ(values(reused), (std::vector<double>{7, 8}));
  // Source and destination are the same memory here. Clearing or freeing the array before reading
  // the source would lose 7 and 8.
  reused.SetPoint(9, 9, 9, 2, reused.data());
  EXPECT_EQ(values(reused), (std::vector<double>{7, 8}));
  EXPECT_EQ(reused.x(), 9.0);
}

TEST(cgPoint, AveragesAndBlending) {
  const double two[] = {2, 4}, three[] = {1, 1, 1}, other[] = {4, 8};
  cgPoint a(0, 0, 0, 2, two), b(2, 4, 6, 3, three), c(2, 2, 2, 2, other);
  cgPoint w0(a);
  // The weight belongs to the argument: 0 leaves the point as it was and 1 turns it into c, for
  // coordinates and data alike.
  w0.AvgWithPoint(c, 0.0);
  EXPECT_EQ(w0, a);
  EXPECT_EQ(values(w0), (std::vector<double>{2, 4}));
  cgPoint w1(a);
  w1.AvgWithPoint(c, 1.0);
  EXPECT_EQ(w1, c);
  EXPECT_EQ(values(w1), (std::vector<double>{4, 8}));

  cgPoint ab = AverageTwoPoints(a, b);
  EXPECT_EQ(ab, cgPoint(1, 2, 3, 0));
  EXPECT_EQ(values(ab), (std::vector<double>{2, 4}));  // counts differ: a's values stay
  cgPoint ac = AverageTwoPoints(a, c);
  // With equal counts the data is averaged value by value: (2+4)/2 = 3 and (4+8)/2 = 6.
  EXPECT_EQ(values(ac), (std::vector<double>{3, 6}));

  cgPoint abc = AverageThreePoints(a, b, c);
  EXPECT_DOUBLE_EQ(abc.x(), 4.0 / 3.0);
  // The counts are 2, 3 and 2. Unlike the average of two points, which keeps the first point's
  // values, this one drops the data when counts differ.
  EXPECT_EQ(abc.num_data(), 0);
  cgPoint d(4, 4, 4, 2, two);
  cgPoint acd = AverageThreePoints(a, c, d);
  EXPECT_EQ(values(acd), (std::vector<double>{8.0 / 3.0, 16.0 / 3.0}));
  // Passing a twice gives it double weight: x is (0+2+4+0)/4 = 1.5 and the first value is
  // (2+4+2+2)/4 = 2.5.
  cgPoint four = AverageFourPoints(a, c, d, a);
  EXPECT_EQ(four, cgPoint(1.5, 1.5, 1.5, 0));
  EXPECT_EQ(values(four), (std::vector<double>{2.5, 5}));

  cgPoint arr[] = {a, c, d};
  cgPoint mean = AveragePoints(3, arr);
  EXPECT_EQ(mean, acd);
  EXPECT_EQ(values(mean), values(acd));
  arr[2] = b;
  EXPECT_EQ(AveragePoints(3, arr).num_data(), 0);
}

TEST(cgPoint, ExactOrderAndTolerantComparison) {
  cgPoint p(1, 2, 3, 0);
  EXPECT_EQ(p.ptCompare(cgPoint(1, 2, 3, 5)), 0);  // data values ignored
  EXPECT_EQ(p.ptCompare(cgPoint(2, 0, 0, 0)), -1);
  // y decides, 2 against 1, so the larger z of the other point is never considered.
  EXPECT_EQ(p.ptCompare(cgPoint(1, 1, 9, 0)), 1);
  EXPECT_EQ(p.ptCompare(cgPoint(1, 2, 4, 0)), -1);
  EXPECT_TRUE(p < cgPoint(1, 2, 4, 0));
  EXPECT_TRUE(p >= cgPoint(1, 2, 3, 0));
  EXPECT_TRUE(p != cgPoint(1, 2, 3.5, 0));

  const double one[] = {5.0}, other[] = {5.3}, two[] = {0, 0};
  const double tol[] = {0.25};
  struct Case {
    cgPoint a, b;
    // Inclusive range of data indices to compare: 0 to 0 covers one value, while 1 to 0 covers
    // none and makes the points equal.
    int first, last;
    // Tolerance for the data values; null asks for an exact comparison, so 5.0 sorts before 5.3.
    const double* tol;
    int expected;
  };
  const Case cases[] = {
      {cgPoint(0.5, 0, 0, 0), cgPoint(0, 0, 0, 0), 0, 0, nullptr, 0},      // exactly at the band edge
      {cgPoint(0.51, 0, 0, 0), cgPoint(0, 0, 0, 0), 0, 0, nullptr, 1},
      {cgPoint(0, -0.6, 9, 0), cgPoint(0, 0, 0, 0), 0, 0, nullptr, -1},    // y decides before z
      {cgPoint(0.4, 0, 0, 1, one), cgPoint(0, 0, 0, 2, two), 0, 1, nullptr, -1},  // fewer values first
      {cgPoint(0, 0, 0, 2, two), cgPoint(0.4, 0, 0, 1, one), 0, 1, nullptr, 1},
      {cgPoint(0, 0, 0, 1, one), cgPoint(0, 0, 0, 1, other), 0, 0, nullptr, -1},  // exact values
      {cgPoint(0, 0, 0, 1, one), cgPoint(0, 0, 0, 1, other), 0, 0, tol, -1},
      {cgPoint(0, 0, 0, 1, other), cgPoint(0, 0, 0, 1, one), 0, 0, tol, 1},
      {cgPoint(0, 0, 0, 1, one), cgPoint(0, 0, 0, 1, other), 1, 0, nullptr, 0},   // empty range
      {cgPoint(0, 0, 0, 1, one), cgPoint(0, 0, 0, 1, other), -3, 7, nullptr, -1},  // clipped range
  };
  // The three 0.5 arguments are the coordinate tolerances. A difference of exactly 0.5 still
  // counts as equal, and 0.51 does not.
  for (const Case& c : cases)
    EXPECT_EQ(c.a.ptCompareWithData(c.b, c.first, c.last, 0.5, 0.5, 0.5, c.tol), c.expected);
  const double wide[] = {0.3};
  // As doubles, 5.3 - 5.0 comes out just under 0.3, so the values are equal within this tolerance
  // although 0.25 was too narrow for them.
  EXPECT_EQ(cgPoint(0, 0, 0, 1, one).ptCompareWithData(cgPoint(0, 0, 0, 1, other), 0, 0, 0, 0, 0, wide), 0);

  cgPoint a(0, 0, 0, 1, one), b(0, 0, 0, 1, other), none(0, 0, 0, 0);
  int zero = 0, one_index = 1;
  EXPECT_TRUE(a.dataLessThan(b, zero));
  EXPECT_FALSE(b.dataLessThan(a, zero));
  EXPECT_FALSE(a.dataLessThan(b, one_index));
  // An index past the values and a point without values both give false.
  EXPECT_FALSE(a.dataLessThan(none, zero));
}

TEST(cgPoint, DistancesAndArithmetic) {
  const double v[] = {7.0};
  cgPoint a(4, 6, 3, 0), b(1, 2, 3, 1, v);
  EXPECT_DOUBLE_EQ(a.GetDistance(b), 5.0);
  EXPECT_DOUBLE_EQ(a.GetDistanceSquared(cgPoint(4, 6, 5, 0)), 4.0);
  EXPECT_DOUBLE_EQ(a.GetDistance2D(cgPoint(1, 2, 100, 0)), 5.0);
  EXPECT_DOUBLE_EQ(a.GetDistance2DSquared(cgPoint(1, 2, 100, 0)), 25.0);
  const cgVector ab = a - b;  // from b to a
  EXPECT_EQ(ab.x, 3.0);
  EXPECT_EQ(ab.y, 4.0);
  EXPECT_EQ(ab.z, 0.0);
  // Adding a vector to a point gives a point that keeps the data of b, whereas adding two points,
  // further down, gives a plain vector.
  const cgPoint back = b + ab;
  EXPECT_EQ(back, a);
  EXPECT_EQ(values(back), (std::vector<double>{7.0}));
  const cgPoint moved = b - ab;
  EXPECT_EQ(moved, cgPoint(-2, -2, 3, 0));
  EXPECT_EQ(moved.num_data(), 1);
  const cgVector sum = a + b;
  EXPECT_EQ(sum.z, 6.0);
}

TEST(cgVector, ProductsAndNormalize) {
  cgVector v(3, 4, 0);
  v.Normalize(1.0);
  EXPECT_DOUBLE_EQ(v.x, 0.6);
  EXPECT_DOUBLE_EQ(v.y, 0.8);
  EXPECT_EQ(v.z, 0.0);
  cgVector zero;
  zero.Normalize(1.0);
  // A vector of length zero has no direction and must stay zero; dividing by its length would give
  // NaN, which fails this comparison.
  EXPECT_EQ(zero.SquaredLength(), 0.0);
  cgVector w(3, 4, 0);
  // The argument is the length wanted afterwards: 3, 4, 0 has length 5 and is doubled to reach 10.
  w.Normalize(10.0);
  EXPECT_DOUBLE_EQ(w.Length(), 10.0);

  const cgVector x(1, 0, 0), y(0, 1, 0);
  // Between two vectors the star is the cross product, so the order of the operands sets the sign,
  // as the reversed call below shows.
  const cgVector z = x * y;
  EXPECT_EQ(z.z, 1.0);
  EXPECT_EQ(y.CrossProduct(x).z, -1.0);
  EXPECT_EQ(cgVector(1, 2, 3).DotProduct(cgVector(4, 5, 6)), 32.0);
  EXPECT_EQ(cgVector(1, 2, 3).DotProduct2D(cgVector(4, 5, 6)), 14.0);
  cgVector s(1, 2, 3);
  const cgVector r = s *= 2.0;
  EXPECT_EQ(s.z, 6.0);
  EXPECT_EQ(r.z, 6.0);
  EXPECT_EQ((s * 0.5).y, 2.0);
  EXPECT_EQ(cgVector::cgNULL.Length(), 0.0);
}

TEST(cgPoint, PrintPointFormat) {
  const double v[] = {0.4, 4.0};
  testing::internal::CaptureStdout();
  cgPoint(1, 2, 3, 2, v).PrintPoint();
  cgPoint().PrintPoint();
  // Coordinates have six decimals and are followed by the count; each data value then gets its own
  // brackets with one decimal. A default point prints as the origin with a count of 0.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Point: [1.000000,2.000000,3.000000-2] [0.4] [4.0]\n"
            "Point: [0.000000,0.000000,0.000000-0]\n");
}

}  // namespace
