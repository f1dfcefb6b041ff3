// The MODFLOW builder end to end: generated GMS models converted from text and HDF5 projects
// into step field files, the time-control file, the side files and the flow-data file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "converters/ModelPath.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/ModflowBinaryFixtures.h"
#include "tools/project/ModflowModelFixture.h"

using oxu::fixtures::ModflowArrays;
using oxu::fixtures::ModflowModel;

namespace {

// The lines of `text` from the one after `from` up to the one before `to` ("" : the end).
std::vector<std::string> Between(const std::string& text, const std::string& from, const std::string& to) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : Lines(text)) {
    if (in && !to.empty() && l == to) break;
    if (in) out.push_back(l);
    if (l == from) in = true;
  }
  return out;
}

std::string Fixed(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%lf", v);
  return text;
}

// A model folder, its output folder and a converter set to convert it.
struct Conversion {
  TempDir dir;
  std::string out = dir / "out";
  ModflowModel model;
  GMStoOXU c;
  Conversion() {
    std::filesystem::create_directory(out);
    model.folder = dir.path();
    c.compress = false;
  }
  // Writes the model and a text project naming it, and converts it.
  bool convert_text() {
    EXPECT_NE(oxu::fixtures::WriteModflowModel(model), "");
    EXPECT_TRUE(oxu::fixtures::WriteModflowTextProject(dir / "site.gpr", {model.title + ".mfs"}));
    return run(dir / "site.gpr");
  }
  bool convert_hdf5() {
    EXPECT_NE(oxu::fixtures::WriteModflowModel(model), "");
    EXPECT_TRUE(oxu::fixtures::WriteModflowHdf5Project(dir / "site.gpr", {"C:\\gms\\" + model.title + ".mfs"}));
    return run(dir / "site.gpr");
  }
  bool run(const std::string& project) {
    GMStoOXU_Set_Project(&c, project.c_str());
    c.set_destination(out.c_str());
    GMStoOXU_Object_Types(&c, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    const bool read = c.parse_header();
    if (c.last_status == GMSTOOXU_SUCCEEDED) ExpectWholeFolder(out);
    return read;
  }
  std::string file(const std::string& name) const { return ReadAll(out + "/" + name); }
};

}  // namespace

