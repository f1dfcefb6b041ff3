#include "converters/output/NodeMesh.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <new>
#include <thread>

#include "converters/Results.h"
#include "foundation/ParallelTasks.h"
#include "foundation/NumericHelpers.h"
#include "foundation/SkArray.h"

namespace oxu {

namespace {

// The largest number of nodes a mesh may have: node numbers and Results indices are ints.
constexpr long long kMaxNodes = INT_MAX;

// The cells around a node place (r, c), in the order of the interpolation: (r, c), (r - 1, c),
// (r, c - 1), (r - 1, c - 1).
constexpr int kDr[4] = {0, 1, 0, 1}, kDc[4] = {0, 0, 1, 1};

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
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    if (!inside[k]) continue;
    const int rr = r - kDr[k], cc = c - kDc[k];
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

// Marks the cells of row r of a layer in row[1 .. ncol]: 1 for those whose status is `status`
// (any status but 0 when `status` is 0), else 0; row[0] and row[ncol + 1] are 0, and so is the
// whole row when r or the layer lies outside the grid.
void status_row(const CellGrid& grid, int layer, int r, int status, std::uint8_t* row) {
  std::fill(row, row + grid.ncol + 2, 0);
  if (layer < 0 || layer >= grid.nlay || r < 0 || r >= grid.nrow) return;
  const int* s = grid.status + static_cast<std::ptrdiff_t>(r) * grid.ncol * grid.status_cell + layer * grid.status_layer;
  for (int c = 0; c < grid.ncol; ++c, s += grid.status_cell)
    row[c + 1] = status == 0 ? *s != 0 : *s == status;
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

#if defined(__x86_64__)
#define OXU_ALSO_FOR_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define OXU_ALSO_FOR_AVX2
#endif

using Doubles4 = double __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));

// Weighted sums of per-cell floats for nodes [from, to) of a level row whose first cell (3-D
// index, column 0 of the layer below the level) is `first`. Four nodes in a row that weigh the
// same cells around them are summed side by side, each in the order of its own weights, so every
// sum is the one the node gives on its own (a product and an addition each, never fused). Made
// for AVX2 as well on x86-64, taken where the processor has it.
OXU_ALSO_FOR_AVX2 const double* sum_floats(
    const std::uint8_t* masks, const double* w, long long first, int from, int to, const float* values, double skip,
    const long long step[8], double* sums) {
  const Doubles4 skip4 = {skip, skip, skip, skip}, zero = {0.0, 0.0, 0.0, 0.0};
  int c = from;
  while (c < to) {
    std::uint32_t four = 0x01020304u;  // unequal
    if (c + 4 <= to) std::memcpy(&four, masks + c, sizeof four);
    if (four == (four & 0xffu) * 0x01010101u) {
      const unsigned mask = four & 0xffu;
      const int n = count_bits(mask);
      Doubles4 sum = zero;
      const float* at = values + first + c;
      int i = 0;
      for (unsigned m = mask; m != 0; m &= m - 1, ++i) {
        Floats4 f;
        std::memcpy(&f, at + step[std::countr_zero(m)], sizeof f);
        const Doubles4 v = __builtin_convertvector(f, Doubles4);
        const Doubles4 wi = {w[i], w[n + i], w[2 * n + i], w[3 * n + i]};
        const Doubles4 added = sum + v * wi;
        sum = v != skip4 ? added : sum;
      }
      std::memcpy(sums + (c - from), &sum, sizeof sum);
      w += 4 * n;
      c += 4;
      continue;
    }
    double sum = 0.0;
    for (unsigned mask = masks[c]; mask != 0; mask &= mask - 1, ++w) {
      const double v = values[first + c + step[std::countr_zero(mask)]];
      if (v != skip) sum += v * *w;
    }
    sums[c - from] = sum;
    ++c;
  }
  return w;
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
    // A node place is active when one of the up to four cells around it has status 1: the rows
    // are marked (0 active, -1 not) and counted side by side.
    number_.resize(static_cast<std::size_t>(nlay_) * (nrow_ + 1) * (ncol_ + 1));
    std::vector<long long> rowStart(static_cast<std::size_t>(rows));
    for_row_parts(rows, [&](int i) {
      const int l = i / layerRows, r = nrow_ - i % layerRows;
      std::vector<std::uint8_t> cells(2 * static_cast<std::size_t>(ncol_ + 2));
      std::uint8_t* here = cells.data();                 // row r
      std::uint8_t* below = here + (ncol_ + 2);          // row r - 1
      status_row(grid, l, r, 1, here);
      status_row(grid, l, r - 1, 1, below);
      int* numbers = number_.data() + place(l, r, 0);
      long long count = 0;
      for (int c = 0; c <= ncol_; ++c) {
        const bool on = (here[c] | here[c + 1] | below[c] | below[c + 1]) != 0;
        numbers[c] = on ? 0 : -1;
        count += on;
      }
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
    for_row_parts(rows, [&](int i) {
      const int l = i / layerRows, r = nrow_ - i % layerRows;
      int* numbers = number_.data() + place(l, r, 0);
      long long at = rowStart[static_cast<std::size_t>(i)];
      for (int c = 0; c <= ncol_; ++c)
        if (numbers[c] >= 0) numbers[c] = static_cast<int>(at++);
    });
    active_total_ = next;

    // The cells of every level node (status only), and where their weights go: counted side by
    // side in level rows, the rows' starts follow from the counts.
    level_rows_ = static_cast<std::size_t>(nlay_ + 1) * static_cast<std::size_t>(nrow_ + 1);
    const std::size_t levelNodes = level_rows_ * static_cast<std::size_t>(ncol_ + 1);
    z_.resize(levelNodes);  // every element is set by elevation_row()
    mask_.resize(levelNodes + 8);
    std::fill(mask_.end() - 8, mask_.end(), 0);
    groups_ = static_cast<std::size_t>(ncol_ + 8) / 8;
    group_start_.resize(level_rows_ * groups_);
    made_ = std::make_unique<std::atomic<std::uint8_t>[]>(level_rows_);
    std::vector<std::int64_t> rowStarts(level_rows_ + 1);
    for_row_parts(static_cast<int>(level_rows_), [&](int i) {
      const int m = i / (nrow_ + 1), r = i % (nrow_ + 1);
      // Bits 0-3 from the layer below the level, 4-7 from the layer above; each from the cells
      // (r, c), (r - 1, c), (r, c - 1), (r - 1, c - 1) that are set (status not 0).
      std::vector<std::uint8_t> cells(4 * static_cast<std::size_t>(ncol_ + 2));
      std::uint8_t* set[2][2];  // [layer below / above][row r / r - 1]
      for (int half = 0; half < 2; ++half)
        for (int d = 0; d < 2; ++d) {
          set[half][d] = cells.data() + (2 * half + d) * (ncol_ + 2);
          status_row(grid, m - half, r - d, 0, set[half][d]);
        }
      std::int64_t count = 0;
      std::int64_t* groups = group_start_.data() + static_cast<std::size_t>(i) * groups_;
      std::uint8_t* masks = mask_.data() + level_place(m, r, 0);
      for (int c = 0; c <= ncol_; ++c) {
        unsigned mask = 0;
        for (int half = 0; half < 2; ++half)
          mask |= (set[half][0][c + 1] | set[half][1][c + 1] << 1 | set[half][0][c] << 2 | set[half][1][c] << 3)
                  << (4 * half);
        if ((c & 7) == 0) groups[c >> 3] = count;
        masks[c] = static_cast<std::uint8_t>(mask);
        count += count_bits(mask);
      }
      rowStarts[static_cast<std::size_t>(i) + 1] = count;
    });
    for (std::size_t i = 1; i <= level_rows_; ++i) rowStarts[i] += rowStarts[i - 1];
    for_row_parts(static_cast<int>(level_rows_), [&](int i) {
      std::int64_t* groups = group_start_.data() + static_cast<std::size_t>(i) * groups_;
      for (std::size_t g = 0; g < groups_; ++g) groups[g] += rowStarts[static_cast<std::size_t>(i)];
    });
    weights_.resize(static_cast<std::size_t>(rowStarts[level_rows_]));  // set by weight_row()

    if (progress) progress->begin(MeshStage::SurfaceGrid);
    if (progress) progress->begin(MeshStage::Elevations);
    for (int l = 0; l < nlay_; ++l) {
      if (progress) {
        progress->layer(MeshStage::Elevations, l);
        for (long long n = 0; n < static_cast<long long>(nrow_ + 1) * (ncol_ + 1); ++n)
          progress->node(MeshStage::Elevations, static_cast<long long>(nrow_ + 1) * (ncol_ + 1) * l + n);
      }
      // Level l, and the last level with the last layer; rows side by side.
      if (!weightsLater)
        for (int m = l; m <= (l == nlay_ - 1 ? nlay_ : l); ++m)
          for_row_parts(nrow_ + 1, [&](int r) { elevation_row(grid, m, r); });
    }
    if (progress) progress->begin(MeshStage::CellGrid);
    if (progress) progress->begin(MeshStage::Weights);
    if (weightsLater) {
      grid_ = grid;
      return true;
    }
    for (int l = 0; l < nlay_; ++l) {
      if (progress) progress->layer(MeshStage::Weights, l);
      for (int m = l; m <= (l == nlay_ - 1 ? nlay_ : l); ++m)
        for_row_parts(nrow_ + 1, [&](int r) { weight_row(grid, m, r); });
    }
    for (std::size_t i = 0; i < level_rows_; ++i) made_[i].store(2, std::memory_order_relaxed);
  } catch (const std::bad_alloc&) {
    *this = NodeMesh();
    error_ = "not enough memory for the mesh";
    return false;
  }
  return true;
}

void NodeMesh::elevation_row(const CellGrid& grid, int level, int r) {
  // Surface s has a point at cell (r, c) when the cell is not plain inactive in the layer above
  // or below it.
  const int above = level - 1 > 0 ? level - 1 : 0, below = level < nlay_ - 1 ? level : nlay_ - 1;
  auto isSet = [&](int rr, int cc) {
    const int i = rr * ncol_ + cc;
    return grid.status_at(i, above) != 0 || grid.status_at(i, below) != 0;
  };
  auto centre = [&](int rr, int cc, double& px, double& py, double& pz, int& value) {
    px = (col_edges_[static_cast<std::size_t>(cc)] + col_edges_[static_cast<std::size_t>(cc) + 1]) / 2;
    py = (row_edges_[static_cast<std::size_t>(rr)] + row_edges_[static_cast<std::size_t>(rr) + 1]) / 2;
    pz = 0.0;
    value = rr * ncol_ + cc;
  };
  Around pts[4];
  double w[4];
  double* z = z_.data() + level_place(level, r, 0);
  const double y = row_edges_[static_cast<std::size_t>(r)];
  for (int c = 0; c <= ncol_; ++c) {
    const int n = gather(r, c, nrow_, ncol_, col_edges_[static_cast<std::size_t>(c)], y, 0.0, isSet, centre, pts);
    weigh(pts, n, w);
    double sum = 0.0;
    for (int p = 0; p < n; ++p) sum += grid.elev_at(pts[p].value, level) * w[p];
    z[c] = sum;
  }
}

void NodeMesh::weight_row(const CellGrid& grid, int level, int r) {
  // The node's mask holds which of its cells are set, in the order of the interpolation (see
  // build()): bits 0-3 the layer below the level, 4-7 the layer above, each (r, c), (r - 1, c),
  // (r, c - 1), (r - 1, c - 1). The cells' centres are taken once for the row: the centres of
  // the columns, of cell rows r and r - 1, and the mid elevations of those rows in both layers.
  const int ncol = ncol_;
  std::vector<double> px(static_cast<std::size_t>(ncol)), pz(4 * static_cast<std::size_t>(ncol), 0.0);
  for (int cc = 0; cc < ncol; ++cc)
    px[static_cast<std::size_t>(cc)] = (col_edges_[static_cast<std::size_t>(cc)] + col_edges_[static_cast<std::size_t>(cc) + 1]) / 2;
  double py[2] = {0.0, 0.0};
  for (int d = 0; d < 2; ++d) {
    const int rr = r - d;
    if (rr < 0 || rr >= nrow_) continue;
    py[d] = (row_edges_[static_cast<std::size_t>(rr)] + row_edges_[static_cast<std::size_t>(rr) + 1]) / 2;
    for (int half = 0; half < 2; ++half) {
      const int layer = level - half;
      if (layer < 0 || layer >= nlay_) continue;
      double* z = pz.data() + static_cast<std::size_t>(2 * half + d) * static_cast<std::size_t>(ncol);
      for (int cc = 0; cc < ncol; ++cc) {
        const int i = rr * ncol + cc;
        z[cc] = (grid.elev_at(i, layer) + grid.elev_at(i, layer + 1)) / 2;
      }
    }
  }
  const double y = row_edges_[static_cast<std::size_t>(r)];
  const std::uint8_t* masks = mask_.data() + level_place(level, r, 0);
  double* w = weights_.data() + weight_start(level_row(level, r), 0);
  const double* zs = z_.data() + level_place(level, r, 0);
  for (int c = 0; c <= ncol; ++c) {
    const double x = col_edges_[static_cast<std::size_t>(c)], z = zs[c];
    double d2[8];
    int n = 0;
    for (unsigned mask = masks[c]; mask != 0; mask &= mask - 1) {
      const int b = std::countr_zero(mask);
      const int k = b & 3, d = kDr[k], cc = c - kDc[k];
      const double dx = px[static_cast<std::size_t>(cc)] - x, dy = py[d] - y;
      const double dz = pz[static_cast<std::size_t>(2 * (b >> 2) + d) * static_cast<std::size_t>(ncol) + static_cast<std::size_t>(cc)] - z;
      const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
      d2[n++] = dist * dist;
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += d2[i];
    for (int i = 0; i < n; ++i) w[i] = sum > 0.0 ? d2[i] / sum : 1.0 / n;
    w += n;
  }
}

void NodeMesh::make_level_row(int level, int r) {
  std::atomic<std::uint8_t>& state = made_[static_cast<std::size_t>(level) * static_cast<std::size_t>(nrow_ + 1) +
                                           static_cast<std::size_t>(r)];
  if (state.load(std::memory_order_acquire) == 2) return;
  std::uint8_t expected = 0;
  if (state.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
    elevation_row(grid_, level, r);
    weight_row(grid_, level, r);
    state.store(2, std::memory_order_release);
    return;
  }
  // Another thread works the row out: a row's work is short.
  while (state.load(std::memory_order_acquire) != 2) std::this_thread::yield();
}

void NodeMesh::weigh_rows(long long first, long long end) {
  for (long long i = first; i < end; ++i) {
    const NodeRow row = node_row(i);
    make_level_row(level_of_sheet(2 * row.layer + row.sheet), row.r);
  }
}

void NodeMesh::weigh_all() {
  const long long rows = static_cast<long long>(level_rows_);
  if (rows == 0) return;
  const int parts = static_cast<int>(std::min<long long>(rows, 4LL * task_threads()));
  run_tasks(parts, [&](int p) {
    for (long long i = rows * p / parts; i < rows * (p + 1) / parts; ++i)
      make_level_row(static_cast<int>(i / (nrow_ + 1)), static_cast<int>(i % (nrow_ + 1)));
  });
}

void NodeMesh::release_weights() {
  weigh_all();
  LargeVector<double>().swap(weights_);
  LargeVector<std::int64_t>().swap(group_start_);
  std::fill(mask_.begin(), mask_.end(), 0);
}

int NodeMesh::weight_cell(long long node, int p) const {
  const std::size_t at = level_node(node);
  const std::size_t rest = at % sheet_size();
  const int level = static_cast<int>(at / sheet_size());
  const int r = static_cast<int>(rest / static_cast<std::size_t>(ncol_ + 1));
  const int c = static_cast<int>(rest % static_cast<std::size_t>(ncol_ + 1));
  unsigned mask = mask_[at];
  for (int i = 0; i < p && mask != 0; ++i) mask &= mask - 1;
  if (mask == 0) return -1;
  const int b = std::countr_zero(mask);
  const int layer = level - b / 4;
  return (layer * nrow_ + r - kDr[b % 4]) * ncol_ + c - kDc[b % 4];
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
      for (int i = 0; i < count; ++i) out.set_results(static_cast<int>(n), i, weight_cell(n, i), weights(n)[i]);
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

const double* NodeMesh::float_sums(const std::uint8_t* masks, const double* w, long long first, int from, int to,
                                   const float* values, double skip, double* sums) const {
  const long long layerCells = static_cast<long long>(nrow_) * ncol_;
  const long long step[8] = {0, -ncol_, -1, -ncol_ - 1, -layerCells, -layerCells - ncol_, -layerCells - 1,
                             -layerCells - ncol_ - 1};
  return sum_floats(masks, w, first, from, to, values, skip, step, sums);
}

}  // namespace oxu
