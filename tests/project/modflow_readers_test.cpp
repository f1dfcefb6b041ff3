// The MODFLOW builder's readers and grid questions: superfile rules, skip, binary heads (against
// an independent reader of the real freyberg file) and budget terms, node activity, cell
// centres, and bad grid input stopped with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "foundation/SkFileReader.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/ModflowBinaryFixtures.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

// Calls the builder's readers directly on small files written into a temporary folder, and once on
// a real head file, then compares the returned values, the builder's arrays and the messages
// caught by HookCapture. Sized gives the builder the dimensions and arrays that the result readers
// fill, while HeadRecord and CompactHeader write the binary layouts they parse. Builder state
// lasts from one call to the next, so the order of calls inside a test matters: directions carry
// over, and a head file is indexed once. The last test instead runs whole projects through
// GMStoOXU, to see bad grids end without a time-control file.
SkFile FileAt(const std::string& path) {
  SkFile f;
  f.SetFile(path.c_str());
  return f;
}

// A builder sized for a grid, with its face-flow and storage arrays.
struct Sized {
  MODFLOWbuilder b;
  Sized(int nlay, int nrow, int ncol) {
    b.nlayers = nlay, b.nrows = nrow, b.ncols = ncol;
    // Three values per cell, so face f of cell i lies at data[3 * i + f]; the budget test below
    // indexes it that way.
    b.face_flows.SetDimensions(nlay * nrow * ncol, 1, 3, 0.0);
    b.storage.SetDimensions(nlay * nrow * ncol, 1, 1, 0.0);
  }
};

// One head record without record markers, every value `value` unless given.
void HeadRecord(oxu::fixtures::BinaryWriter& w, float time, int ncol, int nrow, int ilay, std::vector<float> values) {
  // Step and period are 1 in each record written here, so records differ by time and layer alone.
  w.put_int(1);
  w.put_int(1);
  w.put_float(time);
  w.put_float(time);
  // The label has to fill 16 characters: four 4-byte numbers, the label and three 4-byte integers
  // make the 44-byte header that the freyberg test reads. The values follow at once, so their
  // count must be ncol * nrow.
  w.put_label("            HEAD");
  w.put_int(ncol);
  w.put_int(nrow);
  w.put_int(ilay);
  for (float v : values) w.put_float(v);
}

void CompactHeader(oxu::fixtures::BinaryWriter& w, const char* label, int ncol, int nrow, int nlay, int itype,
                   float time) {
  // The negative layer count marks the compact form. It tells a reader that the kind of data, the
  // step length and the two times follow before the data itself.
  w.full_budget_header(1, 1, label, ncol, nrow, -nlay);
  w.put_int(itype);
  w.put_float(1.0f);
  w.put_float(time);
  w.put_float(time);
}

}  // namespace

