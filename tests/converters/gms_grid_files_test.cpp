// The GMS discretisation and basic package readers: INTERNAL, CONSTANT and HDF5 arrays, the
// stress periods, cell status rules, cropping and the failure messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "converters/gms/GmsGridFiles.h"
#include "converters/HookCapture.h"
#include "foundation/TempDir.h"
#include "tools/hdf5/h5_fixture.h"

using namespace oxu::gms;

namespace {

const char* const kHead = "# DIS\n2 3 4 3 4 2\n0 0\nINTERNAL 1.0 (FREE) -1\n10 20 30 40\nINTERNAL 1.0 (FREE) -1\n5 6 7\n";

struct Dis {
  TempDir dir;
  DisGrid grid;
  std::string out;
  DisStage read(const std::string& text, GridRules rules = GridRules{}) {
    WriteBytes(dir / "m.dis", text);
    testing::internal::CaptureStdout();
    const DisStage s = ReadDis(SkFile((dir / "m.dis").c_str()), rules, grid);
    out = testing::internal::GetCapturedStdout();
    return s;
  }
  double elev(int cell, int surface) const { return grid.elevations[cell * (grid.nlay + 1) + surface]; }
};

TEST(GmsDis, GridSurfacesAndPeriods) {
  Dis d;
  ASSERT_EQ(d.read(std::string(kHead) +
                   "CONSTANT 100\nEXTERNAL 40 1.0 (FREE) -1\nINTERNAL 1.0 (FREE) -1\n1 2 3 4\n5 6 7 8\n9 10 11 12\n"
                   "10.0 1 1.0 SS\n20.0 5 1.0 TR\n30.0 3 1.0 TR\n"),
            DisStage::kComplete)
      << d.out;
  // A record of no known form leaves its surface at 0, and says so.
  EXPECT_EQ(d.out, "array record 'EXTERNAL' of surface 2 at line 9 of [" + d.dir / "m.dis" +
                       "] is no INTERNAL, CONSTANT or HDF5 record; elevations are read as 0\n");
  EXPECT_EQ(d.grid.nlay, 2);
  EXPECT_EQ(d.grid.nrow, 3);
  EXPECT_EQ(d.grid.ncol, 4);
  EXPECT_EQ(d.grid.col_edges, (std::vector<double>{0, 10, 30, 60, 100}));
  EXPECT_EQ(d.grid.row_edges, (std::vector<double>{18, 13, 7, 0}));
  // Surface 1's control word is unknown: it stays 0 and the next line is surface 2's control.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(d.elev(i, 0), 100.0);
    EXPECT_EQ(d.elev(i, 1), 0.0);
    EXPECT_EQ(d.elev(i, 2), i + 1.0);
  }
  EXPECT_EQ(d.grid.total_steps, 9);
  EXPECT_EQ(d.grid.most_steps, 5);
  EXPECT_EQ(d.grid.total_length, 60.0);
  ASSERT_EQ(d.grid.periods.size(), 3u);
  EXPECT_EQ(d.grid.periods[1].length, 20.0);
  EXPECT_EQ(d.grid.periods[1].nstp, 5);

  // Periods declared beyond the file's lines size nothing: the model has the periods it holds.
  ASSERT_EQ(d.read("1 1 1 9999999\n0\nI\n1\nI\n1\nCONSTANT 1\nCONSTANT 0\n10.0 2\n"), DisStage::kComplete) << d.out;
  EXPECT_EQ(d.grid.nper, 1);
  ASSERT_EQ(d.grid.periods.size(), 1u);
  EXPECT_EQ(d.grid.total_steps, 2);

  // Sizes and step counts are whole numbers: a fraction or hexadecimal is told and read as its
  // whole part.
  ASSERT_EQ(d.read("1 1 0x10 1\n0\nI\n1\nI\n1\nCONSTANT 1\nCONSTANT 0\n10.0 2.5\n"), DisStage::kOpened) << d.out;
  EXPECT_EQ(d.out, "value '0x10' at line 1 of [" + d.dir / "m.dis" + "] read as 0\n");
  ASSERT_EQ(d.read("1 1 1 1\n0\nI\n1\nI\n1\nCONSTANT 1\nCONSTANT 0\n10.0 2.5\n"), DisStage::kComplete) << d.out;
  EXPECT_EQ(d.out, "value '2.5' at line 9 of [" + d.dir / "m.dis" + "] read as 2\n");
  EXPECT_EQ(d.grid.total_steps, 2);

