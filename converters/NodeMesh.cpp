#include "converters/NodeMesh.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "converters/Results.h"
#include "foundation/ParallelTasks.h"
#include "foundation/NumericHelpers.h"
#include "foundation/SkArray.h"

namespace oxu {

namespace {

// The largest number of nodes a mesh may have: node numbers and Results indices are ints.
constexpr long long kMaxNodes = INT_MAX;

// One point of an interpolation around a node: a cell and its squared distance, kept as the
// distance squared again so that the weights come out as d^2 / sum d^2 of the distances.
struct Around {
  int value;
  double d2;
};

// Fills `out` (room for four) with the set cells among (r, c), (r - 1, c), (r, c - 1),
// (r - 1, c - 1) of one level, in that order; returns how many.
template <class IsSet, class Position>
int gather(int r, int c, int nrow, int ncol, double x, double y, double z, IsSet isSet, Position position,
           Around* out) {
  const bool inside[4] = {r < nrow && c < ncol, r > 0 && c < ncol, r < nrow && c >= 1, r > 0 && c >= 1};
  const int dr[4] = {0, 1, 0, 1}, dc[4] = {0, 0, 1, 1};
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    if (!inside[k]) continue;
    const int rr = r - dr[k], cc = c - dc[k];
    if (!isSet(rr, cc)) continue;
    double px, py, pz;
    int value;
    position(rr, cc, px, py, pz, value);
    const double dx = px - x, dy = py - y, dz = pz - z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    out[n++] = {value, d * d};
  }
  return n;
}

// Calls row(r) for r in [0, rows), rows split into parts that run side by side. Each row must
// write only its own places.
template <class Row>
void for_row_parts(int rows, Row row) {
  const int parts = std::min(rows, 4 * task_threads());
  run_tasks(parts, [&](int p) {
    const int first = static_cast<int>(static_cast<long long>(rows) * p / parts);
    const int end = static_cast<int>(static_cast<long long>(rows) * (p + 1) / parts);
    for (int r = first; r < end; ++r) row(r);
  });
}

// The weight of each point: d^2 / sum d^2; equal weights when every point lies at distance 0.
void weigh(const Around* pts, int n, double* w) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += pts[i].d2;
  for (int i = 0; i < n; ++i) w[i] = sum > 0.0 ? pts[i].d2 / sum : 1.0 / n;
}

}  // namespace

std::string CellGrid::check() const {
  if (nrow < 1 || ncol < 1 || nlay < 1)
    return "the grid has " + std::to_string(nrow) + " rows, " + std::to_string(ncol) + " columns and " +
           std::to_string(nlay) + " layers";
  const long long nodes = 2LL * nlay * (nrow + 1LL) * (ncol + 1LL);
  if (nodes > kMaxNodes) return "the grid has too many nodes";
  if (col_edges == nullptr || row_edges == nullptr) return "the cell boundaries are missing";
  const long long cells2d = static_cast<long long>(nrow) * ncol;
  if (status == nullptr || status_cell < 0 || status_layer < 0 ||
      (cells2d - 1) * status_cell + (nlay - 1LL) * status_layer >= static_cast<long long>(status_count))
    return "the cell status does not cover the grid";
  if (elev == nullptr || elev_cell < 0 || elev_surface < 0 ||
      (cells2d - 1) * elev_cell + static_cast<long long>(nlay) * elev_surface >= static_cast<long long>(elev_count))
    return "the elevations do not cover the grid";
  return {};
}

