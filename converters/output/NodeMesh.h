// NodeMesh: the hexahedral mesh laid over a block-centred model grid. Every layer has two sheets
// of nodes at the cell corners (top and bottom), a node is active when one of the up to four
// cells around it has status 1 in its layer, node elevations are interpolated from the surface
// elevations at the cell centres, and every node gets the cells that make up its value with a
// weight each (d^2 / sum d^2 over the cell centres around it). The model converter classes, the
// MODFLOW builder and the MT3D builder share it; their differences are the grid's array layouts
// and the progress they report.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/LargeAllocator.h"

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

// The set bits of v, without relying on a processor instruction for it.
inline int count_bits(std::uint64_t v) {
  v -= (v >> 1) & 0x5555555555555555u;
  v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
  v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<int>((v * 0x0101010101010101u) >> 56);
}

// The weighted mean of the cells kept, from the sum over them of value x weight, the weight of
// all the node's cells and that of the cells kept: the weights of the others go to them (0 when
// none is kept). With every cell kept it is the sum itself.
inline double KeptMean(double sum, double all, double kept) {
  return kept == all ? sum : (kept != 0.0 ? sum * (all / kept) : 0.0);
}

class NodeMesh {
 public:
  // Builds everything; false with `error` set when the grid cannot be meshed (nothing built).
  // With `weightsLater` the node elevations and weights are only made room for: weigh_rows() or
  // weigh_all() work them out later (from the same grid, which must stay in place), before they
  // are read.
  bool build(const CellGrid& grid, MeshProgress* progress = nullptr, bool weightsLater = false);
  // Works out the elevations and weights of the nodes of node rows [first, end) (see
  // node_rows()) that do not have them yet. Calls may run side by side, on any rows.
  void weigh_rows(long long first, long long end);
  // Works out every elevation and weight not worked out yet, on the task threads.
  void weigh_all();
  // Works out every elevation not worked out yet, then gives the memory of the weights back: for
  // callers that need the elevations but no more weights (weight_count() is 0 from then on).
  void release_weights();

