// NodeMesh: the hexahedral mesh laid over a block-centred model grid. Every layer has two sheets
// of nodes at the cell corners (top and bottom), a node is active when one of the up to four
// cells around it has status 1 in its layer, node elevations are interpolated from the surface
// elevations at the cell centres, and every node gets the cells that make up its value with a
// weight each (d^2 / sum d^2 over the cell centres around it). The model converter classes, the
// MODFLOW builder and the MT3D builder share it; their differences are the grid's array layouts
// and the progress they report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "converters/LargeAllocator.h"

#include "foundation/Sk4X4Matrix.h"

class Results;
template <class T>
class SkArray;

namespace oxu {

// The model grid as the readers leave it. Cell (L, r, c) has the 2-D index r * ncol + c and the
// 3-D index (L * nrow + r) * ncol + c. The status and elevation arrays are read through strides
// so that either array layout of the callers fits.
struct CellGrid {
  int nrow = 0, ncol = 0, nlay = 0;
  const double* col_edges = nullptr;  // ncol + 1 x values
  const double* row_edges = nullptr;  // nrow + 1 y values
  // Status of 2-D cell i in layer L: status[i * status_cell + L * status_layer]; 1 is active,
  // any other nonzero value takes part in the interpolations only.
  const int* status = nullptr;
  std::ptrdiff_t status_cell = 0, status_layer = 0;
  std::size_t status_count = 0;  // elements behind `status`
  // Elevation of surface s (0 top of layer 0 .. nlay bottom of the last layer) at 2-D cell i.
  const double* elev = nullptr;
  std::ptrdiff_t elev_cell = 0, elev_surface = 0;
  std::size_t elev_count = 0;

  int status_at(int i, int layer) const { return status[i * status_cell + layer * status_layer]; }
  double elev_at(int i, int surface) const { return elev[i * elev_cell + surface * elev_surface]; }
  // Empty when the grid can be meshed; else what is wrong with it.
  std::string check() const;
};

// Where the mesh build stands, for callers that report progress.
enum class MeshStage { Nodes, SurfaceGrid, Elevations, CellGrid, Weights };

class MeshProgress {
 public:
  virtual ~MeshProgress() = default;
  // Before each stage.
  virtual void begin(MeshStage) {}
  // At the start of each layer of the Elevations and Weights stages.
  virtual void layer(MeshStage, int) {}
  // Before each node place (r, c) of a layer in the Elevations stage, numbered
  // ((nrow + 1) * L + r) * (ncol + 1) + c.
  virtual void node(MeshStage, long long) {}
};

class NodeMesh {
 public:
  // Builds everything; false with `error` set when the grid cannot be meshed (nothing built).
  // With `weightsLater` the node weights are only made room for: weigh_rows() or weigh_all()
  // work them out later (from the same grid, which must stay in place), before they are read.
  bool build(const CellGrid& grid, MeshProgress* progress = nullptr, bool weightsLater = false);
  // Works out the weights of the nodes of node rows [first, end) (see node_rows()) that do not
  // have them yet. Calls side by side must cover different rows.
  void weigh_rows(long long first, long long end);
  // Works out every weight not worked out yet, on the task threads.
  void weigh_all();

  int nrow() const { return nrow_; }
  int ncol() const { return ncol_; }
  int nlay() const { return nlay_; }
  const std::string& error() const { return error_; }
  // The memory the mesh holds, in bytes.
  std::size_t bytes() const {
    return col_edges_.capacity() * sizeof(double) + row_edges_.capacity() * sizeof(double) +
           counts_.capacity() * sizeof(int) + number_.capacity() * sizeof(int) + z_.capacity() * sizeof(double) +
           offsets_.capacity() * sizeof(std::int64_t) + cells_.capacity() * sizeof(int) +
           weights_.capacity() * sizeof(double);
  }

  // Node (c, r, sheet k): k = 2L top, 2L + 1 bottom of layer L. Its index among all nodes,
  // active or not.
  long long node_index(int c, int r, int k) const {
    return (static_cast<long long>(k) * (nrow_ + 1) + r) * (ncol_ + 1) + c;
  }
  long long total_nodes() const { return static_cast<long long>(2) * nlay_ * (nrow_ + 1) * (ncol_ + 1); }
  // Active nodes of one sheet of layer L, and of the whole mesh (both sheets of every layer).
  int active_count(int layer) const { return counts_[static_cast<std::size_t>(layer)]; }
  const std::vector<int>& active_counts() const { return counts_; }
  long long active_nodes() const { return active_total_; }
  bool active(int layer, int r, int c) const { return number_[place(layer, r, c)] >= 0; }
  // The number of the top-sheet node at (r, c) of layer L in the active node order, -1 when
  // inactive; its bottom-sheet node is this plus active_count(L).
  int number(int layer, int r, int c) const { return number_[place(layer, r, c)]; }

  double x(int c) const { return col_edges_[static_cast<std::size_t>(c)]; }
  double y(int r) const { return row_edges_[static_cast<std::size_t>(r)]; }
  double z(long long node) const { return z_[static_cast<std::size_t>(node)]; }

