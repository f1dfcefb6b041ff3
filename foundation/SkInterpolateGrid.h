// SkInterpolateGrid: the nodes of a structured ni x nj x nk grid (node (i, j, k) is list entry
// (k * nj + j) * ni + i, holding one value; -1.0 marks a node never set), answering for a cell
// corner the set nodes around it, each weighted by its squared distance d^2 / sum(d^2).
#pragma once

#include "foundation/cgPointList.h"

class SkInterpolateGrid : public cgPointList {
 public:
  // Dimensions that are negative or too large for one list give an empty grid.
  SkInterpolateGrid(int ni, int nj, int nk, bool useLayerBelow);
  ~SkInterpolateGrid();

  // Node (i, j, k) becomes (x, y, z) with the value; the list grows when the index lies past
  // its end. A negative linear index throws std::invalid_argument.
  void set_point(double value, int i, int j, int k, double x, double y, double z);
  // Fills out with the set nodes among (i, j, k), (i-1, j, k), (i, j-1, k), (i-1, j-1, k) when
  // k < nk, and the same four at k - 1 when useLayerBelow is set and k > 0; each as the node's
  // position with (distance from (x, y, z), value, d^2 / sum d^2). Nodes outside the list are
  // skipped; when every found node lies at distance 0 the weights are equal. Always true.
  bool project_point(int i, int j, int k, double x, double y, double z, cgPointList& out);

 private:
  cgPoint createPoint(double x, double y, double z, cgPoint& node);

  int ni = 0, nj = 0, nk = 0;
  bool useLayerBelow;
};
