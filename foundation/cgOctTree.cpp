/*
 * Builds a complete octree over a box and walks it to find points near a query point. Setup
 * alternates between SetupChildren, which creates missing nodes, and SetupChildrenMain, which
 * gives a node its depth and box and calls SetupChildren on its octants. Insertion goes down by
 * box midpoints to one leaf. Searches compare the query with the boxes of the octants to leave out
 * whole subtrees, so the boxes must be in place before a search.
 */
#include "foundation/cgOctTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
const double kFar = 1e15;      // starting distance of the nearest-point search
const double kNoPoint = 1e16;  // distance of the last point of a node without points
}  // namespace

cgOctTree::cgOctTree() = default;

cgOctTree::~cgOctTree() {
  delete box;
  for (cgOctTree*& child : children) delete child;
  delete[] tagData;
}

void cgOctTree::SetTagData(long n, const double* values) {
  delete[] tagData;
  tagData = nullptr;
  if (n <= 0) return;
  tagData = new double[static_cast<std::size_t>(n)]();
  if (values != nullptr) std::memcpy(tagData, values, sizeof(double) * static_cast<std::size_t>(n));
}

void cgOctTree::ClearMarks() {
  // FindClosestPointImpl sets marks and never removes them, so a mark left from an earlier query
  // would hide an octant from the next one.
  marked = 0;
  if (IsLeaf()) return;
  for (cgOctTree* child : children)
    if (child != nullptr) child->ClearMarks();
}

void cgOctTree::SetupChildrenMain(cgOctTree* parent, int d, const cgPoint& lo, const cgPoint& hi) {
  // Depth and box must be in place before the loop: IsLeaf reads the one, getChildMin and
  // getChildMax the other. A negative depth counts as 0.
  depth = d > 0 ? d : 0;
  delete box;
  box = new cgBox(lo, hi);
  if (IsLeaf()) return;
  for (int k = 0; k < 8; ++k)
    if (children[k] != nullptr) children[k]->SetupChildren(this, depth - 1, getChildMin(k), getChildMax(k));
}

cgPoint cgOctTree::getChildMin(int k) const {
  if (k == 0) return box->min;
  const cgPoint& lo = box->min;
  const cgPoint& hi = box->max;
  const double mx = 0.5 * (lo.x() + hi.x()), my = 0.5 * (lo.y() + hi.y()), mz = 0.5 * (lo.z() + hi.z());
  // A k outside 0 to 6 is taken as octant 7. In a box from 0 to 8 on each axis, octant 5 (bits 0
  // and 2) runs from (0, 4, 4) to (4, 8, 8).
  if (k < 0 || k >= 7) return cgPoint(mx, my, mz, 0);
  return cgPoint(k & 2 ? mx : lo.x(), k & 1 ? my : lo.y(), k & 4 ? mz : lo.z(), 0);
}

cgPoint cgOctTree::getChildMax(int k) const {
  const cgPoint& lo = box->min;
  const cgPoint& hi = box->max;
  if (k < 0 || k >= 7) return hi;
  const double mx = 0.5 * (lo.x() + hi.x()), my = 0.5 * (lo.y() + hi.y()), mz = 0.5 * (lo.z() + hi.z());
  return cgPoint(k & 2 ? hi.x() : mx, k & 1 ? hi.y() : my, k & 4 ? hi.z() : mz, 0);
}

cgPointTree::cgPointTree() = default;

cgPointTree::cgPointTree(int d, const cgPoint& lo, const cgPoint& hi) {
  // Made here so that a tree of depth 0, a single leaf, has a box too; SetupChildrenMain replaces
  // it in deeper trees.
  box = new cgBox(lo, hi);
  if (d > 0) SetupChildren(nullptr, d, lo, hi);
}

cgPointTree::~cgPointTree() = default;

void cgPointTree::SetupChildren(cgOctTree* parent, int d, const cgPoint& lo, const cgPoint& hi) {
  if (d > 0)
    for (cgOctTree*& child : children)
      if (child == nullptr) child = new cgPointTree();
  SetupChildrenMain(parent, d, lo, hi);
}

void cgPointTree::Populate(cgPointList& list) {
  for (int i = 0; i < list.size(); ++i) AddElement(list[i]);
}

void cgPointTree::Populate(cgList& list) {
  if (cgPointList* points = dynamic_cast<cgPointList*>(&list)) Populate(*points);
}

int cgPointTree::GetChildOctant(const cgPoint& p) const {
  // The tests are strict, so a point on a middle plane goes to the lower half: in a box from 0 to
  // 8 on each axis, (5, 4, 1) lands in octant 2.
  const cgPoint& lo = box->min;
  const cgPoint& hi = box->max;
  return (p.y() > 0.5 * (lo.y() + hi.y()) ? 1 : 0) + (p.x() > 0.5 * (lo.x() + hi.x()) ? 2 : 0) +
         (p.z() > 0.5 * (lo.z() + hi.z()) ? 4 : 0);
}