TEST(ModflowReaders, SuperfileDirectionsMaterialsAndNameFile) {
  HookCapture hooks;
  TempDir dir;
  // The name file is given as A.MFN but stored as a.mfn, so the name must be found whatever its
  // case. DMAT's 7 takes the first place of the material list and the 2 stays, hence {7, 2} below.
  WriteBytes(dir / "a.mfs", "NAME 1 sub/A.MFN\nIJK 10 20 3 -y\nMAT\n1\n2\nMPSC\nDMAT 7\nUNITS m min\n");
  std::filesystem::create_directory(dir / "sub");
  WriteBytes(dir / "sub/a.mfn", "DIS 29 a.dis\nBAS6 1 a.ba6\nDATA(BINARY) 30 Model.HED\nDATA(BINARY) 40 model.bud\n");
  MODFLOWbuilder b;
  oxu::gms::SuperfileValues v;
  ASSERT_TRUE(b.read_MFS(v, FileAt(dir / "a.mfs")));
  EXPECT_EQ(v.material_ids, (std::vector<int>{7, 2}));
  EXPECT_EQ(std::string(v.length_units.c_str()) + "," + v.time_units.c_str(), "m,min");
  EXPECT_EQ(b.y_direction, -1);
  EXPECT_EQ(b.x_direction, 1);
  // No IJK line sets a direction back: a second superfile keeps -y.
  WriteBytes(dir / "b.mfs", "IJK 1 1 1\nORIG 100.5 200\n");
  oxu::gms::SuperfileValues w;
  // Fails because ORIG gives two coordinates where three are needed. The x read before the failure
  // is still left in the values, so a caller has to check the result before using them.
  EXPECT_FALSE(b.read_MFS(w, FileAt(dir / "b.mfs")));
  EXPECT_EQ(b.y_direction, -1);
  EXPECT_EQ(w.origin_x, 100.5);
  ASSERT_EQ(hooks.errors().size(), 1u);
  EXPECT_EQ(hooks.errors()[0], "MODFLOW : Write_File - Error reading translation coordinates! \nORIG 100.5 200\n");

  oxu::gms::NameFileEntries e;
  ASSERT_TRUE(b.read_MFN(dir.path().c_str(), e, v.name_file));
  // Text packages are resolved against the name file's own folder, sub, and not against the folder
  // passed in. The binary results below are looked for in that passed folder instead.
  EXPECT_EQ(std::string(e.dis_file.GetFilePath().c_str()), std::string(FileAt(dir / "sub/a.dis").GetFilePath().c_str()));
  // Binary files beside the superfile; ".bud" is no head or budget file.
  EXPECT_EQ(std::string(e.heads_file.GetFilePath().c_str()), std::string(FileAt(dir / "model.hed").GetFilePath().c_str()));
  EXPECT_EQ(e.budget_file.GetFilePath().GetLength(), 0);
  EXPECT_FALSE(b.read_MFN(dir.path().c_str(), e, FileAt(dir / "none.mfn")));
  EXPECT_EQ(hooks.errors().back(),
            "MODFLOW : Write_file - (*.mfn) does not exist, make sure you are using a GMS 4.0 project. [" +
                std::string(FileAt(dir / "none.mfn").DiskPath()) + "]\n");
}

TEST(ModflowReaders, SkipPassesLinesThenWholeLinesOfWords) {
  HookCapture hooks;
  TempDir dir;
  WriteBytes(dir / "short.txt", "a\n# note\nb\nc\n");
  WriteBytes(dir / "words.txt", "1 2 3 4 5 6 7 8 9 10\n11 12 13 14 15 16 17 18 19 20\nnext\nlast\n");
  MODFLOWbuilder b;
  SkFileReader r;
  ASSERT_TRUE(r.Open((dir / "short.txt").c_str()));
  // skip counts from the reader's current line, so a first line has to be read before calling it.
  r.ReadLine("\r\n\t ,", true, true, false);
  EXPECT_FALSE(b.skip(r, 0, 7));
  EXPECT_EQ(hooks.errors().back(), "MODFLOW : skip - number of offset lines exceeds file length\n");
  r.Close();
  EXPECT_FALSE(b.skip(r, 0, 1));
  EXPECT_EQ(hooks.errors().back(), "MODFLOW : skip - input error\n");

  ASSERT_TRUE(r.Open((dir / "words.txt").c_str()));
  r.ReadLine("\r\n\t ,", true, true, false);
  EXPECT_TRUE(b.skip(r, 12, 0));
  EXPECT_EQ(std::string(r.CurrentLine().c_str()), "next");
  // Two words are left from here, "next" and "last", so five run past the end of the file.
  EXPECT_FALSE(b.skip(r, 5, 0));
  EXPECT_EQ(hooks.errors().back(), "MODFLOW : skip - number of words exceeds file length\n");
}

TEST(ModflowReaders, FreybergHeadsMatchAnIndependentReader) {
  const std::string path = std::string(OXU_TESTDATA_DIR) + "/modflow/freyberg-mf2005/freyberg.githds";
  // The independent reading: the header's 44 bytes, then NCOL x NROW little-endian floats.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in);
  char header[44];
  in.read(header, sizeof header);
  int32_t ncol = 0, nrow = 0, ilay = 0;
  float totim = 0;
  // Offsets follow from the layout: two integers and two floats (the total time is the second
  // float, at 12), the 16-character label at 16, then columns, rows and layer from 32. Copying the
  // bytes straight into native types relies on a little-endian machine.
  std::memcpy(&totim, header + 12, 4);
  std::memcpy(&ncol, header + 32, 4);
  std::memcpy(&nrow, header + 36, 4);
  std::memcpy(&ilay, header + 40, 4);
  ASSERT_EQ(ilay, 1);
  std::vector<float> expected(static_cast<std::size_t>(ncol) * nrow);
  in.read(reinterpret_cast<char*>(expected.data()), static_cast<std::streamsize>(expected.size() * 4));
  ASSERT_TRUE(in);

  HookCapture hooks;
  Sized s(1, nrow, ncol);
  // Filled with -1 so that a cell the reader leaves untouched shows up in the comparison.
  SkArray<double> heads(nrow * ncol, 1, 1, 1, -1.0);
  ASSERT_TRUE(s.b.read_HED(heads, totim, {}, FileAt(path)));
  // Exact equality is right here: widening a float to double loses nothing.
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(heads.data[i], static_cast<double>(expected[i])) << i;
  EXPECT_TRUE(hooks.errors().empty());
}

