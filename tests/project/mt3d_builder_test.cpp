// The MT3D builder: the grid under the solution, the species file, the concentration files read
// side by side, and the time-control and field files of every output time; damaged inputs fail
// with one message and end the reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "converters/AutomationDate.h"
#include "converters/gms/Hdf5.h"
#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/hdf5/h5_fixture.h"
#include "tools/project/GmsDataSetFixture.h"

namespace {

namespace fs = std::filesystem;

// 3 layers of 2 rows and 3 columns. Layer 0 has one inactive cell (row 0, column 2) and one
// cell marked -1; layer 1 has no active cell; layer 2 is all active.
const char* const kDis =
    "# DIS\n3 2 3 1 4 2\n0 0 0\nINTERNAL 1.0 (FREE) -1\n10 20 30\nINTERNAL 1.0 (FREE) -1\n5 5\n"
    "CONSTANT 100\nCONSTANT 90\nCONSTANT 80\nCONSTANT 70\n365.0 1 1.0 TR\n";
const char* const kBas = "# BAS6\nFREE\nINTERNAL 1 (FREE) 0\n1 -1 0\n1 1 1\nCONSTANT 0\nCONSTANT 1\n";

using gmsfix::CardWriter;

// Header cards of a concentration file: version, 100, 110 (real size), 120 (flag size). Reals and
// flags that follow are written in those sizes where the writer has them.
CardWriter Header(int realSize = 4, int flagSize = 1) {
  CardWriter w({false, realSize == 8 ? 8 : 4, flagSize == 2 || flagSize == 4 ? flagSize : 1});
  w.i32(1).i32(100).i32(7).i32(110).i32(realSize).i32(120).i32(flagSize);
  return w;
}

// A card 200 with 18 values from f(cell), with or without cell statuses (1-byte flags; the cell
// `inactive` marked 0, the others 1).
CardWriter& Step(CardWriter& w, double time, const std::function<double(int)>& f, bool statuses = false,
                 int inactive = -1) {
  w.i32(200).flag(statuses ? 1 : 0).real(time);
  if (statuses)
    for (int i = 0; i < 18; ++i) w.flag(i == inactive ? 0 : 1);
  for (int i = 0; i < 18; ++i) w.real(f(i));
  return w;
}

bool Has(const std::vector<std::string>& messages, const std::string& text) {
  return std::find(messages.begin(), messages.end(), text) != messages.end();
}

std::string Date(int y, int mo, int d, int h, int mi = 0) {
  return oxu::DateText(oxu::DateFromParts(y, mo, d, h, mi, 0)).c_str();
}

// A text project with a MODFLOW superfile and an MT3D species file of two species.
struct Mt3dProject {
  TempDir dir;
  GMStoOXU c;
  std::string out = dir / "out";

