#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "foundation/SkInterpolate.h"
#include "foundation/SkInterpolateGrid.h"

namespace {

double weight_sum(cgPointList& out) {
  double s = 0;
  for (int i = 0; i < out.size(); ++i) s += out[i][2];
  return s;
}

TEST(SkInterpolate, InverseDistanceAndClosestPoint) {
  SkInterpolate in(1, 3, 5.0, 10.0);
  in.add_point(10, 0, 0, 0);
  in.add_point(20, 2, 0, 0);
  cgPointList out;
  EXPECT_TRUE(in.project_point(1, 0, 0, out));
  ASSERT_EQ(out.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_DOUBLE_EQ(out[i][0], 1.0);
    EXPECT_DOUBLE_EQ(out[i][2], 0.5);
  }
  EXPECT_EQ(out[0][1] + out[1][1], 30.0);

  in.set_reach(0.5);
  EXPECT_FALSE(in.project_point(1, 0, 0, out));
  ASSERT_EQ(out.size(), 1);
  EXPECT_DOUBLE_EQ(out[0][0], 1.0);
  EXPECT_TRUE(out[0][1] == 10.0 || out[0][1] == 20.0);
  EXPECT_EQ(out[0][2], 1.0);

  // A query on a data point gives that point the whole weight.
  in.set_reach(5.0);
  EXPECT_TRUE(in.project_point(2, 0, 0, out));
  ASSERT_EQ(out.size(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(out[i][2], out[i][1] == 20.0 ? 1.0 : 0.0);
}

TEST(SkInterpolate, ModifiedShepard) {
  SkInterpolate in(2, 2, 4.5, 1.0);
  in.add_point(1, 1, 0, 0);
  in.add_point(2, 0, 2, 0);
  in.add_point(3, 0, 0, -4);
  in.add_point(4, 9, 9, 9);
  cgPointList out;
  EXPECT_TRUE(in.project_point(0, 0, 0, out));
  ASSERT_EQ(out.size(), 3);
  for (int i = 0; i < 3; ++i) {
    const double expected = out[i][1] == 1 ? 0.9 : out[i][1] == 2 ? 0.1 : 0.0;
    EXPECT_NEAR(out[i][2], expected, 1e-12) << out[i][1];
  }
  // One point, or points all at one distance: equal weights, no NaN.
  SkInterpolate equal(2, 1, 3.0, 1.0);
  equal.add_point(1, 1, 0, 0);
  equal.add_point(2, -1, 0, 0);
  EXPECT_TRUE(equal.project_point(0, 0, 0, out));
  ASSERT_EQ(out.size(), 2);
  EXPECT_DOUBLE_EQ(out[0][2], 0.5);
  EXPECT_DOUBLE_EQ(out[1][2], 0.5);
  EXPECT_TRUE(equal.project_point(1, 0, 0, out));  // on a point: its distance becomes 1e-10
  for (int i = 0; i < out.size(); ++i) EXPECT_EQ(out[i][2], out[i][1] == 1 ? 1.0 : 0.0);
}

TEST(SkInterpolate, AnisotropyEmptyDataAndRebuild) {
  SkInterpolate in;
  cgPointList out;
  out.append(cgPoint(1, 1, 1, 0));
  EXPECT_FALSE(in.project_point(0, 0, 0, out));  // no data points
  EXPECT_EQ(out.size(), 0);

  in.add_point(5, 0, 0, 1);  // stored at z = 10
  EXPECT_FALSE(in.project_point(0, 0, 0, out));
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(out[0].z(), 1.0);
  EXPECT_DOUBLE_EQ(out[0][0], 10.0);  // the query's z is not scaled
  in.set_reach(10.0);
  EXPECT_TRUE(in.project_point(0, 0, 0, out));
  EXPECT_EQ(out[0].z(), 1.0);
  in.clear_data();
  EXPECT_FALSE(in.project_point(0, 0, 0, out));
  in.add_point(7, 3, 0, 0);  // the tree is built anew
  EXPECT_TRUE(in.project_point(0, 0, 0, out));
  EXPECT_EQ(out[0][1], 7.0);
}

TEST(SkInterpolate, WeightsSumToOne) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0, 50);
  for (int method : {1, 2}) {
    SkInterpolate in(method, 3, 8.0, 2.0);
    for (int i = 0; i < 2000; ++i) in.add_point(i, u(rng), u(rng), u(rng) * 0.2);
    in.set_pow(method == 1 ? 3 : 2);
    cgPointList out;
    for (int q = 0; q < 100; ++q) {
      const bool within = in.project_point(u(rng), u(rng), u(rng) * 0.4, out);
      ASSERT_GE(out.size(), 1);
      EXPECT_NEAR(weight_sum(out), 1.0, 1e-12);
      for (int i = 0; i < out.size(); ++i) {
        EXPECT_GE(out[i][2], 0.0);
        if (within) {
          EXPECT_LE(out[i][0], 8.0);
        }
      }
    }
  }
}

TEST(SkInterpolateGrid, CornersLayersAndWeights) {
  SkInterpolateGrid g(3, 2, 2, true);
  EXPECT_EQ(g.size(), 12);
  EXPECT_EQ(g[5][0], -1.0);
  int value = 0;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) g.set_point(value++, i, j, k, i, j, 10 * k);
  EXPECT_EQ(g[(1 * 2 + 1) * 3 + 2][0], 11.0);  // node (2, 1, 1)
  EXPECT_EQ(g[11].x(), 2.0);

