/*
 * Checks how GeoRef turns pairs of source and target points into a forward and a reverse mapping.
 * The tests hand over control points, run process_type, which settles on a fit that the number of
 * points can support, and then project points or read back the errors. Types 1 and 2 work with the
 * source y reversed in sign, while 3 to 7 are polynomials with a growing number of terms. Results
 * are compared with mappings known beforehand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/GeoRef.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Exposes the fitted state.
struct PeekGeoRef : GeoRef {
  using GeoRef::GeoRef;
  int fitted_type() const { return type; }
  const SkMatrix& x_fit() const { return xFit; }
  const SkMatrix& y_fit() const { return yFit; }
  // After a fit the last column holds the solved coefficients, one row per term: in a 3 by 4
  // matrix, row k of column 3 belongs to term k.
  double coefficient_u(int k) const { return xFit.return_elem(k, xFit.num_cols() - 1); }
  double coefficient_v(int k) const { return yFit.return_elem(k, yFit.num_cols() - 1); }
};

// Terms are ordered by total degree, so the first 3, 6, 10 and 15 form the complete polynomials of
// degree 1 to 4. With the arguments exchanged, term 1 is y and term 2 is x.
double term(int k, double x, double y) {
  const double t[15] = {1,         x,         y,         x * x,         x * y,
                        y * y,     x * x * x, x * x * y, x * y * y,     y * y * y,
                        x * x * x * x, x * x * x * y, x * x * y * y, x * y * y * y, y * y * y * y};
  return t[k];
}

TEST(GeoRefFit, EachPolynomialTypeRecoversItsCoefficients) {
  // Coefficients of a known polynomial; each type uses the first m of them.
  const double cu[15] = {10, 2, -1, 0.5, 0.25, -0.3, 0.05, -0.02, 0.03, 0.01,
                         0.004, -0.003, 0.002, 0.001, -0.002};
  const double cv[15] = {-5, 3, 0.5, -0.4, 0.1, 0.2, -0.01, 0.02, 0.04, -0.03,
                         0.001, 0.002, -0.004, 0.003, 0.002};
  const struct {
    int type, terms;
  } types[] = {{3, 2}, {4, 3}, {5, 6}, {6, 10}, {7, 15}};
  for (const auto& c : types) {
    std::vector<double> sx, sy, tx, ty;
    // The 5 by 5 grid has five different values on each axis, enough to determine all 15 terms.
    // With only four values of x, its fourth power would depend on the lower ones and the fit
    // would have no unique answer.
    for (int i = -2; i <= 2; ++i)
      for (int j = -2; j <= 2; ++j) {
        const double x = i * 1.5 + 0.3;
        const double y = j * 1.25 - 0.2;
        double u = 0, v = 0;
        for (int k = 0; k < c.terms; ++k) {
          u += cu[k] * term(k, x, y);
          v += cv[k] * term(k, y, x);  // the v terms have x and y exchanged
        }
        sx.push_back(x);
        sy.push_back(y);
        tx.push_back(u);
        ty.push_back(v);
      }
    PeekGeoRef g(static_cast<int>(sx.size()), sx.data(), sy.data(), tx.data(), ty.data());
    g.process_type(c.type);
    EXPECT_EQ(g.fitted_type(), c.type);
    for (int k = 0; k < c.terms; ++k) {
      EXPECT_NEAR(g.coefficient_u(k), cu[k], 1e-7) << "type " << c.type << " u term " << k;
      EXPECT_NEAR(g.coefficient_v(k), cv[k], 1e-7) << "type " << c.type << " v term " << k;
    }
    EXPECT_NEAR(g.rms_tot_error(), 0.0, 1e-6) << "type " << c.type;
    double u = 0, v = 0;
    // Point 7 is i = -1, j = 0, so x = -1.2 and y = -0.2; projecting it proves the coefficients
    // are applied in the order they were solved.
    g.project_point(sx[7], sy[7], u, v);
    EXPECT_NEAR(u, tx[7], 1e-6);
    EXPECT_NEAR(v, ty[7], 1e-6);
    if (c.type == 3) {
      // Type 3 uses two terms but keeps the three-row layout of type 4, so its spare third
      // coefficient must be exactly 0.
      EXPECT_EQ(g.x_fit().num_rows(), 3);
      EXPECT_EQ(g.x_fit().num_cols(), 4);
      EXPECT_EQ(g.coefficient_u(2), 0.0);
    } else {
      EXPECT_EQ(g.x_fit().num_rows(), c.terms);
      EXPECT_EQ(g.x_fit().num_cols(), c.terms + 1);
    }
  }
}

// The fitted type is the requested one or the highest the points allow, whichever is lower: 2
// points allow 3, 3 allow 4, 6 allow 5, 10 allow 6 and 15 allow 7. Nine points asked for type 7
// thus get 5. Requests below 1 become 1.
TEST(GeoRefFit, TypeIsLimitedByThePointsAndTheBasis) {
  const struct {
    int points, requested, fitted;
  } table[] = {
      {0, 4, 1},  {1, 7, 1},   {2, 7, 3},  {3, 7, 4},   {5, 7, 4},  {6, 7, 5}, {9, 7, 5},
      {10, 7, 6}, {12, 7, 6},  {14, 7, 6}, {15, 7, 7},  {20, 9, 7}, {20, 0, 1}, {20, -3, 1},
      {6, 4, 4},
  };
  for (const auto& c : table) {
    std::vector<double> sx, sy, tx, ty;
    for (int i = 0; i < c.points; ++i) {  // points on a spiral: no two share x or y
      sx.push_back(i * 1.1 + std::cos(i));
      sy.push_back(i * 0.7 + std::sin(i) * 2);
      tx.push_back(2 * sx.back() + 1);
      ty.push_back(3 * sy.back() - 1);
    }
    PeekGeoRef g(c.points, sx.data(), sy.data(), tx.data(), ty.data());
    CaptureStdout();
    g.process_type(c.requested);
    GetCapturedStdout();
    EXPECT_EQ(g.fitted_type(), c.fitted) << c.points << " points, type " << c.requested;
  }
}

// The three pairs mean u = 10 + 2x and v = 20 + 3y, so (1, 1) goes to (12, 23). Type 4 takes the
// source y unreversed.
TEST(GeoRefFit, AffineFitProjectsBothWays) {
  const double sx[] = {0, 1, 0}, sy[] = {0, 0, 1}, tx[] = {10, 12, 10}, ty[] = {20, 20, 23};
  GeoRef g(3, sx, sy, tx, ty);
  g.process_type(4);
  double u, v, x, y;
  g.project_point(1, 1, u, v);
  EXPECT_NEAR(u, 12, 1e-12);
  EXPECT_NEAR(v, 23, 1e-12);
  g.reverse_project_point(12, 23, x, y);
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(g.rms_error(i), 0, 1e-12);
  EXPECT_EQ(g.rms_error(3), 0.0);
  EXPECT_EQ(g.rms_error(-1), 0.0);
}

// One point supports only a shift, so the request for 4 drops to 1. The offsets are 4 - 1 = 3 and
// 6 - 2 = 4, and projection negates y, giving u = x + 3 and v = 4 - y. The source point must
// therefore be passed as (1, -2).
TEST(GeoRefFit, TranslationWithReversedY) {
  const double sx[] = {1}, sy[] = {2}, tx[] = {4}, ty[] = {6};
  PeekGeoRef g(1, sx, sy, tx, ty);
  g.process_type(4);
  EXPECT_EQ(g.fitted_type(), 1);
  EXPECT_EQ(g.coefficient_u(0), 3.0);
  EXPECT_EQ(g.coefficient_v(0), 4.0);
  double u, v, x, y;
  g.project_point(1, -2, u, v);
  EXPECT_EQ(u, 4.0);
  EXPECT_EQ(v, 6.0);
  EXPECT_EQ(g.rms_error(0), 0.0);
  g.reverse_project_point(4, 6, x, y);
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(y, -2, 1e-12);
}

TEST(GeoRefFit, RotationAndScaleFromTwoPoints) {
  // Two pairs give four equations, just enough for a scale, an angle and two offsets, so both
  // points are met exactly.
  const double sx[] = {0, 1}, sy[] = {0, 1}, tx[] = {0, -1}, ty[] = {0, 1};
  PeekGeoRef g(2, sx, sy, tx, ty);
  CaptureStdout();
  g.process_type(2);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(g.fitted_type(), 2);
  double u, v, x, y;
  g.project_point(1, -1, u, v);
  EXPECT_NEAR(u, -1, 1e-12);
  EXPECT_NEAR(v, 1, 1e-12);
  g.project_point(2, 5, u, v);  // u = y, v = x
  EXPECT_NEAR(u, 5, 1e-12);
  EXPECT_NEAR(v, 2, 1e-12);
  EXPECT_NEAR(g.rms_tot_error(), 0, 1e-12);
  g.reverse_project_point(5, 2, x, y);
  EXPECT_NEAR(x, 2, 1e-12);
  EXPECT_NEAR(y, 5, 1e-12);

  // A general pair: both points are reproduced with the source y reversed.
  const double sx2[] = {3, 7}, sy2[] = {-2, 4}, tx2[] = {100, 130}, ty2[] = {50, 42};
  GeoRef h(2, sx2, sy2, tx2, ty2);
  h.process_type(2);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(h.rms_error(i), 0, 1e-9);
}

// If the two source points share one coordinate, the scale comes from the other axis and the fit
// is type 2. If they coincide, no scale can be formed and only a shift remains. In these cases a
// request for 3 leaves the stored source y negated, while a request for 2 does not.
TEST(GeoRefFit, TwoPointFallbacks) {
  const struct {
    double sx[2], sy[2], tx[2], ty[2];
    int requested;
    const char* message;
    int fitted;
    bool yNegated;
  } cases[] = {
      {{0, 2}, {5, 5}, {0, 4}, {1, 3}, 3,
       "texture_map: Y inputs are equal.  Using X values for scaling.\n", 2, true},
      {{0, 2}, {5, 5}, {0, 4}, {1, 3}, 2,
       "texture_map: Y inputs are equal.  Using X values for scaling.\n", 2, false},
      {{0, 0}, {0, 1}, {5, 5}, {5, 7}, 3,
       "texture_map: X inputs are equal.  Using Y values for scaling.\n", 2, true},
      {{0, 0}, {0, 1}, {5, 5}, {5, 7}, 2,
       "texture_map: X inputs are equal.  Using Y values for scaling.\n", 2, false},
      {{1, 1}, {2, 2}, {3, 3}, {4, 4}, 3,
       "texture_map: X and Y points are equal.  Switching to Translate.\n", 1, true},
      {{1, 1}, {2, 2}, {3, 3}, {4, 4}, 2,
       "texture_map: X and Y points are equal.  Switching to Translate.\n", 1, false},
  };
  for (const auto& c : cases) {
    PeekGeoRef g(2, c.sx, c.sy, c.tx, c.ty);
    CaptureStdout();
    g.process_type(c.requested);
    EXPECT_EQ(GetCapturedStdout(), c.message);
    EXPECT_EQ(g.fitted_type(), c.fitted);
    double sx, sy, tx, ty;
    ASSERT_EQ(g.get_gcp_values(1, sx, sy, tx, ty), 1);
    // The second source y is nonzero in each case, so its sign shows whether the stored point was
    // changed.
    EXPECT_EQ(sy, c.yNegated ? -c.sy[1] : c.sy[1]);
    // Point 0 is always reproduced (source y reversed, as types 1 and 2 are fitted).
    EXPECT_NEAR(g.rms_error(0), 0, 1e-12) << c.message;
  }
  // With equal x values the scale comes from y, and both points are reproduced for either
  // requested type.
  for (int requested : {2, 3}) {
    const double sx[] = {0, 0}, sy[] = {0, 1}, tx[] = {5, 5}, ty[] = {5, 7};
    GeoRef g(2, sx, sy, tx, ty);
    CaptureStdout();
    g.process_type(requested);
    GetCapturedStdout();
    EXPECT_NEAR(g.rms_error(1), 0, 1e-12) << requested;
  }
}

TEST(GeoRefFit, PointsCopiesAndEmptyFits) {
  PeekGeoRef g(2, nullptr, nullptr, nullptr, nullptr);
  double sx = 9, sy = 9, tx = 9, ty = 9;
  EXPECT_EQ(g.get_gcp_values(1, sx, sy, tx, ty), 1);
  // Null arrays mean points at zero, so the four 9s must have been overwritten.
  EXPECT_EQ(sx + sy + tx + ty, 0.0);
  EXPECT_EQ(g.set_gcp_values(2, 1, 1, 1, 1), 0);
  EXPECT_EQ(g.set_gcp_values(-1, 1, 1, 1, 1), 0);
  EXPECT_EQ(g.get_gcp_values(2, sx, sy, tx, ty), 0);
  EXPECT_EQ(g.fitted_type(), 1);  // a defined type before the first fit

  double u = 1, v = 1;
  g.project_point(3, 4, u, v);  // zero fits before the first process_type
  EXPECT_EQ(u, 0.0);
  EXPECT_EQ(v, 0.0);

  g.set_gcp_values(0, 0, 0, 10, 10);
  g.set_gcp_values(1, 1, 2, 12, 14);
  // The copy needs its own points: changing point 0 of g to 5s must leave tx = 10 here.
  PeekGeoRef copy(g);
  g.set_gcp_values(0, 5, 5, 5, 5);
  ASSERT_EQ(copy.get_gcp_values(0, sx, sy, tx, ty), 1);
  EXPECT_EQ(tx, 10.0);
  PeekGeoRef assigned(1, nullptr, nullptr, nullptr, nullptr);
  // The target held one point and must now hold two; assigning it to itself must not lose them.
  assigned = copy;
  EXPECT_EQ(assigned.get_num_gcps(), 2);
  assigned = assigned;
  EXPECT_EQ(assigned.get_num_gcps(), 2);

  // Without points there is nothing to solve, yet projecting either way must not give NaN or
  // infinity.
  GeoRef none(0, nullptr, nullptr, nullptr, nullptr);
  none.process_type(4);
  EXPECT_EQ(none.rms_tot_error(), 0.0);
  none.project_point(1, 1, u, v);
  EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));
  none.reverse_project_point(1, 1, u, v);
  EXPECT_TRUE(std::isfinite(u) && std::isfinite(v));

  CaptureStdout();
  copy.debug_print();
  EXPECT_EQ(GetCapturedStdout(),
            "GeoRef - nGCP == 2\n   <0.000000 0.000000> to <10.000000 10.000000>\n"
            "   <1.000000 2.000000> to <12.000000 14.000000>\n");
}

// The flat functions report success as 1 and failure as 0. The points are those of the affine
// test, so the same mapping is expected.
TEST(GeoRefFit, FlatFunctions) {
  GeoRef* g = GeoRef_new(3);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GeoRef_set_gcp_values(g, 0, 0, 0, 10, 20), 1);
  EXPECT_EQ(GeoRef_set_gcp_values(g, 1, 1, 0, 12, 20), 1);
  EXPECT_EQ(GeoRef_set_gcp_values(g, 2, 0, 1, 10, 23), 1);
  EXPECT_EQ(GeoRef_set_gcp_values(g, 3, 0, 1, 10, 23), 0);
  EXPECT_EQ(GeoRef_process_type(g, 4), 1);
  double u, v, x, y;
  EXPECT_EQ(GeoRef_project_point(g, 1, 1, &u, &v), 1);
  EXPECT_NEAR(u, 12, 1e-12);
  EXPECT_NEAR(v, 23, 1e-12);
  EXPECT_EQ(GeoRef_reverse_project_point(g, 12, 23, &x, &y), 1);
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_NEAR(GeoRef_rms_error(g, 1), 0, 1e-12);
  EXPECT_NEAR(GeoRef_rms_total_error(g), 0, 1e-12);
  GeoRef_delete(g);

  GeoRef_delete(nullptr);
  EXPECT_EQ(GeoRef_process_type(nullptr, 4), 0);
  EXPECT_EQ(GeoRef_project_point(nullptr, 1, 1, &u, &v), 0);
  EXPECT_EQ(GeoRef_rms_total_error(nullptr), 0.0);
  // A negative count still yields an object, one without points, which the caller has to delete.
  GeoRef* empty = GeoRef_new(-4);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GeoRef_set_gcp_values(empty, 0, 1, 1, 1, 1), 0);
  GeoRef_delete(empty);
}

}  // namespace
