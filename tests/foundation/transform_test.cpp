/*
 * Checks the 4x4 matrix mainly by what it does to points, with expected coordinates worked out by
 * hand. Operations accumulate on the matrix they are called on, so tests either build a chain on
 * purpose or call MakeIdentity between independent cases. Alongside the elements the tests follow
 * the derived state, namely the identity and xy-translation flags and the inverse used by
 * invTransformPoint, which must stay in step after every change or copy.
 */
#include "foundation/Sk4X4Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/NumericHelpers.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

struct Point {
  double x, y, z;
};

// transformPoint writes its result into its arguments; taking p by value keeps the caller's point
// unchanged.
Point transformed(const Sk4X4Matrix& m, Point p) {
  m.transformPoint(p.x, p.y, p.z);
  return p;
}

void expect_point(Point got, Point want, double tolerance = 1e-12) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(Sk4X4Matrix, IdentityAndXYTranslationFlags) {
  Sk4X4Matrix m;
  EXPECT_TRUE(m.is_Identity());
  EXPECT_TRUE(m.is_xylateOnly());
  expect_point(transformed(m, {1, 2, 3}), {1, 2, 3});

  m.SetXYTranslates(2, 3);
  EXPECT_FALSE(m.is_Identity());
  EXPECT_TRUE(m.is_xylateOnly());
  EXPECT_EQ(m.xxlate(), 2.0);
  EXPECT_EQ(m.yxlate(), 3.0);
  Point p = transformed(m, {1, 1, 1});
  expect_point(p, {3, 4, 1});
  // Undoes the translation on the matrix itself, with no prior call to Inverse().
  m.invTransformPoint(p.x, p.y, p.z);
  expect_point(p, {1, 1, 1});

  const Sk4X4Matrix inv = m.Inverse();
  EXPECT_EQ(inv.xxlate(), -2.0);
  EXPECT_EQ(inv.yxlate(), -3.0);
  EXPECT_TRUE(inv.is_xylateOnly());

  Sk4X4Matrix z;
  // A shift along z alone is enough to clear the xy-only flag.
  z.Translate(0, 0, 5);
  EXPECT_FALSE(z.is_xylateOnly());
  expect_point(transformed(z, {1, 1, 1}), {1, 1, 6});

  z.MakeIdentity();
  EXPECT_TRUE(z.is_Identity());
  EXPECT_TRUE(z.is_xylateOnly());
}

TEST(Sk4X4Matrix, CompositionActsAfterWhatIsHeld) {
  Sk4X4Matrix m;
  m.Translate(1, 2, 3);
  // The translation comes first: (1,0,0) moves to (2,2,3), and the quarter turn sends (x,y) to
  // (-y,x), giving (-2,2,3). In the opposite order the result would be (1,3,3).
  m.ZRot(1.0, 0.0);  // sine 1, cosine 0
  expect_point(transformed(m, {1, 0, 0}), {-2, 2, 3});

  // Rotating about a centre: translate to the origin, rotate, translate back.
  Sk4X4Matrix about;
  // Traced for (6,5): the first shift gives (1,0), the turn (0,1), the shift back (5,6).
  about.Translate(-5, -5, 0);
  about.ZRotDeg(90);
  about.Translate(5, 5, 0);
  expect_point(transformed(about, {6, 5, 0}), {5, 6, 0});

  Sk4X4Matrix r;
  r.XRotDeg(90);
  expect_point(transformed(r, {0, 1, 0}), {0, 0, 1});
  r.MakeIdentity();
  r.YRot(PI() / 2);
  expect_point(transformed(r, {0, 0, 1}), {1, 0, 0});
  r.MakeIdentity();
  r.Scale(2, 3, 4);
  expect_point(transformed(r, {1, 1, 1}), {2, 3, 4});

  Sk4X4Matrix grid;  // rotation by 30 degrees, then the origin
  grid.ZRotDeg(30);
  grid.Translate(100, 200, 0);
  // Rotation takes (2,1) to (2c - s, 2s + c), then the origin is added; z passes through.
  const double c = std::cos(PI() / 6), s = std::sin(PI() / 6);
  expect_point(transformed(grid, {2, 1, 7}), {100 + 2 * c - s, 200 + 2 * s + c, 7});
}