  int nrow() const { return nrow_; }
  int ncol() const { return ncol_; }
  int nlay() const { return nlay_; }
  const std::string& error() const { return error_; }
  // The memory the mesh holds, in bytes.
  std::size_t bytes() const {
    return col_edges_.capacity() * sizeof(double) + row_edges_.capacity() * sizeof(double) +
           counts_.capacity() * sizeof(int) + number_.capacity() * sizeof(int) + z_.capacity() * sizeof(double) +
           group_start_.capacity() * sizeof(std::int64_t) + mask_.capacity() + weights_.capacity() * sizeof(double) +
           level_rows_;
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
  double z(long long node) const { return z_[level_node(node)]; }

  // Levels: level m is the surface between layers m - 1 and m (0 the top of layer 0, nlay the
  // bottom of the last layer). The bottom sheet of layer L and the top sheet of layer L + 1 lie
  // on the same level and have the same elevations, cells and weights, node for node; the mesh
  // keeps them once. Sheet k lies on level (k + 1) / 2.
  static int level_of_sheet(int k) { return (k + 1) / 2; }
  double z_at(int level, int r, int c) const { return z_[level_place(level, r, c)]; }

  // The weights of a node: cells (3-D indices) and weights, in the order of the interpolation.
  int weight_count(long long node) const { return count_bits(mask_[level_node(node)]); }
  int weight_cell(long long node, int p) const;
  const double* weights(long long node) const {
    const std::size_t at = level_node(node), row = at / static_cast<std::size_t>(ncol_ + 1);
    if (group_start_.empty()) return weights_.data();  // given back
    return weights_.data() + weight_start(row, static_cast<int>(at - row * static_cast<std::size_t>(ncol_ + 1)));
  }
  // The weighted sum of a per-cell value over the node's cells; cells for which skip(value) holds
  // add nothing (their weight is not redistributed).
  template <class Value, class Skip>
  double weighted(long long node, Value value, Skip skip) const {
    const std::size_t k = static_cast<std::size_t>(node / sheet_size());
    const std::size_t rest = static_cast<std::size_t>(node) - k * sheet_size();
    const int r = static_cast<int>(rest / static_cast<std::size_t>(ncol_ + 1));
    return weighted_at(level_of_sheet(static_cast<int>(k)), r, static_cast<int>(rest) - r * (ncol_ + 1), value, skip);
  }
  // The same for the node at (r, c) of a level.
  template <class Value, class Skip>
  double weighted_at(int level, int r, int c, Value value, Skip skip) const {
    double all = 0.0, kept = 0.0;
    return sum_at(level, r, c, value, skip, all, kept);
  }
  // The weighted mean of a per-cell value over the node's cells for which skip(value) does not
  // hold: the weights of the others go to them (0 when every cell is skipped).
  template <class Value, class Skip>
  double weighted_kept(long long node, Value value, Skip skip) const {
    const std::size_t k = static_cast<std::size_t>(node / sheet_size());
    const std::size_t rest = static_cast<std::size_t>(node) - k * sheet_size();
    const int r = static_cast<int>(rest / static_cast<std::size_t>(ncol_ + 1));
    double all = 0.0, kept = 0.0;
    const double sum = sum_at(level_of_sheet(static_cast<int>(k)), r, static_cast<int>(rest) - r * (ncol_ + 1), value,
                              skip, all, kept);
    return KeptMean(sum, all, kept);
  }

  // Calls f(c, sum) for the nodes c = 0 .. ncol of a level row in turn, sum being what
  // weighted_at() gives for the node with one float per cell (3-D index) read from `values` and
  // the cells that hold `skip` adding nothing (a step's heads); one pass along the row's weights,
  // several nodes at a time.
  template <class F>
  void weighted_row_of(int level, int r, const float* values, double skip, F f) const {
    const std::size_t row = level_row(level, r);
    const std::uint8_t* masks = mask_.data() + row * static_cast<std::size_t>(ncol_ + 1);
    // Weights given back leave every mask empty: no weight is read.
    const double* w = weights_.data() + (group_start_.empty() ? 0 : group_start_[row * groups_]);
    const long long first = (static_cast<long long>(level) * nrow_ + r) * ncol_;
    constexpr int kRun = 64;
    double sums[kRun];
    for (int from = 0; from <= ncol_; from += kRun) {
      const int to = std::min(ncol_ + 1, from + kRun);
      w = float_sums(masks, w, first, from, to, values, skip, sums);
      for (int c = from; c < to; ++c) f(c, sums[c - from]);
    }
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
  struct NodeRow {
    int layer, sheet, r;
  };
  NodeRow node_row(long long i) const {
    return {static_cast<int>(i / (2LL * (nrow_ + 1))), static_cast<int>(i / (nrow_ + 1) % 2),
            nrow_ - static_cast<int>(i % (nrow_ + 1))};
  }
  // The numbers of the nodes of row r of a layer's top sheet, columns 0 to ncol (see number()).
  const int* row_numbers(int layer, int r) const { return number_.data() + place(layer, r, 0); }
  template <class F>
  void for_each_active_node_in_rows(long long first, long long end, F f) const {
    for (long long i = first; i < end; ++i) {
      const NodeRow row = node_row(i);
      const int* numbers = row_numbers(row.layer, row.r);
      const long long base = node_index(0, row.r, 2 * row.layer + row.sheet);
      for (int c = 0; c <= ncol_; ++c)
        if (numbers[c] >= 0) f(row.layer, row.sheet, row.r, c, base + c);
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
  // The weighted sum of weighted_at(), with the node's whole weight and that of its cells not
  // skipped.
  template <class Value, class Skip>
  double sum_at(int level, int r, int c, Value value, Skip skip, double& all, double& kept) const {
    const std::size_t row = level_row(level, r);
    unsigned mask = mask_[row * static_cast<std::size_t>(ncol_ + 1) + static_cast<std::size_t>(c)];
    if (mask == 0) return 0.0;
    const double* w = weights_.data() + weight_start(row, c);
    const long long base = (static_cast<long long>(level) * nrow_ + r) * ncol_ + c;
    const long long layerCells = static_cast<long long>(nrow_) * ncol_;
    const long long step[8] = {
        0, -ncol_, -1, -ncol_ - 1, -layerCells, -layerCells - ncol_, -layerCells - 1, -layerCells - ncol_ - 1};
    double sum = 0.0;
    for (; mask != 0; mask &= mask - 1, ++w) {
      const double v = value(static_cast<int>(base + step[std::countr_zero(mask)]));
      all += *w;
      if (skip(v)) continue;
      kept += *w;
      sum += v * *w;
    }
    return sum;
  }
  std::size_t place(int layer, int r, int c) const {
    return (static_cast<std::size_t>(layer) * static_cast<std::size_t>(nrow_ + 1) + static_cast<std::size_t>(r)) *
               static_cast<std::size_t>(ncol_ + 1) +
           static_cast<std::size_t>(c);
  }
  std::size_t sheet_size() const { return static_cast<std::size_t>(nrow_ + 1) * static_cast<std::size_t>(ncol_ + 1); }
  // A node's place among the level nodes, (level, r, c) like place().
  std::size_t level_place(int level, int r, int c) const { return place(level, r, c); }
  std::size_t level_node(long long node) const {
    const std::size_t k = static_cast<std::size_t>(node) / sheet_size();
    return static_cast<std::size_t>(node) +
           (static_cast<std::size_t>(level_of_sheet(static_cast<int>(k))) - k) * sheet_size();
  }
  std::size_t level_row(int level, int r) const {
    return static_cast<std::size_t>(level) * static_cast<std::size_t>(nrow_ + 1) + static_cast<std::size_t>(r);
  }
  // Where the weights of node c of a level row begin: where those of its group of eight begin,
  // plus the cells of the nodes before it in the group.
  std::size_t weight_start(std::size_t row, int c) const {
    const std::uint8_t* group =
        mask_.data() + row * static_cast<std::size_t>(ncol_ + 1) + static_cast<std::size_t>(c & ~7);
    std::size_t before = 0;
    if constexpr (std::endian::native == std::endian::little) {
      std::uint64_t masks;
      std::memcpy(&masks, group, sizeof masks);  // mask_ has room behind its last group
      before =
          (c & 7) == 0 ? 0 : static_cast<std::size_t>(count_bits(masks & (~std::uint64_t{0} >> (64 - 8 * (c & 7)))));
    } else {
      for (int k = 0; k < (c & 7); ++k) before += static_cast<std::size_t>(count_bits(group[k]));
    }
    return static_cast<std::size_t>(group_start_[row * groups_ + static_cast<std::size_t>(c >> 3)]) + before;
  }
  // The sums of weighted_row_of() for nodes [from, to) of a level row (masks and weights from its
  // start, w at node `from`) into sums[0 ..]; returns the weights past node to - 1.
  const double* float_sums(const std::uint8_t* masks, const double* w, long long first, int from, int to,
                           const float* values, double skip, double* sums) const;
  void elevation_row(const CellGrid& grid, int level, int r);
  void weight_row(const CellGrid& grid, int level, int r);
  // Works out level row (level, r) unless done; waits while another thread works it out.
  void make_level_row(int level, int r);

  int nrow_ = 0, ncol_ = 0, nlay_ = 0;
  std::string error_;
  std::vector<double> col_edges_, row_edges_;
  std::vector<int> counts_;
  long long active_total_ = 0;
  LargeVector<int> number_;  // per (layer, node row, node column)
  // Per level node, (level, node row, node column): its elevation and the cells it weighs (bit b:
  // cell b of the order (r, c), (r - 1, c), (r, c - 1), (r - 1, c - 1) in the layer below the
  // level, then the same in the layer above); eight bytes of room follow the last mask.
  LargeVector<double> z_;
  LargeVector<std::uint8_t> mask_;
  // Per group of eight nodes of a level row (columns 8g to 8g + 7): where its weights begin.
  LargeVector<std::int64_t> group_start_;
  std::size_t groups_ = 0;  // groups in a level row
  LargeVector<double> weights_;
  // Per level row: 0 not worked out, 1 being worked out, 2 done (elevations and weights).
  std::unique_ptr<std::atomic<std::uint8_t>[]> made_;
  std::size_t level_rows_ = 0;
  CellGrid grid_;  // the grid of weights worked out later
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
