/*
 * Tests an octree of points that answers two questions: which point is closest, and which points
 * lie within a distance. The tree is built with a depth and a box, points are added one by one or
 * from a list, and searches write their results into objects supplied by the caller. Small
 * hand-placed trees fix the octant numbering, ties and the storing of distances. A final test
 * compares trees of several depths with a plain scan over the same points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "foundation/cgOctTree.h"

namespace {

cgPoint P(double x, double y, double z) { return cgPoint(x, y, z, 0); }

// Opens the root's own octant rule and corners to the tests.
struct ProbeTree : cgPointTree {
  using cgPointTree::cgPointTree;
  using cgPointTree::GetChildOctant;
  using cgPointTree::getChildMax;
  using cgPointTree::getChildMin;
};

// Sorts the coordinates because a tree search and a linear scan may report the same points in
// different orders.
std::vector<std::tuple<double, double, double>> coords(cgPointList& l) {
  std::vector<std::tuple<double, double, double>> out;
  for (int i = 0; i < l.size(); ++i) out.emplace_back(l[i].x(), l[i].y(), l[i].z());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(cgPointTree, OctantsAndLeaves) {
  // Depth 2 halves the side of 8 twice, giving leaves of side 2, four along each axis.
  ProbeTree tree(2, P(0, 0, 0), P(8, 8, 8));
  // The numbers add 1 for upper y, 2 for upper x and 4 for upper z: (5, 1, 7) is 2 + 4 = 6. A
  // coordinate must exceed the middle to count as upper.
  EXPECT_EQ(tree.GetChildOctant(P(5, 1, 7)), 6);  // x and z upper, y lower
  EXPECT_EQ(tree.GetChildOctant(P(4, 5, 1)), 1);  // on the mid-plane x = 4: lower x
  EXPECT_EQ(tree.GetChildOctant(P(4.01, 4.01, 4.01)), 7);
  EXPECT_EQ(tree.getChildMin(6), P(4, 0, 4));
  EXPECT_EQ(tree.getChildMax(6), P(8, 4, 8));
  EXPECT_EQ(tree.getChildMin(1), P(0, 4, 0));
  EXPECT_EQ(tree.getChildMax(1), P(4, 8, 4));
  EXPECT_EQ(tree.getChildMin(7), P(4, 4, 4));
  // An octant number above 7 gives the same corners as octant 7.
  EXPECT_EQ(tree.getChildMin(12), P(4, 4, 4));
  EXPECT_EQ(tree.getChildMax(12), P(8, 8, 8));

  // 64 leaves of size 2: one point at the centre of each, and a leaf searched whole holds
  // exactly that point.
  for (double x : {1, 3, 5, 7})
    for (double y : {1, 3, 5, 7})
      for (double z : {1, 3, 5, 7}) tree.AddPoint(P(x, y, z));
  cgPointList found;
  for (double c : {1, 3, 5, 7}) {
    // The last argument takes whole leaves without testing each point's distance, so a count of 1
    // shows that the leaf holds just its own point. The radius of 0.1 stays clear of the
    // neighbouring leaves, whose faces are 1 away.
    EXPECT_EQ(tree.FindPointsWithinDistance(P(c, 8 - c, c), 0.1, false, found, true), 1);
    EXPECT_EQ(found[0], P(c, 8 - c, c));
  }
  EXPECT_EQ(tree.FindPointsWithinDistance(P(4, 4, 4), 20, false, found, false), 64);
}

TEST(cgPointTree, ClosestPoint) {
  cgPointTree tree(1, P(0, 0, 0), P(8, 8, 8));
  cgPoint closest;
  double distance = 0;
  EXPECT_FALSE(tree.FindClosestPoint(P(7, 7, 6), closest, distance));
  for (const cgPoint& p : {P(1, 1, 1), P(7, 7, 7), P(6, 6, 6)}) tree.AddPoint(p);
  EXPECT_TRUE(tree.FindClosestPoint(P(7, 7, 6), closest, distance));
  EXPECT_EQ(closest, P(7, 7, 7));
  EXPECT_DOUBLE_EQ(distance, 1.0);

  // Of equally near points the first in octant order wins, also when the query's own leaf
  // holds the other one.
  cgPointTree tie(1, P(0, 0, 0), P(8, 8, 8));
  // Both points are exactly 2 from the query. A search that started in the query's own leaf and
  // accepted only strictly nearer points afterwards would return the wrong one of the two.
  tie.AddPoint(P(6.5, 4.5, 4.5));  // octant 7, the query's own
  tie.AddPoint(P(2.5, 4.5, 4.5));  // octant 5
  EXPECT_TRUE(tie.FindClosestPoint(P(4.5, 4.5, 4.5), closest, distance));
  EXPECT_EQ(closest, P(2.5, 4.5, 4.5));
  EXPECT_EQ(distance, 2.0);

  // With depth 0 the root is itself the leaf and scans its points directly.
  cgPointTree leaf(0, P(0, 0, 0), P(8, 8, 8));
  EXPECT_FALSE(leaf.FindClosestPoint(P(1, 1, 1), closest, distance));
  leaf.AddPoint(P(2, 2, 2));
  leaf.AddPoint(P(3, 3, 3));
  EXPECT_TRUE(leaf.FindClosestPoint(P(3, 3, 4), closest, distance));
  EXPECT_EQ(closest, P(3, 3, 3));
}

TEST(cgPointTree, WithinDistanceStoresDistances) {
  cgPointTree tree(1, P(0, 0, 0), P(4, 4, 4));
  const double v = -1.0;
  // The value -1 cannot be a distance, so it shows whether a search has written to the point.
  tree.AddPoint(cgPoint(1, 1, 1, 1, &v));
  tree.AddPoint(cgPoint(3, 3, 3, 1, &v));
  cgPointList found;
  EXPECT_EQ(tree.FindPointsWithinDistance(P(0, 0, 0), 2, false, found, false), 1);
  EXPECT_EQ(found[0], P(1, 1, 1));
  EXPECT_EQ(found[0].data()[0], -1.0);
  // Even with whole leaves only one point is found: the leaf of (3, 3, 3) starts at (2, 2, 2),
  // about 3.46 from the origin and beyond the radius of 2.
  EXPECT_EQ(tree.FindPointsWithinDistance(P(0, 0, 0), 2, true, found, true), 1);
  EXPECT_DOUBLE_EQ(found[0].data()[0], std::sqrt(3.0));
  EXPECT_EQ(tree.FindPointsWithinDistance(P(0, 0, 0), 2, false, found, false), 1);
  EXPECT_DOUBLE_EQ(found[0].data()[0], std::sqrt(3.0));  // written into the stored point

  // Far from the root box: nothing, and the target is emptied.
  EXPECT_EQ(tree.FindPointsWithinDistance(P(10, 0, 0), 2, false, found, false), 0);
  EXPECT_EQ(found.size(), 0);

  // Store-distance mode takes points without data values without writing to them.
  cgPointTree bare(1, P(0, 0, 0), P(4, 4, 4));
  bare.AddPoint(P(1, 1, 1));
  EXPECT_EQ(bare.FindPointsWithinDistance(P(0, 0, 0), 2, true, found, false), 1);
  EXPECT_EQ(found[0].num_data(), 0);

  cgPointTree root(0, P(0, 0, 0), P(4, 4, 4));
  root.AddPoint(cgPoint(1, 1, 1, 1, &v));
  root.AddPoint(cgPoint(3, 3, 3, 1, &v));
  EXPECT_EQ(root.FindPointsWithinDistance(P(0, 0, 0), 2, true, found, false), 1);
  EXPECT_DOUBLE_EQ(found[0].data()[0], std::sqrt(3.0));
  // Here both points share the root leaf, so (3, 3, 3) is returned although it lies about 5.2
  // away.
  EXPECT_EQ(root.FindPointsWithinDistance(P(0, 0, 0), 2, false, found, true), 2);  // the whole leaf
}

TEST(cgPointTree, TagData) {
  cgPointTree tree(0, P(0, 0, 0), P(1, 1, 1));
  EXPECT_EQ(tree.GetTagData(), nullptr);
  const double values[] = {1, 2};
  tree.SetTagData(2, values);
  EXPECT_EQ(tree.GetTagData()[1], 2.0);
  // A count of zero drops the tag data even though a pointer is passed, and GetTagData() is null
  // again.
  tree.SetTagData(0, values);
  EXPECT_EQ(tree.GetTagData(), nullptr);
  EXPECT_FALSE(tree.Marked());
  tree.Mark();
  EXPECT_TRUE(tree.Marked());
}

TEST(cgPointTree, SearchesAgreeWithBruteForce) {
  std::mt19937 rng(44);
  std::uniform_real_distribution<double> u(0, 100);
  cgPointList points;
  for (int i = 0; i < 10000; ++i) {
    const double index = i;
    // Each point carries a value so that the distance-storing searches have a place to write.
    // Scaling z by 0.3 makes the box flat, so the leaves are not cubes.
    points.append(cgPoint(u(rng), u(rng), u(rng) * 0.3, 1, &index));
  }
  const cgBox extents = points.GetExtents();
  for (int depth = 0; depth <= 4; ++depth) {
    // The box fits the points exactly, so the outermost ones lie on its faces and must still be
    // stored and found.
    cgPointTree tree(depth, extents.min, extents.max);
    tree.Populate(points);
    for (int q = 0; q < 40; ++q) {
      // Queries inside the cloud and around it.
      const cgPoint p(u(rng) * 1.2 - 10, u(rng) * 1.2 - 10, u(rng) * 0.4 - 5, 0);
      double best = 1e300;
      for (int i = 0; i < points.size(); ++i) best = std::min(best, p.GetDistance(points[i]));
      cgPoint closest;
      double distance = 0;
      ASSERT_TRUE(tree.FindClosestPoint(p, closest, distance));
      EXPECT_EQ(distance, best) << depth;
      // Compares distances rather than points, since the scan records no winner and a tie would
      // leave the choice open.
      EXPECT_EQ(p.GetDistance(closest), best);

      const double r = 2 + q % 9;
      cgPointList expected;
      for (int i = 0; i < points.size(); ++i)
        if (p.GetDistance(points[i]) <= r) expected.append(points[i]);
      cgPointList found;
      // Odd queries overwrite values with distances. The comparison with the scan uses coordinates
      // alone, so values left by earlier queries do not disturb it.
      const bool store = q % 2 == 1;
      EXPECT_EQ(tree.FindPointsWithinDistance(p, r, store, found, false), expected.size());
      EXPECT_EQ(coords(found), coords(expected)) << depth << " " << q;
      for (int i = 0; store && i < found.size(); ++i) EXPECT_DOUBLE_EQ(found[i].data()[0], p.GetDistance(found[i]));
    }
  }
}

}  // namespace
