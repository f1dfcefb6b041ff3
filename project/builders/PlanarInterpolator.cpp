/*
 * Answers inverse-distance queries with a k-d tree laid out in the point array itself. All points
 * are added first; the first query reorders the array into the tree, and later ones reuse it. A
 * query gathers the points within reach and weights them, and searches for the single nearest
 * point only when none was found. Queries share scratch vectors held by the object, so two must
 * not run on it at the same time.
 */
#include "project/builders/PlanarInterpolator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oxu::builders {

namespace {

double coordinate(double x, double y, int axis) { return axis == 0 ? x : y; }

double distance(double ax, double ay, double bx, double by) {
  return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

}  // namespace

void PlanarInterpolator::reserve(std::size_t n) { points_.reserve(n); }

// The place of adding is stored because building the tree moves the points; ties and the order of
// answers rest on it.
void PlanarInterpolator::add_point(double x, double y, int tag) {
  points_.push_back({x, y, tag, static_cast<int>(points_.size())});
}

// The tree is implicit: the range [lo, hi) is split at its middle element, which holds the
// median along the axis; the two halves alternate the axis.
void PlanarInterpolator::build(std::size_t lo, std::size_t hi, int axis) {
  if (hi - lo < 2) return;
  // Both searches recompute this same middle and start at axis 0, so the three must change
  // together. For 7 points the root is index 3, and the halves [0, 3) and [4, 7) have roots 1 and
  // 5.
  const std::size_t mid = lo + (hi - lo) / 2;
  std::nth_element(points_.begin() + static_cast<long>(lo), points_.begin() + static_cast<long>(mid),
                   points_.begin() + static_cast<long>(hi), [axis](const Point& a, const Point& b) {
                     // A strict order even with NaN coordinates, which go last.
                     const double ca = coordinate(a.x, a.y, axis), cb = coordinate(b.x, b.y, axis);
                     const bool na = std::isnan(ca), nb = std::isnan(cb);
                     if (na != nb) return nb;
                     if (!na && ca != cb) return ca < cb;
                     // Equal coordinates, or two NaNs, fall back to the order of adding, so no two
                     // points compare as equal.
                     return a.order < b.order;
                   });
  build(lo, mid, 1 - axis);
  build(mid + 1, hi, 1 - axis);
}

// Collects array indices in tree order, not in the order of adding. It recurses only where both
// halves can hold a hit and otherwise loops into the one that can.
void PlanarInterpolator::within(std::size_t lo, std::size_t hi, int axis, double x, double y,
                                std::vector<int>& found) const {
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const Point& p = points_[mid];
    if (distance(p.x, p.y, x, y) <= reach_) found.push_back(static_cast<int>(mid));
    // With reach 5, a query at 12 and a middle point at 4, the split is 8: the lower half lies at
    // least 8 away and is dropped, the upper half is kept.
    const double split = coordinate(x, y, axis) - coordinate(p.x, p.y, axis);
    // The lower half holds coordinates up to the middle one, the upper half from it on; a NaN
    // split rules out neither.
    const bool lowSide = !(split > reach_);
    const bool highSide = !(split < -reach_);
    if (lowSide && highSide) {
      within(lo, mid, 1 - axis, x, y, found);
      lo = mid + 1;
    } else if (lowSide) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
    axis = 1 - axis;
  }
}

// The caller starts best at infinity and bestAt at -1, and both are carried through the recursion.
void PlanarInterpolator::nearest(std::size_t lo, std::size_t hi, int axis, double x, double y, double& best,
                                 int& bestAt) const {
  if (lo >= hi) return;
  const std::size_t mid = lo + (hi - lo) / 2;
  const Point& p = points_[mid];
  const double d = distance(p.x, p.y, x, y);
  // The test for a negative bestAt lets a point at infinite distance be taken as the first
  // candidate. A NaN distance passes neither comparison, so such a point is never chosen.
  if (d < best || (d == best && (bestAt < 0 || p.order < points_[static_cast<std::size_t>(bestAt)].order))) {
    best = d;
    bestAt = static_cast<int>(mid);
  }
  const double split = coordinate(x, y, axis) - coordinate(p.x, p.y, axis);
  // The query's own side goes first, which tends to shrink best early and lets more of the other
  // side be skipped.
  const bool lowFirst = split <= 0.0;
  if (lowFirst)
    nearest(lo, mid, 1 - axis, x, y, best, bestAt);
  else
    nearest(mid + 1, hi, 1 - axis, x, y, best, bestAt);
  // A half exactly best away is still searched, since it may hold an equally near point that was
  // added earlier.
  if (!(std::fabs(split) > best)) {
    if (lowFirst)
      nearest(mid + 1, hi, 1 - axis, x, y, best, bestAt);
    else
      nearest(lo, mid, 1 - axis, x, y, best, bestAt);
  }
}

void PlanarInterpolator::project_point(double x, double y, std::vector<Weighted>& out) {
  out.clear();
  if (points_.empty()) return;
  if (!built_) {
    build(0, points_.size(), 0);
    built_ = true;
  }
  found_.clear();
  within(0, points_.size(), 0, x, y, found_);
  if (found_.empty()) {
    double best = std::numeric_limits<double>::infinity();
    int at = -1;
    nearest(0, points_.size(), 0, x, y, best, at);
    // If every distance was NaN, no index was set and the answer stays empty.
    if (at >= 0) out.push_back({points_[static_cast<std::size_t>(at)].tag, 1.0});
    return;
  }
  // Restores the order of adding before the distances are taken, because distances_[k] must belong
  // to found_[k].
  std::sort(found_.begin(), found_.end(), [this](int a, int b) {
    return points_[static_cast<std::size_t>(a)].order < points_[static_cast<std::size_t>(b)].order;
  });
  distances_.clear();
  bool zero = false;
  double closest = std::numeric_limits<double>::infinity();
  for (int i : found_) {
    const Point& p = points_[static_cast<std::size_t>(i)];
    const double d = distance(p.x, p.y, x, y);
    distances_.push_back(d);
    zero = zero || d == 0.0;
    closest = std::min(closest, d);
  }
  // Weights relative to the nearest point, so that no term overflows; a point at distance 0
  // takes weight 1 and the others none.
  double sum = 0.0;
  for (std::size_t k = 0; k < found_.size(); ++k) {
    const double d = distances_[k];
    // Distances 2 and 4 give 1 and (2 / 4)^2 = 0.25, which normalise to 0.8 and 0.2.
    const double w = zero ? (d == 0.0 ? 1.0 : 0.0) : std::pow(closest / d, 2.0);
    out.push_back({points_[static_cast<std::size_t>(found_[k])].tag, w});
    sum += w;
  }
  // The nearest point normally adds 1, so the sum fails only when all distances are infinite and
  // their ratio is NaN; the points then share equally.
  if (!(sum > 0.0) || !std::isfinite(sum)) {
    for (Weighted& w : out) w.weight = 1.0;
    sum = static_cast<double>(out.size());
  }
  for (Weighted& w : out) w.weight /= sum;
}

}  // namespace oxu::builders
