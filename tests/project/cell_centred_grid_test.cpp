// Cell-centred 2-D grids: cell statuses and data indices in either y direction, node estimates
// from the cell centres, the field file of quadrilaterals, and every failure reported before
// the files it concerns are written. Also the planar inverse-distance search against
// SkInterpolate.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "SurfaceBuildersTestUtil.h"
#include "foundation/SkInterpolate.h"
#include "project/builders/PlanarInterpolator.h"

namespace {

constexpr int kGrid2d = 4;

std::string Lf(double v) {
  char text[400];
  std::snprintf(text, sizeof text, "%lf", v);
  return text;
}

// A cell-centred grid of 3 by 3 nodes, 0 10 20 along both axes, with the lines given before the
// DIM line and after the grid-line values.
std::string Grid3x3(const std::string& head, const std::string& tail = "") {
  return "TYPE 1\n" + head + "DIM 3 3\n0\n10\n20\n0\n10\n20\n" + tail;
}

bool Convert(SurfaceProject& p, const std::string& grid) {
  p.c.grid2d_builder.add_file(p.input("cells.2dg", grid).c_str());
  return Whole(p, p.c.grid2d_builder.Write_File());
}

// The data value of a surface row.
double RowValue(const std::string& row) { return std::atof(row.substr(row.rfind(' ') + 1).c_str()); }

}  // namespace

TEST(CellCentredGrid, EstimatesFieldFileAndSurfaces) {
  HookCapture hooks;
  SurfaceProject p;
  p.data_set("head 1", kGrid2d, 0, {1, 2, 3, 4});
  ASSERT_TRUE(Convert(p, Grid3x3("")));
  EXPECT_TRUE(hooks.errors().empty()) << hooks.errors()[0];

  // Every node of a grid without ACTIVE is active; its estimate weighs the four cell centres
  // (5 5), (15 5), (5 15), (15 15) by inverse squared distance.
  const double cx[4] = {5, 15, 5, 15}, cy[4] = {5, 5, 15, 15};
  std::vector<std::string> rows;
  std::vector<double> estimates;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      double sum = 0, weights = 0;
      for (int c = 0; c < 4; ++c) {
        const double d2 = (10.0 * i - cx[c]) * (10.0 * i - cx[c]) + (10.0 * j - cy[c]) * (10.0 * j - cy[c]);
        sum += (c + 1) / d2;
        weights += 1 / d2;
      }
      estimates.push_back(sum / weights);
      rows.push_back(Lf(10.0 * i) + " " + Lf(10.0 * j) + " " + Lf(sum / weights));
    }
  }
  EXPECT_EQ(rows[4], "10.000000 10.000000 2.500000");
  const auto surface = p.lines("2dg_head_1.gmf");
  ASSERT_EQ(surface.size(), 11u);
  EXPECT_EQ(Slice(surface, 0, 2), (std::vector<std::string>{"# GMStoOXU generated .gmf file", "Surface 1"}));
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(surface[2 + k].substr(0, surface[2 + k].rfind(' ')), rows[k].substr(0, rows[k].rfind(' ')));
    EXPECT_NEAR(RowValue(surface[2 + k]), estimates[k], 1e-6);
  }

  const auto field = p.lines("2dg_cells.eff");
  EXPECT_EQ(Slice(field, 0, 8), (std::vector<std::string>{"# GMStoOXU generated field file",
                                                          "DEFINITION Mesh+Node_Data+Cell_Data", "NSPACE 3",
                                                          "NNODES 9", "NUM_NODE_DATA 1", "NUM_CELL_DATA 1",
                                                          "NCELL_SETS 1", "NODES IN_FILE"}));
  for (int k = 0; k < 9; ++k) EXPECT_EQ(field[8 + k], surface[2 + k]);  // z is the node value
  EXPECT_EQ(Slice(field, 17, 2), (std::vector<std::string>{"NODE_DATA_DEF 0 \"head 1\" \"Linear_ft\" IN_FILE",
                                                           "NODE_DATA_START"}));
  EXPECT_EQ(field[19 + 4], Lf(2.5) + " ");
  EXPECT_EQ(Slice(field, 28, 99),
            (std::vector<std::string>{"CELL_SET_DEF 0 4 Quad \"TIN\" IN_FILE", "CELL_START", "0 1 4 3", "1 2 5 4",
                                      "3 4 7 6", "4 5 8 7", "CELL_DATA_DEF 0 \"head 1\" \"Linear_ft\" IN_FILE",
                                      "CELL_DATA_START", "1.000000 ", "2.000000 ", "3.000000 ", "4.000000 ", "END"}));
  // Statuses: the banner, the road's line, one line per node, then the files.
  const auto& s = hooks.statuses();
  ASSERT_EQ(s.size(), 3u + 9u + 2u);
  EXPECT_EQ(s[3], "For node 0\n");
  EXPECT_EQ(s[11], "For node 8\n");
  EXPECT_EQ(Slice(s, 12, 2), (std::vector<std::string>{"   2dg_cells.eff", "   2dg_head_1.gmf"}));
}

