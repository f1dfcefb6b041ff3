/*
 * Checks the angle conversions, decimal rounding, blending and the reading of view angles from a
 * matrix against values worked out by hand. The scalar helpers are driven by tables or single
 * calls, while GetAzElSettings gets a Sk4X4Matrix built from a known scale and turn, fills four
 * output arguments, prints two angles and also changes the matrix it is given.
 */
#include "foundation/NumericHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/Sk4X4Matrix.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

TEST(NumericHelpers, PiAndDegrees) {
  // The tolerance is just over the gap between neighbouring doubles near pi, about 4.44e-16.
  EXPECT_NEAR(PI(), 3.141592653589793, 4.5e-16);
  EXPECT_DOUBLE_EQ(rad_to_deg(PI()), 180.0);
  EXPECT_DOUBLE_EQ(deg_to_rad(180.0), PI());
  const struct {
    double degrees, radians;
  } table[] = {{0, 0}, {90, M_PI / 2}, {-45, -M_PI / 4}, {360, 2 * M_PI}, {57.29577951308232, 1}};
  for (const auto& c : table) {
    EXPECT_NEAR(deg_to_rad(c.degrees), c.radians, 4e-15);
    EXPECT_NEAR(rad_to_deg(c.radians), c.degrees, 1e-12);
  }
}

TEST(NumericHelpers, RoundDoubleHalfAwayFromZero) {
  const struct {
    double value;
    int places;
    double want;
  } table[] = {
      {2.5, 0, 3},         {-2.5, 0, -3},       {2.4999, 0, 2},     {1.23456, 2, 1.23},
      {-1.235, 1, -1.2},   {1234.5, -2, 1200},  {1250, -2, 1300},   {-1250, -2, -1300},
      {0.0, 5, 0.0},       {1.000000004, 8, 1}, {1.00000001, 8, 1.00000001},
      {7.0, 400, 7.0},     {7.0, -400, 0.0},
  };
  // Negative places round to the left of the decimal point: 1250 at -2 is 12.5 hundreds, which
  // goes to 1300. At 400 places the power of ten exceeds the range of a double, and the value must
  // come back unchanged.
  for (const auto& c : table)
    EXPECT_DOUBLE_EQ(RoundDouble(c.value, c.places), c.want) << c.value << " at " << c.places;
}

TEST(NumericHelpers, BlendVals) {
  EXPECT_DOUBLE_EQ(blend_vals(2, 4, 0.25, false, false), 2.5);
  EXPECT_NEAR(blend_vals(2, 4, 0.5, false, true), 3.0, 1e-12);
  EXPECT_NEAR(blend_vals(2, 4, 0.0, false, true), 2.0, 1e-12);
  EXPECT_NEAR(blend_vals(2, 4, 1.0, false, true), 4.0, 1e-12);
  // The cosine form eases the fraction first: 0.25 becomes about 0.146, giving about 2.293 where
  // the linear blend gives 2.5.
  EXPECT_NEAR(blend_vals(2, 4, 0.25, false, true), 2 + 2 * (0.5 - 0.5 * std::cos(M_PI / 4)), 1e-12);
  // Here the inputs are logarithms: 10 and 1000 average to 505, and the result is its log10.
  EXPECT_NEAR(blend_vals(1, 3, 0.5, true, false), std::log10(505.0), 1e-12);
  EXPECT_NEAR(blend_vals(1, 3, 0.5, true, false), 2.7033, 1e-4);
}

TEST(NumericHelpers, GetAzElSettingsReadsAView) {
  // A view scaled by 2 and tilted 30 degrees about x (the z axis turns down to negative y);
  // a / b gives k = 1.
  Sk4X4Matrix m;
  m.Scale(2, 2, 2);
  m.XRotDeg(30);
  double azimuth = 0, elevation = 0, scale = 0, yRot = 0;
  CaptureStdout();
  EXPECT_TRUE(GetAzElSettings(-1.0, 1.0, m, azimuth, elevation, scale, yRot));
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out, "yRot: 0.000000\nxRot: -30.000000\n");
  EXPECT_NEAR(scale, 2.0, 1e-12);
  EXPECT_NEAR(yRot, 0.0, 1e-12);
  EXPECT_NEAR(elevation, -60.0, 1e-12);
  EXPECT_NEAR(azimuth, 180.0, 1e-12);

  // Turned about z only: the elevation is 90 and the turn shows in the azimuth.
  Sk4X4Matrix turned;
  turned.Scale(3, 3, 3);
  turned.ZRotDeg(40);
  CaptureStdout();
  GetAzElSettings(-2.0, 1.0, turned, azimuth, elevation, scale, yRot);
  GetCapturedStdout();
  // The scale of 3 is divided by the ratio 2 / 1, giving 1.5; the turn of 40 degrees adds to 180
  // in the azimuth.
  EXPECT_NEAR(scale, 1.5, 1e-12);
  EXPECT_NEAR(elevation, 90.0, 1e-12);
  EXPECT_NEAR(azimuth, 220.0, 1e-12);
  double x = 1, y = 0, z = 0;  // normalised in place: the x axis now has length 1
  turned.transformPoint(x, y, z);
  EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0, 1e-12);
}

}  // namespace