  GridRules rising;
  rising.rows_from_top = false;
  d.read(std::string(kHead) + "CONSTANT 1\nCONSTANT 2\nCONSTANT 3\n", rising);
  EXPECT_EQ(d.grid.row_edges, (std::vector<double>{0, 5, 11, 18}));
}

TEST(GmsDis, FailuresStopWhereTheyHappen) {
  const struct {
    std::string text;
    DisStage stage;
    const char* message;
  } cases[] = {
      {"2 3 4\n", DisStage::kOpened, "MODFLOW : Write_File - Error reading translation coordinates! \n2 3 4\n"},
      {"2 3 4 1\n0 0\nINTERNAL\n10 20\n30 40\n", DisStage::kHeading,
       "MODFLOW : Write_File - Error reading column coordinates! \n10 20\n"},
      {"2 3 4 1\n0 0\nI\n10 20 30 40\nI\n5 6\n", DisStage::kColumns,
       "MODFLOW : Write_File - Error reading row coordinates! \n5 6\n"},
      {std::string(kHead) + "CONSTANT\n", DisStage::kSized,
       "MODFLOW : Write_File - Error reading cell elevation! \n\n"},
      {std::string(kHead) + "INTERNAL\n1 2 3 4\n5 6 7\n", DisStage::kSized,
       "MODFLOW : Write_File - Error reading cell elevation! \n\n"},
      {"2000000 3000 4000 1\n", DisStage::kOpened,
       "MODFLOW : Write_File - Grid of 2000000 layers, 3000 rows, 4000 columns and 1 stress periods cannot be "
       "converted.\n"},
      {"1 1 1 2\n0\nI\n1\nI\n1\nCONSTANT 1\nCONSTANT 0\n1 2000000000\n1 2000000000\n", DisStage::kElevations,
       "MODFLOW : Write_File - 2 stress periods of up to 2000000000 time steps cannot be converted.\n"},
      {"1 1 1 2\n0\nI\n1\nI\n1\nCONSTANT 1\nCONSTANT 0\n1 2\n1 99999999999\n", DisStage::kElevations,
       "MODFLOW : Write_File - Stress period 2 has 99999999999 time steps and cannot be converted.\n"},
  };
  for (const auto& c : cases) {
    Dis d;
    EXPECT_EQ(d.read(c.text), c.stage) << c.text;
    EXPECT_EQ(d.out, c.message);
  }
  Dis d;
  GridRules silent;
  silent.texts.dis_open_failed = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadDis(SkFile((d.dir / "none.dis").c_str()), GridRules{}, d.grid), DisStage::kNotOpened);
  EXPECT_EQ(ReadDis(SkFile((d.dir / "none.dis").c_str()), silent, d.grid), DisStage::kNotOpened);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "DIS file not detected [" + d.dir / "none.dis" + "]: it does not exist.\n");
}

// INTERNAL arrays under the format of their control line: each row one read of its fields.
TEST(GmsDis, InternalArraysUnderTheirFormats) {
  Dis d;
  ASSERT_EQ(d.read(std::string(kHead) +
                   "CONSTANT 100\nINTERNAL 1.0 (4F5.1) -1\n   10   20   30   40\n   50   60   70   80\n"
                   "   90  100  110  120\nINTERNAL 1.0 (T4,2I3) -1\nR1   1  2\nR1   3  4\nR2   5  6\nR2   7  8\n"
                   "R3   9 10\nR3  11 12\n10.0 1 1.0 SS\n20.0 5 1.0 TR\n30.0 3 1.0 TR\n"),
            DisStage::kComplete)
      << d.out;
  EXPECT_EQ(d.out, "");
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(d.elev(i, 1), i + 1.0);
    EXPECT_EQ(d.elev(i, 2), i + 1.0);
  }
  EXPECT_EQ(d.grid.total_steps, 9);
}