TEST(CellCentredGrid, StatusesRunFromTheTopRowAndDataByTheYDirection) {
  struct Case {
    const char* name;
    std::string head;
    std::string active;                 // the status line, "" for none
    std::vector<std::string> cells;     // connectivity rows
    std::vector<std::string> cellData;  // one value per active cell
    int inactiveNode;                   // a node without an active cell
    std::size_t surfaceRows;            // the active nodes
  };
  const std::vector<Case> cases = {
      // The first status belongs to cell (0, 1), the first data value to cell (0, 0).
      {"y up", "", "0 1 1 1", {"0 1 4 3", "1 2 5 4", "4 5 8 7"}, {"1.000000 ", "2.000000 ", "4.000000 "}, 6, 8},
      // With -y the first data value belongs to cell (0, 1) too.
      {"y down", "IJ -y\n", "0 1 1 1", {"0 1 4 3", "1 2 5 4", "4 5 8 7"}, {"3.000000 ", "4.000000 ", "2.000000 "}, 6, 8},
      // Statuses other than 1 make a cell inactive; cells past a short list are active.
      {"2, -1 and a short list", "", "2 -1", {"0 1 4 3", "1 2 5 4"}, {"1.000000 ", "2.000000 "}, 7, 6},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SurfaceProject p;
    p.data_set("d", kGrid2d, 0, {1, 2, 3, 4});
    ASSERT_TRUE(Convert(p, Grid3x3(k.head, "ACTIVE\n" + k.active + "\n")));
    const auto field = p.lines("2dg_cells.eff");
    const std::size_t cellSet = 8 + 9 + 2 + 9;
    EXPECT_EQ(field[cellSet], "CELL_SET_DEF 0 " + std::to_string(k.cells.size()) + " Quad \"TIN\" IN_FILE");
    EXPECT_EQ(Slice(field, cellSet + 2, k.cells.size()), k.cells);
    EXPECT_EQ(Slice(field, cellSet + 2 + k.cells.size() + 2, k.cells.size()), k.cellData);
    // The inactive node has no surface row and zeros in the field file.
    const auto surface = p.lines("2dg_d.gmf");
    EXPECT_EQ(surface.size(), 2u + k.surfaceRows);
    const std::string at = Lf(10.0 * (k.inactiveNode % 3)) + " " + Lf(10.0 * (k.inactiveNode / 3));
    for (const std::string& row : surface) EXPECT_NE(row.rfind(at, 0), 0u) << row;
    EXPECT_EQ(field[8 + k.inactiveNode], at + " 0.000000");
    EXPECT_EQ(field[8 + 9 + 2 + k.inactiveNode], "0.000000 ");
  }
}

TEST(CellCentredGrid, ConstantCellsGiveTheConstantEverywhereEvenRotated) {
  SurfaceProject p;
  p.data_set("flat", kGrid2d, 0, {5, 5, 5, 5, 5, 5});
  ASSERT_TRUE(Convert(p, "TYPE 1\nORIGIN 100 200 0\nROTZ 30\nDIM 4 3\n0\n1\n3\n7\n0\n2\n3\nROTZ 0\n"));
  const auto surface = p.lines("2dg_flat.gmf");
  ASSERT_EQ(surface.size(), 2u + 12u);
  for (std::size_t k = 2; k < surface.size(); ++k) EXPECT_NEAR(RowValue(surface[k]), 5.0, 1e-9) << surface[k];
  // The rotation read after DIM does not change the positions: node (1, 0) is (101, 200) turned 30 degrees.
  const double a = 30.0 * M_PI / 180.0;
  EXPECT_EQ(surface[3].substr(0, surface[3].rfind(' ')),
            Lf(std::cos(a) * 101 - std::sin(a) * 200) + " " + Lf(std::sin(a) * 101 + std::cos(a) * 200));
  EXPECT_EQ(p.c.grid2d_builder.rotation_z, 0.0);
}

