// Visual_MODFLOW_Converter on generated Visual MODFLOW models: the grid file, the project
// settings, the flow-transport link file, the binary heads and the species' concentration files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "converters/GmsProjectRun.h"
#include "converters/HookCapture.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "converters/VisualModflowFixture.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using namespace vmfix;

std::string capture(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

// Reads the project as create_converter would, without writing.
std::string parse(Visual_MODFLOW_Converter& f, const std::string& project, bool mt3d = false) {
  f.project_file.SetFile(project.c_str());
  f.out_head_cells = f.out_ccf_cells = true;
  f.out_mt3d = mt3d;
  return capture([&] { f.parsePROJECT(); });
}

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// The values of the cell lines of a field file.
std::vector<std::vector<double>> CellRows(const std::string& path) {
  const auto lines = ReadLines(path);
  std::vector<std::vector<double>> rows;
  auto at = std::find(lines.begin(), lines.end(), "CELL_DATA_START");
  if (at == lines.end()) return rows;
  for (++at; at != lines.end(); ++at) {
    std::istringstream in(*at);
    std::vector<double> row;
    for (double v; in >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// A whole conversion: the grid, settings, link file, heads and eleven species (001 to 011,
// 010 among them) reach the field files.
TEST(VisualModflow, GeneratedModelConvertedWhole) {
  TempDir dir;
  VmfModel m;
  for (int k = 1; k <= 11; ++k) m.species.push_back(k);
  Visual_MODFLOW_Converter f;
  //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  int flags[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1};
  const std::string out = gmsrun::convert(f, m.write(dir), flags);
  EXPECT_TRUE(has(out, "Visual_MODFLOW_Converter parsePROJECT\t\t\t\t\t\t\t\t\r"
                       "Visual_MODFLOW_Converter parseVMG\t\t\t\t\t\t\t\t\t\r"))
      << out;
  EXPECT_TRUE(has(out, "Project written to OXU file formats.\n")) << out;

  EXPECT_EQ(f.ncol, kCols);
  EXPECT_EQ(std::vector<double>(f.col_edges.data, f.col_edges.data + f.col_edges.size),
            (std::vector<double>{0, 100, 250, 400}));
  EXPECT_EQ(std::vector<double>(f.row_edges.data, f.row_edges.data + f.row_edges.size),
            (std::vector<double>{80, 50, 0}));
  for (int n = 0; n < kPlane; ++n) {
    EXPECT_EQ(f.ibound(n, 0, 0, 0), n == 2 ? 0 : 1) << n;
    EXPECT_EQ(f.ibound(n, 0, 0, 1), 1) << n;
    for (int s = 0; s <= kLays; ++s) EXPECT_EQ(f.elevations(n, 0, 0, s), 100.0 - 50.0 * s + n) << n << " " << s;
  }
  EXPECT_EQ(f.active_per_layer[0], 5);
  EXPECT_EQ(f.active_per_layer[1], 6);
  EXPECT_EQ(std::string(f.length_units.c_str()), "m");
  EXPECT_EQ(std::string(f.time_units.c_str()), "d");
  EXPECT_EQ(std::string(f.mt3d_time_units.c_str()), "d");
  EXPECT_EQ(f.mt3d_ref_time.value, 36526.25);
  EXPECT_EQ(f.mt3d_link, 1);
  ASSERT_EQ(f.nper, 1);
  ASSERT_EQ(f.total_steps, 2);
  EXPECT_EQ(f.head_positions(0, 0, 0, 0), 0);
  EXPECT_EQ(f.head_positions(0, 1, 0, 0), 2 * kRecord);
  EXPECT_EQ(f.periods[0].nstp, 2);
  EXPECT_EQ(f.periods[0].length, 2.5);

  // Heads and right-face flows of every active cell, layer by layer, rows from the last.
  const int order[] = {3, 4, 5, 0, 1, 9, 10, 11, 6, 7, 8};
  for (int s = 1; s <= 2; ++s) {
    const auto rows = CellRows(dir / (s == 1 ? "modflow/mod_model_1_000.eff" : "modflow/mod_model_2_500.eff"));
    ASSERT_EQ(rows.size(), std::size(order)) << s;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const int cell = order[k];
      ASSERT_EQ(rows[k].size(), 4u);
      EXPECT_EQ(rows[k][0], Head(s, cell / kPlane, cell % kPlane)) << s << " " << cell;
      EXPECT_EQ(rows[k][1], 100.0 * s + cell) << s << " " << cell;
    }
  }

  // Species 010 is the tenth; each column of the concentration file holds its species.
  ASSERT_EQ(f.species_count, 11);
  EXPECT_EQ(std::string(f.species_names[9].c_str()), "Species_9");
  const auto conc = CellRows(dir / "mt3d/mt3d_model_1_000000.eff");
  ASSERT_FALSE(conc.empty());
  ASSERT_EQ(conc[0].size(), 11u);
  for (int s = 0; s < 11; ++s) EXPECT_EQ(conc[0][s], 1000.0 * (s + 1) + 3) << s;
}

// A flow file that is a cell-by-cell budget of the grid (compact or full form) is read as one: its
// right-face flows reach the field files at the steps of the head file, and the set is whole.
TEST(VisualModflow, FlowFileThatIsABudgetFile) {
  for (const bool compact : {true, false}) {
    SCOPED_TRACE(compact ? "compact" : "full form");
    TempDir dir;
    VmfModel m;
    BinaryWriter w(false, false);
    for (int s = 1; s <= 2; ++s) {
      if (compact) w.budget_header(s, 1, "FLOW RIGHT FACE", kCols, kRows, kLays, 1);
      else w.full_budget_header(s, 1, "FLOW RIGHT FACE", kCols, kRows, kLays);
      for (int n = 0; n < kPlane * kLays; ++n) w.put_float(100.0f * s + n);
    }
    m.flow = w.str();
    Visual_MODFLOW_Converter f;
    HookCapture hooks;
    //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
    int flags[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    const std::string out = gmsrun::convert(f, m.write(dir), flags);
    EXPECT_TRUE(has(out, "Project written to OXU file formats.\n")) << out;
    EXPECT_TRUE(HookCapture::errors().empty()) << testing::PrintToString(HookCapture::errors());
    EXPECT_EQ(f.mt3d_link, 0);
    const int order[] = {3, 4, 5, 0, 1, 9, 10, 11, 6, 7, 8};
    for (int s = 1; s <= 2; ++s) {
      const auto rows = CellRows(dir / (s == 1 ? "modflow/mod_model_1_000.eff" : "modflow/mod_model_2_500.eff"));
      ASSERT_EQ(rows.size(), std::size(order)) << s;
      for (std::size_t k = 0; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].size(), 4u);
        EXPECT_EQ(rows[k][1], 100.0 * s + order[k]) << s << " " << order[k];
      }
    }
  }
}

// Which species files are opened: every "<title>.nnn.ucn" there, under its number (a number
// missing below the highest told), none without MT3D output; a folder with none is told and
// switches the MT3D output off.
TEST(VisualModflow, SpeciesSearch) {
  struct Case {
    std::vector<int> files;
    bool mt3d;
    std::vector<int> read;  // the species numbers read, in order
    const char* told;       // the error told ("": none)
  };
  const Case cases[] = {
      {{1, 2, 3, 5}, true, {1, 2, 3, 5}, "No concentration file of 1 species below species 5: ["},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, ""},
      {{2, 3}, true, {2, 3}, "below species 3: [Model.001.ucn] not in ["},
      {{1, 2}, false, {}, ""},
      {{}, true, {}, "Concentration data not found: no file [Model.001.ucn] (nor another [Model.nnn.ucn]) in ["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.files.size() << " files, mt3d " << c.mt3d);
    TempDir dir;
    VmfModel m;
    m.species = c.files;
    Visual_MODFLOW_Converter f;
    HookCapture hooks;
    parse(f, m.write(dir), c.mt3d);
    const int species = static_cast<int>(c.read.size());
    EXPECT_EQ(f.species_count, species);
    EXPECT_EQ(f.conc_files.size, c.mt3d ? species : 0);
    ASSERT_EQ(static_cast<int>(f.species_names.size()), species);
    for (int s = 0; s < species; ++s) {
      EXPECT_NE(f.conc_files.data[s], nullptr);
      EXPECT_EQ(std::string(f.species_names[s].c_str()), "Species_" + std::to_string(c.read[s] - 1));
    }
    EXPECT_EQ(f.out_mt3d, c.mt3d && species > 0);
    const auto& errors = HookCapture::errors();
    if (*c.told == '\0') {
      EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    } else {
      ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
      EXPECT_TRUE(has(errors[0], c.told)) << errors[0];
    }
  }
}

// A species file that is there but cannot be opened switches the MT3D output off; the others are
// opened.
TEST(VisualModflow, SpeciesFileThatCannotBeOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "every file opens for root";
  TempDir dir;
  VmfModel m;
  m.species = {1, 2, 3, 10, 11};
  m.write(dir);
  ASSERT_EQ(::chmod((dir / "Model.002.ucn").c_str(), 0), 0);
  Visual_MODFLOW_Converter f;
  const std::string out = parse(f, dir / "Model.vmg", true);
  EXPECT_TRUE(has(out, "MT3D : Write_File - Error opening ")) << out;
  EXPECT_FALSE(f.out_mt3d);
  EXPECT_EQ(f.species_count, 4);  // 001, 003, 010 and 011
}

// The project settings: the units block and the "<Project" line in either order; keywords are
// compared exactly; reading ends at "</Project>".
TEST(VisualModflow, ProjectSettings) {
  struct Case {
    const char* what;
    std::string text;
    const char* length;
    const char* time;
    double ref;
  };
  const std::string units = "<Units>\n<Unit Name=\"Length\" Index=\"0\" Value=\"m\" />\n"
                            "<Unit Name=\"Time\" Index=\"1\" Value=\"d\" />\n</Units>\n";
  const Case cases[] = {
      {"project first", kSettings, "m", "d", 36526.25},
      {"time before length",
       "<Project Date=\"36526.25\">\n<Units>\n<Unit Name=\"Time\" Index=\"1\" Value=\"d\" />\n"
       "<Unit Name=\"Length\" Index=\"0\" Value=\"m\" />\n</Units>\n",
       "m", "d", 36526.25},
      {"project after the units; nothing after it is read",
       units + "<Project Date=\"40000.5\">\n<Units>\n<Unit Name=\"Length\" Index=\"0\" Value=\"ft\" />\n</Units>\n",
       "m", "d", 40000.5},
      {"lower-case quantity",
       "<Project Date=\"1\">\n<Units>\n<Unit Name=\"length\" Index=\"0\" Value=\"m\" />\n</Units>\n", "", "", 1.0},
      {"end of the project before the units", "<Project Date=\"2\">\n</Project>\n" + units, "", "", 2.0},
      {"no project line", units, "m", "d", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    VmfModel m;
    m.settings = c.text;
    Visual_MODFLOW_Converter f;
    parse(f, m.write(dir));
    EXPECT_EQ(std::string(f.length_units.c_str()), c.length);
    EXPECT_EQ(std::string(f.time_units.c_str()), c.time);
    EXPECT_EQ(std::string(f.mt3d_time_units.c_str()), c.time);
    EXPECT_EQ(f.mt3d_ref_time.value, c.ref);
    EXPECT_EQ(f.ref_time.value, 0.0);
    EXPECT_EQ(f.ncol, kCols);  // the grid is read after the settings
  }
}

// A head file with a dry cell, layer records out of order and values left as read.
TEST(VisualModflow, HeadData) {
  BinaryWriter w(false, false);
  auto record = [&](int kstp, float time, int ilay, const std::vector<float>& values) {
    w.put_int(kstp);
    w.put_int(1);
    w.put_float(time);
    w.put_float(time);
    w.put_label("            HEAD");
    w.put_int(kCols);
    w.put_int(kRows);
    w.put_int(ilay);
    for (float v : values) w.put_float(v);
  };
  record(1, 1.0f, 1, {-888.0f, -888.5f, 1.0e30f, 3, 4, 5});
  record(1, 1.0f, 2, {6, 7, 8, 9, 10, -888.0f});
  record(2, 2.5f, 2, {20, 21, 22, 23, 24, 25});  // the second layer first
  record(2, 2.5f, 1, {30, 31, 32, 33, 34, 35});
  TempDir dir;
  VmfModel m;
  m.heads = w.str();
  Visual_MODFLOW_Converter f;
  parse(f, m.write(dir));
  ASSERT_EQ(f.step_times(0, 1, 0, 0), 2.5);

  f.current_time = 1.0;
  EXPECT_EQ(capture([&] { f.parseHED_data(); }), "Visual_MODFLOW_Converter parseHED_data\t\t\t\t\t\t\t\t\r");
  ASSERT_EQ(f.heads.size, kPlane * kLays);
  const std::vector<float> first(f.heads.data, f.heads.data + f.heads.size);
  // The dry cells take the bottom of their layer: surface 1 in the top layer, surface 2 below.
  EXPECT_EQ(first, (std::vector<float>{50, -888.5f, 1.0e30f, 3, 4, 5, 6, 7, 8, 9, 10, 5}));

  f.current_time = 2.5;
  EXPECT_EQ(capture([&] { f.parseHED_data(); }),
            "Visual_MODFLOW_Converter parseHED_data\t\t\t\t\t\t\t\t\rLayer check failed\nLayer check failed\n");
  EXPECT_EQ(std::vector<float>(f.heads.data, f.heads.data + f.heads.size),
            (std::vector<float>{30, 31, 32, 33, 34, 35, 20, 21, 22, 23, 24, 25}));

  f.current_time = 2.0;  // no such step: the heads stay, nothing is said
  EXPECT_EQ(capture([&] { f.parseHED_data(); }), "Visual_MODFLOW_Converter parseHED_data\t\t\t\t\t\t\t\t\r");
  EXPECT_EQ(f.heads.data[0], 30.0f);
}

// Companions that are missing or of another kind: no head file gives empty tables without a
// message; a budget file that is not a link file is read as a cell-by-cell budget at the steps of
// the head file.
TEST(VisualModflow, Companions) {
  {
    TempDir dir;
    VmfModel m;
    m.heads = "";
    Visual_MODFLOW_Converter f;
    const std::string out = parse(f, m.write(dir));
    EXPECT_EQ(f.mt3d_link, 1);
    EXPECT_EQ(f.head_positions(0, 0, 0, 0), -1);
    EXPECT_FALSE(has(out, "Head")) << out;
    f.current_time = 1.0;
    EXPECT_EQ(capture([&] { f.parseHED_data(); }), "Visual_MODFLOW_Converter parseHED_data\t\t\t\t\t\t\t\t\r");
    EXPECT_EQ(f.heads.size, 0);
  }
  {
    TempDir dir;
    VmfModel m;
    BinaryWriter budget(false, false);
    budget.budget_header(1, 1, "FLOW RIGHT FACE", kCols, kRows, kLays, 1);
    for (int n = 0; n < kPlane * kLays; ++n) budget.put_float(1.0f);
    m.flow = budget.str();
    Visual_MODFLOW_Converter f;
    const std::string out = parse(f, m.write(dir));
    EXPECT_TRUE(has(out, "Generic parseCCF_datapos")) << out;
    EXPECT_EQ(f.mt3d_link, 0);
    // Its steps are those of the head file: stress period 1, time steps 1 and 2.
    EXPECT_EQ(f.nper, 1);
    ASSERT_NE(f.step_times.data, nullptr);
    EXPECT_EQ(f.step_times(0, 1, 0, 0), 2.5);
  }
}

// Damaged and refused inputs: each is said, nothing crashes, and the conversion writes no step.
TEST(VisualModflow, DamagedInputsAreSaid) {
  const std::string grid = kGrid;
  auto cut = [&](const char* before) { return grid.substr(0, grid.find(before)); };
  struct Case {
    const char* what;
    std::function<void(VmfModel&)> damage;
    const char* said;
  };
  const Case cases[] = {
      {"no settings", [](VmfModel& m) { m.settings = ""; }, "Error opening *.vmf: ["},
      {"columns cut", [&](VmfModel& m) { m.grid = cut("250"); },
       "Visual_MODFLOW_Converter : Write_File - Error reading column coordinates of ["},
      {"rows cut", [&](VmfModel& m) { m.grid = cut("80\n2\n"); },
       "MODFLOW : Write_File - Error reading row coordinates of ["},
      {"statuses cut", [&](VmfModel& m) { m.grid = cut("1 -1 0"); },
       "MODFLOW : Write_File - Error reading cell status of layer 1 of ["},
      {"status row short", [&](VmfModel& m) { m.grid.replace(m.grid.find("1 -1 0"), 6, "1 -1"); },
       "Model.vmg] at line 17! \n1 -1\n"},
      {"elevations cut", [&](VmfModel& m) { m.grid = cut("103 104"); },
       "MODFLOW : Write_File - Error reading cell elevation of surface 1 of ["},
      {"no column count", [](VmfModel& m) { m.grid = "# only a comment\n"; },
       "The grid file ends before its column count"},
      {"huge column count", [](VmfModel& m) { m.grid = "2000000000\n0\n1\n"; }, "2000000000 as its column count"},
      {"negative layer count", [&](VmfModel& m) { m.grid.replace(m.grid.find("80\n2\n") + 3, 1, "-2"); },
       "-2 as its layer count"},
      {"grid larger than the file", [](VmfModel& m) { m.grid = "1\n0\n1\n1\n0\n1\n4000000\n"; },
       "The grid file is too short for 1 columns, 1 rows and 4000000 layers: ["},
      {"grid too large", [&](VmfModel& m) { m.grid.replace(m.grid.find("80\n2\n") + 3, 1, "9999999"); },
       "cannot be converted"},
      {"head file cut in a header", [](VmfModel& m) { m.heads.resize(2 * kRecord + 10); },
       "ends inside a record header"},
      // A head step beyond the link file's is no damage (the flows saved at fewer steps than the
      // heads): it is converted, without flows, which is said once.
      {"head step beyond the link file's", [](VmfModel& m) { m.heads.replace(2 * kRecord, 1, "\x07"); },
       "Model.flo] holds no flows of 1 of the 2 time steps (stress period 1, time step 7); their flow sections are "
       "written without rows\n"},
      // The lowest numbers: nothing is computed from them before they are checked.
      {"head step -2147483648", [](VmfModel& m) { m.heads.replace(2 * kRecord, 4, std::string("\0\0\0\x80", 4)); },
       "Model.hds]: stress period 1, time step -2147483648 lies outside the 1 periods of 2 steps; step skipped\n"},
      {"stress period -2147483648",
       [](VmfModel& m) { m.heads.replace(2 * kRecord + 4, 4, std::string("\0\0\0\x80", 4)); },
       "Model.hds]: stress period -2147483648, time step 2 lies outside the 1 periods of 2 steps; step skipped\n"},
      {"layer -2147483648", [](VmfModel& m) { m.heads.replace(40, 4, std::string("\0\0\0\x80", 4)); },
       "Model.hds]: a record names layer -2147483648 of 2; its heads are skipped.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    VmfModel m;
    c.damage(m);
    Visual_MODFLOW_Converter f;
    const std::string out = gmsrun::convert(f, m.write(dir));
    EXPECT_TRUE(has(out, c.said)) << out;
  }

  TempDir dir;
  const std::string project = VmfModel().write(dir);
  std::filesystem::rename(project, dir / "Model.vmx");
  Visual_MODFLOW_Converter f;
  const std::string out = parse(f, dir / "Model.vmx");
  EXPECT_TRUE(has(out, "Visual_MODFLOW_Converter : parsePROJECT - [")) << out;
  EXPECT_TRUE(has(out, "/Model.vmx] is not a Visual MODFLOW grid file (*.vmg).\n")) << out;
  EXPECT_EQ(f.unit_files.data[0], nullptr);
  EXPECT_EQ(f.ncol, 0);
}

// A head file cut at every length: the scan keeps the steps it can place, the data pass reads
// what is there and says where the file ends; a record naming a layer outside the grid is
// skipped with a message.
TEST(VisualModflow, HeadFileCutAtEveryLength) {
  const std::string heads = HeadFile();
  testing::internal::CaptureStdout();
  for (std::size_t size = 0; size <= heads.size(); size += 3) {
    SCOPED_TRACE(size);
    TempDir dir;
    VmfModel m;
    m.heads = heads.substr(0, size);
    Visual_MODFLOW_Converter f;
    m.write(dir);
    f.project_file.SetFile((dir / "Model.vmg").c_str());
    f.parsePROJECT();
    for (double t : {1.0, 2.5}) {
      f.current_time = t;
      f.parseHED_data();
      ASSERT_TRUE(f.heads.size == 0 || f.heads.size == kPlane * kLays);
    }
    EXPECT_EQ(f.head_positions(0, 1, 0, 0), size >= 2 * kRecord + 44 ? 2 * kRecord : -1);
  }
  testing::internal::GetCapturedStdout();

  TempDir dir;
  VmfModel m;
  m.heads.replace(40, 4, std::string("\x09\0\0\0", 4));  // ILAY 9 in the first record
  Visual_MODFLOW_Converter f;
  parse(f, m.write(dir));
  f.current_time = 1.0;
  const std::string out = capture([&] { f.parseHED_data(); });
  EXPECT_TRUE(has(out, "Layer check failed\nVisual_MODFLOW_Converter : parseHED_data - The head file ["))
      << out;
  EXPECT_TRUE(has(out, "Model.hds]: a record names layer 9 of 2; its heads are skipped.\n"))
      << out;
  // The layer the step does not hold is inactive in it.
  EXPECT_TRUE(has(out, "Model.hds]: stress period 1, time step 1 holds no heads of layer 1; the layer is written as "
                       "inactive\n"))
      << out;
  EXPECT_EQ(f.heads.data[0], -999.0f);
  EXPECT_EQ(f.heads.data[kPlane], Head(1, 1, 0));
}

}  // namespace
