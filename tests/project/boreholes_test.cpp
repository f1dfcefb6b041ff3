// The borehole builder: material files, borehole files and HDF5 borehole groups written as
// pre-geology files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/hdf5/h5_fixture.h"

namespace {

// Checks how borehole input becomes .pgf rows, by text files and by HDF5 groups. A test puts
// inputs into a temporary folder, hands them to the project's borehole builder, runs Write_File,
// and compares the output bytes and the captured errors and statuses. Both routes number materials
// by their place in the material list, and give a contact the material of the contact above it,
// the first contact of a borehole keeping its own. Inputs lie in the temporary folder and outputs
// in its "out" subfolder, so `dir` must be declared before `out`, whose initial value is built
// from it.
struct BoreProject {
  TempDir dir;
  GMStoOXU c;
  std::string out = dir / "out";

  BoreProject() {
    std::filesystem::create_directory(out);
    c.set_destination(out.c_str());
  }
  // Writes the input before naming it to the builder, so the file exists whenever the builder
  // chooses to read it. Adding does not convert; a test calls Write_File once its inputs are in.
  void add(const std::string& name, const std::string& text) {
    WriteBytes(dir / name, text);
    c.bore_builder.add_file((dir / name).c_str());
  }
  // A missing output reads as an empty string, so it shows up as a mismatch in the comparison and
  // not as an error of its own.
  std::string file(const std::string& name) const { return ReadAll(out + "/" + name); }
};

// Holds the special cases of a material list: a quoted name with a blank, a lower-case keyword,
// and number 2 given twice. Parsing keeps three entries, since "mn 3 lower" is skipped and the
// repeated 2 is not merged.
const char* kMaterials = "MAT\nMN 1 \"fine sand\"\nMN 2 clay\nmn 3 lower\nMN 2 again\n";

}  // namespace

TEST(Boreholes, MaterialFiles) {
  HookCapture hooks;
  TempDir dir;
  BOREbuilder b;
  WriteBytes(dir / "a.mat", kMaterials);
  ASSERT_TRUE(b.Parse_Mat(SkFile((dir / "a.mat").c_str())));
  ASSERT_EQ(b.materials.size(), 3u);
  EXPECT_STREQ(b.materials[0].name.c_str(), "fine_sand");
  // The third entry is "MN 2 again": the skipped "mn" line takes no position, so the repeat stands
  // at 2 directly after clay at 1.
  EXPECT_EQ(b.materials[2].number, 2);
  EXPECT_EQ(b.materials[2].position, 2);

  BOREbuilder none;
  WriteBytes(dir / "b.mat", "MAT\n# nothing\n");
  EXPECT_TRUE(none.Parse_Mat(SkFile((dir / "b.mat").c_str())));
  EXPECT_TRUE(none.materials.empty());

  // A last line without a line end is read; an "MN" line without a number fails, as one whose
  // number is no whole number does.
  BOREbuilder last;
  WriteBytes(dir / "c.mat", "MN 2e0 x\nMN 4 y");
  EXPECT_TRUE(last.Parse_Mat(SkFile((dir / "c.mat").c_str())));
  // Both lines count: "2e0" is accepted as the whole number 2, and "MN 4 y" is read although the
  // text stops without a line end.
  ASSERT_EQ(last.materials.size(), 2u);
  EXPECT_EQ(last.materials[0].number, 2);
  BOREbuilder fraction;
  WriteBytes(dir / "e.mat", "MN 2.5 x\n");
  EXPECT_FALSE(fraction.Parse_Mat(SkFile((dir / "e.mat").c_str())));
  EXPECT_EQ(hooks.errors().back(),
            "Bore : Parse_Mat - Material number error [2.5] in file [" + (dir / "e.mat") + "]: no whole number.\n");
  WriteBytes(dir / "d.mat", "MN 1 x\nMN\n");
  EXPECT_FALSE(last.Parse_Mat(SkFile((dir / "d.mat").c_str())));
  EXPECT_EQ(hooks.errors().back(), "Bore : Parse_Mat - Material number error [] in file [" + (dir / "d.mat") + "].\n");
  EXPECT_FALSE(last.Parse_Mat(SkFile((dir / "none.mat").c_str())));
  EXPECT_EQ(hooks.errors().back(), "Bore : Parse_Mat - Error opening " + (dir / "none.mat") + ": No such file or directory\n");
}

