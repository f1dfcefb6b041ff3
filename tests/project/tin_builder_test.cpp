// The TIN builder: text TIN files of one or more blocks and HDF5 TIN groups, their surfaces and
// field files of triangles, and malformed input reported.
#include <gtest/gtest.h>

#include "SurfaceBuildersTestUtil.h"
#include "tools/hdf5/h5_fixture.h"

namespace {

// Converts small TINs through the project's builder and checks the files, the error messages and
// the status lines. Text input goes through ConvertTin, while HDF5 input is written with the
// fixture and read by the project's own convert(). Both roads give an elevation surface, one
// surface per matching data set and a field file holding all of them, but they differ in file
// names, order of writing, triangle node order and trailing blanks, so expectations cannot be
// copied from one to the other. A HookCapture stands before the project it listens to. The
// constant below is the type number that ties a data set to a TIN.
constexpr int kTin = 1;

// Puts the text in surface.tin, registers it with the builder and converts. Every call uses the
// same file name, so the messages can be matched against that path; a test that needs several
// files adds them itself.
bool ConvertTin(SurfaceProject& p, const std::string& text) {
  p.c.tin_builder.add_file(p.input("surface.tin", text).c_str());
  return Whole(p, p.c.tin_builder.Write_File());
}

// Vertex numbers count from 1, and words after the three coordinates are skipped. The last line,
// "1 2 3" and its line end, is 6 characters long; a case below cuts exactly that off to put a
// short triangle in its place.
const std::string kTriangle = "VERT 3\n0 0 10\n10 0 20 ignored\n0 10 30\nTRI 1\n1 2 3\n";

}  // namespace

TEST(TinText, TinWithADataSet) {
  HookCapture hooks;
  SurfaceProject p;
  p.c.compress = true;  // text TINs are written plain all the same
  // Matched by type and ID: the block below has ID 7, as this set has.
  p.data_set("Head 1", kTin, 7, {1, 2});  // no value for the third vertex: 0
  // Same ID but another type, so it must leave no trace: the field file counts 2 node data, the
  // elevation and Head 1.
  p.data_set("other type", 8, 7, {5, 5, 5});
  // The TNAM ahead of BEGT is replaced by the one inside the block, whose quotes are dropped. File
  // names are in lower case with underscores for blanks.
  ASSERT_TRUE(ConvertTin(p, "TIN\nTNAM before\nBEGT\nID 7\nTNAM \"My Tin\"\n" + kTriangle + "ENDT\n"));
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"2 values for 3 nodes of the TIN [My Tin] in [" + p.in("surface.tin") +
                                                     "] from the data set [Head 1]: the rest written as 0\n"});
  const std::vector<std::string> nodes = {"0.000000 0.000000 10.000000", "10.000000 0.000000 20.000000",
                                          "0.000000 10.000000 30.000000"};
  std::vector<std::string> elevation = {"# GMStoOXU generated .gmf file", "Surface 1"};
  elevation.insert(elevation.end(), nodes.begin(), nodes.end());
  EXPECT_EQ(p.lines("tin_my_tin_elevation.gmf"), elevation);
  EXPECT_EQ(p.lines("my_tin_head_1.gmf"),
            (std::vector<std::string>{"# GMStoOXU generated .gmf file", "Surface 1", "0.000000 0.000000 1.000000",
                                      "10.000000 0.000000 2.000000", "0.000000 10.000000 0.000000"}));
  // The triangle 1 2 3 is expected as "0 2 1": numbers count from 0 and the last two nodes change
  // places. The second number of CELL_SET_DEF is the count of triangles.
  std::vector<std::string> field = {"# GMStoOXU generated .eff file", "DEFINITION Mesh+Node_Data", "NSPACE 3",
                                    "NNODES 3", "NUM_NODE_DATA 2", "NCELL_SETS 1", "NODES IN_FILE"};
  field.insert(field.end(), nodes.begin(), nodes.end());
  for (const char* line :
       {"NODE_DATA_DEF 0 \"Elevation\" \"Linear_ft\" IN_FILE", "NODE_DATA_DEF 1 \"Head_1\" \"Linear_ft\" IN_FILE",
        "NODE_DATA_START", "10.000000 1.000000", "20.000000 2.000000", "30.000000 0.000000",
        "CELL_SET_DEF 0 1 Tri \"TIN\" IN_FILE", "CELL_START", "0 2 1"})
    field.push_back(line);
  EXPECT_EQ(p.lines("tin_my_tin_elevation.eff"), field);
  // The order matters too: elevation surface first, then the data set's surface, then the field
  // file.
  EXPECT_EQ(hooks.statuses(),
            (std::vector<std::string>{std::string(60, '_') + "\n", "Converting TIN data into GMF and OXU Field files.\n",
                                      "Writing TIN Output files : \n", "   tin_my_tin_elevation.gmf",
                                      "   my_tin_head_1.gmf", "   tin_my_tin_elevation.eff"}));
}