  Mt3dProject() {
    fs::create_directory(out);
    WriteBytes(dir / "proj.gpr", "");
    GMStoOXU_Set_Project(&c, (dir / "proj.gpr").c_str());
    c.set_destination(out.c_str());
    c.compress = false;
    WriteBytes(dir / "model.mfs", "MFS\nNAME 1 model.mfn\nIJK -y +x +z\nORIG 0 0 0\nROTZ 0\n");
    WriteBytes(dir / "model.mfn", "DIS 11 model.dis\nBAS6 12 model.ba6\n");
    WriteBytes(dir / "model.dis", kDis);
    WriteBytes(dir / "model.ba6", kBas);
    species("Plume.mts", "SPC salt\nSPC dye\nREFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 d\n");
    // Species 1: the cell number at 1.0, the cell number + 100 at 2.0 (with statuses); no end card.
    CardWriter a = Header();
    Step(a, 1.0, [](int i) { return i; });
    Step(
        a, 2.0, [](int i) { return i + 100; }, true);
    WriteBytes(dir / "plume001.con", a.str());
    // Species 2: 7 everywhere at 1.5 and 2.5, then the end card.
    CardWriter b = Header();
    Step(b, 1.5, [](int) { return 7; });
    Step(b, 2.5, [](int) { return 7; });
    b.i32(210);
    WriteBytes(dir / "plume002.con", b.str());
  }
  void species(const std::string& name, const std::string& text) {
    WriteBytes(dir / name, text);
    c.mt3d_builder.files.clear();
    c.mt3d_builder.add_file((dir / "model.mfs").c_str());
    c.mt3d_builder.add_file((dir / name).c_str());
  }
  // Runs the builder; a run that succeeds leaves a whole folder.
  bool convert() {
    const bool ok = c.mt3d_builder.Write_File();
    if (ok) ExpectWholeFolder(out);
    return ok;
  }
  std::string file(const std::string& name) const { return ReadAll(out + "/" + name); }
  std::vector<std::string> written() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(out)) names.push_back(fs::relative(e.path(), out).string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace

// Two species read side by side: each pass with two output times gives one field file named
// after the second species' time; the file of species 1 ends without an end card.
TEST(Mt3dBuilder, TwoSpeciesSideBySide) {
  HookCapture hooks;
  Mt3dProject p;
  ASSERT_TRUE(p.convert()) << ::testing::PrintToString(hooks.errors());
  EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
  // No MODFLOW conversion ran: the grid's side files that the field files name are written here.
  EXPECT_EQ(p.written(),
            (std::vector<std::string>{"connectivity.conn", "elevations.nd", "geo_layers.nd", "mt3d_plume_1_500000.eff",
                                      "mt3d_plume_2_500000.eff", "mt3d_proj.tcf", "node_coordinates.xyz"}));
  EXPECT_EQ(p.file("mt3d_proj.tcf"), CrLf({Date(2000, 1, 2, 12) + ", mt3d_plume_1_500000.eff, -1",
                                           Date(2000, 1, 3, 12) + ", mt3d_plume_2_500000.eff, -1"}));
  EXPECT_EQ(hooks.statuses(), (std::vector<std::string>{
                                  std::string(60, '_') + "\n", "Converting MT3D data into the TCF file format.\n\n",
                                  "Writing MT3D Output files :\n", "   node_coordinates.xyz\n", "   geo_layers.nd\n",
                                  "   elevations.nd\n", "   connectivity.conn\n", "   mt3d_plume_1_500000.eff\n",
                                  "   mt3d_plume_2_500000.eff\n", "   mt3d_proj.tcf\n"}));

  const std::string eff = p.file("mt3d_plume_1_500000.eff");
  EXPECT_TRUE(AllCrLf(eff));
  const std::vector<std::string> lines = Lines(eff);
  // Active node places per sheet: 11 of 12 in layer 0 (the corner beside the inactive cell is
  // off), none in layer 1, 12 in layer 2; two sheets a layer.
  const std::vector<std::string> head{"# GMStoOXU generated MT3D concentration field file",
                                      "DEFINITION Mesh+Node_Data+Cell_Data",
                                      "NSPACE 3",
                                      "NNODES 46",
                                      "NUM_NODE_DATA 4",
                                      "NUM_CELL_DATA 2",
                                      "NCELL_SETS 3",
                                      "NODES FILE \"node_coordinates.xyz\" ROW 2 X 1 Y 2 Z 3",
                                      "NODE_DATA_DEF 0 \"salt\" \"Linear_\" IN_FILE ",
                                      "NODE_DATA_DEF 1 \"dye\" \"Linear_\" IN_FILE ",
                                      "NODE_DATA_DEF 2 \"Geo_Layer\" \"Linear_\" FILE \"geo_layers.nd\" ROW 2 COLS 1",
                                      "NODE_DATA_DEF 3 \"Elevation\" \"Linear_\" FILE \"elevations.nd\" ROW 2 COLS 1",
                                      "CELL_SET_DEF 0 5 Hex \"Layer_0\" FILE \"connectivity.conn\" ROW 2",
                                      "CELL_SET_DEF 1 0 Hex \"Layer_1\" FILE \"connectivity.conn\" ROW 7",
                                      "CELL_SET_DEF 2 6 Hex \"Layer_2\" FILE \"connectivity.conn\" ROW 7",
                                      "CELL_DATA_DEF 0 \"salt\" \"Linear_\" IN_FILE ",
                                      "CELL_DATA_DEF 1 \"dye\" \"Linear_\" IN_FILE ",
                                      "NODE_DATA_START"};
  ASSERT_EQ(lines.size(), head.size() + 46 + 1 + 18);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + head.size()), head);
  // Node lines: the first node of layer 0 (node row 2, column 0) touches cell (1, 0) alone; so
  // does the first node of layer 2's top sheet, layer 1 having no cell to weigh.
  const std::size_t nodes = head.size();
  EXPECT_EQ(lines[nodes], "3.000000 7.000000 ");
  EXPECT_EQ(lines[nodes + 22], "15.000000 7.000000 ");
  for (std::size_t n = nodes; n < nodes + 46; ++n) EXPECT_NE(lines[n].find(" 7.000000 "), std::string::npos) << n;
  // Cell lines: every cell, rows from the last; inactive cells give empty lines.
  const std::size_t cells = nodes + 47;
  EXPECT_EQ(lines[cells - 1], "CELL_DATA_START");
  const std::vector<std::string> layer0(lines.begin() + cells, lines.begin() + cells + 6);
  EXPECT_EQ(layer0, (std::vector<std::string>{"3.000000 7.000000 ", "4.000000 7.000000 ", "5.000000 7.000000 ",
                                              "0.000000 7.000000 ", "1.000000 7.000000 ", ""}));
  for (std::size_t k = cells + 6; k < cells + 12; ++k) EXPECT_EQ(lines[k], "");
  EXPECT_EQ(lines[cells + 12], "15.000000 7.000000 ");
  EXPECT_EQ(lines.back(), "14.000000 7.000000 ");