bool NodeMesh::build(const CellGrid& grid, MeshProgress* progress, bool weightsLater) {
  *this = NodeMesh();
  error_ = grid.check();
  if (!error_.empty()) return false;
  try {
    nrow_ = grid.nrow, ncol_ = grid.ncol, nlay_ = grid.nlay;
    col_edges_.assign(grid.col_edges, grid.col_edges + ncol_ + 1);
    row_edges_.assign(grid.row_edges, grid.row_edges + nrow_ + 1);

    // Active nodes and their numbers in the active node order: the active places of each node
    // row (a layer's rows nrow down to 0, layer by layer) are counted side by side, the rows'
    // first numbers follow from the counts, then the rows are numbered side by side.
    if (progress) progress->begin(MeshStage::Nodes);
    const int layerRows = nrow_ + 1;
    const int rows = nlay_ * layerRows;
    auto on = [&](int l, int r, int c) {
      auto activeCell = [&](int rr, int cc) { return grid.status_at(rr * ncol_ + cc, l) == 1; };
      return (r < nrow_ && c < ncol_ && activeCell(r, c)) || (r > 0 && c < ncol_ && activeCell(r - 1, c)) ||
             (c > 0 && r > 0 && activeCell(r - 1, c - 1)) || (c > 0 && r < nrow_ && activeCell(r, c - 1));
    };
    std::vector<long long> rowStart(static_cast<std::size_t>(rows));
    for_row_parts(rows, [&](int i) {
      const int l = i / layerRows, r = nrow_ - i % layerRows;
      long long count = 0;
      for (int c = 0; c <= ncol_; ++c) count += on(l, r, c);
      rowStart[static_cast<std::size_t>(i)] = count;
    });
    counts_.assign(static_cast<std::size_t>(nlay_), 0);
    long long next = 0;
    for (int l = 0; l < nlay_; ++l) {
      long long count = 0;
      for (int i = l * layerRows; i < (l + 1) * layerRows; ++i) {
        const long long inRow = rowStart[static_cast<std::size_t>(i)];
        rowStart[static_cast<std::size_t>(i)] = next + count;
        count += inRow;
      }
      counts_[static_cast<std::size_t>(l)] = static_cast<int>(count);
      next += 2 * count;
    }
    number_.resize(static_cast<std::size_t>(nlay_) * (nrow_ + 1) * (ncol_ + 1));
    for_row_parts(rows, [&](int i) {
      const int l = i / layerRows, r = nrow_ - i % layerRows;
      int* numbers = number_.data() + place(l, r, 0);
      long long at = rowStart[static_cast<std::size_t>(i)];
      for (int c = 0; c <= ncol_; ++c) numbers[c] = on(l, r, c) ? static_cast<int>(at++) : -1;
    });
    active_total_ = next;

    z_.resize(static_cast<std::size_t>(total_nodes()));  // every node is set by elevations()
    elevations(grid, progress);
    weights(grid, progress, weightsLater);
  } catch (const std::bad_alloc&) {
    *this = NodeMesh();
    error_ = "not enough memory for the mesh";
    return false;
  }
  return true;
}

void NodeMesh::elevations(const CellGrid& grid, MeshProgress* progress) {
  if (progress) progress->begin(MeshStage::SurfaceGrid);
  if (progress) progress->begin(MeshStage::Elevations);
  // Surface s has a point at cell (r, c) when the cell is not plain inactive in the layer above
  // or below it.
  auto surfaceSet = [&](int s) {
    const int above = s - 1 > 0 ? s - 1 : 0, below = s < nlay_ - 1 ? s : nlay_ - 1;
    return [&grid, this, above, below](int r, int c) {
      const int i = r * ncol_ + c;
      return grid.status_at(i, above) != 0 || grid.status_at(i, below) != 0;
    };
  };
  auto centre = [&](int r, int c, double& px, double& py, double& pz, int& value) {
    px = (col_edges_[static_cast<std::size_t>(c)] + col_edges_[static_cast<std::size_t>(c) + 1]) / 2;
    py = (row_edges_[static_cast<std::size_t>(r)] + row_edges_[static_cast<std::size_t>(r) + 1]) / 2;
    pz = 0.0;
    value = r * ncol_ + c;
  };
  for (int l = 0; l < nlay_; ++l) {
    if (progress) {
      progress->layer(MeshStage::Elevations, l);
      for (long long n = 0; n < static_cast<long long>(nrow_ + 1) * (ncol_ + 1); ++n)
        progress->node(MeshStage::Elevations, static_cast<long long>(nrow_ + 1) * (ncol_ + 1) * l + n);
    }
    const auto topSet = surfaceSet(l), bottomSet = surfaceSet(l + 1);
    // Rows of nodes are worked out side by side; each node is written once.
    for_row_parts(nrow_ + 1, [&](int r) {
      Around pts[4];
      double w[4];
      for (int c = 0; c <= ncol_; ++c) {
        const double x = col_edges_[static_cast<std::size_t>(c)], y = row_edges_[static_cast<std::size_t>(r)];
        for (int t = 0; t < 2; ++t) {
          const int s = l + t;
          const int n = t == 0 ? gather(r, c, nrow_, ncol_, x, y, 0.0, topSet, centre, pts)
                               : gather(r, c, nrow_, ncol_, x, y, 0.0, bottomSet, centre, pts);
          weigh(pts, n, w);
          double z = 0.0;
          for (int p = 0; p < n; ++p) z += grid.elev_at(pts[p].value, s) * w[p];
          z_[static_cast<std::size_t>(node_index(c, r, 2 * l + t))] = z;
        }
      }
    });
  }
}

