// The view pose: blends of two poses, the write of a pose into a kit transform, and the tilt step
// of a fly-through with its azimuth and elevation.
#include <gtest/gtest.h>

#include <cmath>

#include "kernel/om_fixture.h"
#include "kit/gd/gd_modules.h"
#include "player/modules/ObjectHandle.h"
#include "player/modules/ViewPose.h"

namespace {

ViewPose pose(float x, float y, float z, float w, float scale = 1.0f) {
  ViewPose p{};
  p.rot[0] = x, p.rot[1] = y, p.rot[2] = z, p.rot[3] = w;
  p.scale = scale;
  return p;
}

TEST(ViewPoseBlend, EndsMidpointsShorterArcAndNearlyEqualRotations) {
  const float h = std::sqrt(0.5f);  // a quarter turn about z: (0, 0, sin 45, cos 45)
  ViewPose a = pose(0, 0, 0, 1, 1.0f), b = pose(0, 0, h, h, 3.0f);
  a.center[0] = 2.0f, b.center[0] = 4.0f;
  a.xlate[2] = -1.0f, b.xlate[2] = 1.0f;
  ViewPose start = InterpolateViewPose(a, 0.0f, b), end = InterpolateViewPose(a, 1.0f, b);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(start.rot[k], a.rot[k], 1e-6) << k;
    EXPECT_NEAR(end.rot[k], b.rot[k], 1e-6) << k;
  }
  EXPECT_FLOAT_EQ(end.scale, 3.0f);
  ViewPose mid = InterpolateViewPose(a, 0.5f, b);
  EXPECT_FLOAT_EQ(mid.center[0], 3.0f);
  EXPECT_FLOAT_EQ(mid.xlate[2], 0.0f);
  EXPECT_FLOAT_EQ(mid.scale, 2.0f);
  // Half of the quarter turn: an eighth.
  EXPECT_NEAR(mid.rot[2], std::sin(0.3926991f), 1e-6);
  EXPECT_NEAR(mid.rot[3], std::cos(0.3926991f), 1e-6);

  // The same rotation with the opposite sign: no detour through the half turn between them.
  ViewPose flipped = InterpolateViewPose(a, 0.5f, pose(0, 0, 0, -1));
  EXPECT_NEAR(flipped.rot[3], 1.0f, 1e-6);
  // Nearly equal rotations blend linearly (finite, no division by a vanishing sine).
  ViewPose close = InterpolateViewPose(a, 0.25f, pose(0, 0, 1e-4f, 1));
  EXPECT_TRUE(std::isfinite(close.rot[2]));
  EXPECT_NEAR(close.rot[2], 0.25e-4f, 1e-9);
  EXPECT_NEAR(close.rot[3], 1.0f, 1e-6);
}

struct TiltCase {
  double point[3];
  double tilt;
  double moved[3];
  double azimuth, elevation;
};

TEST(ViewPoseTilt, PointsTiltAboutTheCentreAndGiveTheirViewAngles) {
  const double s = 5.0, c = 10.0 * std::cos(3.14159265358979 / 6);  // 30 degrees on a radius of 10
  const TiltCase cases[] = {
      // No tilt: only the angles; a point in the y-z plane looks along y.
      {{0, -10, 0}, 0, {0, -10, 0}, 180, 0},
      {{0, 10, 0}, 0, {0, 10, 0}, 0, 0},
      {{-10, 0, 0}, 0, {-10, 0, 0}, 270, 0},
      {{10, 0, 0}, 0, {10, 0, 0}, 90, 0},
      // Straight below or above the centre.
      {{0, 0, -5}, 0, {0, 0, -5}, 180, -90},
      {{0, 0, 5}, 0, {0, 0, 5}, 180, 90},
      // A positive tilt lifts the point whichever way it travels, also along x (dy = 0).
      {{0, -10, 0}, 30, {0, -c, s}, 180, 30},
      {{0, 10, 0}, 30, {0, c, s}, 0, 30},
      {{-10, 0, 0}, 30, {-c, 0, s}, 270, 30},
      {{10, 0, 0}, 30, {c, 0, s}, 90, 30},
      // On the centre itself.
      {{0, 0, 0}, 30, {0, 0, 0}, 180, 90},
  };
  const double centre[3] = {0, 0, 0};
  for (const TiltCase& t : cases) {
    double p[3] = {t.point[0], t.point[1], t.point[2]}, az = -1, el = -1;
    RotatePointAboutCenter(p, centre, t.tilt, az, el);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], t.moved[k], 1e-9) << t.point[0] << "," << t.point[1] << " " << k;
    EXPECT_NEAR(az, t.azimuth, 1e-9) << t.point[0] << "," << t.point[1] << "," << t.point[2];
    EXPECT_NEAR(el, t.elevation, 1e-9) << t.point[0] << "," << t.point[1] << "," << t.point[2];
  }
  // About a centre away from the origin, between the axes.
  double p[3] = {1, 1, 2}, az = 0, el = 0;
  const double off[3] = {4, 5, 2};
  RotatePointAboutCenter(p, off, 0, az, el);
  EXPECT_NEAR(az, 270 - std::atan(4.0 / 3.0) * 180 / 3.14159265358979, 1e-9);
}

class ViewPoseWrite : public kt::Net {
 protected:
  void SetUp() override {
    kt::Net::SetUp();
    ASSERT_TRUE(GDkit_init());
    restore(R"(
      GDxform_templ X { xlate = {9., 9., 9., 9., 9.}; };
      group NoMat { float xlate[3]; float center[3]; };
    )");
  }
};

TEST_F(ViewPoseWrite, MatXlateAndCentreGetThePoseInTheKitsLayout) {
  const float h = std::sqrt(0.5f);
  ViewPose p = pose(0, 0, h, h, 2.0f);  // a quarter turn about z, doubled
  p.xlate[0] = 1, p.xlate[1] = 2, p.xlate[2] = 3;
  p.center[0] = 4, p.center[1] = 5, p.center[2] = 6;
  EXPECT_TRUE(ApplyViewPose(p, ObjectHandle(kt::at("X"))));
  // Row-vector layout: x goes to 2y, y to -2x.
  const float expect[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) {
    double v = -99;
    OMget_rarray_val(kt::at("X.mat"), i, &v);
    EXPECT_NEAR(v, expect[i], 1e-6) << i;
  }
  int n = 0;
  ASSERT_TRUE(OMget_array_size(kt::at("X.xlate"), &n));
  EXPECT_EQ(n, 3) << "always three elements";
  double v = 0;
  OMget_rarray_val(kt::at("X.center"), 2, &v);
  EXPECT_EQ(v, 6.0);
  OMget_rarray_val(kt::at("X.xlate"), 1, &v);
  EXPECT_EQ(v, 2.0);
  // Without a matrix the rest is still written.
  EXPECT_TRUE(ApplyViewPose(p, ObjectHandle(kt::at("NoMat"))));
  OMget_rarray_val(kt::at("NoMat.center"), 0, &v);
  EXPECT_EQ(v, 4.0);
}

}  // namespace
