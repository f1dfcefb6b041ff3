/*
 * Stores grid nodes in the inherited point list and collects the set nodes around a cell corner.
 * The constructor fills the list with unset markers, set_point overwrites them, and project_point
 * gathers neighbours through createPoint before weighting them in a second pass.
 */
#include "foundation/SkInterpolateGrid.h"

#include <climits>
#include <cmath>

namespace {

// The linear index of (i, j, k), or -1 when it does not fit an int.
long long grid_index(int i, int j, int k, int ni, int nj) {
  // Widened to long long before multiplying. With ni = 4 and nj = 3, node (1, 2, 1) is (1 * 3 + 2)
  // * 4 + 1 = 21.
  const long long n = (static_cast<long long>(k) * nj + j) * ni + i;
  return n > INT_MAX || n < INT_MIN ? -1 : n;
}

}  // namespace

SkInterpolateGrid::SkInterpolateGrid(int ni, int nj, int nk, bool useLayerBelow) : useLayerBelow(useLayerBelow) {
  const long long n = static_cast<long long>(ni) * nj * nk;
  if (ni < 0 || nj < 0 || nk < 0 || n > INT_MAX) return;
  this->ni = ni, this->nj = nj, this->nk = nk;
  const double unset = -1.0;
  resize(static_cast<int>(n));
  for (int i = 0; i < static_cast<int>(n); ++i) append(cgPoint(0.0, 0.0, 0.0, 1, &unset));
}

SkInterpolateGrid::~SkInterpolateGrid() = default;

void SkInterpolateGrid::set_point(double value, int i, int j, int k, double x, double y, double z) {
  (*this)[static_cast<int>(grid_index(i, j, k, ni, nj))].SetPoint(x, y, z, 1, &value);
}

cgPoint SkInterpolateGrid::createPoint(double x, double y, double z, cgPoint& node) {
  // The weight in slot 2 stays 0 until project_point knows the sum over all neighbours.
  const double values[3] = {node.GetDistance(cgPoint(x, y, z, 0)), node[0], 0.0};
  return cgPoint(node.x(), node.y(), node.z(), 3, values);
}

bool SkInterpolateGrid::project_point(int i, int j, int k, double x, double y, double z, cgPointList& out) {
  out.clear();
  auto layer = [&](int kk) {
    // These tests keep i - 1 and j - 1 on the grid: at i = 0, the linear index of i - 1 would land
    // on the last node of the previous row.
    const bool candidates[4] = {i < ni && j < nj, i > 0 && j < nj, i < ni && j >= 1, i > 0 && j >= 1};
    const int di[4] = {0, 1, 0, 1}, dj[4] = {0, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
      if (!candidates[c]) continue;
      const long long n = grid_index(i - di[c], j - dj[c], kk, ni, nj);
      if (n < 0 || n >= count) continue;
      cgPoint& node = points[static_cast<std::size_t>(n)];
      if (node[0] == -1.0) continue;
      out.append(createPoint(x, y, z, node));
    }
  };
  if (k < nk) layer(k);
  if (useLayerBelow && k > 0) layer(k - 1);
  double sum = 0.0;
  for (int c = 0; c < out.size(); ++c) sum += out[c][0] * out[c][0];
  for (int c = 0; c < out.size(); ++c) {
    const double d = out[c][0];
    // Distances 1 and 2 give weights 0.2 and 0.8.
    out[c].data()[2] = sum > 0.0 ? d * d / sum : 1.0 / out.size();
  }
  return true;
}