TEST(Sk4X4Matrix, ShearUsesTheCotangent) {
  Sk4X4Matrix m;
  // The cotangent of 90 degrees is 0, so nothing moves; at 45 degrees it is 1 and the full y is
  // added to x. A tangent would agree at 45 but blow up at 90, which is why both angles are
  // tested.
  m.XShearDeg(90);
  expect_point(transformed(m, {1, 2, 3}), {1, 2, 3}, 1e-12);
  m.MakeIdentity();
  m.XShearDeg(45);
  expect_point(transformed(m, {0, 1, 0}), {1, 1, 0}, 1e-12);
  m.MakeIdentity();
  m.ZShearDeg(45);
  expect_point(transformed(m, {0, 1, 0}), {0, 1, 1}, 1e-12);
}

TEST(Sk4X4Matrix, InverseAndInverseTransform) {
  Sk4X4Matrix m;
  m.Scale(2, 2, 2);
  m.XRotDeg(30);
  m.Translate(1, -4, 2);
  const Sk4X4Matrix inv = m.Inverse();
  // The product carries rounding errors, which the identity test absorbs because it compares at 8
  // places.
  EXPECT_TRUE((m * inv).is_Identity());

  Point p = transformed(m, {3, -1, 0.5});
  m.invTransformPoint(p.x, p.y, p.z);
  expect_point(p, {3, -1, 0.5});

  Sk4X4Matrix t;
  t.set_element(0, 1, 7);
  const Sk4X4Matrix tt = t.Transpose();
  EXPECT_EQ(tt.get_element(1, 0), 7.0);
  EXPECT_EQ(tt.get_element(0, 1), 0.0);

  Sk4X4Matrix same;
  const Sk4X4Matrix idInv = same.Inverse();
  EXPECT_TRUE(idInv.is_Identity());
}

TEST(Sk4X4Matrix, RejectedWriteStillRecomputesFlags) {
  Sk4X4Matrix m;
  CaptureStdout();
  EXPECT_EQ(m.set_element(5, 5, 2.0), 0);
  EXPECT_EQ(GetCapturedStdout(),
            "Set Element Bounds Error: either row index or column index exceeds matrix bounds.\n");
  EXPECT_TRUE(m.is_Identity());
  // The value differs from 1 only in the ninth decimal place, so the two flags disagree: one
  // rounds, the other compares exactly.
  EXPECT_EQ(m.set_element(2, 2, 1.000000001), 1);
  EXPECT_TRUE(m.is_Identity());   // at 8 places
  EXPECT_FALSE(m.is_xylateOnly());  // exact
}

TEST(Sk4X4Matrix, FloatsRoundTripAndCopies) {
  // Row by row, with the translation at the end of the first and second rows (indices 3 and 7).
  // Small whole numbers are exact in float and double, so the round trip can be compared with
  // EXPECT_EQ.
  const float values[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 0, 0, 0, 0, 1};
  Sk4X4Matrix m(values);
  EXPECT_TRUE(m.is_xylateOnly());
  EXPECT_FALSE(m.is_Identity());
  float out[16];
  m.MatToFloat(out);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], values[i]);

  Sk4X4Matrix n;
  n.SetMat(values);
  EXPECT_EQ(n.xxlate(), 5.0);

  Sk4X4Matrix rotated;
  rotated.ZRotDeg(10);
  Point p{1, 2, 3};
  // The inverse is used before copying on purpose: a copy or assignment that mishandled the cached
  // state would then map the same point elsewhere than p.
  rotated.invTransformPoint(p.x, p.y, p.z);  // fills the cached inverse
  Sk4X4Matrix copy(rotated);
  Sk4X4Matrix assigned;
  assigned = rotated;
  Point q{1, 2, 3};
  copy.invTransformPoint(q.x, q.y, q.z);
  expect_point(q, p);
  q = {1, 2, 3};
  assigned.invTransformPoint(q.x, q.y, q.z);
  expect_point(q, p);
}

}  // namespace