TEST(TinText, BlocksShareNamesAndTimeSteps) {
  HookCapture hooks;
  SurfaceProject p;
  p.c.settings_file.SetFile(p.input("s.ini", "[Units]\nLength Units=m\n").c_str());
  // Reaches both b and c: c has no ID line, so ID 2 from b still holds.
  p.data_set("h", kTin, 2, {4, 5, 6});
  // A TIN before any ID line matches no data set; a block without TNAM keeps the name before;
  // every TIN of the data set sees its first time step; a count line without a count gives no
  // triangles; the file may end inside a block.
  ASSERT_TRUE(ConvertTin(p, "BEGT\nTNAM a\nVERT 1\n1 2 3\nTRI\nENDT\n"
                            "BEGT\nTNAM b\nID 2\n" + kTriangle + "ENDT\nBEGT\nTNAM c\n" + kTriangle + "BEGT\nID 3\n"));
  // Skips the four head lines and compares the rest, so an extra line at the end fails as well.
  // The unit m comes from the settings file.
  EXPECT_EQ(Slice(p.lines("tin_a_elevation.eff"), 4, 99),
            (std::vector<std::string>{"NUM_NODE_DATA 1", "NCELL_SETS 1", "NODES IN_FILE", "1.000000 2.000000 3.000000",
                                      "NODE_DATA_DEF 0 \"Elevation\" \"Linear_m\" IN_FILE", "NODE_DATA_START",
                                      "3.000000", "CELL_SET_DEF 0 0 Tri \"TIN\" IN_FILE", "CELL_START"}));
  // Equal files show that the second TIN starts again from the first value instead of reading on
  // where b stopped.
  EXPECT_EQ(p.lines("b_h.gmf"), p.lines("c_h.gmf"));
  EXPECT_EQ(Slice(p.lines("c_h.gmf"), 2, 1), std::vector<std::string>{"0.000000 0.000000 4.000000"});
  const auto& s = hooks.statuses();
  // Three blocks write files: a, b and c, the last of them without an ENDT. The final block holds
  // only an ID and writes nothing.
  EXPECT_EQ(std::count(s.begin(), s.end(), "Writing TIN Output files : \n"), 3);
  EXPECT_EQ(s[2], "No Data for this TIN [a], using triangle coordinates only.\n");
  // A file that ends inside a block is reported, yet the conversion counts as successful.
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"[" + p.in("surface.tin") + "] ends inside TIN 3: it has no ENDT line\n"});
}

