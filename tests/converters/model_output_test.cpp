/*
 * Runs whole model conversions on small made-up grids and compares the files they write, and the
 * console text, with values worked out in the tests. A test sets grid, statuses and flags on a
 * ModelFixture, calls run, and then reads the results back from the fixture's general and modflow
 * folders. The on_heads and on_budget callbacks supply head and flow arrays during the run, so
 * everything else has to be in place before it. Thread counts and the write limit are settings
 * outside the fixture, and the tests that change them put them back so that later tests are not
 * affected.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "converters/AutomationDate.h"
#include "converters/ModelFixture.h"
#include "converters/ValueText.h"
#include "foundation/ParallelTasks.h"
#include "project/ProjectTestUtil.h"
#include "converters/formats/StagedFile.h"

namespace {

// Dates are worked out from the fixture's own reference time with the library's date functions, so
// expected lines hold whatever that time is. The offset is in days, whatever unit the model uses;
// callers convert first.
std::string DateAfter(const ConverterFactory& f, double days) {
  return oxu::DateText(oxu::AddDays(f.ref_time, days)).c_str();
}

// Matches whole lines only, so a trailing space in an expected line counts: "IN_FILE " and
// "IN_FILE" are different lines.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// True for folders as well as files, which lets tests show that an output folder was not even
// created.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// One cell, every output, a drain and one step.
void OneCellModel(ModelFixture& m) {
  // With every output on, each value set below turns up in a known place of the field, flow-data
  // or porosity file.
  m.all_flags(true);
  m.material_ids[0] = 7;
  m.layer_porosity[0] = 0.25;
  m.has_drains = true;
  // A head of 95 lies between the cell's bottom at 90 and its top at 100, so it is written as it
  // is and not replaced by the bottom elevation, as the -888 marker is in a later test.
  m.on_heads = [](ModelFixture& f) { f.fill_heads(95.0f); };
  m.on_budget = [](ModelFixture& f) {
    // Three flow values for the one cell; they come out side by side as the CCF vector of its cell
    // line.
    f.face_flows.SetDimensions(1, 1, 1, 3, 0.0f);
    f.face_flows.data[0] = 1.5f, f.face_flows.data[1] = -2.25f, f.face_flows.data[2] = 0.5f;
    f.drains.SetDimensions(1, 1, 1, 4, 0.0f);
    // A record is column, row and layer, counted from 0, then the flow. Cell 0, 0, 0 has its
    // centre at 5, 5, 95, which is the position expected in the DRAINS section, followed by -15.5.
    const float drain[4] = {0.0f, 0.0f, 0.0f, -15.5f};
    std::copy(drain, drain + 4, f.drains.data);
  };
}

}  // namespace

// Pins the exact bytes of every file for the smallest grid, so any change of wording, spacing,
// order or number format shows here first.
TEST(ModelOutput, OneCellModelGivesTheWholeFileSet) {
  ModelFixture m(1, 1, 1);
  OneCellModel(m);
  const std::string console = m.run();

  const std::string field = ReadAll(m.modflow("mod_site_1_000.eff"));
  // Definitions of data held in the field file end in "IN_FILE " with a space, except MATERIAL,
  // which has none. Data kept in side files gives a path and the row where it starts, row 2
  // because row 1 is the comment line.
  std::string expected = CrLf({"# GMStoOXU generated field file", "DEFINITION Mesh+Node_Data+Cell_Data", "NSPACE 3",
                               "NNODES 8", "NUM_NODE_DATA 3", "NUM_CELL_DATA 6", "NCELL_SETS 1",
                               "NODES FILE \"..\\GENERAL\\node_coordinates.xyz\" ROW 2 X 1 Y 2 Z 3",
                               "NODE_DATA_DEF 0 \"Head\" \"Linear_ft\" IN_FILE ",
                               "NODE_DATA_DEF 1 \"Geo_Layer\" \"Linear_\" FILE \"..\\GENERAL\\geo_layers.nd\" ROW 2 COLS 1",
                               "NODE_DATA_DEF 2 \"Elevation\" \"Linear_ft\" FILE \"..\\GENERAL\\elevations.nd\" ROW 2 COLS 1",
                               "CELL_SET_DEF 0 1 Hex \"Layer_0\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 2",
                               "CELL_DATA_DEF 0 \"Head\" \"Linear_ft\" IN_FILE ",
                               "CELL_DATA_DEF 1 \"CCF\" \"Linear_\" VECLEN 3 IN_FILE ",
                               "CELL_DATA_DEF 2 \"ELEV_TOP\" \"Linear_ft\" IN_FILE ",
                               "CELL_DATA_DEF 3 \"ELEV_BOTTOM\" \"Linear_ft\" IN_FILE ",
                               "CELL_DATA_DEF 4 \"MATERIAL\" \"Linear_\" IN_FILE",
                               "CELL_DATA_DEF 5 \"POROSITY\" \"Linear_\" FILE \"mod_site.por\" ROW 2 COLS 1",
                               "NODE_DATA_START"});
  // Each of the eight corner nodes touches only this cell, so the weighted head at every node is
  // the cell's own 95.
  for (int n = 0; n < 8; ++n) expected += "95.000000\r\n";
  // The columns follow the definitions: head, three flow components, top, bottom, material.
  // Porosity is missing here because its definition points to the .por file.
  expected += CrLf({"CELL_DATA_START", "95.000000 1.500000 -2.250000 0.500000 100.000000 90.000000 7"});
  EXPECT_EQ(field, expected);

  EXPECT_EQ(ReadAll(m.modflow("mod_site.tcf")), CrLf({DateAfter(m, 1.0) + ", mod_site_1_000.eff, -1"}));
  EXPECT_EQ(ReadAll(m.modflow("flow_data.dwr")),
            CrLf({"# OXU\\IKV generated file", "GRID", "0.000000 0.000000 0.000000 0.0", "TIME d", "STEADY_STATE",
                  "DRAINS", "5.000000 5.000000 95.000000 -15.500000 6.0"}));
  // Nodes run along x first, then y, the top sheet before the bottom sheet. The empty last entry
  // is a blank line that ends this file; the other side files have none.
  EXPECT_EQ(ReadAll(m.general("node_coordinates.xyz")),
            CrLf({"# GMStoOXU generated node coordinates file", "0.000000 0.000000 100.000000",
                  "10.000000 0.000000 100.000000", "0.000000 10.000000 100.000000", "10.000000 10.000000 100.000000",
                  "0.000000 0.000000 90.000000", "10.000000 0.000000 90.000000", "0.000000 10.000000 90.000000",
                  "10.000000 10.000000 90.000000", ""}));
  EXPECT_EQ(ReadAll(m.general("geo_layers.nd")),
            CrLf({"# GMStoOXU generated geo_layer data file", "0", "0", "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(ReadAll(m.general("elevations.nd")),
            CrLf({"# GMStoOXU generated elevation data file", "100.000000", "100.000000", "100.000000", "100.000000",
                  "90.000000", "90.000000", "90.000000", "90.000000"}));
  // Node numbers count from 0 and go round the top face and then the bottom face. That is why 3
  // comes before 2: node 2 is at 0, 10 and node 3 at 10, 10, and the plain order would cross the
  // face.
  EXPECT_EQ(ReadAll(m.general("connectivity.conn")),
            CrLf({"# GMStoOXU generated cell connectivity file", "0 1 3 2 4 5 7 6"}));
  EXPECT_EQ(ReadAll(m.modflow("mod_site.por")), CrLf({"# GMStoOXU generated cell porosity value file", "0.250000"}));

  EXPECT_EQ(m.head_times, std::vector<double>{1.0});
  EXPECT_EQ(m.budget_times, std::vector<double>{1.0});
  EXPECT_NE(console.find("Writing to OXU\t"), std::string::npos);
  EXPECT_NE(console.find("project 3d\t"), std::string::npos);
  EXPECT_NE(console.find("   mod_site_1_000.eff\n"), std::string::npos);
  EXPECT_NE(console.find("   mod_site.tcf   flow_data.dwr   node_coordinates.xyz   geo_layers.nd   elevations.nd"
                         "   connectivity.conn   mod_site.por"),
            std::string::npos);
  // The closing message is 37 characters long with its line break, so this also proves that
  // nothing is printed after it. Shorter console text would make substr throw.
  EXPECT_EQ(console.substr(console.size() - 37), "Project written to OXU file formats.\n");
  EXPECT_EQ(m.origin_z, 0.0);
}

TEST(ModelOutput, CellSetsStartAfterTheCellsOfEarlierLayers) {
  ModelFixture m(4, 4, 3);
  // Six cells with status 0 leave 10 of 16 active in layer 0. Four with status 2 leave 12 in layer
  // 1, and eight with status -1 leave 8 in layer 2: only status 1 counts as active here.
  for (int i = 0; i < 6; ++i) m.status(i / 4, i % 4, 0) = 0;
  for (int i = 0; i < 4; ++i) m.status(3, i, 1) = 2;
  for (int i = 0; i < 8; ++i) m.status(i / 4, i % 4, 2) = -1;
  m.count_active();
  m.run();
  const auto lines = Lines(ReadAll(m.modflow("mod_site_1_000.eff")));
  // ROW is where the layer's cells start in the shared connectivity file. Layer 0 starts at 2,
  // after the comment line, layer 1 at 2 + 10 = 12, and layer 2 at 12 + 12 = 24.
  EXPECT_TRUE(Has(lines, "CELL_SET_DEF 0 10 Hex \"Layer_0\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 2"));
  EXPECT_TRUE(Has(lines, "CELL_SET_DEF 1 12 Hex \"Layer_1\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 12"));
  EXPECT_TRUE(Has(lines, "CELL_SET_DEF 2 8 Hex \"Layer_2\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 24"));
  // One comment line and the 10 + 12 + 8 = 30 active cells.
  EXPECT_EQ(Lines(ReadAll(m.general("connectivity.conn"))).size(), 31u);
  // With no node or cell data the field file still gives one (empty) line per active cell.
  EXPECT_TRUE(Has(lines, "DEFINITION Mesh"));
  EXPECT_EQ(lines.back(), "");
  // Nine header lines, three of them cell sets, then the empty cell lines. The counts of node and
  // cell data are left out altogether when there is none, not written as 0.
  EXPECT_EQ(lines.size(), 9u + 30u);
}

// Definitions are numbered without gaps among the outputs that are on. Geo_Layer is 1 in the full
// file set but 0 here, where heads are off.
TEST(ModelOutput, FlagsChooseTheDefinitions) {
  // Lines in present must each stand in the field file as a whole line, and those in absent must
  // not; what names the case when a check fails.
  struct Case {
    const char* what;
    std::function<void(ModelFixture&)> set;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"porosity only", [](ModelFixture& m) { m.out_porosity = true; },
       {"DEFINITION Mesh+Cell_Data", "NUM_CELL_DATA 1",
        "CELL_DATA_DEF 0 \"POROSITY\" \"Linear_\" FILE \"mod_site.por\" ROW 2 COLS 1", "CELL_DATA_START"},
       {"NUM_NODE_DATA 1", "NODE_DATA_START"}},
      {"geo layers without heads",
       [](ModelFixture& m) { m.out_geo_layers = m.out_elevation_nodes = true; },
       {"DEFINITION Mesh+Node_Data", "NUM_NODE_DATA 2",
        "NODE_DATA_DEF 0 \"Geo_Layer\" \"Linear_\" FILE \"..\\GENERAL\\geo_layers.nd\" ROW 2 COLS 1",
        "NODE_DATA_DEF 1 \"Elevation\" \"Linear_ft\" FILE \"..\\GENERAL\\elevations.nd\" ROW 2 COLS 1",
        "NODE_DATA_START"},
       {"CELL_DATA_START"}},
      {"material and bottom", [](ModelFixture& m) { m.out_material = m.out_elev_bottom = true; },
       {"CELL_DATA_DEF 0 \"ELEV_BOTTOM\" \"Linear_ft\" IN_FILE ", "CELL_DATA_DEF 1 \"MATERIAL\" \"Linear_\" IN_FILE",
        "90.000000 0"},
       {}},
  };
  for (const auto& k : cases) {
    // A new fixture for each case keeps the flags of one case from reaching the next.
    ModelFixture m(1, 1, 1);
    k.set(m);
    m.run();
    const auto lines = Lines(ReadAll(m.modflow("mod_site_1_000.eff")));
    for (const auto& l : k.present) EXPECT_TRUE(Has(lines, l)) << k.what << ": " << l;
    for (const auto& l : k.absent) EXPECT_FALSE(Has(lines, l)) << k.what << ": " << l;
  }
}

TEST(ModelOutput, CompressedFilesAreGzipOfTheirPlainTwins) {
  ModelFixture plain(3, 2, 2), packed(3, 2, 2);
  for (ModelFixture* m : {&plain, &packed}) {
    OneCellModel(*m);
    // The flow arrays of the one-cell model are sized for a single cell, while this grid has
    // twelve, so the callback is dropped.
    m->on_budget = nullptr;
    m->set_steps({{1.0, 2.0}});
  }
  packed.compress = true;
  plain.run();
  packed.run();
  // Step files and flow data change their last letter when compressed, .eff to .efz and .dwr to
  // .dwz. The mesh side files and the porosity file keep their names, so a reader cannot tell from
  // those names that they are compressed.
  const std::pair<std::string, std::string> twins[] = {
      {plain.general("node_coordinates.xyz"), packed.general("node_coordinates.xyz")},
      {plain.general("geo_layers.nd"), packed.general("geo_layers.nd")},
      {plain.general("elevations.nd"), packed.general("elevations.nd")},
      {plain.general("connectivity.conn"), packed.general("connectivity.conn")},
      {plain.modflow("mod_site.por"), packed.modflow("mod_site.por")},
      {plain.modflow("flow_data.dwr"), packed.modflow("flow_data.dwz")},
      {plain.modflow("mod_site_1_000.eff"), packed.modflow("mod_site_1_000.efz")},
      {plain.modflow("mod_site_2_000.eff"), packed.modflow("mod_site_2_000.efz")},
  };
  for (const auto& [a, b] : twins) {
    const std::string bytes = ReadAll(a);
    bool ok = false;
    EXPECT_EQ(Gunzip(ReadAll(b), ok), bytes) << b;
    EXPECT_TRUE(ok) << b;
    EXPECT_TRUE(AllCrLf(bytes)) << a;
    // Two empty files would pass the comparison above, so the plain one must hold something.
    EXPECT_FALSE(bytes.empty()) << a;
  }
  // The time-control file stays plain text in a compressed run and names the .efz files.
  EXPECT_EQ(ReadAll(packed.modflow("mod_site.tcf")),
            CrLf({DateAfter(packed, 1.0) + ", mod_site_1_000.efz, -1", DateAfter(packed, 2.0) + ", mod_site_2_000.efz, -1"}));
}

// A grid large enough to be written in many parts on several threads gives the same bytes as
// one thread writing it alone.
TEST(ModelOutput, PartsWrittenOnThreadsMatchOneThread) {
  auto model = [](ModelFixture& m) {
    m.all_flags(true);
    // Every seventh position loses its cell, in alternating layers, to status 0 or 2. For i = 7
    // that is row 0, column 7, layer 1 with status 0; for i = 21 the same layer gets status 2. The
    // holes make the number of active cells vary from row to row.
    for (int i = 0; i < m.nrow * m.ncol; i += 7) m.status(i / m.ncol, i % m.ncol, i % 2) = i % 3 ? 0 : 2;
    m.count_active();
    m.on_heads = [](ModelFixture& f) {
      f.fill_heads(0.0f);
      // Heads go up in eighths, which a float holds exactly, and repeat after 997 cells. That does
      // not line up with rows of 100, so parts joined in the wrong order would show in the bytes.
      for (int n = 0; n < f.heads.size; ++n) f.heads.data[n] = 50.0f + static_cast<float>(n % 997) * 0.125f;
    };
    m.on_budget = [](ModelFixture& f) {
      const int cells = f.nrow * f.ncol * f.nlay;
      // The array is laid out flat, with three values in a row for each cell. The half in 30.5
      // keeps every flow away from zero.
      f.face_flows.SetDimensions(cells, 1, 1, 3, 0.0f);
      for (int n = 0; n < 3 * cells; ++n) f.face_flows.data[n] = static_cast<float>(n % 61) - 30.5f;
    };
  };
  ModelFixture alone(60, 100, 2), parts(60, 100, 2), packed(60, 100, 2);
  model(alone);
  model(parts);
  model(packed);
  packed.compress = true;
  // These settings belong to the process and not to the fixture, so they are set just before each
  // run. The run on one thread comes first and gives the bytes that the others must match.
  oxu::set_task_threads(1);
  oxu::formats::set_format_threads(0);
  alone.run();
  oxu::set_task_threads(0);
  oxu::formats::set_format_threads(3);
  parts.run();
  // Compressed in many pieces on several threads: each file is one member of the same bytes.
  oxu::formats::set_compress_threads(3);
  packed.run();
  // The compression and format settings are put back before the checks, so a failing check cannot
  // leave them changed for later tests.
  oxu::formats::set_compress_threads(0);
  oxu::formats::set_format_threads(-1);
  // Compares with == inside EXPECT_TRUE so that a mismatch prints only the file name; EXPECT_EQ
  // would print both contents, which are over 100000 bytes for some files.
  auto same_packed = [](const std::string& plain, const std::string& gz) {
    bool ok = false;
    EXPECT_TRUE(Gunzip(ReadAll(gz), ok) == ReadAll(plain)) << gz;
    EXPECT_TRUE(ok) << gz;
  };
  for (const std::string name : {"node_coordinates.xyz", "elevations.nd", "connectivity.conn"}) {
    EXPECT_TRUE(ReadAll(alone.general(name)) == ReadAll(parts.general(name))) << name;
    same_packed(alone.general(name), packed.general(name));
  }
  for (const std::string name : {"mod_site.por", "mod_site_1_000.eff"}) {
    const std::string bytes = ReadAll(alone.modflow(name));
    // Guards the test itself: a small file might be written in one part and would then prove
    // nothing about joining parts.
    EXPECT_GT(bytes.size(), 100000u) << name;
    EXPECT_TRUE(bytes == ReadAll(parts.modflow(name))) << name;
  }
  // More than one piece of plain text is needed for the compressor to split the file at all.
  EXPECT_GT(ReadAll(alone.modflow("mod_site_1_000.eff")).size(), oxu::formats::ParallelGzip::kPiece);
  same_packed(alone.modflow("mod_site.por"), packed.modflow("mod_site.por"));
  same_packed(alone.modflow("mod_site_1_000.eff"), packed.modflow("mod_site_1_000.efz"));
  same_packed(alone.modflow("flow_data.dwr"), packed.modflow("flow_data.dwz"));
}

// The geo-layer file of a grid whose layers hold different numbers of nodes, long enough to be
// made in several ranges that begin and end inside layers: the layer of each node, two sheets a
// layer, in their order.
TEST(ModelOutput, GeoLayersOfManyRangesAndLayers) {
  // Layer 0 keeps 40401 - 79 * 119 = 31000 active nodes, layer 1 none, layer 2 four and layer 3
  // all 40401. With two sheets a layer that gives 142810 lines, and no line reads 1.
  ModelFixture m(200, 200, 4);
  m.out_geo_layers = true;
  // A layer with a block of inactive cells, one with none active, one with a single active cell.
  for (int r = 10; r < 90; ++r)
    for (int c = 20; c < 140; ++c) m.status(r, c, 0) = 0;
  for (int r = 0; r < m.nrow; ++r)
    for (int c = 0; c < m.ncol; ++c) m.status(r, c, 1) = 0, m.status(r, c, 2) = r == 5 && c == 7;
  m.count_active();
  m.run();
  std::string expected = "# GMStoOXU generated geo_layer data file\r\n";
  for (int l = 0; l < m.nlay; ++l) {
    // A node is active where one of the up to four cells around it is.
    long long nodes = 0;
    // There is one more node than cells in each direction, hence the <= in both loops.
    for (int r = 0; r <= m.nrow; ++r)
      for (int c = 0; c <= m.ncol; ++c) {
        bool on = false;
        for (int dr = 0; dr < 2; ++dr)
          for (int dc = 0; dc < 2; ++dc) {
            const int rr = r - dr, cc = c - dc;
            // The range tests come first because nodes on the border have neighbours outside the
            // grid, and status must not be asked for those.
            on = on || (rr >= 0 && rr < m.nrow && cc >= 0 && cc < m.ncol && m.status(rr, cc, l) == 1);
          }
        nodes += on;
      }
    // Top and bottom sheet of a layer hold the same nodes, so the layer number is repeated twice
    // for each of them.
    for (long long k = 0; k < 2 * nodes; ++k) expected += std::to_string(l) + "\r\n";
  }
  const std::string written = ReadAll(m.general("geo_layers.nd"));
  // Each line is three bytes, a digit and the line ending, so this asks for more than 2 * 65536
  // lines, enough to reach into a third range.
  EXPECT_GT(written.size(), 3u * 2u * 65536u);  // three ranges of lines at least
  EXPECT_TRUE(written == expected) << written.size() << " bytes against " << expected.size();
}

// The node lines of a layer's bottom sheet and of the next layer's top sheet are made once for
// both: every line must still be the node's own value, in every step, file and thread count, also
// where the activity of the two layers differs and ranges of rows meet between the two sheets.
TEST(ModelOutput, NodeLinesOfEverySheetAreTheNodesOwnValues) {
  // The last two cases are the same grid and differ only in the thread setting.
  struct Case {
    int nrow, ncol, nlay, threads;
  } cases[] = {{9, 11, 3, 1}, {4, 60, 12, 1}, {4, 60, 12, 0}};
  for (const Case& k : cases) {
    ModelFixture m(k.nrow, k.ncol, k.nlay, 10.0, 7.5);
    m.out_head_nodes = m.out_elevation_nodes = true;
    // Turning and moving the grid makes the written coordinates differ from the grid's own edges,
    // so a line that skipped the transform would not match.
    m.rot_z = 30.0, m.origin_x = 500.25, m.origin_y = -75.5;
    const int cells = k.nrow * k.ncol;
    for (int i = 0; i < cells * k.nlay; i += 1) {
      const int statuses[] = {1, 1, 0, 1, 2, 1, -1, 1, 1, 0, 1};
      // Adding the layer number shifts the pattern from layer to layer. In the 9 by 11 grid cell 5
      // of layer 0 takes entry 35 % 11 = 2, inactive, while the cell below it takes 729 % 11 = 3,
      // active. The two sheets that meet there therefore hold different nodes.
      m.ibound.data[i] = statuses[(i * 7 + i / cells) % 11];
    }
    for (int i = 0; i < cells; ++i)
      for (int s = 0; s <= k.nlay; ++s) m.elev(i, s) = 100.0 - 10.0 * s + (i % 5) * 0.7 - (i % 3) * 0.45;
    m.count_active();
    m.set_steps({{1.0, 2.0}});
    m.on_heads = [](ModelFixture& f) {
      f.fill_heads(0.0f);
      // The time is part of the head, so node lines left over from step 1 would be wrong in step
      // 2: cell 1 has 61.375 at time 1 and 62.375 at time 2.
      for (int n = 0; n < f.heads.size; ++n)
        f.heads.data[n] = n % 17 == 0 ? -999.0f : 60.0f + static_cast<float>(n % 23) * 0.375f + static_cast<float>(f.current_time);
    };
    oxu::set_task_threads(k.threads);
    m.run();
    oxu::set_task_threads(0);

    // The expected lines come from a mesh built here on the same grid and visited node by node,
    // without the sharing of lines between sheets.
    oxu::NodeMesh mesh;
    ASSERT_TRUE(mesh.build(m.cell_grid()));
    const oxu::GridTransform move(m.rot_z, m.origin_x, m.origin_y, 0.0);
    for (double t : {1.0, 2.0}) {
      std::vector<std::string> heads, coordinates, elevations;
      mesh.for_each_active_node([&](int, int, int r, int c, long long node) {
        double sum = 0.0;
        for (int p = 0; p < mesh.weight_count(node); ++p) {
          const int cell = mesh.weight_cell(node, p);
          const double h = cell % 17 == 0 ? -999.0 : 60.0 + (cell % 23) * 0.375 + t;
          // A cell marked -999 adds nothing, and the other weights are not scaled up to make good
          // for it, so a node next to one gets a lower value. The formula for h must stay the same
          // as in on_heads above.
          if (h != -999.0) sum += h * mesh.weights(node)[p];
        }
        heads.push_back(ValueText(sum));
        double x = m.col_edges[c], y = m.row_edges[r], z = mesh.z(node);
        // apply changes x, y and z in place, so the coordinate line has to be made after it.
        move.apply(x, y, z);
        coordinates.push_back(ValueText(x) + " " + ValueText(y) + " " + ValueText(z));
        elevations.push_back(ValueText(z));
      });
      ASSERT_GT(heads.size(), 100u);
      const auto lines = Lines(ReadAll(m.modflow(t == 1.0 ? "mod_site_1_000.eff" : "mod_site_2_000.eff")));
      const auto at = std::find(lines.begin(), lines.end(), "NODE_DATA_START");
      ASSERT_NE(at, lines.end());
      // There must be a line for every expected head after the marker, or std::equal would read
      // past the end.
      ASSERT_GE(lines.end() - at, static_cast<long>(heads.size()) + 1);
      EXPECT_TRUE(std::equal(heads.begin(), heads.end(), at + 1)) << k.nlay << " layers, threads " << k.threads;
      // Coordinates and elevations do not change with time, so their files are compared once.
      if (t == 2.0) {
        const auto xyz = Lines(ReadAll(m.general("node_coordinates.xyz")));
        // Two extra lines: the comment at the top and the blank line at the end. The elevation
        // file has only the comment.
        ASSERT_EQ(xyz.size(), coordinates.size() + 2);
        EXPECT_TRUE(std::equal(coordinates.begin(), coordinates.end(), xyz.begin() + 1)) << k.nlay << " layers";
        const auto nd = Lines(ReadAll(m.general("elevations.nd")));
        ASSERT_EQ(nd.size(), elevations.size() + 1);
        EXPECT_TRUE(std::equal(elevations.begin(), elevations.end(), nd.begin() + 1)) << k.nlay << " layers";
      }
    }
  }
}

// Head -999 counts as nothing in node values but is written unchanged in cell values; -888 becomes
// the bottom elevation of the cell.
TEST(ModelOutput, NodeAndCellHeadsFollowTheMarkers) {
  ModelFixture m(1, 2, 1);
  m.out_head_nodes = m.out_head_cells = true;
  m.on_heads = [](ModelFixture& f) {
    f.fill_heads(0.0f);
    f.heads[0] = 50.0f;
    f.heads[1] = -999.0f;
  };
  m.run();
  auto lines = Lines(ReadAll(m.modflow("mod_site_1_000.eff")));
  auto at = std::find(lines.begin(), lines.end(), "NODE_DATA_START");
  ASSERT_NE(at, lines.end());
  // Top sheet in order (r 1: c 0, 1, 2), (r 0: c 0, 1, 2); the bottom sheet the same.
  const std::vector<std::string> nodes(at + 1, at + 13);
  // Two cells in a row share the middle column of nodes, each with weight one half. The middle
  // value is 0.5 * 50 = 25, since the -999 cell adds nothing, and the right-hand nodes touch only
  // that cell and get 0.
  const std::vector<std::string> want = {"50.000000", "25.000000", "0.000000", "50.000000", "25.000000", "0.000000",
                                         "50.000000", "25.000000", "0.000000", "50.000000", "25.000000", "0.000000"};
  EXPECT_EQ(nodes, want);
  // Each decimal value on a cell line is followed by a space, also the last one. Only a closing
  // material number has none after it.
  EXPECT_TRUE(Has(lines, "-999.000000 "));

  // Heads read for fewer cells than the grid holds (or none): the missing ones count as 0.
  for (int held : {1, 0}) {
    ModelFixture cut(1, 2, 1);
    cut.out_head_nodes = cut.out_head_cells = true;
    cut.on_heads = [held](ModelFixture& f) {
      f.heads.set_size(0, 0.0f);
      if (held > 0) f.heads.set_size(held, 50.0f);
    };
    cut.run();
    lines = Lines(ReadAll(cut.modflow("mod_site_1_000.eff")));
    at = std::find(lines.begin(), lines.end(), "NODE_DATA_START");
    ASSERT_NE(at, lines.end());
    const std::vector<std::string> cutNodes(at + 1, at + 4);
    const std::vector<std::string> cutWant = held > 0 ? std::vector<std::string>{"50.000000", "25.000000", "0.000000"}
                                                      : std::vector<std::string>{"0.000000", "0.000000", "0.000000"};
    EXPECT_EQ(cutNodes, cutWant) << held;
    const auto cells = std::find(lines.begin(), lines.end(), "CELL_DATA_START");
    // Both cell lines must be there before the range below is copied.
    ASSERT_LE(cells + 3, lines.end());
    EXPECT_EQ(std::vector<std::string>(cells + 1, cells + 3),
              (std::vector<std::string>{held > 0 ? "50.000000 " : "0.000000 ", "0.000000 "}))
        << held;
  }

  ModelFixture dry(1, 1, 1);
  dry.out_head_cells = true;
  dry.on_heads = [](ModelFixture& f) { f.fill_heads(-888.0f); };
  dry.run();
  // The cell reaches from 90 to 100, so its bottom elevation of 90 stands in for the -888 head.
  EXPECT_TRUE(Has(Lines(ReadAll(dry.modflow("mod_site_1_000.eff"))), "90.000000 "));
}

// None, one, too few and too many values for four layers: the list is filled with 0, spread,
// continued with its last value, or cut.
TEST(ModelOutput, PorosityDefaultsFollowTheLayers) {
  struct Case {
    std::vector<double> given;
    std::vector<double> made;
    const char* message;
  } cases[] = {
      {{}, {0, 0, 0, 0}, "Porosity has not been set, using 0.0 for all [4] layers\n"},
      {{0.3}, {0.3, 0.3, 0.3, 0.3}, "Porosity set to 0.300000 for all [4] layers\n"},
      {{0.1, 0.2}, {0.1, 0.2, 0.2, 0.2}, "repeating last value for remaining layers\n"},
      {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}, "using only first 4 values.\n"},
  };
  for (const auto& k : cases) {
    ModelFixture m(1, 1, 4);
    m.out_porosity = true;
    for (std::size_t i = 0; i < k.given.size(); ++i) m.layer_porosity[static_cast<int>(i)] = k.given[i];
    const std::string console = m.run();
    EXPECT_NE(console.find(k.message), std::string::npos) << k.message;
    // The completed list is stored back in the model, so its size after the run equals the number
    // of layers.
    ASSERT_EQ(m.layer_porosity.size, 4);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(m.layer_porosity.data[l], k.made[static_cast<std::size_t>(l)]);
    const auto lines = Lines(ReadAll(m.modflow("mod_site.por")));
    ASSERT_EQ(lines.size(), 5u);
  }
  // When a porosity file is found, its values are used cell by cell, ahead of the layer list. The
  // 0.4 given here must not appear in the output.
  ModelFixture found(1, 1, 2);
  found.out_porosity = true;
  found.layer_porosity[0] = 0.4;
  std::ofstream(found.dir / "site.mts") << "x\n";
  found.por_file.SetFile((found.dir / "site.mts").c_str());
  found.por_values.set_size(2, 0.0);
  found.por_values[0] = 0.11, found.por_values[1] = 0.22;
  EXPECT_EQ(found.run().find("Porosity"), std::string::npos);
  // The list keeps its one value although the grid has two layers, so the filling of defaults was
  // skipped and not just silent.
  EXPECT_EQ(found.layer_porosity.size, 1);
  EXPECT_EQ(ReadAll(found.modflow("mod_site.por")),
            CrLf({"# GMStoOXU generated cell porosity value file", "0.110000", "0.220000"}));
}

// Short and long unit names must lead to the same dates. A fixture for each name runs the same
// steps, and their time-control files are compared.
TEST(ModelOutput, TimeUnitsOfBothVocabulariesGiveTheSameDates) {
  const std::pair<const char*, const char*> pairs[] = {{"yr", "years"}, {"d", "days"}, {"h", "hours"},
                                                      {"min", "minutes"}, {"s", "seconds"}};
  for (const auto& [a, b] : pairs) {
    ModelFixture x(1, 1, 1), y(1, 1, 1);
    x.time_units = a, y.time_units = b;
    x.set_steps({{1.5, 400.0}}), y.set_steps({{1.5, 400.0}});
    x.run();
    EXPECT_EQ(y.run().find("Unknown time unit"), std::string::npos) << b;
    EXPECT_EQ(ReadAll(x.modflow("mod_site.tcf")), ReadAll(y.modflow("mod_site.tcf"))) << b;
  }
  ModelFixture odd(1, 1, 1);
  // Unit names are matched with their case, so a capital D is unknown. The run goes on, counts the
  // times as days and says so.
  odd.time_units = "D";
  EXPECT_NE(odd.run().find("MODFLOW : Write_File - Unknown time unit [D], counted as days.\n"), std::string::npos);
  EXPECT_EQ(ReadAll(odd.modflow("mod_site.tcf")), CrLf({DateAfter(odd, 1.0) + ", mod_site_1_000.eff, -1"}));
  ModelFixture hours(1, 1, 1);
  hours.time_units = "hours";
  hours.set_steps({{12.5}});
  hours.run();
  // 12.5 hours are 0.5208 days, which moves the date, while the file name keeps the time in the
  // model's own unit: 12.5 becomes 12_500.
  EXPECT_EQ(ReadAll(hours.modflow("mod_site.tcf")), CrLf({DateAfter(hours, 12.5 / 24.0) + ", mod_site_12_500.eff, -1"}));
}

TEST(ModelOutput, MissingStepsWriteNothingAndReadersSeeEachTime) {
  ModelFixture m(1, 1, 1);
  m.out_head_nodes = m.out_ccf_cells = true;
  // Two stress periods with three and five steps. Times run on across them, so heads and budget
  // must each be read eight times, in order.
  m.set_steps({{1, 2, 3}, {4, 5, 6, 7, 8}});
  m.run();
  EXPECT_EQ(m.head_times, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(m.budget_times, m.head_times);
  EXPECT_EQ(Lines(ReadAll(m.modflow("mod_site.tcf"))).size(), 8u);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(m.dir / "modflow")) files += e.path().extension() == ".eff";
  EXPECT_EQ(files, 8);
  EXPECT_EQ(m.current_time, 8.0);

  // With mt3d_link set, the flows come from one read of the link, and the budget reader is not
  // called at all.
  ModelFixture link(1, 1, 1);
  link.out_ccf_cells = true;
  link.mt3d_link = 1;
  link.run();
  EXPECT_EQ(link.link_reads, 1);
  EXPECT_TRUE(link.budget_times.empty());
}

TEST(ModelOutput, FlowDataSections) {
  ModelFixture m(3, 4, 1);
  m.out_flow_data = true;
  // A quarter turn takes a grid point x, y to -y, x before the origin is added, so rows and
  // columns swap roles in the expected positions.
  m.rot_z = 90.0, m.origin_x = 1000.0, m.origin_y = 2000.0;
  m.has_recharge = m.has_storage = m.has_wells = m.has_constant_head = true;
  m.set_steps({{1.0, 2.0}});
  m.status(0, 0, 0) = 2;
  m.on_budget = [](ModelFixture& f) {
    f.recharge.SetDimensions(12, 1, 1, 2, 0.0f);
    // The second value of each record is the recharge, set to the cell's index so that each row
    // can be traced back to its cell.
    for (int i = 0; i < 12; ++i) f.recharge.data[i * 2 + 1] = static_cast<float>(i);
    f.storage.set_size(0, 0.0f);
    f.storage.set_size(12, 0.0f);
    f.storage[0] = 3.0f;  // cropped cell: no row
    f.storage[5] = -1.5f;
    f.wells.SetDimensions(2, 1, 1, 4, 0.0f);
    const float wells[8] = {1, 2, 0, 4.25f, 1e9f, 2, 0, 1};  // the second lies far outside the grid
    // Both well records reach the writer. The second has column 1e9 and must be left out without
    // disturbing the first.
    std::copy(wells, wells + 8, f.wells.data);
  };
  const std::string console = m.run();
  const auto lines = Lines(ReadAll(m.modflow("flow_data.dwr")));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "90.000000 1000.000000 2000.000000 0.0");
  EXPECT_EQ(lines[4], "DATE " + DateAfter(m, 1.0));
  EXPECT_EQ(lines[5], "WELLS");
  // Cell (row 2, column 1): centre (15, 5) in the grid, turned a quarter and moved.
  EXPECT_EQ(lines[6], "995.000000 2015.000000 95.000000 4.250000 0.0");
  // No constant-head flows are supplied, so the heading stands without rows.
  EXPECT_EQ(lines[7], "CONSTANT_HEAD");
  EXPECT_EQ(lines[8], "RECHARGE");
  // All twelve cells get a recharge row, even cell 0, which has value 0 and status 2. For i = 6,
  // row 1 and column 2, the centre is at 25, 15 in the grid and ends up at 985, 2025.
  for (int i = 0; i < 12; ++i) {
    std::istringstream row(lines[9 + static_cast<std::size_t>(i)]);
    double x, y, z, v;
    row >> x >> y >> z >> v;
    const int r = i / 4, c = i % 4;
    EXPECT_NEAR(x, 1000.0 - (25.0 - 10.0 * r), 1e-6) << i;
    EXPECT_NEAR(y, 2000.0 + 5.0 + 10.0 * c, 1e-6) << i;
    EXPECT_EQ(v, i);
  }
  EXPECT_EQ(lines[21], "STORAGE");
  // Storage gives a single row. Cell 0 has a value but is not active, and cells with zero storage
  // are left out, unlike zero recharge.
  EXPECT_EQ(lines[22].substr(lines[22].size() - 10), " -1.500000");
  EXPECT_EQ(lines[23], "DATE " + DateAfter(m, 2.0));
  // A step takes 19 lines: the date, four headings, one well, twelve recharge rows and one storage
  // row.
  EXPECT_EQ(lines.size(), 4u + 2u * 19u);
  EXPECT_NE(console.find("at time 1: record 1 lies outside the grid; left out."), std::string::npos) << console;
  EXPECT_NE(console.find("writing recharge\t"), std::string::npos);

  // Here the file is just its four header lines, with no date and no section for the step.
  ModelFixture quiet(1, 1, 1);
  quiet.has_drains = true;
  quiet.run();
  EXPECT_EQ(ReadAll(quiet.modflow("flow_data.dwr")),
            CrLf({"# OXU\\IKV generated file", "GRID", "0.000000 0.000000 0.000000 0.0", "TIME d"}));
}

TEST(ModelOutput, MeshAndWeightsReachTheMt3dWriter) {
  ModelFixture m(2, 3, 2);
  m.out_mt3d = true;
  m.run();
  // Two rows and three columns of cells have 3 * 4 = 12 nodes a sheet. Two sheets for each of two
  // layers make 48, and there is one weight entry for each node.
  EXPECT_EQ(m.mt3d_nodes, 2 * 2 * 12);
  EXPECT_EQ(m.mt3d_weights, 2 * 2 * 12);
  EXPECT_TRUE(m.mt3d_grid_ok);
  EXPECT_EQ(m.mt3d_conn, "connectivity.conn");
}

// Each case makes the sizes disagree with the arrays, or leaves the grid without rows. The run
// must notice this before it creates any folder.
TEST(ModelOutput, GridsThatCannotBeMeshedWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(ModelFixture&)> spoil;
  } cases[] = {
      {"no rows", [](ModelFixture& m) { m.nrow = 0; }},
      {"short edges", [](ModelFixture& m) { m.col_edges.set_size(1, 0.0); }},
      {"short status", [](ModelFixture& m) { m.ibound.SetDimensions(1, 1, 1, 1, 1); }},
      {"no elevations", [](ModelFixture& m) { m.elevations.SetDimensions(0, 0, 0, 0, 0.0); }},
      {"more layers than arrays", [](ModelFixture& m) { m.nlay = 9; }},
  };
  for (const auto& k : cases) {
    ModelFixture m(2, 2, 1);
    m.all_flags(true);
    // The damage is done last, after the flags are set, so the fixture is otherwise ready to write
    // every output.
    k.spoil(m);
    const std::string console = m.run();
    EXPECT_NE(console.find("MODFLOW : Write_File - Cannot convert the model: "), std::string::npos) << k.what;
    EXPECT_FALSE(Exists(m.dir / "general")) << k.what;
    EXPECT_FALSE(Exists(m.dir / "modflow")) << k.what;
  }
}

// An empty mesh is not an error: all files are still made, with their headers and no rows.
TEST(ModelOutput, AllCellsInactiveGiveAnEmptyMesh) {
  ModelFixture m(2, 2, 2);
  m.all_flags(true);
  for (int i = 0; i < 8; ++i) m.ibound.data[i] = 0;
  m.count_active();
  m.run();
  const auto lines = Lines(ReadAll(m.modflow("mod_site_1_000.eff")));
  EXPECT_TRUE(Has(lines, "NNODES 0"));
  EXPECT_EQ(lines.back(), "CELL_DATA_START");
  EXPECT_EQ(ReadAll(m.general("connectivity.conn")), CrLf({"# GMStoOXU generated cell connectivity file"}));
  EXPECT_EQ(ReadAll(m.general("node_coordinates.xyz")), CrLf({"# GMStoOXU generated node coordinates file", ""}));
}

// Values that are not a number or are very large must neither stop the run nor break the line
// structure of the files.
TEST(ModelOutput, NotANumberAndHugeValuesAreWrittenAsTheyCome) {
  ModelFixture m(2, 2, 1);
  m.all_flags(true);
  m.elev(0, 0) = std::numeric_limits<double>::quiet_NaN();
  m.elev(3, 1) = -1e30;
  m.elev(1, 0) = 1e30;
  m.on_heads = [](ModelFixture& f) {
    f.fill_heads(std::numeric_limits<float>::quiet_NaN());
    f.heads[2] = 1e30f;
  };
  m.run();
  const std::string field = ReadAll(m.modflow("mod_site_1_000.eff"));
  EXPECT_NE(field.find("nan"), std::string::npos);
  // These digits are 1e30 held as a double, so they come from the top elevation of cell 1. The
  // head of 1e30f is a float and has different digits after the eighth.
  EXPECT_NE(field.find("1000000000000000019884624838656.000000"), std::string::npos);
  EXPECT_TRUE(AllCrLf(field));
  EXPECT_NE(ReadAll(m.general("elevations.nd")).find("nan"), std::string::npos);
}

TEST(ModelOutput, DestinationThatCannotBeWrittenStopsCleanly) {
  ModelFixture m(1, 1, 1);
  m.all_flags(true);
  // A plain file takes the name of the output folder, so opening anything below it fails with "Not
  // a directory". The time-control file is the one named in the message, and no mesh file is
  // written after it.
  std::ofstream(m.dir / "modflow") << "a file where the folder should be\n";
  const std::string console = m.run();
  EXPECT_NE(console.find("MODFLOW : Write_File - Cannot open "), std::string::npos);
  EXPECT_NE(console.find("mod_site.tcf for writing: Not a directory.\n"), std::string::npos);
  EXPECT_FALSE(Exists(m.general("node_coordinates.xyz")));
  EXPECT_EQ(console.find("Project written"), std::string::npos);

  // A field file that cannot be created at step 3: the conversion stops there; steps 1 and 2
  // stay, named in the time-control file, the flow-data file holds its header and their
  // sections, and no side file is written.
  ModelFixture late(1, 1, 1);
  late.out_flow_data = late.has_drains = true;
  // A folder already stands at the third step's file name, so the first two steps succeed and only
  // the third cannot be opened.
  late.set_steps({{1.0, 2.0, 3.0}});
  ::mkdir((late.dir / "modflow").c_str(), 0777);
  ::mkdir(late.modflow("mod_site_3_000.eff").c_str(), 0777);
  const std::string out = late.run();
  EXPECT_NE(out.find("mod_site_3_000.eff for writing: Is a directory.\n"), std::string::npos);
  EXPECT_EQ(out.find("Project written"), std::string::npos);
  EXPECT_EQ(ReadAll(late.modflow("mod_site.tcf")),
            CrLf({DateAfter(late, 1.0) + ", mod_site_1_000.eff, -1", DateAfter(late, 2.0) + ", mod_site_2_000.eff, -1"}));
  EXPECT_TRUE(Exists(late.modflow("mod_site_1_000.eff")));
  EXPECT_TRUE(Exists(late.modflow("mod_site_2_000.eff")));
  const auto flow = Lines(ReadAll(late.modflow("flow_data.dwr")));
  EXPECT_EQ(std::count_if(flow.begin(), flow.end(), [](const std::string& l) { return l.rfind("DATE ", 0) == 0; }), 2);
  // No drain flows are supplied, so the last complete section, that of step 2, ends with its
  // heading.
  EXPECT_EQ(flow.back(), "DRAINS");
  EXPECT_FALSE(Exists(late.general("connectivity.conn")));
}

// A side file that cannot be written (a folder stands at its name) is reported, and the side files
// after it are written all the same; the run is not reported whole.
TEST(ModelOutput, SideFileThatCannotBeWrittenIsReportedAndTheOthersFollow) {
  ModelFixture m(1, 1, 1);
  m.all_flags(true);
  // This also creates the general folder itself, so the other side files have somewhere to go.
  std::filesystem::create_directories(m.general("geo_layers.nd"));
  const std::string console = m.run();
  EXPECT_NE(console.find("MODFLOW : Write_File - Cannot open " + m.general("geo_layers.nd") + " for writing: Is a directory.\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find("Project written"), std::string::npos);
  for (const std::string& file : {m.general("node_coordinates.xyz"), m.general("elevations.nd"),
                                  m.general("connectivity.conn"), m.modflow("mod_site.por"), m.modflow("mod_site.tcf")})
    EXPECT_TRUE(Exists(file)) << file;
}

// A step file whose bytes cannot all be written (the disk fills while the steps after the first
// are written, the step files being written while the next step is made) is never given a final
// name; the conversion stops there: the steps written before stay, and the time-control file
// names exactly them; the file of the step after it, made meanwhile, is dropped. Plain and
// compressed alike.
TEST(ModelOutput, StepFileThatCannotBeWrittenEndsTheRun) {
  // The limit applies to the whole process. Lifting it in a destructor covers the early return of
  // a failed ASSERT, which would otherwise leave later tests with a full disk.
  struct NoLimit {
    ~NoLimit() { oxu::formats::set_write_limit(-1); }
  } reset;
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "compressed" : "plain");
    const std::string ext = packed ? ".efz" : ".eff";
    ModelFixture first(20, 20, 2);
    first.out_head_nodes = true;
    first.compress = packed;
    first.set_steps({{1.0}});
    first.run();
    // The first step is converted alone, without a limit, to learn how large one step file is in
    // this format.
    const std::string oneStep = ReadAll(first.modflow("mod_site_1_000" + ext));

    ModelFixture m(20, 20, 2);
    m.out_head_nodes = true;
    m.compress = packed;
    m.set_steps({{1.0, 2.0, 3.0}});
    // Room for one step file and 400 bytes more. A plain file has 21 * 21 nodes on four sheets,
    // 1764 lines of at least ten bytes, so a second one cannot fit; a compressed one can be much
    // smaller.
    oxu::formats::set_write_limit(static_cast<long long>(oneStep.size()) + 400);
    const std::string console = m.run();
    oxu::formats::set_write_limit(-1);
    // A step file may still be being closed while the next one is written: the first to meet
    // the full disk ends the run (the second plain, or a later one compressed).
    const std::string tail = ": " + std::string(std::strerror(ENOSPC)) + ".\n";
    int failed = 0;
    // Counting down leaves the earliest failing step in failed, should more than one be reported.
    for (int k = 3; k >= 1; --k)
      if (console.find("MODFLOW : Write_File - Cannot write " + m.modflow("mod_site_" + std::to_string(k) + "_000" + ext) +
                       tail) != std::string::npos)
        failed = k;
    ASSERT_GT(failed, 0) << console;
    if (!packed) {
      EXPECT_LE(failed, 2);
    }
    EXPECT_EQ(console.find("Project written"), std::string::npos);
    // The step files that stand are whole, and the time-control file names exactly them, the
    // first steps (a line that could not be written with the disk full names none after it).
    std::vector<std::string> names, named;
    for (const auto& e : std::filesystem::directory_iterator(m.dir / "modflow"))
      if (e.path().extension() == ext) names.push_back(e.path().filename());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    std::string lines;
    for (std::size_t k = 1; k <= names.size(); ++k) {
      const std::string name = "mod_site_" + std::to_string(k) + "_000" + ext;
      named.push_back(name);
      lines += DateAfter(m, static_cast<double>(k)) + ", mod_site_" + std::to_string(k) + "_000" + ext + ", -1\r\n";
      // All steps have the same size here, so the length of the first step run alone is enough to
      // show a file that was cut short.
      EXPECT_TRUE(ReadAll(m.modflow(name)).size() == oneStep.size()) << name;
    }
    EXPECT_EQ(names, named);
    // Neither the failed step nor any step after it may have a file under its final name.
    EXPECT_LT(static_cast<int>(names.size()), failed);
    EXPECT_EQ(ReadAll(m.modflow("mod_site.tcf")), lines);
    EXPECT_FALSE(Exists(m.general("node_coordinates.xyz")));
  }
}

// The project's folder keeps its case; the folders and files made in it are lower-case.
TEST(ModelOutput, ProjectFolderKeepsItsCase) {
  ModelFixture m(1, 1, 1);
  const std::string folder = m.dir / "Site Model";
  ::mkdir(folder.c_str(), 0777);
  // The project file's name has capitals too: Site.GMS has to give the lower-case mod_site in the
  // output names, while "Site Model" in the path stays as it is.
  std::ofstream(folder + "/Site.GMS") << "project\n";
  m.project_file.SetFile((folder + "/Site.GMS").c_str());
  m.run();
  EXPECT_TRUE(Exists(folder + "/general/connectivity.conn"));
  EXPECT_TRUE(Exists(folder + "/modflow/mod_site_1_000.eff"));
}