TEST(CellCentredGrid, DataSetsActiveFlagVectorsAndCompression) {
  SurfaceProject p;
  p.c.compress = true;
  p.data_set("first", kGrid2d, 0, {1});
  oxu::GMSDataSet* vec = p.data_set("vector", kGrid2d, 0, {}, false, true);
  vec->num_values = 1;
  vec->num_components = 3;
  oxu::TimeStep* step = vec->add_time_step(1.0);
  step->add_value({7, 8, 0});
  p.data_set("short", kGrid2d, 0, {});  // no value for the cell: 0.0
  ASSERT_TRUE(Convert(p, "TYPE 1\nDIM 2 2\n0\n1\n0\n1\n"));
  bool ok = false;
  const auto field = LinesOf(Gunzip(ReadAll(p.dir / "2dg_cells.efz"), ok));
  ASSERT_TRUE(ok);
  // The node z comes from the first data set with the active flag.
  EXPECT_EQ(field[8], "0.000000 0.000000 7.000000");
  EXPECT_EQ(field[8 + 4 + 4], "1.000000 7.000000 0.000000 ");
  EXPECT_EQ(field.back(), "END");
  EXPECT_EQ(field[field.size() - 2], "1.000000 7.000000 0.000000 ");
  EXPECT_EQ(p.lines("2dg_vector.gmf").size(), 6u);  // the surfaces stay plain
}

TEST(CellCentredGrid, OneNodeGridAndProgress) {
  static std::vector<int> progress;
  static int started = -1;
  progress.clear();
  GMS_SetStartProgressFunc([](int, int total) { started = total; });
  GMS_SetProgressFunc([](int k) { progress.push_back(k); });
  {
    SurfaceProject p;
    p.data_set("d", kGrid2d, 0, {1});
    ASSERT_TRUE(Convert(p, "TYPE 1\nDIM 1 1\n0\n0\n"));
    EXPECT_EQ(p.lines("2dg_d.gmf").size(), 2u);
    EXPECT_EQ(Slice(p.lines("2dg_cells.eff"), 3, 99),
              (std::vector<std::string>{"NNODES 1", "NUM_NODE_DATA 1", "NUM_CELL_DATA 1", "NCELL_SETS 1",
                                        "NODES IN_FILE", "0.000000 0.000000 0.000000",
                                        "NODE_DATA_DEF 0 \"d\" \"Linear_ft\" IN_FILE", "NODE_DATA_START", "0.000000 ",
                                        "CELL_SET_DEF 0 0 Quad \"TIN\" IN_FILE", "CELL_START",
                                        "CELL_DATA_DEF 0 \"d\" \"Linear_ft\" IN_FILE", "CELL_DATA_START", "END"}));
  }
  EXPECT_EQ(started, 1);
  SurfaceProject p;
  p.data_set("d", kGrid2d, 0, {1});
  std::string grid = "TYPE 1\nDIM 11 11\n";
  for (int i = 0; i < 22; ++i) grid += std::to_string(i % 11) + "\n";
  ASSERT_TRUE(Convert(p, grid));
  EXPECT_EQ(started, 121);
  EXPECT_EQ(progress, (std::vector<int>{0, 0, 100}));
  GMS_SetStartProgressFunc(nullptr);
  GMS_SetProgressFunc(nullptr);
}

