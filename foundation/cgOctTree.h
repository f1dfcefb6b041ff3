// cgOctTree, the abstract octree node, and cgPointTree, its point-storing form: a complete
// octree built to a fixed depth, points kept in the leaves, answering the nearest point to a
// query point and the points within a radius of it. A search writes the nodes' marks (and, in
// store-distance mode, the stored points' first data values): one search at a time per tree.
#pragma once

#include "foundation/cgBox.h"
#include "foundation/cgPointList.h"

class cgOctTree {
 public:
  virtual ~cgOctTree();
  cgOctTree(const cgOctTree&) = delete;
  cgOctTree& operator=(const cgOctTree&) = delete;

  double GetDistance(const cgPoint& p) const { return box->GetDistance(p); }
  void GetMinMaxDistance(const cgPoint& p, double& nearest, double& farthest) const {
    box->GetMinMaxDistance(p, nearest, farthest);
  }
  // Replaces the tag data with a copy of n values (none when n is not positive); the tree
  // itself never reads them.
  void SetTagData(long n, const double* values);
  double* GetTagData() { return tagData; }
  void Mark() { marked = 1; }
  bool Marked() const { return marked != 0; }

  virtual void Populate(cgList& list) = 0;
  virtual void AddElement(const cgElement& e) = 0;

 protected:
  cgOctTree();
  virtual void SetupChildren(cgOctTree* parent, int depth, const cgPoint& lo, const cgPoint& hi) = 0;
  // Clears the mark of this node and of all its descendants.
  void ClearMarks();
  // Stores the depth and the box; an inner node hands each octant its corners and depth - 1.
  void SetupChildrenMain(cgOctTree* parent, int depth, const cgPoint& lo, const cgPoint& hi);
  // Corners of octant k: bit 0 takes the upper half in y, bit 1 in x, bit 2 in z.
  cgPoint getChildMin(int k) const;
  cgPoint getChildMax(int k) const;
  bool IsLeaf() const { return depth == 0; }

  cgBox* box = nullptr;
  cgOctTree* children[8] = {};
  double* tagData = nullptr;
  int depth = 0;  // levels below this node; 0 in a leaf
  int marked = 0;
};

class cgPointTree : public cgOctTree {
 public:
  cgPointTree();
  // The root of a complete tree of the given depth over the box between the corners. Points
  // outside the box are kept too, in the leaves of their octants.
  cgPointTree(int depth, const cgPoint& lo, const cgPoint& hi);
  ~cgPointTree() override;

  void Populate(cgPointList& list);
  void Populate(cgList& list) override;  // the list being a cgPointList
  void AddElement(const cgElement& e) override;  // the element being a cgPoint
  void AddPoint(const cgPoint& p) { AddElement(p); }

  // The nearest stored point (the first of equally near ones) and its distance; false when the
  // tree holds no point.
  bool FindClosestPoint(const cgPoint& p, cgPoint& closest, double& distance);
  // Clears target and appends the points within r of p (traversal order: octants 0 to 7, depth
  // first, each leaf in insertion order); returns their number. storeDistance writes each
  // point's distance into its first data value (when it has one) before it is copied;
  // wholeLeaf (ignored with storeDistance) takes every point of a leaf that is searched.
  int FindPointsWithinDistance(const cgPoint& p, double r, bool storeDistance, cgPointList& target,
                               bool wholeLeaf);

 protected:
  void SetupChildren(cgOctTree* parent, int depth, const cgPoint& lo, const cgPoint& hi) override;
  cgPointTree* GetChild(const int& k) const { return static_cast<cgPointTree*>(children[k]); }
  int GetChildOctant(const cgPoint& p) const;
  bool FindClosestPointImpl(const cgPoint& p, cgPoint& closest, double& distance);
  int AddClosePointsToList(const cgPoint& p, cgPointList& target, double r, bool storeDistance, bool wholeLeaf);
  int AddAllToList(cgPointList& target);

  cgPointList points;  // the points of a leaf
};
