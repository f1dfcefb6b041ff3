/*
 * Checks the grid arithmetic of a converter through ConverterProbe: the crop window, whether a
 * grid node belongs to an active cell, the split of a flat cell number, and the centre of a cell
 * in model coordinates. Each test sets only the grid sizes or limits its call needs and compares
 * the results with values worked out by hand. Cells are numbered by column first, then row, then
 * layer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "converters/ConverterProbe.h"

namespace {

TEST(GridGeometry, CropWindow) {
  ConverterProbe c;
  c.xmin = 0, c.xmax = 10, c.ymin = -5, c.ymax = 5;
  EXPECT_TRUE(c.check_extents(1e9, -1e9));  // crop off
  // The limits themselves count as inside. A NaN coordinate passes too, as no comparison with NaN
  // is true and so none finds it outside.
  c.crop = true;
  const struct {
    double x, y;
    bool inside;
  } cases[] = {{10, 5, true}, {0, -5, true}, {5, 0, true}, {10.000001, 0, false}, {-0.1, 0, false},
               {5, 5.5, false}, {5, -6, false}, {NAN, 0, true}, {0, NAN, true}};
  for (const auto& p : cases) EXPECT_EQ(c.check_extents(p.x, p.y), p.inside) << p.x << "," << p.y;
}

TEST(GridGeometry, ActiveNodes) {
  ConverterProbe c;
  c.nrow = 2, c.ncol = 3, c.nlay = 2;
  SkArray<int> status(6, 1, 1, 2, 0);
  // Layer 0: only cell (row 1, col 2) active; layer 1: cell (0, 0) active, (0, 1) outside the crop.
  status(1 * 3 + 2, 0, 0, 0) = 1;
  status(0, 0, 0, 1) = 1;
  status(1, 0, 0, 1) = 2;
  // A node is active when one of the up to four cells around it has status 1; status 2 does not
  // count. Nodes run one past the cells, so (2, 3) is the far corner of cell (1, 2).
  const struct {
    int row, col, layer;
    bool active;
  } cases[] = {{2, 3, 0, true},  {1, 2, 0, true},  {2, 2, 0, true},  {1, 3, 0, true},  {0, 0, 0, false},
               {1, 1, 0, false}, {0, 0, 1, true},  {1, 1, 1, true},  {0, 2, 1, false}, {2, 3, 1, false},
               {1, 0, 1, true},  {0, 1, 1, true}};
  for (const auto& n : cases) EXPECT_EQ(c.node_active(n.row, n.col, n.layer, status), n.active) << n.row << "," << n.col;
}

TEST(GridGeometry, CellIndexSplit) {
  ConverterProbe c;
  c.nrow = 3, c.ncol = 4;
  // With 12 cells a layer, 17 is layer 1 with 5 left over: row 1, column 1. A negative number
  // gives zeros.
  const struct {
    int cell, layer, row, col;
  } cases[] = {{17, 1, 1, 1}, {12, 1, 0, 0}, {0, 0, 0, 0}, {-5, 0, 0, 0}, {11, 0, 2, 3}, {3, 0, 0, 3}, {25, 2, 0, 1}};
  for (const auto& t : cases) {
    int layer = -1, row = -1, col = -1;
    c.get_cell_pos(t.cell, layer, row, col);
    EXPECT_EQ(layer, t.layer) << t.cell;
    EXPECT_EQ(row, t.row) << t.cell;
    EXPECT_EQ(col, t.col) << t.cell;
  }
}

TEST(GridGeometry, CellCentreInModelCoordinates) {
  ConverterProbe c;
  c.nrow = 1, c.ncol = 1, c.nlay = 1;
  SkArray<double> elev(1, 1, 1, 2, 0.0);
  elev(0, 0, 0, 0) = 10.0;  // top
  elev(0, 0, 0, 1) = 4.0;   // bottom
  SkArray<double> nodes(2, 2, 2, 2, 0.0);
  nodes(1, 0, 0, 0) = 2.0;  // x of column node 1
  nodes(1, 1, 0, 0) = 2.0;
  nodes(0, 0, 0, 1) = -1.0;  // y of row node 0 and 1
  nodes(0, 1, 0, 1) = 1.0;
  SkArray<int> status;
  double x = 0, y = 0, z = 0;
  EXPECT_TRUE(c.cell_center(x, y, z, elev, nodes, status, 0.0, 0.0, 0.0, 0.0, 0, 0, 0));
  EXPECT_DOUBLE_EQ(x, 1.0);
  EXPECT_DOUBLE_EQ(y, 0.0);
  EXPECT_DOUBLE_EQ(z, 7.0);
  // The centre (1, 0) is turned counter-clockwise about the origin before the offset is added: 90
  // degrees gives (0, 1), then (10, 1). The height is the middle of 10 and 4, plus 0.5.
  EXPECT_TRUE(c.cell_center(x, y, z, elev, nodes, status, 90.0, 10.0, 0.0, 0.5, 0, 0, 0));
  EXPECT_NEAR(x, 10.0, 1e-12);
  EXPECT_NEAR(y, 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(z, 7.5);
  EXPECT_TRUE(c.cell_center(x, y, z, elev, nodes, status, -90.0, 0.0, 5.0, 0.0, 0, 0, 0));
  EXPECT_NEAR(x, 0.0, 1e-12);
  EXPECT_NEAR(y, 4.0, 1e-12);
}

}  // namespace