TEST(CellCentredGrid, FailuresAreReportedAndStopTheWrite) {
  const std::string x = "2D Grid : Write_CellCent_File - ";
  struct Case {
    std::string grid;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"TYPE 1\nIJ -y -x\n", "Negative X directions are not currently supported\n"},
      {"TYPE 1\nORIGIN 1\n", x + "Error reading coordinates from file."},
      {"TYPE 1\nROTZ\n", x + "Error reading rotation values from file."},
      {"TYPE 1\nDIM 3\n", x + "Error reading grid dimensions."},
      {"TYPE 1\n", x + "Error reading grid dimensions."},
      {"TYPE 1\nDIM 3 -1\n", x + "Invalid grid dimensions [3 -1].\n"},
      {"TYPE 1\nDIM 3 3\n0\n1\n", x + "Error reading x grid definitions."},
      {"TYPE 1\nDIM 2 2\n0\n1\n0\n", x + "Error reading y grid definitions."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.grid);
    HookCapture hooks;
    SurfaceProject p;
    p.data_set("d", kGrid2d, 0, {1});
    EXPECT_FALSE(Convert(p, k.grid));
    EXPECT_EQ(hooks.errors(), std::vector<std::string>{k.error});
    EXPECT_FALSE(p.exists("2dg_d.gmf"));
    EXPECT_TRUE(p.c.grid2d_builder.grid_datasets.empty());
  }
  {
    HookCapture hooks;
    SurfaceProject p;
    p.data_set("scatter", 5, 0, {1});
    EXPECT_FALSE(Convert(p, Grid3x3("")));
    EXPECT_EQ(hooks.errors(), std::vector<std::string>{x + "No data set of the grid [" + p.in("cells.2dg") +
                                                       "]: nothing converted.\n"});
  }
  {
    // The output folder is a file.
    HookCapture hooks;
    SurfaceProject p;
    p.data_set("d", kGrid2d, 0, {1});
    p.c.use_subfolders = true;
    WriteBytes(p.dir / "grid2d", "");
    EXPECT_FALSE(Convert(p, Grid3x3("")));
    EXPECT_EQ(hooks.errors(),
              std::vector<std::string>{x + "[" + p.dir.path() + "/grid2d] Path leads to file, not directory!\n"});
  }
  {
    // A surface file that cannot be opened ends the conversion and leaves the earlier ones with
    // their head lines; a field file that cannot be opened leaves the surfaces complete.
    HookCapture hooks;
    SurfaceProject p;
    p.data_set("a", kGrid2d, 0, {1, 1, 1, 1});
    p.data_set("b", kGrid2d, 0, {1, 1, 1, 1});
    ::mkdir((p.dir / "2dg_b.gmf").c_str(), 0700);
    EXPECT_FALSE(Convert(p, Grid3x3("")));
    EXPECT_EQ(hooks.errors(), std::vector<std::string>{x + "Cannot open " + p.dir.path() +
                                                       "/2dg_b.gmf for writing: Is a directory, exiting GRID2D build.\n"});
    EXPECT_EQ(p.lines("2dg_a.gmf").size(), 2u);
    EXPECT_TRUE(p.c.grid2d_builder.grid_datasets.empty());
  }
  {
    HookCapture hooks;
    SurfaceProject p;
    p.data_set("a", kGrid2d, 0, {1, 1, 1, 1});
    ::mkdir((p.dir / "2dg_cells.eff").c_str(), 0700);
    EXPECT_FALSE(Convert(p, Grid3x3("")));
    EXPECT_EQ(hooks.errors(), std::vector<std::string>{x + "Cannot open " + p.dir.path() +
                                                       "/2dg_cells.eff for writing: Is a directory, exiting GRID2D build.\n"});
    EXPECT_EQ(p.lines("2dg_a.gmf").size(), 11u);
  }
}

TEST(PlanarInterpolator, GivesSkInterpolatesWeights) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coord(0.0, 20.0);
  const double reach = 3.0;
  SkInterpolate reference(1, 3, reach, 10.0);
  oxu::builders::PlanarInterpolator search(reach);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 400; ++i) {
    points.emplace_back(coord(rng), coord(rng));
    reference.add_point(i, points.back().first, points.back().second, 0.0);
    search.add_point(points.back().first, points.back().second, i);
  }
  std::vector<std::pair<double, double>> queries = {points[17], {-50.0, 3.0}, {20.0, 20.0}};
  for (int q = 0; q < 100; ++q) queries.emplace_back(coord(rng), coord(rng));
  cgPointList expected;
  std::vector<oxu::builders::PlanarInterpolator::Weighted> got;
  for (const auto& [qx, qy] : queries) {
    SCOPED_TRACE(std::to_string(qx) + " " + std::to_string(qy));
    reference.project_point(qx, qy, 0.0, expected);
    search.project_point(qx, qy, got);
    std::vector<std::pair<int, double>> want;
    for (int i = 0; i < expected.size(); ++i) want.emplace_back(static_cast<int>(expected[i][1]), expected[i][2]);
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].tag, want[i].first);
      EXPECT_NEAR(got[i].weight, want[i].second, 1e-12);
    }
  }
  // A query on a data point gives it the whole weight.
  search.project_point(points[17].first, points[17].second, got);
  for (const auto& w : got) EXPECT_EQ(w.weight, w.tag == 17 ? 1.0 : 0.0);
  oxu::builders::PlanarInterpolator empty(1.0);
  empty.project_point(0, 0, got);
  EXPECT_TRUE(got.empty());
}