  // The weights of a node: cells (3-D indices) and weights, in the order of the interpolation.
  int weight_count(long long node) const {
    return static_cast<int>(offsets_[static_cast<std::size_t>(node) + 1] - offsets_[static_cast<std::size_t>(node)]);
  }
  const int* weight_cells(long long node) const { return cells_.data() + offsets_[static_cast<std::size_t>(node)]; }
  const double* weights(long long node) const { return weights_.data() + offsets_[static_cast<std::size_t>(node)]; }
  // The weighted sum of a per-cell value over the node's cells; cells for which skip(value) holds
  // add nothing (their weight is not redistributed).
  template <class Value, class Skip>
  double weighted(long long node, Value value, Skip skip) const {
    const std::size_t b = static_cast<std::size_t>(offsets_[static_cast<std::size_t>(node)]);
    const std::size_t e = static_cast<std::size_t>(offsets_[static_cast<std::size_t>(node) + 1]);
    double sum = 0.0;
    for (std::size_t p = b; p < e; ++p) {
      const double v = value(cells_[p]);
      if (!skip(v)) sum += v * weights_[p];
    }
    return sum;
  }

  // Calls f(layer, sheet, r, c, node index) for every active node in the active node order:
  // layers ascending, top sheet then bottom sheet, node rows nrow down to 0, columns 0 to ncol.
  template <class F>
  void for_each_active_node(F f) const {
    for_each_active_node_in_rows(0, node_rows(), f);
  }
  // The active node order in node rows: row i is (layer, sheet, node row) in that order, and
  // rows [first, end) hold their nodes in the active node order.
  long long node_rows() const { return 2LL * nlay_ * (nrow_ + 1); }
  template <class F>
  void for_each_active_node_in_rows(long long first, long long end, F f) const {
    for (long long i = first; i < end; ++i) {
      const int l = static_cast<int>(i / (2LL * (nrow_ + 1)));
      const int t = static_cast<int>(i / (nrow_ + 1) % 2);
      const int r = nrow_ - static_cast<int>(i % (nrow_ + 1));
      const int* numbers = number_.data() + place(l, r, 0);
      const long long base = node_index(0, r, 2 * l + t);
      for (int c = 0; c <= ncol_; ++c)
        if (numbers[c] >= 0) f(l, t, r, c, base + c);
    }
  }
  // Calls f(layer, r, c, 3-D index) for every cell of status 1 in the active cell order: layers
  // ascending, rows nrow - 1 down to 0, columns 0 to ncol - 1.
  template <class F>
  void for_each_active_cell(const CellGrid& grid, F f) const {
    for_each_active_cell_in_rows(grid, 0, cell_rows(), f);
  }
  // The active cell order in cell rows: row i is (layer, row) in that order.
  long long cell_rows() const { return static_cast<long long>(nlay_) * nrow_; }
  template <class F>
  void for_each_active_cell_in_rows(const CellGrid& grid, long long first, long long end, F f) const {
    for (long long i = first; i < end; ++i) {
      const int l = static_cast<int>(i / nrow_);
      const int r = nrow_ - 1 - static_cast<int>(i % nrow_);
      for (int c = 0; c < ncol_; ++c)
        if (grid.status_at(r * ncol_ + c, l) == 1) f(l, r, c, (static_cast<long long>(l) * nrow_ + r) * ncol_ + c);
    }
  }
  // The eight node numbers of an active cell: top face (r + 1, c), (r + 1, c + 1), (r, c + 1),
  // (r, c), then the bottom face at the same places.
  void cell_nodes(int layer, int r, int c, int out[8]) const;

  // The node grid in the callers' array form: (c, r, k, v) with v = x, y, z and 1.0 / -1.0 for
  // active / inactive, in grid coordinates. False when it does not fit in memory.
  bool node_grid(SkArray<double>& out) const;
  // The weights as a Results table over all nodes. False when it does not fit in memory.
  bool results(Results& out) const;

 private:
  std::size_t place(int layer, int r, int c) const {
    return (static_cast<std::size_t>(layer) * static_cast<std::size_t>(nrow_ + 1) + static_cast<std::size_t>(r)) *
               static_cast<std::size_t>(ncol_ + 1) +
           static_cast<std::size_t>(c);
  }
  // Appends the points of the interpolation around node place (r, c) at level k: the cells
  // (r, c), (r - 1, c), (r, c - 1), (r - 1, c - 1) of `layer` that exist and are set.
  void elevations(const CellGrid& grid, MeshProgress* progress);
  void weights(const CellGrid& grid, MeshProgress* progress, bool later);
  void weigh_row(const CellGrid& grid, long long row);

  int nrow_ = 0, ncol_ = 0, nlay_ = 0;
  std::string error_;
  std::vector<double> col_edges_, row_edges_;
  std::vector<int> counts_;
  long long active_total_ = 0;
  LargeVector<int> number_;     // per (layer, node row, node column)
  LargeVector<double> z_;       // per node
  LargeVector<std::int64_t> offsets_;  // per node + 1
  LargeVector<int> cells_;
  LargeVector<double> weights_;
  std::vector<char> weighed_;  // per node row: its weights are worked out
  CellGrid grid_;              // the grid of weights worked out later
};

// The transform from grid to world coordinates: a counter-clockwise rotation about z by
// rot degrees, then the move by (ox, oy, oz). Sine and cosine are worked out once.
class GridTransform {
 public:
  GridTransform(double rotDegrees, double ox, double oy, double oz);
  void apply(double& x, double& y, double& z) const { matrix_.transformPoint(x, y, z); }

 private:
  Sk4X4Matrix matrix_;
};

}  // namespace oxu