TEST(Boreholes, TextProjectRowsCarryTheMaterialOfTheIntervalAbove) {
  HookCapture hooks;
  BoreProject p;
  p.add("site.mat", kMaterials);
  p.add("Site.bor",
        "BOR\nBEGH\nNAME \"well one\"\nCONT 3\n1 2 30 1\n1 2 20 2\n1 2 10 2\n"
        "BEGH\nNAME w2\nCONT 2\n5 6 7 1\n5 6 1 9");
  ASSERT_TRUE(p.c.bore_builder.Write_File());
  // The contacts of well one have materials 1, 2, 2, and the rows show 0, 0, 1: the first row uses
  // its own material, the second the 1 above it, the third the 2 above it. In w2 the unlisted 9
  // belongs to the last contact, so it reaches no row. The repeated material 2 adds no name to the
  // head line and resolves to clay, index 1. The count 5 is the 3 and 2 contacts together.
  EXPECT_EQ(p.file("bor_site.pgf"),
            CrLf({"GMStoOXU generated pgf file", "Elevation fine_sand clay ", "5 1",
                  "1.000000 2.000000 30.000000 0 well_one", "1.000000 2.000000 20.000000 0 well_one",
                  "1.000000 2.000000 10.000000 1 well_one", "5.000000 6.000000 7.000000 0 w2",
                  "5.000000 6.000000 1.000000 0 w2"}));
  EXPECT_EQ(hooks.statuses().back(), "   bor_site.pgf");

  // A contact of an unlisted material is written with -1; the count matches the rows.
  BoreProject q;
  q.c.use_subfolders = true;
  q.add("m.mat", "MN 1 a\n");
  q.add("b.bor", "BEGH\nNAME b\nCONT 2\n0 0 5 7\n0 0 4 1\n");
  ASSERT_TRUE(q.c.bore_builder.Write_File());
  // With subfolders on, the same file name moves below "bore/". Material 7 is unlisted, so its own
  // row gets -1, and the next row inherits that -1 although its own material 1 is listed.
  EXPECT_EQ(q.file("bore/bor_b.pgf"), CrLf({"GMStoOXU generated pgf file", "Elevation a ", "2 1",
                                            "0.000000 0.000000 5.000000 -1 b", "0.000000 0.000000 4.000000 -1 b"}));
}