  // The second output time holds the values of the step with statuses.
  const std::vector<std::string> second = Lines(p.file("mt3d_plume_2_500000.eff"));
  ASSERT_EQ(second.size(), lines.size());
  EXPECT_EQ(second[nodes], "103.000000 7.000000 ");
  EXPECT_EQ(second[cells], "103.000000 7.000000 ");
}

// A cell without transport has no concentration: one its data set marks inactive, or one that
// holds a marker beyond 1e29, is written as 0, and a node takes the mean of its other cells.
TEST(Mt3dBuilder, CellsWithoutTransportAreWrittenAsZero) {
  HookCapture hooks;
  Mt3dProject p;
  CardWriter a = Header();
  Step(a, 1.0, [](int i) { return i; });
  Step(
      a, 2.0, [](int i) { return i + 100; }, true, 3);
  WriteBytes(p.dir / "plume001.con", a.str());
  CardWriter b = Header();
  Step(b, 1.5, [](int) { return 7; });
  Step(b, 2.5, [](int i) { return i == 4 ? 1e30 : 7.0; });
  b.i32(210);
  WriteBytes(p.dir / "plume002.con", b.str());
  ASSERT_TRUE(p.convert()) << ::testing::PrintToString(hooks.errors());
  const std::vector<std::string> first = Lines(p.file("mt3d_plume_1_500000.eff"));
  const std::vector<std::string> second = Lines(p.file("mt3d_plume_2_500000.eff"));
  ASSERT_EQ(second.size(), first.size());
  const std::size_t nodes = std::find(second.begin(), second.end(), "NODE_DATA_START") - second.begin() + 1;
  const std::size_t cells = std::find(second.begin(), second.end(), "CELL_DATA_START") - second.begin() + 1;
  // Layer 0's cells 3, 4, 5, 0, 1: cell 3 marked inactive for species 1, cell 4 a marker of
  // species 2.
  EXPECT_EQ(std::vector<std::string>(second.begin() + cells, second.begin() + cells + 5),
            (std::vector<std::string>{"0.000000 7.000000 ", "104.000000 0.000000 ", "105.000000 7.000000 ",
                                      "100.000000 7.000000 ", "101.000000 7.000000 "}));
  // The first node touches cell 3 alone; the second cells 3 and 4 (weights 0.3 and 0.7).
  EXPECT_EQ(second[nodes], "0.000000 7.000000 ");
  EXPECT_EQ(second[nodes + 1], "104.000000 7.000000 ");
  EXPECT_EQ(first[nodes + 1], "3.700000 7.000000 ");
  for (std::size_t n = nodes; n < cells - 1; ++n) EXPECT_EQ(second[n].find("e+"), std::string::npos) << second[n];
  EXPECT_TRUE(Has(hooks.statuses(),
                  "MT3D : Write_File - 2 concentrations of cells without transport (a marker beyond 1e29 or a cell "
                  "marked inactive) written as 0 and left out of the node values\n"))
      << ::testing::PrintToString(hooks.statuses());
}