TEST(ModflowReaders, HeadRecordsOfTheWantedTime) {
  HookCapture hooks;
  TempDir dir;
  // Two layers of 1 x 2 cells at times 0.1 and 2.0; a stray layer 5 at 2.0 is left out.
  oxu::fixtures::BinaryWriter w(false, false);
  HeadRecord(w, 0.1f, 2, 1, 1, {1, 2});
  HeadRecord(w, 0.1f, 2, 1, 2, {3, 4});
  HeadRecord(w, 2.0f, 2, 1, 5, {9, 9});
  // Layer 2 comes before layer 1 in the file, so values must be placed by the layer number and not
  // by file order. These two go to heads[2] and heads[3]; the first becomes elevations[0 * 3 + 2]
  // = 1.
  HeadRecord(w, 2.0f, 2, 1, 2, {-888.0f, -888.5f});
  HeadRecord(w, 2.0f, 2, 1, 1, {-999.0f, 6});
  ASSERT_TRUE(oxu::fixtures::WriteFileBytes(dir / "m.hed", w.str()));
  Sized s(2, 1, 2);
  SkArray<double> heads(4, 1, 1, 1, 0.0);
  // Surfaces: cell i at (i * 3 + k): top 10, middle 5, bottom 1.
  const std::vector<double> elevations = {10, 5, 1, 10, 5, 1};
  const SkFile file = FileAt(dir / "m.hed");
  ASSERT_TRUE(s.b.read_HED(heads, static_cast<float>(0.1), elevations, file));  // single precision on both sides
  EXPECT_EQ((std::vector<double>(heads.data, heads.data + 4)), (std::vector<double>{1, 2, 3, 4}));
  ASSERT_TRUE(s.b.read_HED(heads, 2.0f, elevations, file));
  // -888 takes the cell's own bottom (layer 1: surface 2); -888.5 and -999 stay.
  EXPECT_EQ((std::vector<double>(heads.data, heads.data + 4)), (std::vector<double>{-999.0, 6, 1, -888.5}));
  ASSERT_EQ(hooks.errors().size(), 1u);  // the stray layer, once: the file is indexed once
  EXPECT_NE(hooks.errors()[0].find("layer 5 outside 1..2"), std::string::npos);
  // A time of which the file holds no heads: every layer inactive, never the heads of 2.0.
  ASSERT_TRUE(s.b.read_HED(heads, 3.0f, elevations, file));
  EXPECT_EQ((std::vector<double>(heads.data, heads.data + 4)), (std::vector<double>(4, -999.0)));
  ASSERT_EQ(hooks.errors().size(), 2u);
  EXPECT_NE(hooks.errors()[1].find("m.hed holds no heads at time 3; layers 1 to 2 are written as inactive\n"),
            std::string::npos)
      << hooks.errors()[1];

  EXPECT_FALSE(s.b.read_HED(heads, 2.0f, elevations, FileAt(dir / "none.hed")));
  EXPECT_EQ(hooks.errors().back(), (dir / "none.hed") + " file not found\n");
}