  cgPointList out;
  EXPECT_TRUE(g.project_point(0, 0, 0, 0, 0, 0, out));
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(out[0][1], 0.0);
  EXPECT_EQ(out[0][2], 1.0);
  EXPECT_TRUE(g.project_point(3, 2, 1, 0, 0, 0, out));  // the far corner, and the layer below
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0][1], 11.0);
  EXPECT_EQ(out[1][1], 5.0);
  EXPECT_TRUE(g.project_point(1, 1, 1, 1, 1, 10, out));  // four around, four below
  EXPECT_EQ(out.size(), 8);
  EXPECT_NEAR(weight_sum(out), 1.0, 1e-12);

  SkInterpolateGrid flat(3, 2, 2, false);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 2; ++j) flat.set_point(1, i, j, 1, i, j, 0);
  EXPECT_TRUE(flat.project_point(3, 2, 1, 0, 0, 0, out));
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(out[0].x(), 2.0);
  EXPECT_TRUE(flat.project_point(1, 1, 0, 0, 0, 0, out));  // every node of layer 0 unset
  EXPECT_EQ(out.size(), 0);
  EXPECT_TRUE(flat.project_point(1, 1, 2, 0, 0, 0, out));  // k = nk: nothing, and no layer below
  EXPECT_EQ(out.size(), 0);
  EXPECT_TRUE(flat.project_point(-5, 9, 1, 0, 0, 0, out));  // outside the grid: no node is read
  EXPECT_EQ(out.size(), 0);
  EXPECT_THROW(flat.set_point(1, -1, 0, 0, 0, 0, 0), std::invalid_argument);
}

TEST(SkInterpolateGrid, WeightsGrowWithTheSquaredDistance) {
  SkInterpolateGrid g(2, 1, 1, false);
  g.set_point(7, 0, 0, 0, 0, 0, 0);
  g.set_point(8, 1, 0, 0, 4, 0, 0);
  cgPointList out;
  EXPECT_TRUE(g.project_point(1, 0, 0, 1, 0, 0, out));
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0][1], 8.0);  // (i, j, k) comes before (i - 1, j, k)
  EXPECT_DOUBLE_EQ(out[0][0], 3.0);
  EXPECT_DOUBLE_EQ(out[0][2], 0.9);
  EXPECT_DOUBLE_EQ(out[1][2], 0.1);
  // Every node at distance 0: equal weights rather than 0 / 0.
  SkInterpolateGrid same(2, 1, 1, false);
  same.set_point(1, 0, 0, 0, 0, 0, 0);
  same.set_point(2, 1, 0, 0, 0, 0, 0);
  EXPECT_TRUE(same.project_point(1, 0, 0, 0, 0, 0, out));
  EXPECT_EQ(out[0][2], 0.5);
  EXPECT_EQ(out[1][2], 0.5);
  // Set points past the end grow the list; impossible dimensions give an empty grid.
  g.set_point(9, 0, 0, 3, 0, 0, 0);
  EXPECT_EQ(g.size(), 7);
  SkInterpolateGrid huge(100000, 100000, 100000, true);
  EXPECT_EQ(huge.size(), 0);
  EXPECT_TRUE(huge.project_point(1, 1, 1, 0, 0, 0, out));
  EXPECT_EQ(out.size(), 0);
}

}  // namespace