void NodeMesh::weights(const CellGrid& grid, MeshProgress* progress, bool later) {
  if (progress) progress->begin(MeshStage::CellGrid);
  if (progress) progress->begin(MeshStage::Weights);
  auto setCount = [&](int m, int r, int c) {
    int n = 0;
    const bool inside[4] = {r < nrow_ && c < ncol_, r > 0 && c < ncol_, r < nrow_ && c >= 1, r > 0 && c >= 1};
    const int dr[4] = {0, 1, 0, 1}, dc[4] = {0, 0, 1, 1};
    for (int layer : {m, m - 1}) {
      if (layer < 0 || layer >= nlay_) continue;
      for (int k = 0; k < 4; ++k)
        if (inside[k] && grid.status_at((r - dr[k]) * ncol_ + (c - dc[k]), layer) != 0) ++n;
    }
    return n;
  };

  // The pair counts first, so that the pairs take one block each of exactly their size. Every
  // element of the blocks is set by weigh_row().
  const std::size_t nodes = static_cast<std::size_t>(total_nodes());
  const std::size_t sheet = static_cast<std::size_t>(nrow_ + 1) * static_cast<std::size_t>(ncol_ + 1);
  offsets_.resize(nodes + 1);
  offsets_[0] = 0;
  for (int k = 0; k < 2 * nlay_; ++k)
    for_row_parts(nrow_ + 1, [&](int r) {
      for (int c = 0; c <= ncol_; ++c) {
        const std::size_t n = static_cast<std::size_t>(node_index(c, r, k));
        offsets_[n + 1] = setCount(k / 2 + k % 2, r, c);
      }
    });
  // Running sums: within each sheet side by side, then each sheet moved by the sheets before it.
  std::vector<std::int64_t> sheetSum(static_cast<std::size_t>(2 * nlay_));
  run_tasks(2 * nlay_, [&](int k) {
    std::int64_t* o = offsets_.data() + 1 + static_cast<std::size_t>(k) * sheet;
    for (std::size_t i = 1; i < sheet; ++i) o[i] += o[i - 1];
    sheetSum[static_cast<std::size_t>(k)] = o[sheet - 1];
  });
  for (std::size_t k = 1; k < sheetSum.size(); ++k) sheetSum[k] += sheetSum[k - 1];
  run_tasks(2 * nlay_ - 1, [&](int k) {
    std::int64_t* o = offsets_.data() + 1 + static_cast<std::size_t>(k + 1) * sheet;
    const std::int64_t before = sheetSum[static_cast<std::size_t>(k)];
    for (std::size_t i = 0; i < sheet; ++i) o[i] += before;
  });
  cells_.resize(static_cast<std::size_t>(offsets_[nodes]));
  weights_.resize(static_cast<std::size_t>(offsets_[nodes]));
  weighed_.assign(static_cast<std::size_t>(node_rows()), 0);
  if (later) {
    grid_ = grid;
    return;
  }
  const int layerRows = 2 * (nrow_ + 1);
  for (int l = 0; l < nlay_; ++l) {
    if (progress) progress->layer(MeshStage::Weights, l);
    for_row_parts(layerRows, [&](int i) { weigh_row(grid, static_cast<long long>(l) * layerRows + i); });
  }
}