// A step recorded twice is told once, and its last record is read, as the converter classes
// read it: heads and budget terms alike.
TEST(ModflowReaders, StepRecordedTwiceIsReadFromItsLastRecord) {
  HookCapture hooks;
  TempDir dir;
  oxu::fixtures::BinaryWriter heads(false, false);
  // Both passes write the same step and time, the second with values higher by 4. A reader that
  // kept the first record, or mixed the two, would not give 5 to 8.
  for (float base : {1.0f, 5.0f}) {
    HeadRecord(heads, 2.0f, 2, 1, 1, {base, base + 1});
    HeadRecord(heads, 2.0f, 2, 1, 2, {base + 2, base + 3});
  }
  ASSERT_TRUE(oxu::fixtures::WriteFileBytes(dir / "m.hed", heads.str()));
  Sized s(2, 1, 2);
  SkArray<double> values(4, 1, 1, 1, 0.0);
  ASSERT_TRUE(s.b.read_HED(values, 2.0f, {}, FileAt(dir / "m.hed")));
  EXPECT_EQ((std::vector<double>(values.data, values.data + 4)), (std::vector<double>{5, 6, 7, 8}));
  ASSERT_EQ(hooks.errors().size(), 1u);
  EXPECT_NE(hooks.errors()[0].find("m.hed]: stress period 1, time step 1 is recorded twice; its last record is "
                                   "converted\n"),
            std::string::npos)
      << hooks.errors()[0];

  oxu::fixtures::BinaryWriter budget(false, false);
  for (int v : {1, 2}) {
    CompactHeader(budget, "WELLS", 2, 1, 2, 5, 2.0f);
    // One value per entry, so no auxiliary names follow; the next integer is the length of the
    // list.
    budget.put_int(1);
    budget.put_int(1);
    budget.put_int(3), budget.put_float(static_cast<float>(v));
  }
  ASSERT_TRUE(oxu::fixtures::WriteFileBytes(dir / "m.ccf", budget.str()));
  SkArray<double> general;
  ASSERT_TRUE(s.b.read_CCF(general, 2.0f, FileAt(dir / "m.ccf")));
  // One row, not two: the repeated term replaces the earlier one instead of adding to it.
  ASSERT_EQ(s.b.wells.ni, 1);
  EXPECT_EQ(s.b.wells.data[1], 2.0);
  // Besides: the file holds no face flows.
  const std::string twice =
      "m.ccf]: stress period 1, time step 1 holds \"WELLS\" twice; its last record is converted\n";
  EXPECT_EQ(std::count_if(hooks.errors().begin(), hooks.errors().end(),
                          [&](const std::string& e) { return e.find(twice) != std::string::npos; }),
            1)
      << ::testing::PrintToString(hooks.errors());
}

