/*
 * Checks the point list, the segment list and the triangle vector: growth, indexing, insertion,
 * sorting, extents, projection and splitting. The containers differ where one might expect them to
 * agree, for example in whether an index past the end grows the container or throws, and the tests
 * pin these differences down. Points carrying a data value next to their x coordinate make both
 * orders visible, so a sort by one can be told from a sort by the other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "foundation/cgPointList.h"
#include "foundation/cgSegmentList.h"
#include "foundation/cgTriangleVec.h"

// The segment list keeps its operations private; the tests reach them through this friend.
struct cgSegmentListAccess {
  cgSegmentList& l;
  int size() { return l.size(); }
  void append(const cgSegment& s) { l.append(s); }
  void prepend(const cgSegment& s) { l.prepend(s); }
  // The cast selects the base list's append, which accepts any element and not just segments.
  void append(const cgElement& e) { static_cast<cgList&>(l).append(e); }
  void clear() { l.clear(); }
  cgBox extents() { return l.GetExtents(); }
  void project(const cgVector& v, cgSegmentList& t) { l.ProjectToList(v, t); }
  void copy(cgSegmentList& t, double m) { l.CopyToList(t, m); }
  void extend(const cgBox& b, double step) { l.ExtendToBox(b, step); }
  const cgSegment& at(int i) { return l.segments[static_cast<std::size_t>(i)]; }
};

namespace {

cgPoint P(double x, double y, double z) { return cgPoint(x, y, z, 0); }
// Passes the address of its own parameter, which is gone after the return, so it relies on the
// point keeping its own copy of the value.
cgPoint V(double x, double v) { return cgPoint(x, 0, 0, 1, &v); }

std::vector<double> xs(cgPointList& l) {
  std::vector<double> out;
  for (int i = 0; i < l.size(); ++i) out.push_back(l[i].x());
  return out;
}

TEST(cgPointList, SizeEmptyAndGrowth) {
  cgPointList l;
  EXPECT_EQ(l.size(), 0);
  EXPECT_TRUE(l.empty());
  l.resize(10);
  EXPECT_EQ(l.size(), 0);
  // A list with reserved room but no points is not empty(): that call goes by the storage, while
  // size() counts points. Use size() to ask whether there are points.
  EXPECT_FALSE(l.empty());
  l.clear();
  EXPECT_TRUE(l.empty());

  // Indexing past the end extends the list: index 5 gives size 6, with the points before it at the
  // origin. Negative indices throw instead.
  l[5] = P(7, 0, 0);
  EXPECT_EQ(l.size(), 6);
  EXPECT_EQ(l[0], P(0, 0, 0));
  EXPECT_EQ(l.at(5), P(7, 0, 0));
  EXPECT_THROW(l[-1], std::invalid_argument);

  cgPointList many;
  for (int i = 0; i < 101; ++i) many.append(P(i, 0, 0));
  EXPECT_EQ(many.size(), 101);
  many[199];  // inside the capacity of 200: no growth needed ...
  EXPECT_EQ(many.size(), 200);
  many.grow_size() = 7;
  many[200];  // ... one more grows by the new step
  EXPECT_EQ(many.size(), 201);

  cgPointList three;
  for (double x : {1, 2, 3}) three.append(P(x, 0, 0));
  three.prepend(P(0, 0, 0));
  EXPECT_EQ(xs(three), (std::vector<double>{0, 1, 2, 3}));
  // Places two copies before index 2, so the points 2 and 3 move back by two.
  three.insert(2, P(9, 0, 0), 2);
  EXPECT_EQ(xs(three), (std::vector<double>{0, 1, 9, 9, 2, 3}));
  three.insert(99, P(5, 0, 0), 1);  // past the end: at the end
  EXPECT_EQ(xs(three), (std::vector<double>{0, 1, 9, 9, 2, 3, 5}));
  three.append(three[0]);  // a point of the list itself
  EXPECT_EQ(three[7], P(0, 0, 0));
  three.append(static_cast<const cgElement&>(cgSegment()));  // not a point: ignored
  EXPECT_EQ(three.size(), 8);
}

TEST(cgPointList, CopyProjectAndExtents) {
  cgPointList a;
  a.append(V(1, 4));
  a.append(P(-2, 0, 3));
  // The new point is complete before the assignment starts, so it can take its value from the
  // element it replaces.
  a[0] = cgPoint(1, 5, 0, 1, a[0].data());
  cgPointList b;
  b.CopyFromList(a);
  EXPECT_EQ(b.size(), 2);
  EXPECT_EQ(b[0].num_data(), 1);
  EXPECT_EQ(b[0].data()[0], 4.0);
  const cgBox box = a.GetExtents();
  // The box is formed per axis: its corner (1, 5, 3) takes x and y from one point and z from the
  // other.
  EXPECT_EQ(box.min, P(-2, 0, 0));
  EXPECT_EQ(box.max, P(1, 5, 3));
  cgPointList empty;
  EXPECT_TRUE(empty.GetExtents().IsPoint());
  EXPECT_EQ(empty.GetExtents().min, P(0, 0, 0));

  // Source and target are the same list here, so the loop must stop at the original two points
  // rather than chase those it appends.
  b.ProjectToList(cgVector(1, 1, 1), b);  // appends, without clearing
  EXPECT_EQ(b.size(), 4);
  EXPECT_EQ(b[2], P(2, 6, 1));
  EXPECT_EQ(b[2].num_data(), 1);
}

TEST(cgPointList, Sorting) {
  cgPointList l;
  // Gives x = 7, 9, 8 with values 3, 1, 2, so ascending values mean descending x and the two sort
  // orders are opposite.
  for (double v : {3, 1, 2}) l.append(V(10 - v, v));
  l.do_sort_by_data(0, 0);
  EXPECT_EQ(xs(l), (std::vector<double>{9, 8, 7}));
  l.do_sort(cgPointList::Compare);
  EXPECT_EQ(xs(l), (std::vector<double>{7, 8, 9}));
  // With first greater than last every pair compares equal: the order stays.
  l.do_sort_by_data(1, 0);
  EXPECT_EQ(xs(l), (std::vector<double>{7, 8, 9}));
  l.do_sort_by_data(0, 1000);  // a range past the values of every point
  EXPECT_EQ(xs(l), (std::vector<double>{9, 8, 7}));
  // Data values past a point's own count compare as 0.0.
  const double two[] = {0, 5};
  const cgPoint shorter = V(0, 0), longer(0, 0, 0, 2, two);
  EXPECT_EQ(cgPointList::CompareByData(&shorter, &longer), -1);

  // The tolerant order: x within 0.5 is equal, then the data value decides.
  cgPointList t;
  // The first two points count as equal in x, 0.3 apart, so their values 2 and 1 swap them. The
  // third stays last despite its value 0, because x = 5 is outside the tolerance.
  t.append(cgPoint(0.3, 0, 0, 1, std::vector<double>{2}.data()));
  t.append(cgPoint(0.0, 0, 0, 1, std::vector<double>{1}.data()));
  t.append(cgPoint(5.0, 0, 0, 1, std::vector<double>{0}.data()));
  t.do_sort_with_data(0, 0, 0.5, 0.5, 0.5, nullptr);
  EXPECT_EQ(xs(t), (std::vector<double>{0.0, 0.3, 5.0}));
}

TEST(cgPointList, SortSurvivesAnIntransitiveOrder) {
  // Points 0.4 apart with a tolerance of 0.5: a chain of "equal" neighbours whose ends differ.
  cgPointList l;
  // 7919 shares no factor with 2000, so the remainders visit each of 0 to 1999 once in scattered
  // order. Only the count is checked, as such an order has no single right result.
  for (int i = 0; i < 2000; ++i) l.append(P((i * 7919 % 2000) * 0.4, 0, 0));
  l.do_sort_with_data(0, 0, 0.5, 0.5, 0.5, nullptr);
  EXPECT_EQ(l.size(), 2000);
}

TEST(cgSegmentList, ExtentsProjectionAndSplitting) {
  cgSegmentList list;
  cgSegmentListAccess a{list};
  EXPECT_EQ(a.extents().max, P(0, 0, 0));
  a.append(cgSegment(0, 0, 0, 2, 3, 4));
  EXPECT_EQ(a.extents().min, P(0, 0, 0));
  EXPECT_EQ(a.extents().max, P(2, 3, 4));
  a.prepend(cgSegment(5, -1, 1, 4, 0, 0));
  EXPECT_EQ(a.at(0).p0, P(5, -1, 1));
  EXPECT_EQ(a.extents().min, P(0, -1, 0));
  EXPECT_EQ(a.extents().max, P(5, 3, 4));
  a.append(static_cast<const cgElement&>(P(1, 1, 1)));  // not a segment: ignored
  EXPECT_EQ(a.size(), 2);

  cgSegmentList moved;
  cgSegmentListAccess m{moved};
  m.append(cgSegment());
  a.project(cgVector(1, 0, 0), moved);  // clears the target first
  // The segment added beforehand is gone and only the two projected ones remain, unlike the point
  // list, whose projection appends.
  EXPECT_EQ(m.size(), 2);
  EXPECT_EQ(m.at(1).p1, P(3, 3, 4));

  struct Case {
    double length;
    int pieces;
  };
  // With a limit of 1.0, length 2.5 gives three pieces of about 0.833. Length 2 also gives three,
  // not two, while length 1, equal to the limit, stays whole.
  for (const Case& c : {Case{2.5, 3}, Case{2, 3}, Case{1, 1}, Case{0.5, 1}}) {
    cgSegmentList one, out;
    cgSegmentListAccess o{one}, t{out};
    const double v = 3.0;
    o.append(cgSegment(cgPoint(0, 0, 0, 1, &v), P(c.length, 0, 0)));
    o.copy(out, 1.0);
    ASSERT_EQ(t.size(), c.pieces) << c.length;
    for (int i = 0; i < c.pieces; ++i) EXPECT_NEAR(t.at(i).Length(), c.length / c.pieces, 1e-12);
    EXPECT_EQ(t.at(0).p0.num_data(), 1);
    EXPECT_EQ(t.at(c.pieces - 1).p1, P(c.length, 0, 0));
  }
}

TEST(cgSegmentList, ExtendToBoxGrowsOutwardAndStops) {
  cgSegmentList list;
  cgSegmentListAccess a{list};
  a.append(cgSegment(0, 0, 0, 1, 0, 0));
  // Pieces are added at both ends until each end lies beyond the box, so the outermost start is at
  // index 0 and the outermost end in the last segment.
  a.extend(cgBox(-2, -1, -1, 3, 1, 1), 1.0);
  ASSERT_GT(a.size(), 1);
  EXPECT_LT(a.at(0).p0.x(), -2.0);
  EXPECT_GT(a.at(a.size() - 1).p1.x(), 3.0);
  const int n = a.size();
  a.extend(cgBox(-2, -1, -1, 3, 1, 1), 0.0);  // a zero step never leaves the box: nothing
  EXPECT_EQ(a.size(), n);
  cgSegmentList dot;
  cgSegmentListAccess d{dot};
  // A segment of zero length has no direction to extend in, so the list must stay as it is.
  d.append(cgSegment(0, 0, 0, 0, 0, 0));
  d.extend(cgBox(-1, -1, -1, 1, 1, 1), 1.0);
  EXPECT_EQ(d.size(), 1);
}

TEST(cgTriangleVec, ResizeIndexAndOrder) {
  cgTriangleVec v;
  EXPECT_EQ(v.size(), 0);
  // Unlike the point list, resize here creates elements that count towards size(), and indexing
  // past them throws instead of growing.
  v.resize(2);
  EXPECT_EQ(v.size(), 2);
  EXPECT_EQ(v[1].p0, P(0, 0, 0));
  EXPECT_THROW(v[2], std::invalid_argument);
  EXPECT_THROW(v[-1], std::invalid_argument);
  cgTriangle t(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
  v.prepend(t);
  v.append(t);
  EXPECT_EQ(v.size(), 4);
  EXPECT_DOUBLE_EQ(v[0].Area(), 0.5);
  EXPECT_DOUBLE_EQ(v[1].Area(), 0.0);
  EXPECT_DOUBLE_EQ(v[3].Area(), 0.5);
}

}  // namespace
