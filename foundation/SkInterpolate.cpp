/*
 * Finds the data points near a query point and works out their weights, leaving the weighted sum
 * to the caller. Added points collect in a list, and the first query after a change builds an
 * octree from it; add_point and clear_data drop the tree so that the next query sees the new data.
 * project_point searches the tree, turns the distances into weights by one of two rules and fills
 * the result list.
 */
#include "foundation/SkInterpolate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Normalises w to a sum of 1; weights that cannot be normalised become equal.
void normalise(std::vector<double>& w) {
  double sum = 0.0;
  for (double v : w) sum += v;
  // The negated test also catches a NaN sum, which then falls back to equal weights.
  if (!(sum > 0.0) || !std::isfinite(sum)) {
    std::fill(w.begin(), w.end(), 1.0);
    sum = static_cast<double>(w.size());
  }
  for (double& v : w) v /= sum;
}

// Inverse-distance weights d^-power, scaled by the nearest (or, for a negative power, the
// farthest) distance so that no term overflows. Points at distance 0 share the whole weight.
std::vector<double> inverse_distance(const std::vector<double>& d, double power) {
  std::vector<double> w(d.size(), 0.0);
  const long zeros = std::count(d.begin(), d.end(), 0.0);
  if (zeros > 0) {
    for (std::size_t i = 0; i < d.size(); ++i) w[i] = d[i] == 0.0 ? 1.0 : 0.0;
  } else if (power >= 0.0) {
    const double nearest = *std::min_element(d.begin(), d.end());
    // The ratios are at most 1, so the powers stay within [0, 1]. Distances 1 and 2 with power 2
    // give 1 and 0.25, normalised to 0.8 and 0.2.
    for (std::size_t i = 0; i < d.size(); ++i) w[i] = std::pow(nearest / d[i], power);
  } else {
    const double farthest = *std::max_element(d.begin(), d.end());
    for (std::size_t i = 0; i < d.size(); ++i) w[i] = std::pow(d[i] / farthest, -power);
  }
  normalise(w);
  return w;
}

// Modified Shepard weights ((R - d) / (R d))^power, R the largest distance; all points at the
// same distance share the weight equally.
std::vector<double> shepard(const std::vector<double>& d, double power) {
  const double R = *std::max_element(d.begin(), d.end());
  std::vector<double> base(d.size());
  // Distances must be above 0 here. With power 2, distances 1, 2 and 4 give bases 0.75, 0.25 and
  // 0, hence weights 0.9, 0.1 and 0.
  for (std::size_t i = 0; i < d.size(); ++i) base[i] = (R - d[i]) / (R * d[i]);
  const double top = *std::max_element(base.begin(), base.end());
  std::vector<double> w(d.size(), 1.0);
  if (top > 0.0)
    for (std::size_t i = 0; i < d.size(); ++i) w[i] = std::pow(base[i] / top, power);
  normalise(w);
  return w;
}

}  // namespace

SkInterpolate::SkInterpolate(int method, int depth, double reach, double hv_anisotropy)
    : method(method), depth(depth), reach(reach), hv_anisotropy(hv_anisotropy) {}

SkInterpolate::~SkInterpolate() { delete tree; }

void SkInterpolate::add_point(double value, double x, double y, double z) {
  delete tree;
  tree = nullptr;
  // Slot 1 carries the value through the tree; project_point reads it back from there.
  const double values[3] = {-1.0, value, 0.0};
  points.append(cgPoint(x, y, z * hv_anisotropy, 3, values));
}

void SkInterpolate::clear_data() {
  delete tree;
  tree = nullptr;
  points.clear();
}

bool SkInterpolate::project_point(double x, double y, double z, cgPointList& out) {
  out.clear();
  if (points.size() < 1) return false;
  if (tree == nullptr) {
    const cgBox extents = points.GetExtents();
    tree = new cgPointTree(depth, extents.min, extents.max);
    tree->Populate(points);
  }
  const cgPoint query(x, y, z, 0);
  cgPointList found;
  const int n = tree->FindPointsWithinDistance(query, reach, true, found, false);
  if (n < 1) {
    cgPoint closest;
    double distance = 0.0;
    if (!tree->FindClosestPoint(query, closest, distance)) return false;
    const double values[3] = {distance, closest[1], 1.0};
    out.append(cgPoint(closest.x(), closest.y(), report_z(closest.z()), 3, values));
    return false;
  }
  std::vector<double> d(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The Shepard rule divides by the distance, so a coincident point is moved out to 1e-10;
    // inverse_distance handles 0 itself.
    if (method != 1 && found[i][0] < 1e-10) found[i].data()[0] = 1e-10;
    d[static_cast<std::size_t>(i)] = found[i][0];
  }
  const std::vector<double> w = method == 1 ? inverse_distance(d, power) : shepard(d, power);
  for (int i = 0; i < n; ++i) {
    cgPoint& p = found[i];
    const double values[3] = {d[static_cast<std::size_t>(i)], p[1], w[static_cast<std::size_t>(i)]};
    out.append(cgPoint(p.x(), p.y(), report_z(p.z()), 3, values));
  }
  return true;
}
