// A project with both a MODFLOW and an MT3D solution, converted as a user's conversion runs it:
// the MT3D field files must describe the mesh of the side files that the MODFLOW builder wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/project/GmsDataSetFixture.h"
#include "tools/project/ModflowModelFixture.h"

using oxu::fixtures::ModflowArrays;
using oxu::fixtures::ModflowModel;

namespace {

struct CellSet {
  int count = 0, row = 0;
  bool operator==(const CellSet&) const = default;
};

// The words of a line split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// One concentration file of a single species: one output time at `time` whose value is the cell
// number, then the end card.
std::string ConcentrationFile(int cells, double time) {
  gmsfix::CardWriter w({false, 4, 1});
  w.i32(1).i32(100).i32(7).i32(110).i32(4).i32(120).i32(1);
  w.i32(200).flag(0).real(time);
  for (int n = 0; n < cells; ++n) w.real(n);
  return w.i32(210).str();
}

}  // namespace

// 3 layers of 3 rows and 4 columns: layer 0 with inactive cells and a constant-head cell, layer 1
// without any active cell, layer 2 with a hole. Cropped (the grid turned and moved), the last
// column drops out as well.
// NNODES is the coordinate file's node count, and each layer's cell set is exactly the rows of
// the connectivity file whose nodes lie in that layer (by the node layer file).
TEST(ModflowAndMt3d, FieldFilesMatchTheMeshSideFiles) {
  const std::vector<int> status = {
      0, 1, 1, 1,  1, -1, 1, 1,  1, 1, 0, 0,  // layer 0
      0, 0, 0, 0,  0, 0,  0, 0,  0, 0, 0, 0,  // layer 1
      1, 1, 1, 1,  1, 0,  0, 1,  1, 1, 1, 1,  // layer 2
  };
  struct Case {
    const char* what;
    ModflowArrays arrays;
    bool crop, subfolders;
  } cases[] = {
      {"text arrays", ModflowArrays::kInternal, false, false},
      {"HDF5 arrays, cropped, subfolders", ModflowArrays::kHdf5, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    TempDir dir;
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    ModflowModel model;
    model.folder = dir.path();
    model.nlay = 3, model.nrow = 3, model.ncol = 4;
    model.arrays = k.arrays;
    model.status = status;
    if (k.crop)
      model.superfile_lines = "IJK -y\nORIG 1000 2000 0\nROTZ 90\nUNITS ft d\nREFTIME 0 0 2000 1 1 0 0 0\n";
    ASSERT_NE(oxu::fixtures::WriteModflowModel(model), "");
    const int cells = model.nlay * model.nrow * model.ncol;
    WriteBytes(dir / "Plume.mts", "SPC salt\nREFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 d\n");
    WriteBytes(dir / "plume001.con", ConcentrationFile(cells, 1.0));
    WriteBytes(dir / "site.gpr", "MODFLOW model.mfs\nMT3D Plume.mts\n");

    GMStoOXU c;
    c.compress = false;
    GMStoOXU_Set_Project(&c, (dir / "site.gpr").c_str());
    c.set_destination(out.c_str());
    GMStoOXU_Object_Types(&c, 1, 1, 0, 0, 0, 0, 0, 0, 0);
    GMStoOXU_Use_Subfolders(&c, k.subfolders ? 1 : 0);
    // Column edges 0 10 20 30 40 turned by 90 degrees about the origin (1000, 2000): y 2000 to 2040.
    if (k.crop) GMStoOXU_Extents(&c, 1, 900.0, 1900.0, 1100.0, 2025.0);
    ASSERT_TRUE(c.parse_header());
    EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
    ExpectWholeFolder(out);
    // The MODFLOW conversion wrote the side files: the MT3D conversion does not write them again.
    EXPECT_EQ(std::count(hooks.statuses().begin(), hooks.statuses().end(), "   node_coordinates.xyz\n"), 0);
    EXPECT_EQ(std::count(hooks.statuses().begin(), hooks.statuses().end(), "   node_coordinates.xyz"), 1);

    const std::string general = k.subfolders ? out + "/general/" : out + "/";
    const std::vector<std::string> xyz = Lines(ReadAll(general + "node_coordinates.xyz"));
    const std::vector<std::string> geo = Lines(ReadAll(general + "geo_layers.nd"));
    const std::vector<std::string> conn = Lines(ReadAll(general + "connectivity.conn"));
    const std::vector<std::string> eff =
        Lines(ReadAll(out + (k.subfolders ? "/mt3d/" : "/") + "mt3d_plume_1_000000.eff"));
    ASSERT_GE(xyz.size(), 2u);
    ASSERT_FALSE(conn.empty());
    const int nodes = static_cast<int>(xyz.size()) - 2;
    ASSERT_EQ(geo.size(), static_cast<std::size_t>(nodes) + 1);

    // What the MODFLOW side files say: the layer of every connectivity row, taken from its nodes.
    std::vector<CellSet> expected(static_cast<std::size_t>(model.nlay));
    int previous = 0;
    for (std::size_t row = 1; row < conn.size(); ++row) {
      const std::vector<std::string> numbers = Words(conn[row]);
      ASSERT_EQ(numbers.size(), 8u) << conn[row];
      const int first = std::stoi(numbers[0]);
      ASSERT_TRUE(first >= 0 && first < nodes) << conn[row];
      const int layer = std::stoi(geo[static_cast<std::size_t>(first) + 1]);
      for (const std::string& n : numbers) {
        const int node = std::stoi(n);
        ASSERT_TRUE(node >= 0 && node < nodes) << conn[row];
        EXPECT_EQ(std::stoi(geo[static_cast<std::size_t>(node) + 1]), layer) << conn[row];
      }
      ASSERT_TRUE(layer >= previous && layer < model.nlay) << "rows out of layer order at " << row;
      previous = layer;
      CellSet& set = expected[static_cast<std::size_t>(layer)];
      if (set.count++ == 0) set.row = static_cast<int>(row) + 1;  // the field file counts lines from 1
    }
    // A layer without cells points where the next layer's rows begin.
    int next = static_cast<int>(conn.size()) + 1;
    for (auto s = expected.rbegin(); s != expected.rend(); ++s) {
      if (s->count == 0) s->row = next;
      next = s->row;
    }

    // What the MT3D field file says.
    std::vector<CellSet> sets;
    int nnodes = -1, nodeLines = 0;
    std::vector<int> valueCells(static_cast<std::size_t>(model.nlay), 0);
    for (std::size_t i = 0; i < eff.size(); ++i) {
      const std::vector<std::string> w = Words(eff[i]);
      if (w.size() >= 2 && w[0] == "NNODES") nnodes = std::stoi(w[1]);
      if (w.size() >= 9 && w[0] == "CELL_SET_DEF") sets.push_back({std::stoi(w[2]), std::stoi(w[8])});
      if (eff[i] == "NODE_DATA_START")
        while (i + 1 < eff.size() && eff[i + 1] != "CELL_DATA_START") ++i, ++nodeLines;
      if (eff[i] == "CELL_DATA_START") {
        // One line per grid cell, layer after layer; active cells hold a value.
        ASSERT_EQ(eff.size() - i - 1, static_cast<std::size_t>(cells));
        for (int n = 0; n < cells; ++n)
          if (!eff[i + 1 + static_cast<std::size_t>(n)].empty())
            ++valueCells[static_cast<std::size_t>(n / (model.nrow * model.ncol))];
        break;
      }
    }
    EXPECT_EQ(nnodes, nodes);
    EXPECT_EQ(nodeLines, nodes);
    ASSERT_EQ(sets, expected);
    for (std::size_t l = 0; l < sets.size(); ++l) EXPECT_EQ(valueCells[l], sets[l].count) << "layer " << l;
    // The model's own counts: 9 active cells, none and 10 (cropped: 7, none and 7).
    EXPECT_EQ(expected[0].count, k.crop ? 7 : 9);
    EXPECT_EQ(expected[1].count, 0);
    EXPECT_EQ(expected[2].count, k.crop ? 7 : 10);

    // MODFLOW switched off: the MT3D conversion writes the same grid side files itself, and the
    // same field files, so that the folder is whole.
    const std::string alone = dir / "alone";
    std::filesystem::create_directory(alone);
    GMStoOXU m;
    m.compress = false;
    GMStoOXU_Set_Project(&m, (dir / "site.gpr").c_str());
    m.set_destination(alone.c_str());
    GMStoOXU_Object_Types(&m, 0, 1, 0, 0, 0, 0, 0, 0, 0);
    GMStoOXU_Use_Subfolders(&m, k.subfolders ? 1 : 0);
    if (k.crop) GMStoOXU_Extents(&m, 1, 900.0, 1900.0, 1100.0, 2025.0);
    ASSERT_TRUE(m.parse_header());
    EXPECT_EQ(m.last_status, GMSTOOXU_SUCCEEDED) << ::testing::PrintToString(hooks.errors());
    ExpectWholeFolder(alone);
    const std::string aloneGeneral = k.subfolders ? alone + "/general/" : alone + "/";
    for (const char* side : {"node_coordinates.xyz", "geo_layers.nd", "elevations.nd", "connectivity.conn"})
      EXPECT_EQ(ReadAll(aloneGeneral + side), ReadAll(general + side)) << side;
    const std::string mt3d = k.subfolders ? "/mt3d/" : "/";
    EXPECT_EQ(ReadAll(alone + mt3d + "mt3d_plume_1_000000.eff"), ReadAll(out + mt3d + "mt3d_plume_1_000000.eff"));
    EXPECT_FALSE(std::filesystem::exists(alone + (k.subfolders ? "/modflow/" : "/") + "mod_model.tcf"));
  }
}