void cgPointTree::AddElement(const cgElement& e) {
  const cgPoint* p = dynamic_cast<const cgPoint*>(&e);
  if (p == nullptr) return;
  cgPointTree* node = this;
  while (!node->IsLeaf()) node = node->GetChild(node->GetChildOctant(*p));
  node->points.append(*p);
}

bool cgPointTree::FindClosestPoint(const cgPoint& p, cgPoint& closest, double& distance) {
  distance = kFar;
  if (IsLeaf() && points.empty()) return false;
  ClearMarks();
  // The points of p's own leaf bound the answer from above. Starting the search just beyond the
  // nearest of them prunes far boxes early, yet the search still meets the nearest point in
  // its order (the first of equally near ones wins, as when starting from 1e15).
  double bound = kFar;
  cgPointTree* leaf = this;
  while (!leaf->IsLeaf()) leaf = leaf->GetChild(leaf->GetChildOctant(p));
  for (int i = 0; i < leaf->points.size(); ++i) bound = std::min(bound, p.GetDistance(leaf->points[i]));
  // The search accepts only points strictly nearer than distance; starting at bound itself would
  // reject the very point that gave it.
  if (bound < kFar) distance = std::nextafter(bound, kFar);
  // False also comes from a walk that was not cut short, so the distance decides whether a point
  // was found.
  if (FindClosestPointImpl(p, closest, distance)) return true;
  return distance < kFar;
}

bool cgPointTree::FindClosestPointImpl(const cgPoint& p, cgPoint& closest, double& distance) {
  if (IsLeaf() && points.empty()) return false;
  if (!IsLeaf()) {
    for (int k = 0; k < 8; ++k) {
      cgPointTree* child = GetChild(k);
      if (child->GetDistance(p) >= distance) child->Mark();
      if (!child->Marked() && child->FindClosestPointImpl(p, closest, distance)) return true;
    }
  }
  // Stays above the face distances of ordinary coordinates, so an inner node, which holds no
  // points, does not end the search.
  double last = kNoPoint;
  for (int i = 0; i < points.size(); ++i) {
    const cgPoint& q = points[i];
    last = p.GetDistance(q);
    if (last < distance) {
      closest = q;
      distance = last;
    }
  }
  // When p lies farther from every face of this box than the last point measured, no point
  // outside the box can be nearer: the whole search is over.
  const cgPoint& lo = box->min;
  const cgPoint& hi = box->max;
  const double face = std::min({std::fabs(lo.x() - p.x()), std::fabs(hi.x() - p.x()), std::fabs(lo.y() - p.y()),
                                std::fabs(hi.y() - p.y()), std::fabs(lo.z() - p.z()), std::fabs(hi.z() - p.z())});
  return face > last;
}

int cgPointTree::FindPointsWithinDistance(const cgPoint& p, double r, bool storeDistance, cgPointList& target,
                                          bool wholeLeaf) {
  if (storeDistance) wholeLeaf = false;
  target.clear();
  if (GetDistance(p) > r) return 0;
  return AddClosePointsToList(p, target, r, storeDistance, wholeLeaf);
}

int cgPointTree::AddClosePointsToList(const cgPoint& p, cgPointList& target, double r, bool storeDistance,
                                      bool wholeLeaf) {
  int found = 0;
  if (IsLeaf()) {
    for (int i = 0; i < points.size(); ++i) {
      cgPoint& q = points[i];
      if (wholeLeaf) {
        target.append(q);
        ++found;
        continue;
      }
      const double d = p.GetDistance(q);
      if (d > r) continue;
      if (storeDistance && q.num_data() > 0) q.data()[0] = d;
      target.append(q);
      ++found;
    }
    return found;
  }
  for (int k = 0; k < 8; ++k) {
    cgPointTree* child = GetChild(k);
    // AddAllToList measures nothing, so this mode goes down to the leaves even in octants that lie
    // wholly inside the radius.
    if (storeDistance) {
      if (child->GetDistance(p) <= r) found += child->AddClosePointsToList(p, target, r, true, false);
      continue;
    }
    double nearest = 0.0, farthest = 0.0;
    child->GetMinMaxDistance(p, nearest, farthest);
    // With r = 5, an octant spanning distances 6 to 9 is skipped, one at 2 to 4 is taken whole and
    // one at 2 to 9 is searched.
    if (nearest > r) continue;
    if (farthest <= r)
      found += child->AddAllToList(target);
    else
      found += child->AddClosePointsToList(p, target, r, false, wholeLeaf);
  }
  return found;
}

// Visits octants and leaf points in the same order as the search, so taking a subtree whole does
// not disturb the order of target.
int cgPointTree::AddAllToList(cgPointList& target) {
  if (IsLeaf()) {
    for (int i = 0; i < points.size(); ++i) target.append(points[i]);
    return points.size();
  }
  int found = 0;
  for (int k = 0; k < 8; ++k) found += GetChild(k)->AddAllToList(target);
  return found;
}