TEST(TinText, MissingFilesAndShortLines) {
  struct Case {
    std::string text;
    std::string error;
    std::string end;  // the message's end after the file's folder
  };
  const std::vector<Case> cases = {
      {"BEGT\nTNAM t\nVERT 2\n0 0 0\n1 1\nTRI 0\nENDT\n", "TINS : Write_File - Error reading xyz coordinates from file [",
       "surface.tin] at line 10: vertex 2 of VERT 2 at line 8.\n"},
      {"BEGT\nTNAM t\nVERT 99\n0 0 0\n", "TINS : Write_File - Error reading xyz coordinates from file [",
       "surface.tin] at line 10: vertex 2 of VERT 99 at line 8.\n"},
      {"BEGT\nTNAM t\n" + kTriangle.substr(0, kTriangle.size() - 6) + "1 2\nENDT\n",
       "TINS : Write_File - Error reading xyz triangle coordinates from file [",
       "surface.tin] at line 13: triangle 1 of 1 at line 12.\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    HookCapture hooks;
    SurfaceProject p;
    // One good block before the damaged one and one after it: the first keeps its files, and the
    // conversion stops before the last.
    EXPECT_FALSE(ConvertTin(p, "BEGT\nTNAM first\nVERT 0\nTRI 0\nENDT\n" + k.text + "BEGT\nTNAM later\nVERT 0\n"));
    ExpectOneError(hooks, k.error, k.end);
    EXPECT_TRUE(p.exists("tin_first_elevation.eff"));
    EXPECT_FALSE(p.exists("tin_t_elevation.eff"));
    EXPECT_FALSE(p.exists("tin_later_elevation.eff"));
  }
  {
    HookCapture hooks;
    SurfaceProject p;
    // The folder is made even though there is nothing to convert, and having no TIN is a success.
    p.c.use_subfolders = true;
    EXPECT_TRUE(p.c.tin_builder.Write_File());
    EXPECT_EQ(hooks.statuses().back(), "Project contains no TIN data, conversion complete.\n");
    EXPECT_TRUE(std::filesystem::is_directory(p.dir / "tins"));
  }
  {
    HookCapture hooks;
    SurfaceProject p;
    // This file is never created. It comes first, so the missing second output shows that the
    // conversion stops at it.
    p.c.tin_builder.add_file(p.in("Gone.tin").c_str());
    p.c.tin_builder.add_file(p.input("second.tin", "BEGT\nTNAM s\nVERT 0\nENDT\n").c_str());
    EXPECT_FALSE(p.c.tin_builder.Write_File());
    EXPECT_EQ(hooks.errors(), std::vector<std::string>{"TIN : Write_File - Error opening TIN file [" +
                                                       p.in("Gone.tin") + "]: No such file or directory!\n"});
    EXPECT_FALSE(p.exists("tin_s_elevation.eff"));
  }
  {
    // A TIN named to climb out of the folder stays in it; a surface that cannot be opened stops
    // the conversion, and the files written before stay.
    HookCapture hooks;
    SurfaceProject p;
    // ID 0 is a real match here. Both blocks use this set, since the second has no ID line of its
    // own. Having no values is reported only for the TIN with 3 nodes, not for the one with none.
    p.data_set("d", kTin, 0, {});
    ::mkdir((p.dir / "x_d.gmf").c_str(), 0700);
    EXPECT_FALSE(ConvertTin(p, "BEGT\nID 0\nTNAM ../x\nVERT 0\nTRI 0\nENDT\nBEGT\nTNAM x\n" + kTriangle + "ENDT\n"));
    // The slash becomes an underscore, so the dots are just part of a plain file name.
    EXPECT_TRUE(p.exists("tin_.._x_elevation.eff"));
    EXPECT_TRUE(p.exists(".._x_d.gmf"));
    EXPECT_EQ(hooks.errors(),
              (std::vector<std::string>{"TINS : Write_File - Unable to open output file [" + p.dir.path() + "/x_d.gmf]: Is a directory\n",
                                        "0 values for 3 nodes of the TIN [x] in [" + p.in("surface.tin") +
                                            "] from the data set [d]: the rest written as 0\n"}));
  }
}

// ---- HDF5 road, through the project's HDF5 walk ----

TEST(TinHdf5, SurfacesFieldFileAndWholeTrianglesOnly) {
  // The fixture file lives in its own block so that it is gone before convert() reads what it
  // wrote.
  HookCapture hooks;
  H5Project t;
  t.p.c.compress = true;
  {
    h5fix::File f(t.file);
    f.strings("TINModule/tin 1/PROPERTIES/Name", {"T \"x\""}, 64);
    f.doubles("TINModule/tin 1/Nodes/NodeLocs", {0, 0, 1, 10, 0, 2, 0, 10, 3}, {3, 3});
    // Five numbers make one triangle (5 / 3 = 1) and leave 2 over, which are reported and dropped.
    f.ints("TINModule/tin 1/Elements/Nodeids", {1, 2, 3, 3, 2});  // the second triangle is cut short
    f.doubles("TINModule/tin 1/Datasets/conc/Values", {0.5});
    // Two time steps of three nodes. Only the first row, 7 8 9, may appear in the output.
    f.numbers("TINModule/tin 1/Datasets/head/Values", {7, 8, 9, 70, 80, 90}, h5fix::Stored::kF32, {2, 3});
    // Lies among the data sets but is no group with values, so it must not be counted:
    // NUM_NODE_DATA is 3 for elevation, conc and head.
    f.strings("TINModule/tin 1/Datasets/Guid", {"g"});
    ASSERT_TRUE(f.ok()) << f.error();
  }
  t.convert();
  EXPECT_EQ(hooks.errors(),
            (std::vector<std::string>{"[Elements/Nodeids] of the TIN [T \"x\"] in [" + t.file +
                                          "] holds 5 node numbers: the last 2 make no whole triangle, not converted\n",
                                      "1 values for 3 nodes of the TIN [T \"x\"] in [" + t.file +
                                          "] from the data set [conc]: the rest written as 0\n"}));
  EXPECT_EQ(t.p.lines("tin_t_x_conc.gmf"),
            (std::vector<std::string>{"# GMStoOXU generated .gmf file", "Surface 1", "0.000000 0.000000 0.500000",
                                      "10.000000 0.000000 0.000000", "0.000000 10.000000 0.000000"}));
  EXPECT_EQ(Slice(t.p.lines("tin_t_x_head.gmf"), 4, 1), std::vector<std::string>{"0.000000 10.000000 9.000000"});
  EXPECT_EQ(Slice(t.p.lines("tin_t_x_elevation.gmf"), 2, 1), std::vector<std::string>{"0.000000 0.000000 1.000000"});
  bool ok = false;
  // With compression on, the field file becomes a gzipped .efz while the surfaces stay plain. The
  // triangle keeps its node order here, "0 1 2", and each data row ends in a blank.
  EXPECT_EQ(LinesOf(Gunzip(ReadAll(t.p.dir / "tin_t_x_elevation.efz"), ok)),
            (std::vector<std::string>{
                "# GMStoOXU generated .eff file", "DEFINITION Mesh+Node_Data", "NSPACE 3", "NNODES 3",
                "NUM_NODE_DATA 3", "NCELL_SETS 1", "NODES IN_FILE", "0.000000 0.000000 1.000000",
                "10.000000 0.000000 2.000000", "0.000000 10.000000 3.000000",
                "NODE_DATA_DEF 0 \"Elevation\" \"Linear_ft\" IN_FILE", "NODE_DATA_DEF 1 \"conc\" \"\" IN_FILE",
                "NODE_DATA_DEF 2 \"head\" \"\" IN_FILE", "NODE_DATA_START", "1.000000 0.500000 7.000000 ",
                "2.000000 0.000000 8.000000 ", "3.000000 0.000000 9.000000 ", "CELL_SET_DEF 0 1 Tri \"TIN\" IN_FILE",
                "CELL_START", "0 1 2"}));
  EXPECT_TRUE(ok);
  const auto& s = hooks.statuses();
  // Compares from the first surface to the end, leaving out what was reported before it. Here the
  // data sets' surfaces come before the elevation, the reverse of the text road.
  const auto at = std::find(s.begin(), s.end(), "   tin_t_x_conc.gmf");
  ASSERT_NE(at, s.end());
  EXPECT_EQ(std::vector<std::string>(at, s.end()),
            (std::vector<std::string>{"   tin_t_x_conc.gmf", "   tin_t_x_head.gmf",
                                      "Section Units, Key Length Units, not found.", "   tin_t_x_elevation.gmf",
                                      "   tin_t_x_elevation.efz"}));
}

TEST(TinHdf5, NoDataSetsAndDamagedGroups) {
  {
    H5Project t;
    {
      h5fix::File f(t.file);
      f.strings("TINModule/a/PROPERTIES/Name", {"plain"});
      f.doubles("TINModule/a/Nodes/NodeLocs", {1, 2, 3}, {1, 3});
      // An element table that is there but empty is valid and gives zero triangles; a missing one
      // is an error, as the "no elements" case shows.
      f.ints("TINModule/a/Elements/Nodeids", {});
    }
    t.convert();
    EXPECT_EQ(Slice(t.p.lines("tin_plain_elevation.eff"), 4, 99),
              (std::vector<std::string>{"NUM_NODE_DATA 1", "NCELL_SETS 1", "NODES IN_FILE", "1.000000 2.000000 3.000000",
                                        "NODE_DATA_DEF 0 \"Elevation\" \"Linear_ft\" IN_FILE", "NODE_DATA_START",
                                        "3.000000 ", "CELL_SET_DEF 0 0 Tri \"TIN\" IN_FILE", "CELL_START"}));
  }
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*make)(h5fix::File&);
    const char* error;
  };
  const Case cases[] = {
      {"no name", [](h5fix::File& f) { f.group("TINModule/a"); }, "TIN : Write_File - Cannot read [PROPERTIES/Name]: "},
      {"two columns",
       [](h5fix::File& f) {
         f.strings("TINModule/a/PROPERTIES/Name", {"n"});
         // Four numbers in a 2 by 2 table: the shape is refused because a node needs three
         // columns.
         f.doubles("TINModule/a/Nodes/NodeLocs", {1, 2, 3, 4}, {2, 2});
       },
       "TIN : Write_File - Cannot read [Nodes/NodeLocs]: not a table of x, y and z"},
      {"no elements",
       [](h5fix::File& f) {
         f.strings("TINModule/a/PROPERTIES/Name", {"n"});
         f.doubles("TINModule/a/Nodes/NodeLocs", {1, 2, 3}, {1, 3});
       },
       "TIN : Write_File - Cannot read [Elements/Nodeids]: "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HookCapture hooks;
    H5Project t;
    {
      h5fix::File f(t.file);
      k.make(f);
    }
    t.convert();
    // Must stop the test here, as the next line reads the first message.
    ASSERT_EQ(hooks.errors().size(), 1u);
    // Compares only the beginning of the message; some cases end at the colon and leave the reason
    // open.
    EXPECT_EQ(hooks.errors()[0].rfind(k.error, 0), 0u) << hooks.errors()[0];
  }
  HookCapture hooks;
  H5Project t;
  {
    h5fix::File f(t.file);
    // A data set where a TIN group is expected. This is looked for among the status lines, not the
    // errors.
    f.doubles("TINModule/not a group", {1});
  }
  t.convert();
  EXPECT_NE(std::find(hooks.statuses().begin(), hooks.statuses().end(), "Invalid TIN in Group.\n"),
            hooks.statuses().end());
}