TEST(ModflowBuilder, OneCellModelGivesEightNodesAndTheFullStepFile) {
  HookCapture hooks;
  Conversion t;
  ASSERT_TRUE(t.convert_text());
  EXPECT_TRUE(t.c.modflow_builder.files.size() == 1);

  EXPECT_EQ(t.file("connectivity.conn"), CrLf({"# GMStoOXU generated cell connectivity file", "0 1 3 2 4 5 7 6"}));
  // Rows numbered from the top: node row 1 lies at y = 0.
  EXPECT_EQ(t.file("node_coordinates.xyz"),
            CrLf({"# GMStoOXU generated node coordinates file", "0.000000 0.000000 100.000000",
                  "10.000000 0.000000 100.000000", "0.000000 20.000000 100.000000", "10.000000 20.000000 100.000000",
                  "0.000000 0.000000 90.000000", "10.000000 0.000000 90.000000", "0.000000 20.000000 90.000000",
                  "10.000000 20.000000 90.000000", ""}));
  EXPECT_EQ(t.file("geo_layers.nd"), CrLf({"# GMStoOXU generated geo_layer data file", "0", "0", "0", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(Lines(t.file("elevations.nd")).size(), 9u);
  // No transport file and no prompt hook: porosity 0.
  EXPECT_EQ(t.file("mod_model.por"), CrLf({"# GMStoOXU generated cell porosity value file", "0.000000"}));

  const std::string head = Fixed(oxu::fixtures::ModflowHead(1, 0));
  EXPECT_EQ(t.file("mod_model_1_000.eff"),
            CrLf({"# GMStoOXU generated field file", "DEFINITION Mesh+Node_Data+Cell_Data", "NSPACE 3", "NNODES 8",
                  "NUM_NODE_DATA 3", "NUM_CELL_DATA 6", "NCELL_SETS 1",
                  "NODES FILE \"node_coordinates.xyz\" ROW 2 X 1 Y 2 Z 3",
                  "NODE_DATA_DEF 0 \"Head\" \"Linear_ft\" IN_FILE ",
                  "NODE_DATA_DEF 1 \"Geo_Layer\" \"Linear_\" FILE \"geo_layers.nd\" ROW 2 COLS 1",
                  "NODE_DATA_DEF 2 \"Elevation\" \"Linear_ft\" FILE \"elevations.nd\" ROW 2 COLS 1",
                  "CELL_SET_DEF 0 1 Hex \"Layer_0\" FILE \"connectivity.conn\" ROW 2",
                  "CELL_DATA_DEF 0 \"Head\" \"Linear_ft\" IN_FILE ", "CELL_DATA_DEF 1 \"CCF\" \"Linear_\" VECLEN 3 IN_FILE ",
                  "CELL_DATA_DEF 2 \"ELEV_TOP\" \"Linear_ft\" IN_FILE ",
                  "CELL_DATA_DEF 3 \"ELEV_BOTTOM\" \"Linear_ft\" IN_FILE ", "CELL_DATA_DEF 4 \"MATERIAL\" \"Linear_\" IN_FILE",
                  "CELL_DATA_DEF 5 \"POROSITY\" \"Linear_\" FILE \"mod_model.por\" ROW 2 COLS 1", "NODE_DATA_START", head,
                  head, head, head, head, head, head, head, "CELL_DATA_START",
                  // The "-y" axis turns the sign of the front-face flow; DMAT gives the material.
                  head + " 1.000000 -2.000000 3.000000 100.000000 90.000000 4"}));
  EXPECT_EQ(t.file("mod_model.tcf"), CrLf({"# OXU\\IKV generated file", "GRID", "0.000000 0.000000 0.000000 0.0",
                                           "TIME d", "1/2/2000, mod_model_1_000.eff, -1"}));
  // One step: a steady state; storage only on odd cells (none here).
  EXPECT_EQ(t.file("flow_data.dwr"), CrLf({"STEADY_STATE", "DRAINS", "WELLS", "CONSTANT_HEAD", "GENERAL_HEAD",
                                           "RIVER_LEAKAGE", "RECHARGE", "ET", "STORAGE"}));
  const std::vector<std::string> statuses = hooks.statuses();
  auto said = [&](const std::string& s) { return std::find(statuses.begin(), statuses.end(), s) != statuses.end(); };
  for (const char* s : {"Converting MODFLOW data to the TCF file format.\n\n", "   mod_model_1_000.eff\n", "   mod_model.tcf",
                        "   flow_data.dwr", "   node_coordinates.xyz", "   geo_layers.nd", "   elevations.nd",
                        "   connectivity.conn", "   mod_model.por"})
    EXPECT_TRUE(said(s)) << s;
  EXPECT_TRUE(hooks.errors().empty()) << hooks.errors()[0];
}

TEST(ModflowBuilder, EveryStepOfEveryPeriodGetsItsFileLineAndBlock) {
  HookCapture hooks;
  Conversion t;
  t.model.nlay = 2, t.model.nrow = 3, t.model.ncol = 4;
  t.model.periods = {{365.25, 1}, {4.0, 4}, {2.0, 2}};
  t.model.status.assign(24, 1);
  t.model.status[5] = 0;    // layer 0, row 1, column 1
  t.model.status[23] = -1;  // constant head: active
  t.c.compress = true;
  ASSERT_TRUE(t.convert_text());

  const std::vector<float> times = oxu::fixtures::ModflowStepTimes(t.model);
  const std::vector<std::string> names = {"mod_model_365_250.efz", "mod_model_366_250.efz", "mod_model_367_250.efz",
                                          "mod_model_368_250.efz", "mod_model_369_250.efz", "mod_model_370_250.efz",
                                          "mod_model_371_250.efz"};
  const std::vector<std::string> tcf = Lines(t.file("mod_model.tcf"));
  ASSERT_EQ(tcf.size(), 4u + 7u);
  bool ok = false;
  const std::string flow = Gunzip(t.file("flow_data.dwz"), ok);
  ASSERT_TRUE(ok);
  int dates = 0;
  for (const std::string& l : Lines(flow)) dates += l.rfind("DATE ", 0) == 0;
  EXPECT_EQ(dates, 7);
  EXPECT_EQ(flow.find("STEADY_STATE"), std::string::npos);

  // Cells in cell order: layers, rows from the last, columns; the inactive cell is left out.
  std::vector<long long> order;
  for (int l = 0; l < 2; ++l)
    for (int r = 2; r >= 0; --r)
      for (int c = 0; c < 4; ++c)
        if ((l * 3 + r) * 4 + c != 5) order.push_back((l * 3 + r) * 4 + c);
  for (int s = 0; s < 7; ++s) {
    SCOPED_TRACE(names[static_cast<std::size_t>(s)]);
    EXPECT_EQ(tcf[4 + static_cast<std::size_t>(s)].substr(tcf[4 + static_cast<std::size_t>(s)].find(", ")),
              ", " + names[static_cast<std::size_t>(s)] + ", -1");
    const std::string step = Gunzip(t.file(names[static_cast<std::size_t>(s)]), ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(AllCrLf(step));
    const std::vector<std::string> cells = Between(step, "CELL_DATA_START", "");
    ASSERT_EQ(cells.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      std::istringstream row(cells[i]);
      double head = 0, right = 0;
      row >> head >> right;
      EXPECT_NEAR(head, oxu::fixtures::ModflowHead(s + 1, order[i]), 1e-4) << i;
      EXPECT_EQ(right, s + 1.0);
    }
  }
  // The last step's storage rows: one per odd active cell.
  std::size_t last = flow.rfind("STORAGE\r\n");
  ASSERT_NE(last, std::string::npos);
  std::size_t odd = 0;
  for (long long n : order) odd += n % 2 == 1;
  EXPECT_EQ(Lines(flow.substr(last)).size(), 1 + odd);
  // The step's centre of cell 1 (layer 0, row 0, column 1): x 15, y 50 (rows from the top), z 95.
  EXPECT_NE(flow.find("\r\n15.000000 50.000000 95.000000 7.000000\r\n", last), std::string::npos);
  // Side files are compressed under their plain names; the time-control file is not.
  EXPECT_EQ(Gunzip(t.file("connectivity.conn"), ok).substr(0, 43), "# GMStoOXU generated cell connectivity file");
  EXPECT_TRUE(ok);
  EXPECT_EQ(tcf[0], "# OXU\\IKV generated file");
}

TEST(ModflowBuilder, ArrayFormsAndProjectKindsGiveTheSameFiles) {
  // The same model with INTERNAL, CONSTANT and HDF5 arrays, from a text and an HDF5 project.
  std::vector<std::string> steps;
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    HookCapture hooks;
    Conversion t;
    t.model.nlay = 2, t.model.nrow = 2, t.model.ncol = 3;
    t.model.periods = {{10.0, 2}};
    t.model.arrays = variant == 0 ? ModflowArrays::kInternal : variant == 1 ? ModflowArrays::kConstant : ModflowArrays::kHdf5;
    t.c.use_subfolders = variant == 2;
    ASSERT_TRUE(variant == 2 ? t.convert_hdf5() : t.convert_text());
    EXPECT_TRUE(hooks.errors().empty()) << hooks.errors()[0];
    const std::string folder = variant == 2 ? "modflow/" : "";
    const std::string general = variant == 2 ? "general/" : "";
    std::string step = t.file(folder + "mod_model_10_000.eff");
    ASSERT_FALSE(step.empty());
    EXPECT_FALSE(t.file(general + "node_coordinates.xyz").empty());
    EXPECT_FALSE(t.file(folder + "mod_model.por").empty());
    if (variant == 2) {
      EXPECT_NE(step.find("NODES FILE \"..\\GENERAL\\node_coordinates.xyz\" ROW 2 X 1 Y 2 Z 3\r\n"), std::string::npos);
      EXPECT_NE(step.find("CELL_SET_DEF 1 6 Hex \"Layer_1\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 8\r\n"),
                std::string::npos);
      EXPECT_NE(step.find("FILE \"mod_model.por\" ROW 2 COLS 1"), std::string::npos);
      for (const char* name : {"node_coordinates.xyz", "geo_layers.nd", "elevations.nd", "connectivity.conn"})
        EXPECT_NE(step.find(std::string("\"..\\GENERAL\\") + name + "\""), std::string::npos) << name;
      for (std::size_t at; (at = step.find("..\\GENERAL\\")) != std::string::npos;) step.erase(at, 11);
    }
    steps.push_back(step);
  }
  EXPECT_EQ(steps[0], steps[1]);
  EXPECT_EQ(steps[0], steps[2]);
}

TEST(ModflowBuilder, TwoThousandStepsWithFewFileDescriptors) {
  Conversion t;
  t.model.periods = {{2000.0, 2000}};
  t.model.budget = false;
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool converted = t.convert_text();
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_TRUE(converted);
  EXPECT_EQ(Lines(t.file("mod_model.tcf")).size(), 2004u);
  const std::string last = t.file("mod_model_2000_000.eff");
  // Heads were read; the budget file is missing, so the step ends with its CELL_DATA_START line.
  EXPECT_EQ(Between(last, "NODE_DATA_START", "CELL_DATA_START").size(), 8u);
  EXPECT_EQ(last.substr(last.size() - 17), "CELL_DATA_START\r\n");
}

TEST(ModflowBuilder, FlowDataRowsFromTheBudgetLists) {
  HookCapture hooks;
  Conversion t;
  t.model.nrow = 2, t.model.ncol = 2;
  t.model.budget = false;
  ASSERT_NE(oxu::fixtures::WriteModflowModel(t.model), "");
  // A compact budget at time 1.0: wells with two values per cell (one cell outside the grid),
  // a constant-head list, recharge by layer indicator and negative evapotranspiration.
  oxu::fixtures::BinaryWriter b(false, false);
  auto header = [&](const char* label, int itype) {
    b.full_budget_header(1, 1, label, 2, 2, -1);
    b.put_int(itype);
    b.put_float(1.0f);
    b.put_float(1.0f);
    b.put_float(1.0f);
  };
  header("WELLS", 5);
  b.put_int(2);  // NVAL
  b.put_label("IFACE");
  b.put_int(3);  // NLIST
  for (int cell : {4, 9, 1}) {
    b.put_int(cell);
    b.put_float(-10.0f * cell);
    b.put_float(0.5f);
  }
  header("CONSTANT HEAD", 2);
  b.put_int(1);
  b.put_int(2);
  b.put_float(7.5f);
  header("RECHARGE", 3);
  for (int layer : {1, 1, 1, 3}) b.put_int(layer);
  for (float v : {0.1f, 0.0f, 0.3f, 0.4f}) b.put_float(v);
  header("ET", 4);
  for (float v : {-0.1f, -0.2f, -0.3f, -0.4f}) b.put_float(v);
  ASSERT_TRUE(oxu::fixtures::WriteFileBytes(t.dir / "model.ccf", b.str()));
  ASSERT_TRUE(oxu::fixtures::WriteModflowTextProject(t.dir / "site.gpr", {"model.mfs"}));
  ASSERT_TRUE(t.run(t.dir / "site.gpr"));

  // Cell centres: x 5 or 15; y 30 for row 0 and 10 for row 1 (rows from the top); z 95.
  EXPECT_EQ(t.file("flow_data.dwr"),
            CrLf({"STEADY_STATE", "DRAINS", "WELLS", "15.000000 10.000000 95.000000 -40.000000 0.500000",
                  "5.000000 30.000000 95.000000 -10.000000 0.500000", "CONSTANT_HEAD",
                  "15.000000 30.000000 95.000000 7.500000", "GENERAL_HEAD", "RIVER_LEAKAGE", "RECHARGE",
                  "5.000000 30.000000 95.000000 0.100000", "5.000000 10.000000 95.000000 0.300000", "ET", "STORAGE"}));
  // The step's lists are flows of its own, though its budget holds no face flow.
  for (const std::string& s : hooks.statuses()) EXPECT_EQ(s.find("holds no flows of its own"), std::string::npos) << s;
}

namespace {

std::vector<std::string>& Prompts() {
  static std::vector<std::string> list;
  return list;
}

// The last column of every cell row of a step file (the material).
std::vector<std::string> Materials(const std::string& step) {
  std::vector<std::string> out;
  for (const std::string& row : Between(step, "CELL_DATA_START", "")) out.push_back(row.substr(row.rfind(' ') + 1));
  return out;
}

}  // namespace

TEST(ModflowBuilder, PorosityFromThePromptOrTheTransportFile) {
  // No transport file: one prompt per layer, and each cell takes its layer's answer; a material
  // list of two entries gives each cell its own.
  {
    Prompts().clear();
    GMS_SetPromptFunc([](const char* text) {
      Prompts().emplace_back(text);
      return Prompts().size() == 1 ? 0.3 : 0.2;
    });
    Conversion t;
    t.model.nlay = 2;
    t.model.superfile_lines = "MAT\n5\n6\nMPSC\n";
    // A transport file that the project names but that does not exist is no transport file.
    EXPECT_NE(oxu::fixtures::WriteModflowModel(t.model), "");
    EXPECT_TRUE(oxu::fixtures::WriteModflowTextProject(t.dir / "site.gpr", {"model.mfs", "missing.mts"}));
    EXPECT_TRUE(t.run(t.dir / "site.gpr"));
    GMS_SetPromptFunc(nullptr);
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Set porosity for layer 1: ", "Set porosity for layer 2: "}));
    EXPECT_EQ(t.file("mod_model.por"), CrLf({"# GMStoOXU generated cell porosity value file", "0.300000", "0.200000"}));
    EXPECT_EQ(Materials(t.file("mod_model_1_000.eff")), (std::vector<std::string>{"5", "6"}));
  }
  // An MT3D model: its basic transport file holds the porosity after the grid arrays, whose
  // column and row widths are listed (not constants).
  {
    Prompts().clear();
    GMS_SetPromptFunc([](const char* text) {
      Prompts().emplace_back(text);
      return 1.0;
    });
    Conversion t;
    t.model.nrow = 2, t.model.ncol = 3;
    EXPECT_NE(oxu::fixtures::WriteModflowModel(t.model), "");
    WriteBytes(t.dir / "model.mts", "MT3D\nBTN model.btn\n");
    WriteBytes(t.dir / "model.btn", "h1\nh2\n         1         2         3         1         1\n d m g\n T F\n 0\n"
                                    "       103       1.0\n10 10 10\n"                   // column widths
                                    "       103       1.0\n20 20\n"                      // row widths
                                    "         0     100.0\n         0      10.0\n"      // top, thickness
                                    "       103       1.0\n0.1 0.2 0.3\n0.4 0.5 0.6\n");
    EXPECT_TRUE(oxu::fixtures::WriteModflowTextProject(t.dir / "site.gpr", {"model.mfs", "model.mts"}));
    EXPECT_TRUE(t.run(t.dir / "site.gpr"));
    GMS_SetPromptFunc(nullptr);
    EXPECT_TRUE(Prompts().empty());
    // Cells in cell order: the last row first.
    EXPECT_EQ(t.file("mod_model.por"), CrLf({"# GMStoOXU generated cell porosity value file", "0.400000", "0.500000",
                                             "0.600000", "0.100000", "0.200000", "0.300000"}));
  }
}

TEST(ModflowBuilder, CroppedCellsLeaveTheMeshButShapeIt) {
  HookCapture hooks;
  Conversion t;
  t.model.ncol = 2;
  // Corners (column edge, top row edge): (0, 20) inside the box, (10, 20) outside it.
  GMStoOXU_Extents(&t.c, 1, -1.0, 0.0, 5.0, 30.0);
  ASSERT_TRUE(t.convert_text());
  EXPECT_EQ(Lines(t.file("connectivity.conn")).size(), 2u);
  const std::string step = t.file("mod_model_1_000.eff");
  EXPECT_NE(step.find("NNODES 8\r\n"), std::string::npos);
  EXPECT_NE(step.find("CELL_SET_DEF 0 1 Hex \"Layer_0\" FILE \"connectivity.conn\" ROW 2\r\n"), std::string::npos);
  EXPECT_EQ(Between(step, "CELL_DATA_START", "").size(), 1u);
  // The cropped cell still takes part in the head of the nodes it shares.
  const std::vector<std::string> nodes = Between(step, "NODE_DATA_START", "CELL_DATA_START");
  ASSERT_EQ(nodes.size(), 8u);
  EXPECT_NE(nodes[1], Fixed(oxu::fixtures::ModflowHead(1, 0)));
}

// Without a head file the budget is still converted; the cells' heads are written as inactive
// and the run ends with errors.
TEST(ModflowBuilder, AStepWithoutHeadsKeepsItsCellRows) {
  HookCapture hooks;
  Conversion t;
  t.model.heads = false;
  ASSERT_TRUE(t.convert_text());
  EXPECT_EQ(GMStoOXU_Last_Status(&t.c), GMSTOOXU_WITH_ERRORS);
  const std::string step = t.file("mod_model_1_000.eff");
  EXPECT_NE(step.find("NODE_DATA_START\r\nCELL_DATA_START\r\n-999.000000 1.000000 -2.000000 3.000000 100.000000 "
                      "90.000000 4\r\n"),
            std::string::npos);
  const std::string heads = t.dir.path() + "/model.hed";
  const std::string said = "Unable to read head file " + heads;
  EXPECT_NE(std::find(hooks.statuses().begin(), hooks.statuses().end(), said), hooks.statuses().end());
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{heads + " file not found\n"});
}