// Output times that print alike at six decimals, and two of one time: each gets a file of its
// own, named once in the time-control file, holding its own concentrations.
TEST(Mt3dBuilder, OutputTimesAlikeGetFilesOfTheirOwn) {
  HookCapture hooks;
  Mt3dProject p;
  for (const char* name : {"plume001.con", "plume002.con"}) {
    CardWriter w = Header();
    int k = 0;
    for (double t : {1.0000001, 1.0000002, 1.0000002}) {
      Step(w, t, [k](int i) { return i + 100.0 * k; });
      ++k;
    }
    w.i32(210);
    WriteBytes(p.dir / name, w.str());
  }
  ASSERT_TRUE(p.convert()) << ::testing::PrintToString(hooks.errors());
  const std::vector<std::string> names = {"mt3d_plume_1_000000.eff", "mt3d_plume_1_0000002.eff",
                                          "mt3d_plume_1_0000002_2.eff"};
  const std::vector<std::string> tcf = Lines(p.file("mt3d_proj.tcf"));
  ASSERT_EQ(tcf.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_NE(tcf[k].find(", " + names[k] + ", -1"), std::string::npos) << tcf[k];
    std::string name = names[k];
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::vector<std::string> lines = Lines(p.file(name));
    ASSERT_FALSE(lines.empty());
    // The last cell, cell 14, at output time k.
    char cell[64];
    const double value = 14.0 + 100.0 * static_cast<double>(k);
    std::snprintf(cell, sizeof cell, "%f %f ", value, value);
    EXPECT_EQ(lines.back(), cell);
  }
}

// File names: the species file's title in lower case, dots made underscores, .efz when
// compressed; with subfolders the files go to the MT3D folder and name the side files through
// "..\GENERAL\". Units other than days scale the dates; reals of 8 bytes and flags of 1, 2 and 4
// bytes are read.
// An output time whose field file cannot be written (a folder stands at its name) is reported and
// named in no time-control line; the next one is written, and the conversion counts as failed.
TEST(Mt3dBuilder, StepThatCannotBeWrittenIsLeftOut) {
  HookCapture hooks;
  Mt3dProject p;
  fs::create_directory(p.out + "/mt3d_plume_1_500000.eff");
  EXPECT_FALSE(p.convert());
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"MT3D : Write File - Cannot open " + p.out +
                                                     "/mt3d_plume_1_500000.eff for writing: Is a directory.\n"});
  EXPECT_EQ(p.file("mt3d_proj.tcf"), CrLf({Date(2000, 1, 3, 12) + ", mt3d_plume_2_500000.eff, -1"}));
  EXPECT_TRUE(fs::is_regular_file(p.out + "/mt3d_plume_2_500000.eff"));
}

