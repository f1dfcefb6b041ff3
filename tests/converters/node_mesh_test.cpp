/*
 * Builds node meshes from small cell grids and checks heights, numbering, interpolation weights
 * and row sums against values worked by hand or against a second way to the same result. A layer
 * has its own top and bottom level of nodes: level 2 * l + t is side t of layer l, so neighbouring
 * layers do not share nodes. The mesh tests pass the cell_grid() of a ModelFixture to build() and
 * query the mesh after it. Where two ways must agree the doubles are mostly compared exactly, so
 * even the order of additions matters. The last test covers the grid transform alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "converters/output/NodeMesh.h"
#include "converters/Results.h"
#include "converters/ModelFixture.h"
#include "converters/ConverterProbe.h"
#include "foundation/SkArray.h"
#include "foundation/SkInterpolateGrid.h"
#include "foundation/cgPointList.h"

using oxu::CellGrid;
using oxu::NodeMesh;

namespace {

// A 4 x 5 x 3 model with uneven cells, every kind of status and uneven surfaces.
void MakeUneven(ModelFixture& m) {
  // Column edges rise while row edges fall, so row 0 has the largest y. Neighbouring widths differ
  // everywhere (3 beside 7, 1 beside 19), which puts neighbouring centres at different distances
  // from the node between them.
  const double cols[] = {0, 3, 10, 11, 30, 31.5};
  const double rows[] = {40, 25, 24, 9, 0};
  for (int c = 0; c <= 5; ++c) m.col_edges[c] = cols[c];
  for (int r = 0; r <= 4; ++r) m.row_edges[r] = rows[r];
  const int statuses[] = {1, 0, 2, -1, 1, 1, 3};
  // The layer term is a multiple of 7, so the pattern repeats in every layer. Status 0 falls where
  // (3r + c) % 7 is 1: cells (0, 1) and (2, 2) are inactive through the whole depth.
  for (int l = 0; l < 3; ++l)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 5; ++c) m.status(r, c, l) = statuses[(l * 7 + r * 3 + c) % 7];
  // The terms in i shift all surfaces of a cell alike, so each layer stays 7.5 thick while
  // neighbouring cells sit at different heights. Cell 4 has surface 1 at 100 - 7.5 - 1.48 + 1.1 =
  // 92.12.
  for (int i = 0; i < 20; ++i)
    for (int s = 0; s <= 3; ++s) m.elev(i, s) = 100.0 - 7.5 * s - 0.37 * i + (i % 3) * 1.1;
}

}  // namespace

TEST(NodeMesh, OneCellGridNumbersItsEightNodesAndWeighsTheCellFully) {
  ModelFixture m(1, 1, 1);
  NodeMesh mesh;
  ASSERT_TRUE(mesh.build(m.cell_grid()));
  EXPECT_EQ(mesh.active_nodes(), 8);
  // Numbering takes row 1 before row 0, and columns upwards within a row. The bottom level goes on
  // from 4.
  EXPECT_EQ(mesh.number(0, 1, 0), 0);
  EXPECT_EQ(mesh.number(0, 1, 1), 1);
  EXPECT_EQ(mesh.number(0, 0, 0), 2);
  EXPECT_EQ(mesh.number(0, 0, 1), 3);
  int nodes[8];
  mesh.cell_nodes(0, 0, 0, nodes);
  // The corners go round the cell as a ring, (r, c) = (1, 0), (1, 1), (0, 1), (0, 0), hence 3
  // before 2; the bottom ring is the same with 4 added.
  EXPECT_EQ(std::vector<int>(nodes, nodes + 8), (std::vector<int>{0, 1, 3, 2, 4, 5, 7, 6}));
  for (int r = 0; r <= 1; ++r)
    for (int c = 0; c <= 1; ++c) {
      EXPECT_EQ(mesh.z(mesh.node_index(c, r, 0)), 100.0);
      EXPECT_EQ(mesh.z(mesh.node_index(c, r, 1)), 90.0);
      for (int k = 0; k < 2; ++k) {
        const long long n = mesh.node_index(c, r, k);
        ASSERT_EQ(mesh.weight_count(n), 1);
        EXPECT_EQ(mesh.weight_cell(n, 0), 0);
        EXPECT_EQ(mesh.weights(n)[0], 1.0);
      }
    }
}

// The mesh gives bit for bit what the interpolation grids of the foundation give when they are
// used as the model writer uses them, and the same active nodes as the factory's node test.
TEST(NodeMesh, MatchesTheInterpolationGridsBitForBit) {
  ModelFixture m(4, 5, 3);
  MakeUneven(m);
  NodeMesh mesh;
  ASSERT_TRUE(mesh.build(m.cell_grid()));
  const int nrow = 4, ncol = 5, nlay = 3;

  // One point per cell and surface at the cell's centre, with z held at 0 so that only x and y
  // decide the weights. Surface s lies between layers s - 1 and s, and the clamps make the
  // outermost surfaces look at their one layer; a point is set when either layer is active there.
  SkInterpolateGrid surface(nrow, ncol, nlay + 1, false);
  for (int s = 0; s <= nlay; ++s)
    for (int r = 0; r < nrow; ++r)
      for (int c = 0; c < ncol; ++c)
        if (m.status(r, c, std::max(s - 1, 0)) != 0 || m.status(r, c, std::min(s, nlay - 1)) != 0)
          surface.set_point(r * ncol + c, r, c, s, (m.col_edges[c] + m.col_edges[c + 1]) / 2,
                            (m.row_edges[r] + m.row_edges[r + 1]) / 2, 0.0);
  // The second grid holds the centres of the active cells in three dimensions, z being the mean of
  // a cell's top and bottom. The point id is the flat cell index, which weight_cell() is compared
  // with below.
  SkInterpolateGrid cells(nrow, ncol, nlay, true);
  for (int l = 0; l < nlay; ++l)
    for (int r = 0; r < nrow; ++r)
      for (int c = 0; c < ncol; ++c)
        if (m.status(r, c, l) != 0)
          cells.set_point((l * nrow + r) * ncol + c, r, c, l, (m.col_edges[c] + m.col_edges[c + 1]) / 2,
                          (m.row_edges[r] + m.row_edges[r + 1]) / 2,
                          (m.elev(r * ncol + c, l) + m.elev(r * ncol + c, l + 1)) / 2);
  ConverterProbe probe;
  probe.nrow = nrow, probe.ncol = ncol, probe.nlay = nlay;
  cgPointList found;
  int weighted = 0;
  for (int l = 0; l < nlay; ++l)
    for (int t = 0; t < 2; ++t)
      for (int r = 0; r <= nrow; ++r)
        for (int c = 0; c <= ncol; ++c) {
          // Layer 0's bottom (l = 0, t = 1) and layer 1's top (l = 1, t = 0) are node levels 1 and
          // 2, yet both read surface 1.
          const long long n = mesh.node_index(c, r, 2 * l + t);
          const double x = m.col_edges[c], y = m.row_edges[r];
          surface.project_point(r, c, l + t, x, y, 0.0, found);
          // The height has to be summed before the second projection, which needs z as input and
          // refills the same list. In an entry, [1] is the point id and [2] its weight; an empty
          // list leaves z at 0.
          double z = 0.0;
          for (int p = 0; p < found.size(); ++p) z += m.elev(static_cast<int>(found[p][1]), l + t) * found[p][2];
          EXPECT_EQ(mesh.z(n), z) << "node " << n;
          cells.project_point(r, c, l + t, x, y, z, found);
          ASSERT_EQ(mesh.weight_count(n), found.size()) << "node " << n;
          for (int p = 0; p < found.size(); ++p) {
            EXPECT_EQ(mesh.weight_cell(n, p), static_cast<int>(found[p][1]));
            EXPECT_EQ(mesh.weights(n)[p], found[p][2]);
          }
          weighted += found.size() > 0;
          EXPECT_EQ(mesh.active(l, r, c), probe.node_active(r, c, l, m.ibound));
        }
  // Of the 180 nodes more than 50 must carry weights, otherwise the loop could pass by comparing
  // empty lists.
  EXPECT_GT(weighted, 50);
}

TEST(NodeMesh, ActiveNodeOrderAndNumbersAgree) {
  ModelFixture m(4, 5, 3);
  MakeUneven(m);
  NodeMesh mesh;
  ASSERT_TRUE(mesh.build(m.cell_grid()));
  long long expected = 0, last = -1;
  int perLayer[2][3] = {};
  mesh.for_each_active_node([&](int l, int t, int r, int c, long long) {
    // number() gives the top node's number, and the bottom node below it comes active_count(l)
    // later. In the one-cell grid that is 0 + 1 * 4 = 4. Counting expected up by one at each visit
    // proves that the walk meets the numbers without gaps or repeats.
    EXPECT_EQ(mesh.number(l, r, c) + t * mesh.active_count(l), expected++);
    ++perLayer[t][l];
    (void)last;
  });
  EXPECT_EQ(expected, mesh.active_nodes());
  for (int l = 0; l < 3; ++l) EXPECT_EQ(perLayer[0][l], mesh.active_count(l));
  // Every corner of an active cell is an active node.
  mesh.for_each_active_cell(m.cell_grid(), [&](int l, int r, int c, long long) {
    int nodes[8];
    mesh.cell_nodes(l, r, c, nodes);
    for (int v : nodes) EXPECT_GE(v, 0);
  });
}

// The MODFLOW builder keeps the status with the layer as its second index: the same mesh.
TEST(NodeMesh, StatusAndElevationLayoutsAreParameters) {
  ModelFixture m(4, 5, 3);
  MakeUneven(m);
  const int cells = 20;
  std::vector<int> status(cells * 3);
  std::vector<double> elev(cells * 4);
  for (int i = 0; i < cells; ++i) {
    // The fixture steps 3 per cell and 1 per layer, the copy 1 per cell and 20 per layer: cell 7
    // in layer 2 moves from index 23 to 47.
    for (int l = 0; l < 3; ++l) status[l * cells + i] = m.ibound.data[i * 3 + l];
    for (int s = 0; s < 4; ++s) elev[s * cells + i] = m.elev(i, s);
  }
  // The grid carries bare pointers into the two vectors, so they must outlive the build of b.
  CellGrid g = m.cell_grid();
  g.status = status.data(), g.status_cell = 1, g.status_layer = cells, g.status_count = status.size();
  g.elev = elev.data(), g.elev_cell = 1, g.elev_surface = cells, g.elev_count = elev.size();
  NodeMesh a, b;
  ASSERT_TRUE(a.build(m.cell_grid()));
  ASSERT_TRUE(b.build(g));
  ASSERT_EQ(a.total_nodes(), b.total_nodes());
  for (long long n = 0; n < a.total_nodes(); ++n) {
    EXPECT_EQ(a.z(n), b.z(n));
    ASSERT_EQ(a.weight_count(n), b.weight_count(n));
    for (int p = 0; p < a.weight_count(n); ++p) EXPECT_EQ(a.weights(n)[p], b.weights(n)[p]);
  }
}

// Weights worked out later, in overlapping row ranges and then the rest, are the same as those
// of the whole build.
TEST(NodeMesh, WeightsWorkedOutLaterMatchTheWholeBuild) {
  ModelFixture m(4, 5, 3);
  MakeUneven(m);
  NodeMesh whole, later;
  ASSERT_TRUE(whole.build(m.cell_grid()));
  ASSERT_TRUE(later.build(m.cell_grid(), nullptr, true));
  // Rows 4 to 6 lie in both ranges, so weighing a row twice must not change or double its weights.
  // The final rows are left for weigh_all().
  later.weigh_rows(0, 7);
  later.weigh_rows(4, later.node_rows() - 3);
  later.weigh_all();
  ASSERT_EQ(whole.total_nodes(), later.total_nodes());
  for (long long n = 0; n < whole.total_nodes(); ++n) {
    ASSERT_EQ(whole.weight_count(n), later.weight_count(n));
    for (int p = 0; p < whole.weight_count(n); ++p) {
      EXPECT_EQ(whole.weight_cell(n, p), later.weight_cell(n, p)) << n;
      EXPECT_EQ(whole.weights(n)[p], later.weights(n)[p]) << n;
    }
  }
}

// The sums of per-cell floats, made four nodes at a time where four neighbours weigh the same
// cells, equal the node-by-node sums bit for bit: rows longer than one run of nodes, inactive and
// interpolation-only cells, skipped and negative values.
TEST(NodeMesh, FloatRowSumsMatchNodeSums) {
  const int nrow = 5, ncol = 70, nlay = 3;
  ModelFixture m(nrow, ncol, nlay);
  for (int c = 0; c <= ncol; ++c) m.col_edges[c] = 10.0 * c + (c % 3) * 0.7;
  for (int r = 0; r <= nrow; ++r) m.row_edges[r] = 50.0 - 10.0 * r - (r % 2) * 0.3;
  for (int l = 0; l < nlay; ++l)
    for (int r = 0; r < nrow; ++r)
      for (int c = 0; c < ncol; ++c) {
        // Out of 23 residues one makes a cell inactive, one gives status 2 and one -1. The rest
        // are 1, which leaves long stretches of plain cells broken at irregular places.
        const int k = (l * 31 + r * 17 + c * 7) % 23;
        m.status(r, c, l) = k == 0 ? 0 : k == 1 ? 2 : k == 2 ? -1 : 1;
      }
  for (int i = 0; i < nrow * ncol; ++i)
    for (int s = 0; s <= nlay; ++s) m.elev(i, s) = 80.0 - 9.0 * s + (i % 13) * 0.21;
  NodeMesh mesh;
  ASSERT_TRUE(mesh.build(m.cell_grid()));
  std::vector<float> values(static_cast<std::size_t>(nrow * ncol * nlay));
  // The first matching rule wins: value 121 fits both 29 and 7 and becomes -999, the value to
  // skip. The thirds are inexact in binary, so a changed order of additions can show in the last
  // bits.
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = i % 29 == 5 ? -999.0f : i % 7 == 2 ? -0.0f : (i % 5 == 1 ? -1.0f : 1.0f) * (0.37f * static_cast<float>(i) + 1.0f / 3.0f);
  auto value = [&](int cell) { return static_cast<double>(values[static_cast<std::size_t>(cell)]); };
  // -999 is exact in float and in double, so the widened value still compares equal.
  auto skip = [](double v) { return v == -999.0; };
  int full = 0;
  for (int level = 0; level <= nlay; ++level)
    for (int r = 0; r <= nrow; ++r) {
      int next = 0;
      mesh.weighted_row_of(level, r, values.data(), -999.0, [&](int c, double sum) {
        // The callback must come once per node column, in order and without holes, also for nodes
        // that have no weights.
        ASSERT_EQ(c, next++);
        const double one = mesh.weighted_at(level, r, c, value, skip);
        // Bytes are compared because == takes -0.0 and 0.0 as equal, and the values include
        // negative zeros.
        EXPECT_EQ(std::memcmp(&sum, &one, sizeof sum), 0) << level << " " << r << " " << c;
        // Level 1 looks at node level 1, the bottom of layer 0, and level 3 at node level 5, the
        // last one. The clamp keeps level 0 from asking for -1.
        full += mesh.weight_count(mesh.node_index(c, r, std::max(0, 2 * level - 1))) == 8;
      });
      EXPECT_EQ(next, ncol + 1);
    }
  EXPECT_GT(full, 100);
}

// The same on a small grid with every kind of status.
TEST(NodeMesh, RowSumsMatchNodeSums) {
  ModelFixture m(6, 7, 3);
  MakeUneven(m);  // the first 4 x 5 corner: every kind of status
  // Cells outside the corner are active except where r + c + l is a multiple of 9, such as (4, 5,
  // 0).
  for (int l = 0; l < 3; ++l)
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 7; ++c)
        if (r >= 4 || c >= 5) m.status(r, c, l) = (r + c + l) % 9 == 0 ? 0 : 1;
  NodeMesh mesh;
  ASSERT_TRUE(mesh.build(m.cell_grid()));
  std::vector<float> values(6 * 7 * 3);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = i % 11 == 3 ? -999.0f : 0.1f * static_cast<float>(i) + 1.0f / 3.0f;
  auto value = [&](int cell) { return static_cast<double>(values[static_cast<std::size_t>(cell)]); };
  auto skip = [](double v) { return v == -999.0; };
  int full = 0;
  for (int level = 0; level <= 3; ++level)
    for (int r = 0; r <= 6; ++r) {
      int next = 0;
      mesh.weighted_row_of(level, r, values.data(), -999.0, [&](int c, double sum) {
        ASSERT_EQ(c, next++);
        const double one = mesh.weighted_at(level, r, c, value, skip);
        EXPECT_EQ(std::memcmp(&sum, &one, sizeof sum), 0) << level << " " << r << " " << c;
        // Here the node level is the top of the layer below, which does not exist for level 3: 2 *
        // 3 = 6 is past the last node level, 5. The range test must therefore stand before the
        // lookup.
        full += level > 0 && level < 3 && mesh.weight_count(mesh.node_index(c, r, 2 * level)) == 8;
      });
      EXPECT_EQ(next, 8);
    }
  EXPECT_GT(full, 10);
}

TEST(NodeMesh, ResultsTableAndNodeGridCarryTheMesh) {
  ModelFixture m(2, 3, 2);
  m.status(0, 0, 1) = 0;
  m.status(1, 2, 0) = 2;
  NodeMesh mesh;
  ASSERT_TRUE(mesh.build(m.cell_grid()));
  Results results;
  ASSERT_TRUE(mesh.results(results));
  ASSERT_EQ(results.total_nodes(), mesh.total_nodes());
  SkArray<double> grid;
  ASSERT_TRUE(mesh.node_grid(grid));
  // Two layers make four node levels, and k / 2 turns a level back into its layer. The grid's
  // fourth value is a flag, 1 for an active node and -1 for an inactive one.
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r <= 2; ++r)
      for (int c = 0; c <= 3; ++c) {
        const long long n = mesh.node_index(c, r, k);
        ASSERT_EQ(results.result_size(static_cast<int>(n)), mesh.weight_count(n));
        for (int p = 0; p < mesh.weight_count(n); ++p) {
          int cell;
          double w;
          results.result(static_cast<int>(n), p, cell, w);
          EXPECT_EQ(cell, mesh.weight_cell(n, p));
          EXPECT_EQ(w, mesh.weights(n)[p]);
        }
        EXPECT_EQ(grid(c, r, k, 0), m.col_edges[c]);
        EXPECT_EQ(grid(c, r, k, 1), m.row_edges[r]);
        EXPECT_EQ(grid(c, r, k, 2), mesh.z(n));
        EXPECT_EQ(grid(c, r, k, 3), mesh.active(k / 2, r, c) ? 1.0 : -1.0);
      }
}

TEST(NodeMesh, UniformCellsWeighTheirCentresEqually) {
  ModelFixture m(2, 2, 1);
  NodeMesh mesh;
  ASSERT_TRUE(mesh.build(m.cell_grid()));
  // The middle node is equally far from all four centres, so each gets a quarter.
  const long long centre = mesh.node_index(1, 1, 0);
  ASSERT_EQ(mesh.weight_count(centre), 4);
  for (int p = 0; p < 4; ++p) EXPECT_DOUBLE_EQ(mesh.weights(centre)[p], 0.25);
}

// Columns and rows of no width put every centre on the node: equal weights, nothing divided by 0.
TEST(NodeMesh, CentresOnTheNodeGiveEqualWeights) {
  ModelFixture m(1, 2, 1, 0.0, 0.0);
  // Equal top and bottom put the cell centres at z = (5 + 5) / 2 = 5, the node's own height.
  // Without this the distance in z would not be 0 and the case would not arise.
  for (int i = 0; i < 2; ++i) m.elev(i, 0) = m.elev(i, 1) = 5.0;
  NodeMesh mesh;
  ASSERT_TRUE(mesh.build(m.cell_grid()));
  const long long n = mesh.node_index(1, 0, 0);
  ASSERT_EQ(mesh.weight_count(n), 2);
  EXPECT_EQ(mesh.weights(n)[0], 0.5);
  EXPECT_EQ(mesh.weights(n)[1], 0.5);
  EXPECT_EQ(mesh.z(n), 5.0);
}

TEST(NodeMesh, InactiveNeighbourhoodHasNoWeightsAndStaysAtZero) {
  ModelFixture m(1, 3, 1);
  m.status(0, 2, 0) = 0;
  NodeMesh mesh;
  ASSERT_TRUE(mesh.build(m.cell_grid()));
  // Node column 3 touches only the inactive cell 2. Column 2 still touches cell 1, so three
  // columns of two nodes stay active, 6 of the 8 on a level.
  const long long far = mesh.node_index(3, 0, 0);
  EXPECT_FALSE(mesh.active(0, 0, 3));
  EXPECT_EQ(mesh.weight_count(far), 0);
  EXPECT_EQ(mesh.z(far), 0.0);
  EXPECT_EQ(mesh.active_count(0), 6);
}

TEST(NodeMesh, RefusesGridsItCannotMesh) {
  ModelFixture m(2, 2, 1);
  // Each case spoils one thing in a fresh copy of a sound grid. For 2 x 2 x 1 cells 4 statuses and
  // 2 * 2 * 2 = 8 elevations are needed, so counts of 3 and 7 are one short; the huge grid has
  // 10^10 cells, more than a 32-bit int holds.
  struct Case {
    const char* what;
    std::function<void(CellGrid&)> spoil;
  } cases[] = {
      {"no rows", [](CellGrid& g) { g.nrow = 0; }},
      {"negative layers", [](CellGrid& g) { g.nlay = -3; }},
      {"no edges", [](CellGrid& g) { g.col_edges = nullptr; }},
      {"short status", [](CellGrid& g) { g.status_count = 3; }},
      {"short elevations", [](CellGrid& g) { g.elev_count = 7; }},
      {"huge grid", [](CellGrid& g) { g.nrow = g.ncol = 100000; }},
  };
  for (const auto& k : cases) {
    CellGrid g = m.cell_grid();
    k.spoil(g);
    NodeMesh mesh;
    EXPECT_FALSE(mesh.build(g)) << k.what;
    EXPECT_FALSE(mesh.error().empty()) << k.what;
    // A refused build must leave the mesh empty as well as set the error text.
    EXPECT_EQ(mesh.total_nodes(), 0) << k.what;
  }
}

TEST(GridTransform, RotatesThenMoves) {
  oxu::GridTransform t(90.0, 1000.0, 2000.0, 0.0);
  double x = 5.0, y = 10.0, z = 3.0;
  t.apply(x, y, z);
  // A quarter turn takes (5, 10) to (-10, 5), and the move then gives (990, 2005). Moving first
  // would end at (-2010, 1005).
  EXPECT_NEAR(x, 990.0, 1e-9);
  EXPECT_NEAR(y, 2005.0, 1e-9);
  EXPECT_EQ(z, 3.0);
}