TEST(ModflowReaders, BudgetTermsOfTheWantedTime) {
  HookCapture hooks;
  TempDir dir;
  const int n = 10;  // a 10 x 10 grid of two layers
  oxu::fixtures::BinaryWriter w(false, false);
  CompactHeader(w, "FLOW RIGHT FACE", n, n, 2, 1, 1.0f);
  for (int i = 0; i < 2 * n * n; ++i) w.put_float(static_cast<float>(i));
  CompactHeader(w, "CONSTANT HEAD", n, n, 2, 2, 1.0f);
  w.put_int(3);
  for (int i = 1; i <= 3; ++i) w.put_int(i * 10), w.put_float(0.5f * i);
  CompactHeader(w, "CONSTANT HEAD", n, n, 2, 2, 2.0f);  // another time: not taken
  w.put_int(1);
  w.put_int(5), w.put_float(9.0f);
  CompactHeader(w, "RECHARGE", n, n, 2, 3, 1.0f);
  // Kind 3 stores a layer number for each column of cells, then one value for each. Only the
  // second column points to layer 2.
  for (int i = 0; i < n * n; ++i) w.put_int(i == 1 ? 2 : 1);
  for (int i = 0; i < n * n; ++i) w.put_float(0.25f);
  for (int nval : {1, 3}) {
    CompactHeader(w, nval == 1 ? "WELLS" : "HEAD DEP BOUNDS", n, n, 2, 5, 1.0f);
    w.put_int(nval);
    // The count of values includes the main one, so nval - 1 names come before the list.
    for (int v = 1; v < nval; ++v) w.put_label("NAME");
    w.put_int(2);
    for (int i = 0; i < 2; ++i) {
      w.put_int(200 - i);
      for (int v = 0; v < nval; ++v) w.put_float(static_cast<float>(v + 1));
    }
  }
  w.full_budget_header(1, 1, "STORAGE", n, n, 2);  // the full form: told, nothing kept
  for (int i = 0; i < 2 * n * n; ++i) w.put_float(1.0f);
  // The kind decides how many bytes of data follow. Without knowing it the reader cannot find the
  // next header, so it has to stop here.
  CompactHeader(w, "FLOW RIGHT FACE", n, n, 2, 7, 1.0f);  // unknown kind: reported, the rest unread
  ASSERT_TRUE(oxu::fixtures::WriteFileBytes(dir / "m.ccf", w.str()));

  Sized s(2, n, n);
  s.b.x_direction = -1;
  SkArray<double> general;
  ASSERT_TRUE(s.b.read_CCF(general, 1.0f, FileAt(dir / "m.ccf")));
  // Cell 7 was written as 7; an x direction of -1 turns the sign of the right-face flow.
  EXPECT_EQ(s.b.face_flows.data[3 * 7], -7.0);
  EXPECT_EQ(s.b.face_flows.data[3 * 7 + 1], 0.0);
  ASSERT_EQ(s.b.constant_head.ni, 3);
  EXPECT_EQ(s.b.constant_head.data[4], 30.0);
  EXPECT_EQ(s.b.constant_head.data[5], 1.5);
  ASSERT_EQ(s.b.recharge.ni, n * n);
  // The cell is worked out as (2 - 1) * 100 + 0 * 10 + 1 = 101, while the list terms below keep
  // the cell number written in the file.
  EXPECT_EQ(s.b.recharge.data[2], 101.0);  // row 1: layer 2, row 0, column 1
  EXPECT_EQ(s.b.recharge.data[3], 0.25);
  ASSERT_EQ(s.b.wells.ni, 2);
  EXPECT_EQ(s.b.wells.nv, 2);
  EXPECT_EQ(s.b.wells.data[2], 199.0);
  ASSERT_EQ(general.ni, 2);
  EXPECT_EQ(general.nv, 4);
  EXPECT_EQ((std::vector<double>(general.data, general.data + 4)), (std::vector<double>{200, 1, 2, 3}));
  EXPECT_EQ(s.b.storage.data[0], 0.0);
  ASSERT_EQ(hooks.errors().size(), 2u);
  // Kind 7 stands after STORAGE in the file, yet its message comes first. Neither message makes
  // the read fail, and the terms read before them are kept.
  EXPECT_EQ(hooks.errors()[0], "MODFLOW::read_CCF found unidentified case 7\n");
  EXPECT_EQ(hooks.errors()[1], "Budget file [" + (dir / "m.ccf") +
                                   "]: \"STORAGE\" of stress period 1, time step 1 is in the full form, which is read "
                                   "in the compact form only; its values are not converted\n");
}

TEST(ModflowReaders, NodeActivityAndCellCentres) {
  Sized s(1, 2, 3);
  // Cell (0, 0) active, (1, 2) constant-head-like 2 and -1 elsewhere: only status 1 counts.
  std::vector<int> status = {1, 0, 0, 0, 0, 2};
  struct Case {
    int r, c;
    bool active;
  };
  // Nodes are grid corners, 3 x 4 for 2 x 3 cells, and one is active when a cell touching it has
  // status 1. Node (1, 1) touches cell (0, 0); node (2, 3) touches cell (1, 2) alone, whose status
  // is 2.
  for (const Case& k : {Case{0, 0, true}, Case{1, 1, true}, Case{2, 3, false}, Case{1, 2, false}, Case{2, 0, false}}) {
    int r = k.r, c = k.c, l = 0;
    EXPECT_EQ(s.b.node_active(status, r, c, l), k.active) << k.r << "," << k.c;
  }
  status[5] = 1;
  int r = 2, c = 3, l = 0;
  EXPECT_TRUE(s.b.node_active(status, r, c, l));

  Sized g(3, 10, 10);
  std::vector<double> cols(11), rows(11), elev(100 * 4);
  // Eleven edges bound ten cells: columns are 10 wide and rows 2. Each cell has four surfaces, at
  // 40, 30, 20 and 10.
  for (int i = 0; i <= 10; ++i) cols[i] = 10.0 * i, rows[i] = 2.0 * i;
  for (int i = 0; i < 100; ++i)
    for (int k = 0; k <= 3; ++k) elev[i * 4 + k] = 40.0 - 10 * k;
  double x = 0, y = 0, z = 0;
  // Cell 234: layer 2, row 3, column 4; centre (45, 7, 15); rotated 90 degrees about the origin
  // and moved by (1000, 2000, 1).
  ASSERT_TRUE(g.b.cell_center(elev, x, y, z, cols, rows, 234.7, 90.0, 1000, 2000, 1));
  // The quarter turn takes (45, 7) to (-7, 45) before the shift. Its sine and cosine are rounded,
  // hence the tolerance; z is not rotated and is compared exactly.
  EXPECT_NEAR(x, 1000 - 7.0, 1e-9);
  EXPECT_NEAR(y, 2000 + 45.0, 1e-9);
  EXPECT_EQ(z, 16.0);
  // A negative cell number is taken as cell 0, whose centre (5, 1, 35) is then moved by (1, 2, 3).
  ASSERT_TRUE(g.b.cell_center(elev, x, y, z, cols, rows, -3, 0.0, 1, 2, 3));
  EXPECT_EQ(x, 6.0);
  EXPECT_EQ(y, 3.0);
  EXPECT_EQ(z, 38.0);
  // Three layers of 100 cells end at 299, so 300 is the first number refused.
  EXPECT_FALSE(g.b.cell_center(elev, x, y, z, cols, rows, 300, 0.0, 0, 0, 0));
}