TEST(Mt3dBuilder, NamesFoldersAndUnits) {
  struct Case {
    const char* mts;
    const char* title;  // of the concentration files
    const char* units;
    int realSize, flagSize;
    bool compress, subfolders;
    const char* field;      // the name in the time-control file: the name on disk
    const char* onDisk;     // below the destination
    int day, hour, minute;  // the date of time 3.5
  } cases[] = {
      {"Plume.mts", "plume", "d", 4, 1, false, false, "mt3d_plume_3_500000.eff", "mt3d_plume_3_500000.eff", 4, 12, 0},
      {"Plume.mts", "plume", "h", 8, 2, true, true, "mt3d_plume_3_500000.efz", "mt3d/mt3d_plume_3_500000.efz", 1, 3,
       30},
      {"site.north.mts", "site.north", "d", 4, 4, false, false, "mt3d_site_north_3_500000.eff",
       "mt3d_site_north_3_500000.eff", 4, 12, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mts);
    HookCapture hooks;
    Mt3dProject p;
    p.c.compress = k.compress;
    p.c.use_subfolders = k.subfolders;
    p.species(k.mts, std::string("SPC salt\nREFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 ") + k.units + "\n");
    CardWriter w = Header(k.realSize, k.flagSize);
    Step(
        w, 3.5, [](int) { return 1; }, true);
    WriteBytes(p.dir / (std::string(k.title) + "001.con"), w.i32(210).str());
    ASSERT_TRUE(p.convert()) << ::testing::PrintToString(hooks.errors());
    const std::string tcf = k.subfolders ? "mt3d/mt3d_proj.tcf" : "mt3d_proj.tcf";
    EXPECT_EQ(p.file(tcf), CrLf({Date(2000, 1, k.day, k.hour, k.minute) + ", " + k.field + ", -1"}));
    std::string eff = p.file(k.onDisk);
    if (k.compress) {
      bool ok = false;
      eff = Gunzip(eff, ok);
      EXPECT_TRUE(ok);
    }
    const std::string general = k.subfolders ? "..\\GENERAL\\" : "";
    EXPECT_NE(eff.find("NODES FILE \"" + general + "node_coordinates.xyz\""), std::string::npos);
    EXPECT_NE(eff.find("FILE \"" + general + "elevations.nd\" ROW 2 COLS 1"), std::string::npos);
    EXPECT_NE(eff.find("FILE \"" + general + "connectivity.conn\" ROW 7\r\n"), std::string::npos);
    EXPECT_NE(eff.find("NODE_DATA_START\r\n1.000000 \r\n"), std::string::npos);
    EXPECT_EQ(eff.substr(eff.size() - 13), "\r\n1.000000 \r\n");
  }
}

// Nothing to convert: an empty file list, or a grid without a species file, gives true and
// writes nothing.
TEST(Mt3dBuilder, NothingToConvert) {
  HookCapture hooks;
  Mt3dProject p;
  p.c.mt3d_builder.files.clear();
  EXPECT_TRUE(p.convert());
  EXPECT_EQ(hooks.statuses().back(), "Project contains no MT3D data, conversion complete.\n");
  ASSERT_EQ(hooks.statuses().size(), 3u);

  p.c.mt3d_builder.add_file((p.dir / "model.mfs").c_str());
  // A species file named but missing is not nothing to convert: said, and a failure.
  p.c.mt3d_builder.add_file((p.dir / "absent.mts").c_str());
  EXPECT_FALSE(p.convert());
  EXPECT_EQ(hooks.statuses().back(), "Converting MT3D data into the TCF file format.\n\n");
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"MT3D : Write_File - Error opening .mts file [" +
                                                     (p.dir / "absent.mts") + "]: No such file or directory\n"});
  EXPECT_TRUE(p.written().empty());
}

// An unknown card is said and ends the reading after its pass: what follows it cannot be told
// apart from values. The other species' output time of that pass is written.
TEST(Mt3dBuilder, UnknownCardStopsTheReading) {
  HookCapture hooks;
  Mt3dProject p;
  CardWriter w = Header();
  w.i32(999);
  Step(w, 1.0, [](int) { return 1; });
  WriteBytes(p.dir / "plume001.con", w.i32(210).str());
  ASSERT_TRUE(p.convert());
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{
                                "MT3D : Write File - Invalid Card [999] found in plume001.con: reading stopped\n"});
  EXPECT_EQ(p.written(),
            (std::vector<std::string>{"connectivity.conn", "elevations.nd", "geo_layers.nd", "mt3d_plume_1_500000.eff",
                                      "mt3d_proj.tcf", "node_coordinates.xyz"}));
  // At 1.5 species 1 had no output time: its concentrations are 0.
  EXPECT_EQ(Lines(p.file("mt3d_plume_1_500000.eff")).back(), "0.000000 7.000000 ");
}