void NodeMesh::weigh_row(const CellGrid& grid, long long row) {
  auto layerSet = [&](int layer) {
    return [&grid, this, layer](int r, int c) { return grid.status_at(r * ncol_ + c, layer) != 0; };
  };
  auto layerCentre = [&](int layer) {
    return [&grid, this, layer](int r, int c, double& px, double& py, double& pz, int& value) {
      const int i = r * ncol_ + c;
      px = (col_edges_[static_cast<std::size_t>(c)] + col_edges_[static_cast<std::size_t>(c) + 1]) / 2;
      py = (row_edges_[static_cast<std::size_t>(r)] + row_edges_[static_cast<std::size_t>(r) + 1]) / 2;
      pz = (grid.elev_at(i, layer) + grid.elev_at(i, layer + 1)) / 2;
      value = (layer * nrow_ + r) * ncol_ + c;
    };
  };
  // Node level m looks at the cells of layer m and of layer m - 1 (each where it exists).
  auto project = [&](int m, int r, int c, double x, double y, double z, Around* pts) {
    int n = 0;
    if (m < nlay_) n += gather(r, c, nrow_, ncol_, x, y, z, layerSet(m), layerCentre(m), pts);
    if (m > 0) n += gather(r, c, nrow_, ncol_, x, y, z, layerSet(m - 1), layerCentre(m - 1), pts + n);
    return n;
  };
  const int l = static_cast<int>(row / (2LL * (nrow_ + 1)));
  const int t = static_cast<int>(row / (nrow_ + 1) % 2);
  const int r = nrow_ - static_cast<int>(row % (nrow_ + 1));
  Around pts[8];
  for (int c = 0; c <= ncol_; ++c) {
    const long long node = node_index(c, r, 2 * l + t);
    const int n = project(l + t, r, c, col_edges_[static_cast<std::size_t>(c)], row_edges_[static_cast<std::size_t>(r)],
                          z_[static_cast<std::size_t>(node)], pts);
    const std::size_t at = static_cast<std::size_t>(offsets_[static_cast<std::size_t>(node)]);
    weigh(pts, n, weights_.data() + at);
    for (int p = 0; p < n; ++p) cells_[at + static_cast<std::size_t>(p)] = pts[p].value;
  }
  weighed_[static_cast<std::size_t>(row)] = 1;
}

void NodeMesh::weigh_rows(long long first, long long end) {
  for (long long i = first; i < end; ++i)
    if (!weighed_[static_cast<std::size_t>(i)]) weigh_row(grid_, i);
}

void NodeMesh::weigh_all() {
  const long long rows = node_rows();
  const int parts = static_cast<int>(std::min<long long>(rows, 4LL * task_threads()));
  run_tasks(parts, [&](int p) { weigh_rows(rows * p / parts, rows * (p + 1) / parts); });
}

void NodeMesh::cell_nodes(int layer, int r, int c, int out[8]) const {
  out[0] = number(layer, r + 1, c);
  out[1] = number(layer, r + 1, c + 1);
  out[2] = number(layer, r, c + 1);
  out[3] = number(layer, r, c);
  const int below = counts_[static_cast<std::size_t>(layer)];
  for (int i = 0; i < 4; ++i) out[4 + i] = out[i] + below;
}

bool NodeMesh::node_grid(SkArray<double>& out) const {
  if (!out.SetDimensions(ncol_ + 1, nrow_ + 1, 2 * nlay_, 4, 0.0)) return false;
  if (out.data == nullptr) return total_nodes() == 0;
  for (int k = 0; k < 2 * nlay_; ++k)
    for (int r = 0; r <= nrow_; ++r)
      for (int c = 0; c <= ncol_; ++c) {
        double* v = out.data + node_index(c, r, k) * 4;
        v[0] = x(c);
        v[1] = y(r);
        v[2] = z(node_index(c, r, k));
        v[3] = active(k / 2, r, c) ? 1.0 : -1.0;
      }
  return true;
}

bool NodeMesh::results(Results& out) const {
  try {
    out.set_nnodes(static_cast<int>(total_nodes()));
    for (long long n = 0; n < total_nodes(); ++n) {
      const int count = weight_count(n);
      out.set_size(static_cast<int>(n), count);
      for (int i = 0; i < count; ++i) out.set_results(static_cast<int>(n), i, weight_cells(n)[i], weights(n)[i]);
    }
  } catch (const std::bad_alloc&) {
    out.set_nnodes(0);
    return false;
  }
  return true;
}

GridTransform::GridTransform(double rotDegrees, double ox, double oy, double oz) {
  matrix_.ZRot(rotDegrees * PI() / 180.0);
  matrix_.Translate(ox, oy, oz);
}

}  // namespace oxu