struct Bas {
  TempDir dir;
  std::vector<double> cols{0, 10, 20, 30}, rows{20, 10, 0};
  BasGrid grid;
  BasStatus status;
  std::string out;
  Bas() {
    grid.nlay = 2, grid.nrow = 2, grid.ncol = 3;
    grid.col_edges = &cols;
    grid.row_edges = &rows;
  }
  BasResult read(const std::string& text, const GridRules& rules = GridRules{}) {
    WriteBytes(dir / "m.ba6", text);
    testing::internal::CaptureStdout();
    const BasResult r = ReadBas6(SkFile((dir / "m.ba6").c_str()), rules, grid, status);
    out = testing::internal::GetCapturedStdout();
    return r;
  }
  int at(int r, int c, int l) const { return status.status[(r * 3 + c) * 2 + l]; }
};

// A confining bed below layer 1 (LAYCBD 1) has a bottom array of its own after the layer's: it is
// read past, and told; the bottom layer's flag is taken as 0, as MODFLOW takes it.
TEST(GmsDis, ConfiningBedBottomsArePassedOver) {
  Dis d;
  ASSERT_EQ(d.read("# DIS\n2 3 4 1 4 2\n1 1\nINTERNAL 1.0 (FREE) -1\n10 20 30 40\nINTERNAL 1.0 (FREE) -1\n5 6 7\n"
                   "CONSTANT 150\nCONSTANT 100\nCONSTANT 90\nCONSTANT 40\n10.0 1 1.0 SS\n"),
            DisStage::kComplete)
      << d.out;
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(d.elev(i, 0), 150.0);
    EXPECT_EQ(d.elev(i, 1), 100.0);
    EXPECT_EQ(d.elev(i, 2), 40.0);
  }
  ASSERT_EQ(d.grid.periods.size(), 1u);
  EXPECT_EQ(d.grid.periods[0].length, 10.0);
  EXPECT_EQ(d.grid.bed_layers, (std::vector<int>{1}));
  EXPECT_TRUE(d.grid.bottom_bed_flag);
  std::vector<std::string> told;
  TellConfiningBeds(d.grid, SkFile((d.dir / "m.dis").c_str()), [&](const std::string& s) { told.push_back(s); });
  const std::string named = "DIS [" + d.dir / "m.dis" + "]: ";
  EXPECT_EQ(told, (std::vector<std::string>{
                      named + "LAYCBD of the bottom layer 2 is not 0; taken as 0, as MODFLOW takes it (no confining "
                              "bed lies below the model).\n",
                      named + "a confining bed (LAYCBD) lies below layer 1; the mesh gives neighbouring layers one "
                              "surface, so each bed is drawn as part of the layer below it\n"}));
}