// Damaged inputs: one message, false, and the reading ends. No output time was written, so no
// time-control file either.
TEST(Mt3dBuilder, DamagedInputsFailCleanly) {
  auto con = [](const char* name, const std::string& bytes) {
    return [name, bytes](Mt3dProject& p) { WriteBytes(p.dir / name, bytes); };
  };
  auto mts = [](const char* text) { return [text](Mt3dProject& p) { p.species("Plume.mts", text); }; };
  auto withStep = [](CardWriter w) {
    Step(w, 1.0, [](int i) { return i; });
    return w.i32(210).str();
  };
  CardWriter noSizes({false, 4, 1});
  noSizes.i32(1).i32(100).i32(7);
  CardWriter shortValues = Header();
  shortValues.i32(200).flag(0).real(1.0).real(1).real(2);
  CardWriter shortTime = Header();
  shortTime.i32(200).flag(0);
  CardWriter shortStatuses = Header();
  shortStatuses.i32(200).flag(1).real(1.0).flag(1);

  struct Case {
    const char* what;
    std::function<void(Mt3dProject&)> damage;
    std::string message;  // the last error
  };
  const Case cases[] = {
      {"species file without species", mts("REFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 d\n"),
       "MT3D : Write_File - No species (SPC) in .mts file [plume.mts]\n"},
      {"short reference time", mts("SPC salt\nREFTIME 0 0 2000 1 1\n"),
       "MT3D : Write_File - Error reading Reference Time! \nREFTIME 0 0 2000 1 1\n"},
      {"concentration file missing", [](Mt3dProject& p) { fs::remove(p.dir / "plume002.con"); },
       "plume002.con for input: No such file or directory\n"},
      {"no version word", con("plume001.con", ""),
       "MT3D : Write_File - Invalid Version number in plume001.con: the file is empty\n"},
      // The sizes are those of the size cards read last, from whichever file: species 2's.
      {"real size 5", con("plume002.con", withStep(Header(5))),
       "MT3D : Write File - Invalid Time Size Time in plume001.con\n"},
      {"flag size 7", con("plume002.con", withStep(Header(4, 7))),
       "MT3D : Write File - Invalid Reference Time in plume001.con\n"},
      {"step before the size cards", con("plume001.con", withStep(noSizes)),
       "MT3D : Write File - Values before their sizes in plume001.con\n"},
      {"values cut short", con("plume001.con", shortValues.str()),
       "MT3D : Write File - Invalid Data Value 2.000000 in plume001.con\n"},
      {"time cut short", con("plume001.con", shortTime.str()),
       "MT3D : Write File - Invalid Time Size Time in plume001.con\n"},
      {"statuses cut short", con("plume001.con", shortStatuses.str()),
       "MT3D : Write File - Invalid Cell Status in plume001.con\n"},
      {"name file missing", [](Mt3dProject& p) { fs::remove(p.dir / "model.mfn"); }, "/model.mfn]\n"},
      {"cell status cut short", con("model.ba6", "# BAS6\nFREE\nINTERNAL 1 (FREE) 0\n1 1\n"),
       "MT3D : Write_File - Error reading cell status on line 4!\n1 1\n"},
      {"elevation missing", con("model.dis", "3 2 3 1\n0 0 0\nI\n10 20 30\nI\n5 5\nCONSTANT\n"), "model.dis]! \n\n"},
      {"no superfile", [](Mt3dProject& p) { p.c.mt3d_builder.files.erase(p.c.mt3d_builder.files.begin()); },
       "MT3D : Write_File - Error opening MODFLOW (.mfs) file for grid data: the project names none.\n"},
      {"superfile missing", [](Mt3dProject& p) { fs::remove(p.dir / "model.mfs"); },
       "model.mfs] for grid data: No such file or directory.\n"},
      {"discretisation file a folder",
       [](Mt3dProject& p) {
         fs::remove(p.dir / "model.dis");
         fs::create_directory(p.dir / "model.dis");
       },
       "model.dis] for grid coordinates: it is a folder, not a regular file.\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    Mt3dProject p;
    k.damage(p);
    EXPECT_FALSE(p.convert());
    ASSERT_FALSE(hooks.errors().empty());
    const std::string& last = hooks.errors().back();
    EXPECT_EQ(last.substr(last.size() - std::min(last.size(), k.message.size())), k.message);
    EXPECT_LE(hooks.errors().size(), 2u) << ::testing::PrintToString(hooks.errors());
    // A conversion that fails before its first output time leaves no file.
    EXPECT_EQ(p.written(), std::vector<std::string>{});
  }
}

// Concentrations cut short in the third output time: the first two output times stay, named by
// the time-control file, which is closed before the builder returns false; the side files they
// name were written before them.
TEST(Mt3dBuilder, CutInItsThirdOutputTimeKeepsTheFirstTwo) {
  HookCapture hooks;
  Mt3dProject p;
  p.species("Plume.mts", "SPC salt\nREFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 d\n");
  CardWriter w = Header();
  Step(w, 1.0, [](int i) { return i; });
  Step(w, 2.0, [](int i) { return i + 100; });
  w.i32(200).flag(0).real(3.0).real(1).real(2);
  WriteBytes(p.dir / "plume001.con", w.str());
  EXPECT_FALSE(p.convert());
  EXPECT_EQ(hooks.errors(),
            std::vector<std::string>{"MT3D : Write File - Invalid Data Value 2.000000 in plume001.con\n"});
  EXPECT_EQ(p.written(),
            (std::vector<std::string>{"connectivity.conn", "elevations.nd", "geo_layers.nd", "mt3d_plume_1_000000.eff",
                                      "mt3d_plume_2_000000.eff", "mt3d_proj.tcf", "node_coordinates.xyz"}));
  EXPECT_EQ(p.file("mt3d_proj.tcf"), CrLf({Date(2000, 1, 2, 0) + ", mt3d_plume_1_000000.eff, -1",
                                           Date(2000, 1, 3, 0) + ", mt3d_plume_2_000000.eff, -1"}));
}

// Grid arrays kept in HDF5 files are read like INTERNAL and CONSTANT arrays: the cells they make
// active get their cell sets and values.
TEST(Mt3dBuilder, GridArraysInHdf5) {
  HookCapture hooks;
  Mt3dProject p;
  {
    h5fix::File f(p.dir / "arrays.h5");
    f.doubles("Grid/top", std::vector<double>(6, 100.0))
        .numbers("Grid/ibound", {1, -1, 0, 1, 1, 1}, h5fix::Stored::kI32);
    ASSERT_TRUE(f.ok()) << f.error();
  }
  WriteBytes(p.dir / "model.dis",
             "3 2 3 1\n0 0 0\nINTERNAL 1.0 (FREE) -1\n10 20 30\nINTERNAL 1.0 (FREE) -1\n5 5\n"
             "HDF5 1.0 0 arrays.h5 Grid/top\nCONSTANT 90\nCONSTANT 80\nCONSTANT 70\n365.0 1 1.0 TR\n");
  WriteBytes(p.dir / "model.ba6", "FREE\nHDF5 1 0 ARRAYS.H5 Grid/ibound\nCONSTANT 0\nCONSTANT 1\n");
  ASSERT_TRUE(p.convert()) << ::testing::PrintToString(hooks.errors());
  EXPECT_TRUE(hooks.errors().empty());
  const std::string eff = p.file("mt3d_plume_1_500000.eff");
  EXPECT_NE(eff.find("NNODES 46\r\n"), std::string::npos);
  EXPECT_NE(eff.find("CELL_SET_DEF 0 5 Hex \"Layer_0\" FILE \"connectivity.conn\" ROW 2\r\n"), std::string::npos);
  // Layer 0's cell lines: row 1 (cells 3, 4, 5), then row 0 with its inactive last cell.
  EXPECT_NE(eff.find("CELL_DATA_START\r\n3.000000 7.000000 \r\n4.000000 7.000000 \r\n5.000000 7.000000 \r\n"
                     "0.000000 7.000000 \r\n1.000000 7.000000 \r\n\r\n"),
            std::string::npos);
}

// Cropping: a cell whose corner (column edge, row edge) lies outside the extents is made
// inactive; the cell sets shrink and its lines are empty.
TEST(Mt3dBuilder, CroppedCells) {
  HookCapture hooks;
  Mt3dProject p;
  GMStoOXU_Extents(&p.c, 1, 0.0, 0.0, 25.0, 100.0);  // column edges 0, 10, 30: column 2 is out
  ASSERT_TRUE(p.convert()) << ::testing::PrintToString(hooks.errors());
  const std::string eff = p.file("mt3d_plume_1_500000.eff");
  EXPECT_NE(eff.find("CELL_SET_DEF 0 4 Hex \"Layer_0\" FILE \"connectivity.conn\" ROW 2\r\n"
                     "CELL_SET_DEF 1 0 Hex \"Layer_1\" FILE \"connectivity.conn\" ROW 6\r\n"
                     "CELL_SET_DEF 2 4 Hex \"Layer_2\" FILE \"connectivity.conn\" ROW 6\r\n"),
            std::string::npos);
  EXPECT_NE(eff.find("CELL_DATA_START\r\n3.000000 7.000000 \r\n4.000000 7.000000 \r\n\r\n"), std::string::npos);
}

// An HDF5 project names the solution's files in the "Model Files" data set of the group it hands
// over; without a group there is no model.
TEST(Mt3dBuilder, Hdf5ProjectModelFiles) {
  HookCapture hooks;
  Mt3dProject p;
  p.c.mt3d_builder.files.clear();
  p.c.hdf5_project = true;
  EXPECT_FALSE(p.convert());
  EXPECT_EQ(hooks.statuses().back(), "Invalid Model Data.\n");

  {
    h5fix::File f(p.dir / "proj.h5");
    f.strings("Model Files/Model Files", {"model.mfs", "C:\\old\\Plume.mts", "model.mfn"}, 64).group("Empty");
    ASSERT_TRUE(f.ok()) << f.error();
  }
  oxu::h5::Handle file, group, empty;
  std::string why;
  ASSERT_TRUE(oxu::h5::OpenFile(p.dir / "proj.h5", file, why)) << why;
  ASSERT_TRUE(oxu::h5::OpenGroup(file.get(), "Model Files", group, why)) << why;
  ASSERT_TRUE(oxu::h5::OpenGroup(file.get(), "Empty", empty, why)) << why;
  p.c.use_subfolders = true;
  p.c.hdf5_group = group.get();
  ASSERT_TRUE(p.convert()) << ::testing::PrintToString(hooks.errors());
  EXPECT_TRUE(Has(hooks.statuses(), "Doing mt3d solution"));
  EXPECT_EQ(p.written(), (std::vector<std::string>{"general", "general/connectivity.conn", "general/elevations.nd",
                                                   "general/geo_layers.nd", "general/node_coordinates.xyz", "mt3d",
                                                   "mt3d/mt3d_plume_1_500000.eff", "mt3d/mt3d_plume_2_500000.eff",
                                                   "mt3d/mt3d_proj.tcf"}));

  p.c.hdf5_group = empty.get();
  EXPECT_FALSE(p.convert());
  EXPECT_EQ(hooks.errors().back().rfind("MT3D : Write_File - Cannot read the model file list: ", 0), 0u);
}

// A concentration that is no number is said, with the count of its step, and written as 0,
// never as the text "nan".
TEST(Mt3dBuilder, ConcentrationsThatAreNoNumbers) {
  HookCapture hooks;
  Mt3dProject p;
  CardWriter a = Header();
  Step(a, 1.0, [](int i) { return i == 3 ? std::nan("") : i; });
  WriteBytes(p.dir / "plume001.con", a.str());
  ASSERT_TRUE(p.convert()) << ::testing::PrintToString(hooks.errors());
  EXPECT_TRUE(Has(hooks.errors(), "MT3D : Write_File - 1 concentrations of species 1 at time 1 in [" +
                                      (p.dir / "plume001.con") + "] are not numbers; written as 0\n"))
      << ::testing::PrintToString(hooks.errors());
  const std::string eff = p.file("mt3d_plume_1_500000.eff");
  EXPECT_EQ(eff.find("nan"), std::string::npos);
  const std::vector<std::string> lines = Lines(eff);
  const auto cells = std::find(lines.begin(), lines.end(), "CELL_DATA_START");
  ASSERT_NE(cells, lines.end());
  EXPECT_EQ(cells[1], "0.000000 7.000000 ");
}