TEST(Boreholes, TextProjectFailures) {
  const struct {
    const char* bor;
    const char* error;
  } cases[] = {
      {"BEGH\nNAME b\nCONT\n", "Bore : Write_file - Error reading CONT [] at line 3 of [%s]\n"},
      {"BEGH\nNAME b\nCONT -4\n", "Bore : Write_file - Error reading CONT [-4] at line 3 of [%s]\n"},
      {"BEGH\nNAME b\nCONT 2000000000\n1 2 3 1\n",
       "Bore : Write_file - Error reading Bore hole data [] [] [] [] of the borehole [b] in [%s].\n"},
      {"BEGH\nNAME b\nCONT 1\n1 2\n",
       "Bore : Write_file - Error reading Bore hole data [1] [2] [] [] of the borehole [b] in [%s].\n"},
      {"BEGH\nNAME b\nCONT 1\n1 2 3\n", "Bore : Write_file - Error reading Bore hole material data [] at line 4 of [%s]\n"},
  };
  // Every case gets a fresh project and capture, so the last error can come from no earlier case.
  // The folder's path is unknown when the table is written, hence the %s filled in below. In the
  // case of 2000000000 contacts the one row present is read, and the error shows four empty fields
  // because the next row is absent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bor);
    HookCapture hooks;
    BoreProject p;
    p.add("m.mat", "MN 1 a\n");
    p.add("b.bor", c.bor);
    EXPECT_FALSE(p.c.bore_builder.Write_File());
    ASSERT_FALSE(hooks.errors().empty());
    std::string expected = c.error;
    expected.replace(expected.find("%s"), 2, p.dir / "b.bor");
    EXPECT_EQ(hooks.errors().back(), expected);
  }
  {
    // No borehole file, or no material file.
    HookCapture hooks;
    BoreProject p;
    p.add("m.mat", "MN 1 a\n");
    EXPECT_FALSE(p.c.bore_builder.Write_File());
    // Having no borehole file is told as a status, while a borehole file without materials is told
    // as an error; both return false.
    EXPECT_EQ(hooks.statuses().back(), "Project contains no BORE data, conversion complete.\n");
    BoreProject q;
    q.add("b.bor", "BEGH\n");
    EXPECT_FALSE(q.c.bore_builder.Write_File());
    EXPECT_EQ(hooks.errors().back(), "Bore : Write_file - No material data for [" + (q.dir / "b.bor") +
                                         "]: the project names no material file (MAT)\n");
  }
  {
    // A block without CONT ends at the end of the file: the complete blocks are written.
    HookCapture hooks;
    BoreProject p;
    p.add("m.mat", "MN 1 a\n");
    p.add("b.bor", "BEGH\nNAME one\nCONT 1\n1 1 1 1\nBEGH\nNAME two\n1 1 1 1\n");
    // An incomplete last block still gives success: the error tells of it, and the output holds
    // borehole one with a row count of 1.
    EXPECT_TRUE(p.c.bore_builder.Write_File());
    EXPECT_EQ(hooks.errors().back(), "Bore : Write_file - [" + (p.dir / "b.bor") +
                                         "] ends inside the borehole [two]: it has no CONT line and is not converted.\n");
    EXPECT_EQ(p.file("bor_b.pgf"),
              CrLf({"GMStoOXU generated pgf file", "Elevation a ", "1 1", "1.000000 1.000000 1.000000 0 one"}));
  }
  {
    // No BEGH block at all: a file of no borehole is not converted.
    HookCapture hooks;
    BoreProject p;
    p.add("m.mat", "MN 1 a\n");
    p.add("b.bor", "BOR\n");
    EXPECT_FALSE(p.c.bore_builder.Write_File());
    EXPECT_EQ(hooks.errors().back(), "Bore : Write_file - No borehole in [" + (p.dir / "b.bor") + "]: nothing converted.\n");
    EXPECT_FALSE(std::filesystem::exists(p.out + "/bor_b.pgf"));
  }
}