// The flow package a GMS model lists gives the layers that can go dry (the GMS files are in free
// format); one that cannot be opened says why.
TEST(GmsFlowPackage, TermsOfTheListedPackage) {
  TempDir dir;
  WriteBytes(dir / "m.lpf", "# LPF\n50 -888.0 0 THICKSTRT\n-1 1 0\n");
  oxu::FlowPackageTerms terms;
  std::string why;
  ASSERT_TRUE(ReadFlowTerms(SkFile((dir / "m.lpf").c_str()), "LPF", 3, true, oxu::Reporter::console(), terms, why));
  EXPECT_TRUE(terms.complete);
  EXPECT_EQ(terms.hdry, -888.0);
  EXPECT_EQ(terms.can_dry, (std::vector<char>{0, 1, 0}));
  EXPECT_FALSE(ReadFlowTerms(SkFile((dir / "none.lpf").c_str()), "LPF", 3, true, oxu::Reporter::console(), terms, why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(ReadFlowTerms(SkFile((dir / "m.lpf").c_str()), "HUF2", 3, true, oxu::Reporter::console(), terms, why));
  EXPECT_TRUE(why.empty());
  EXPECT_TRUE(terms.note.empty());
  // Text where the run reads a number is a status line naming the file.
  WriteBytes(dir / "m.bc6", "none -1.0 0\n1 0 3\n");
  ASSERT_TRUE(ReadFlowTerms(SkFile((dir / "m.bc6").c_str()), "BCF6", 3, true, oxu::Reporter::console(), terms, why));
  EXPECT_EQ(terms.note.rfind("BCF6 : [" + dir / "m.bc6" + "] item 1: IBCFCB is 'none', no number", 0), 0u)
      << terms.note;
}

TEST(GmsBas6, StatusRulesAndCounts) {
  Bas b;
  ASSERT_EQ(b.read("# BAS6\nFREE\nINTERNAL 1 (FREE) -1\n1 -1 5\n0 1 -2\nCONSTANT 1\n-999\n"), BasResult::kDone);
  EXPECT_EQ(b.out, "");
  EXPECT_EQ(b.at(0, 1, 0), 1);
  EXPECT_EQ(b.at(0, 2, 0), 5);
  EXPECT_EQ(b.at(1, 2, 0), -2);
  EXPECT_EQ(b.status.active, (std::vector<int>{3, 6}));

  // Crop window x 0..20 (inclusive), y 0..20: corners at x = 30 fall outside; with a rotation
  // of 90 degrees the point (10, 0) goes to (0, 10).
  b.grid.inside = [](double x, double y) { return x >= 0 && x <= 20 && y >= 0 && y <= 20; };
  b.read("FREE\nCONSTANT 1\nCONSTANT 0\n");
  EXPECT_EQ(b.at(0, 2, 0), 1);  // corner (20, 20): on the border, inside
  EXPECT_EQ(b.status.active, (std::vector<int>{6, 0}));
  b.cols = {0, 10, 30, 40};
  b.read("FREE\nCONSTANT 1\nCONSTANT 0\n");
  EXPECT_EQ(b.at(0, 2, 0), 2);
  EXPECT_EQ(b.at(1, 2, 0), 2);
  EXPECT_EQ(b.status.active, (std::vector<int>{4, 0}));
  // Only the corner (10, 0) is turned onto (0, 10) by 90 degrees.
  b.rows = {0, 0, 0};
  b.grid.rot_z = 90.0;
  b.grid.inside = [](double x, double y) { return std::abs(x) < 1e-9 && std::abs(y - 10) < 1e-9; };
  b.read("FREE\nCONSTANT 1\nCONSTANT 0\n");
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(b.at(r, c, 0), c == 1 ? 1 : 2) << r << " " << c;
  EXPECT_EQ(b.status.active, (std::vector<int>{2, 0}));
}

// The same statuses under a format of fields (a label passed over by T, fields that touch); a
// binary array is told and its cells read as inactive.
TEST(GmsBas6, InternalArraysUnderTheirFormats) {
  Bas b;
  ASSERT_EQ(b.read("FREE\nINTERNAL 1 (T3,3I2) -1\nR1 1-1 5\nR2 0 1-2\nCONSTANT 1\n-999\n"), BasResult::kDone);
  EXPECT_EQ(b.out, "");
  EXPECT_EQ(b.at(0, 1, 0), 1);
  EXPECT_EQ(b.at(0, 2, 0), 5);
  EXPECT_EQ(b.at(1, 2, 0), -2);
  EXPECT_EQ(b.status.active, (std::vector<int>{3, 6}));
  GridRules silent;
  silent.texts.bas_other_word = nullptr;
  ASSERT_EQ(b.read("FREE\nINTERNAL 1 (BINARY) -1\nCONSTANT 1\n", silent), BasResult::kDone);
  EXPECT_EQ(b.out, "the array of layer 1 at line 2 of [" + b.dir / "m.ba6" +
                       "] is binary ((BINARY)), which is not read as text; its values are read as 0\n");
  EXPECT_EQ(b.status.active, (std::vector<int>{0, 6}));
}

TEST(GmsBas6, FailuresAndOtherControlWords) {
  Bas b;
  EXPECT_EQ(b.read("1 1 1\nFREE\nINTERNAL\n1 1 1\n1 1\n"), BasResult::kStopped);
  EXPECT_EQ(b.out, "MODFLOW : Write_File - Error reading cell status on line 5!\n1 1\n");
  // The cells read before the failure count; the later layers do not.
  EXPECT_EQ(b.status.active, (std::vector<int>{5, 0}));
  EXPECT_EQ(b.read("FREE\nCONSTANT\n"), BasResult::kStopped);
  EXPECT_EQ(b.out, "MODFLOW : Write_File - Error reading cell status on line 2!\nCONSTANT\n");
  // No FREE line: every layer reports its missing control line.
  EXPECT_EQ(b.read("INTERNAL\n1 1 1\n1 1 1\n"), BasResult::kDone);
  EXPECT_EQ(b.out, "Error reading ba6 file\nError reading ba6 file\n");
  EXPECT_EQ(b.status.active, (std::vector<int>{0, 0}));
  GridRules silent;
  silent.texts.bas_other_word = nullptr;
  b.read("FREE\nhdf5 1 0 a.h5 x\nCONSTANT 1\n", silent);
  EXPECT_EQ(b.out, "array record 'hdf5' of layer 1 at line 2 of [" + b.dir / "m.ba6" +
                       "] is no INTERNAL, CONSTANT or HDF5 record; its cells are read as inactive\n");
  EXPECT_EQ(b.status.active, (std::vector<int>{0, 6}));
  // A file cut after its FREE line: the layers it lacks are told once.
  b.read("FREE\n", silent);
  EXPECT_EQ(b.out, "[" + b.dir / "m.ba6" + "] ends before the array of layer 1; its cells are read as inactive "
                   "(and 1 more like it)\n");
  EXPECT_EQ(b.status.active, (std::vector<int>{0, 0}));
}

// HDF5 array lines: word 3 the file beside the text file, word 4 the data set; no multiplier;
// values converted to the native types; short arrays leave the rest at 0; unreadable arrays
// are each reported, the other arrays are read, and the grid is refused.
TEST(GmsHdf5Arrays, SurfacesAndStatuses) {
  Dis d;
  {
    h5fix::File f(d.dir / "tops.h5");
    f.doubles("Arrays/top", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {3, 4})
        .numbers("Arrays/f32", std::vector<double>(12, 2.5), h5fix::Stored::kF32)
        .doubles("Arrays/short", {7, 7, 7})
        .doubles("Arrays/big", std::vector<double>(13, 1.0))
        .strings("Arrays/text", {"1"})
        .numbers("Arrays/status", {1, -1, 0, 5, 1, 1}, h5fix::Stored::kI16)
        .doubles("Arrays/real_status", {1, 1, 1, 1, 1, 1});
    ASSERT_TRUE(f.ok()) << f.error();
  }
  GridRules rules;
  rules.hdf5_arrays = true;
  rules.texts.kind = "GMS_HDF5_Converter";
  ASSERT_EQ(d.read(std::string(kHead) + "HDF5 2.0 0 tops.h5 Arrays/top\nHDF5 1 0 tops.h5 Arrays/short\n"
                                        "HDF5 1 0 TOPS.H5 /Arrays/f32\n1 1\n1 1\n1 1\n",
                   rules),
            DisStage::kComplete)
      << d.out;
  EXPECT_EQ(d.out, "");
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(d.elev(i, 0), i + 1.0);
    EXPECT_EQ(d.elev(i, 1), i < 3 ? 7.0 : 0.0);
    EXPECT_EQ(d.elev(i, 2), 2.5);
  }

  // Messages name files as they are on disk.
  const std::string folder = d.dir.path();
  ASSERT_EQ(d.read(std::string(kHead) + "HDF5 1 0 tops.h5 Arrays/big\nHDF5 1 0 tops.h5 Arrays/text\n"
                                        "HDF5 1 0 none.h5 Arrays/top\n1 1\n1 1\n1 1\n",
                   rules),
            DisStage::kSized);
  EXPECT_TRUE(d.grid.hdf5_failed);
  EXPECT_EQ(d.out,
            "GMS_HDF5_Converter : Write_File - Error reading HDF5 array [Arrays/big] of [" + folder +
                "/tops.h5]: \"Arrays/big\": more than 12 elements\n"
                "GMS_HDF5_Converter : Write_File - Error reading HDF5 array [Arrays/text] of [" + folder +
                "/tops.h5]: \"Arrays/text\": the elements are not numbers\n"
                "GMS_HDF5_Converter : Write_File - Error reading HDF5 array [Arrays/top] of [" + folder +
                "/none.h5]: \"" + folder + "/none.h5\" cannot be opened: No such file or directory\n"
                "GMS_HDF5_Converter : Write_File - The layer surfaces of [" + folder +
                "/m.dis] could not all be read; the model is not converted.\n");
  for (int i = 0; i < 12; ++i) EXPECT_EQ(d.elev(i, 0), 0.0);

  // Without HDF5 arrays (the text project's reader), and with a lower-case word, the line is
  // an unknown control line.
  d.read(std::string(kHead) + "HDF5 1 0 tops.h5 Arrays/top\nhdf5 1 0 tops.h5 Arrays/top\nCONSTANT 1\n1 1\n");
  EXPECT_EQ(d.elev(0, 0), 0.0);
  EXPECT_EQ(d.elev(0, 2), 1.0);

  Bas b;
  {
    h5fix::File f(b.dir / "st.h5");
    f.numbers("status", {1, -1, 0, 5, 1, 1}, h5fix::Stored::kI16).doubles("reals", {1, 1, 1, 1, 1, 1});
    ASSERT_TRUE(f.ok());
  }
  b.grid.inside = [](double x, double) { return x < 15; };
  ASSERT_EQ(b.read("FREE\nHDF5 1 0 st.h5 status\nHDF5 1 0 st.h5 reals\n", rules), BasResult::kStopped);
  EXPECT_TRUE(b.status.hdf5_failed);
  EXPECT_EQ(b.at(0, 0, 0), 1);
  EXPECT_EQ(b.at(0, 1, 0), 1);  // -1 stored as 1
  EXPECT_EQ(b.at(0, 2, 0), 0);
  EXPECT_EQ(b.at(1, 0, 0), 5);
  EXPECT_EQ(b.at(1, 2, 0), 2);  // corner x = 20 outside
  EXPECT_EQ(b.status.active, (std::vector<int>{3, 0}));
  const std::string bas_folder = b.dir.path();
  EXPECT_EQ(b.out, "GMS_HDF5_Converter : Write_File - Error reading HDF5 array [reals] of [" + bas_folder +
                       "/st.h5]: \"reals\": the elements are not integers\n"
                       "GMS_HDF5_Converter : Write_File - The cell statuses of [" + bas_folder +
                       "/m.ba6] could not all be read; the model is not converted.\n");
}

// The project library's readers: messages to the error hook, none for files that cannot be
// opened; a record of no known form is told with its file.
TEST(GmsGridFiles, MessagesThroughTheHooks) {
  HookCapture hooks;
  GridRules rules;
  rules.report = &oxu::Reporter::hooks();
  rules.texts.dis_open_failed = nullptr;
  rules.texts.bas_other_word = nullptr;
  Dis d;
  EXPECT_EQ(d.read("2 3\n", rules), DisStage::kOpened);
  EXPECT_EQ(ReadDis(SkFile((d.dir / "none.dis").c_str()), rules, d.grid), DisStage::kNotOpened);
  Bas b;
  b.read("FREE\nEXTERNAL\nCONSTANT\n", rules);
  EXPECT_EQ(d.out + b.out, "");
  EXPECT_EQ(HookCapture::errors(),
            (std::vector<std::string>{"MODFLOW : Write_File - Error reading translation coordinates! \n2 3\n",
                                      "array record 'EXTERNAL' of layer 1 at line 2 of [" + b.dir / "m.ba6" +
                                          "] is no INTERNAL, CONSTANT or HDF5 record; its cells are read as inactive\n",
                                      "MODFLOW : Write_File - Error reading cell status on line 3!\nCONSTANT\n"}));
}

}  // namespace