TEST(ModflowReaders, BadGridInputStopsWithAMessage) {
  struct Case {
    const char* what;
    std::string dis, bas;
    std::string message;
  };
  // A complete discretisation of one cell and one period, so that the cases using it get as far as
  // the basic package file.
  const std::string good_dis = "1 1 1 1\n0\nINTERNAL\n10\nINTERNAL\n10\nCONSTANT 10\nCONSTANT 0\n1.0 1\n";
  const Case cases[] = {
      {"three words", "1 1 1\n", "", "MODFLOW : Write_File - Error reading translation coordinates in [@m.dis]! \n1 1 1\n"},
      {"huge grid", "100000 100000 100000 1\n", "",
       "MODFLOW : Write_File - Grid of 100000 layers, 100000 rows, 100000 columns and 1 stress periods cannot be "
       "converted.\n"},
      {"a size past int", "1 99999999999 1 1\n", "",
       "MODFLOW : Write_File - Grid of 1 layers, 99999999999 rows, 1 columns and 1 stress periods cannot be "
       "converted.\n"},
      {"a word for a size", "1 x 1 1\n", "", "value 'x' at line 1 of ["},
      {"periods cut", "1 1 1 3\n0\nINTERNAL\n10\nINTERNAL\n10\nCONSTANT 10\nCONSTANT 0\n1.0 1\n", "",
       "MODFLOW : Write_File - The discretisation file ends before its 3 stress periods.\n"},
      {"no FREE", good_dis, "# basic\nINTERNAL\n1\n", "MODFLOW : Write_File - No FREE line in the basic package file "},
      {"status cut", good_dis, "FREE\nINTERNAL\n", "MODFLOW : Write_File - Error reading cell status on line "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    TempDir dir;
    WriteBytes(dir / "m.mfs", "NAME 1 m.mfn\n");
    WriteBytes(dir / "m.mfn", "DIS 1 m.dis\nBAS6 2 m.ba6\n");
    WriteBytes(dir / "m.dis", k.dis);
    WriteBytes(dir / "m.ba6", k.bas);
    WriteBytes(dir / "p.gpr", "MODFLOW m.mfs\n");
    GMStoOXU c;
    GMStoOXU_Set_Project(&c, (dir / "p.gpr").c_str());
    c.set_destination(dir.path().c_str());
    GMStoOXU_Object_Types(&c, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    // parse_header returns true even for a model it gives up, so the failure shows in the single
    // message and in the absence of a time-control file.
    ASSERT_TRUE(c.parse_header());
    ASSERT_EQ(hooks.errors().size(), 1u);
    std::string message = k.message;
    if (const std::size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, dir.path() + "/");
    // Matches the start of the message only, which lets a case leave out an ending such as a path
    // or line number.
    EXPECT_EQ(hooks.errors()[0].rfind(message, 0), 0u) << hooks.errors()[0];
    EXPECT_FALSE(std::filesystem::exists(dir / "mod_m.tcf"));
  }
}