TEST(Boreholes, Hdf5Groups) {
  HookCapture hooks;
  BoreProject p;
  p.c.hdf5_project = true;
  // No group has been set yet, so the HDF5 route must refuse before reading any data set.
  EXPECT_FALSE(p.c.bore_builder.Write_File());
  EXPECT_EQ(hooks.statuses().back(), "The borehole group holds invalid borehole data.\n");

  p.c.material_ids.set_size(3, 0);
  p.c.material_names.set_size(3, String(""));
  const char* tableNames[] = {"sand", "silt", "clay"};
  for (int i = 0; i < 3; ++i) {
    // The ids start at 4 so that they differ from the list positions 0 to 2; a row showing an id
    // in place of a position would fail the comparison.
    p.c.material_ids.data[i] = 4 + i;
    p.c.material_names.data[i] = tableNames[i];
  }
  {
    // The fixture lives in its own block so that it is gone before the file is opened for reading
    // below.
    h5fix::File f(p.dir / "p.h5");
    f.doubles("B/X Locations", {1, 2, 3}).doubles("B/Y Locations", {4, 5, 6}).doubles("B/Z Locations", {7, 8, 9});
    f.ints("B/Material", {4, 5, 6}).ints("B/Number of Contacts", {2, 1}).strings("B/Name", {"bh1", "bh2"}, 16);
    f.doubles("C/X Locations", {1, 2}).doubles("C/Y Locations", {1}).doubles("C/Z Locations", {1, 2});
    f.ints("C/Material", {9, -1}).ints("C/Number of Contacts", {0, 5}).strings("C/Name", {"only"}, 8);
    f.doubles("D/X Locations", {1}).strings("D/Material", {"x"});
    f.doubles("E/X Locations", {1, 2, 3}).doubles("E/Y Locations", {1, 2, 3}).doubles("E/Z Locations", {1, 2, 3});
    f.ints("E/Material", {4, 5, 6}).ints("E/Number of Contacts", {1}).strings("E/Name", {"e"}, 8);
    ASSERT_TRUE(f.ok()) << f.error();
  }
  oxu::h5::Handle file, group;
  std::string why;
  ASSERT_TRUE(oxu::h5::OpenFile(p.dir / "p.h5", file, why));
  ASSERT_TRUE(oxu::h5::OpenGroup(file.get(), "B", group, why));
  p.c.hdf5_group = group.get();
  ASSERT_TRUE(p.c.bore_builder.Write_File());
  // Contact counts 2 and 1 split the three points: bh1 takes the first two, both with sand (0),
  // and bh2 starts afresh with its own id 6, clay (2).
  EXPECT_EQ(p.file("bor.pgf"), CrLf({"# GMStoOXU generated .pgf file", "Elevation sand silt clay ", "3 1",
                                     "1.000000 4.000000 7.000000 0 bh1", "2.000000 5.000000 8.000000 0 bh1",
                                     "3.000000 6.000000 9.000000 2 bh2"}));
  EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
  // Unknown ids give -1; a borehole without contacts takes no points; short arrays read 0, and
  // are said, as are contact counts beyond the points.
  ASSERT_TRUE(oxu::h5::OpenGroup(file.get(), "C", group, why));
  // The builder holds a plain id, not the handle, so it must be set again after `group` is
  // reopened.
  p.c.hdf5_group = group.get();
  ASSERT_TRUE(p.c.bore_builder.Write_File());
  // The name "only" belongs to the first borehole, which has no contacts; the second takes both
  // points and is named by its number, bore_2. The output replaces that of group B under the same
  // name.
  EXPECT_EQ(p.file("bor.pgf"), CrLf({"# GMStoOXU generated .pgf file", "Elevation sand silt clay ", "2 1",
                                     "1.000000 1.000000 1.000000 -1 bore_2", "2.000000 0.000000 2.000000 -1 bore_2"}));
  // The messages name the project file and not p.h5, which the test opened directly, so the
  // expected text is built from the same DiskPath().
  const std::string groupOf = "in the borehole group of [" + std::string(p.c.project_file.DiskPath()) + "]";
  EXPECT_EQ(hooks.errors(),
            (std::vector<std::string>{"Bore : Write_File - 1 values of [Y Locations] for 2 points " + groupOf +
                                          ": the rest read as 0\n",
                                      "Bore : Write_File - [Number of Contacts] counts 5 points, the borehole group of [" +
                                          std::string(p.c.project_file.DiskPath()) +
                                          "] holds 2: the last boreholes are short of their contacts\n",
                                      "Bore : Write_File - 1 names for 2 boreholes " + groupOf +
                                          ": the rest named bore_<n>\n"}));
  // Contact counts short of the points: the rest stay in the last borehole, said.
  hooks.errors().clear();
  ASSERT_TRUE(oxu::h5::OpenGroup(file.get(), "E", group, why));
  p.c.hdf5_group = group.get();
  ASSERT_TRUE(p.c.bore_builder.Write_File());
  // The count covers one point, but all three stay in borehole e. The last row therefore takes the
  // material of point two, id 5, which is index 1.
  EXPECT_EQ(Lines(p.file("bor.pgf")).back(), "3.000000 3.000000 3.000000 1 e");
  EXPECT_EQ(hooks.errors(), (std::vector<std::string>{"Bore : Write_File - [Number of Contacts] counts 1 of the 3 "
                                                      "points " + groupOf + ": the rest added to the last borehole\n"}));
  hooks.errors().clear();
  ASSERT_TRUE(oxu::h5::OpenGroup(file.get(), "D", group, why));
  p.c.hdf5_group = group.get();
  EXPECT_FALSE(p.c.bore_builder.Write_File());
  EXPECT_NE(hooks.errors().back().find("Bore : Write_File - Cannot read the data set [Y Locations]"), std::string::npos);
  // `p` is declared before the handles and so outlives them; the reset keeps it from holding the
  // id of a closed group while it is destroyed.
  p.c.hdf5_group = -1;
}
