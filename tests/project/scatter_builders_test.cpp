// The 3-D and 2-D scatter builders: text scatter files of several sets and HDF5 set groups,
// written as scatter CSV files in both layouts and as surface files, and malformed input
// reported.
#include <gtest/gtest.h>

#include <algorithm>

#include "SurfaceBuildersTestUtil.h"
#include "tools/hdf5/h5_fixture.h"

namespace {

// These codes go to data_set as the kind of a data set. A builder takes up a data set when both
// the code and the ID match, so the tests can give the other kind the same ID and expect no trace
// of it in the output.
constexpr int kScat2d = 5, kScat3d = 8;

// Writes the text under a fixed name, registers it and runs the builder, handing the result
// through Whole. The expected messages quote points.sc3, so the name and those messages must
// change together.
bool Convert3d(SurfaceProject& p, const std::string& text) {
  p.c.scat3d_builder.add_file(p.input("points.sc3", text).c_str());
  return Whole(p, p.c.scat3d_builder.Write_File());
}

// The 2-D twin of the helper above. The .xy ending matters: a name ending in .txt is not taken as
// a scatter file, as the tests below show.
bool Convert2d(SurfaceProject& p, const std::string& text) {
  p.c.scat2d_builder.add_file(p.input("points.xy", text).c_str());
  return Whole(p, p.c.scat2d_builder.Write_File());
}

}  // namespace

TEST(Scatter3DText, SetsBecomeCsvFilesInTheTextLayout) {
  HookCapture hooks;
  SurfaceProject p;
  p.c.settings_file.SetFile(p.input("s.ini", "[Units]\nLength Units=ft\nConcentration Units=mg/L\n").c_str());
  // One value for a set of two points, so the second row gets 0. The next data set has exactly two
  // values and fills both rows.
  p.data_set("conc", kScat3d, 7, {0.5});
  p.data_set("my head", kScat3d, 7, {1, 2});
  // Same ID but the 2-D code: it must add no column and no message to the 3-D output.
  p.data_set("2-D", kScat2d, 7, {9, 9});
  // The text before the first BEGSET is skipped, and so are the leading point number of a row and
  // the word after its three coordinates. The second set has no ID line, and its name carries a
  // folder and an ending, which the file name 3ds_wells.csv drops along with the capital.
  ASSERT_TRUE(Convert3d(p, "ignored line\nBEGSET\nNAME \"North Field\"\nID 7\nIXYZ 2\n1 1 2 3\n2 4 5 6 extra\nENDSET\n"
                           "BEGSET\nNAME ../Wells.old\nIXYZ 1\n1 7 8 9\nENDSET\n"));
  // The data sets shorter than their sets are told once, naming the scatter file.
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"1 values for 2 points of the set [North Field] in [" +
                                                     p.in("points.sc3") +
                                                     "] from the data set [conc]: the rest written as 0 (and 2 more "
                                                     "like it)\n"});
  // In the text layout the blank in "my head" becomes an underscore and the concentration unit
  // stands once, although there are two data sets. The 2 that opens the fourth line is the point
  // count; the one-point set below has 1 there.
  EXPECT_EQ(p.lines("3ds_north_field.csv"),
            (std::vector<std::string>{"# GMStoOXU generated .csv file", "X,Y,Z,@@conc my_head ", "Elevation ft",
                                      "2 2 mg/L", "1.000000 2.000000 3.000000 0.500000 1.000000",
                                      "4.000000 5.000000 6.000000 0.000000 2.000000"}));
  // The second set keeps the ID; the data sets' first steps are used up, so it gets 0.0.
  EXPECT_EQ(Slice(p.lines("3ds_wells.csv"), 3, 2),
            (std::vector<std::string>{"1 2 mg/L", "7.000000 8.000000 9.000000 0.000000 0.000000"}));
  EXPECT_EQ(Slice(hooks.statuses(), 0, 4),
            (std::vector<std::string>{std::string(60, '_') + "\n", "Converting 3D Scatter point data into CSV files.\n\n",
                                      "Writing 3D_Scatterpoint Output files : \n", "   3ds_north_field.csv"}));
}

TEST(Scatter3DText, FailuresAndEmptyInput) {
  struct Case {
    std::string text;
    std::string error;
    std::string end = "";  // the message's end after the file's folder
  };
  const std::vector<Case> cases = {
      {"BEGSET\nNAME a\nID 3\nIXYZ 1\n1 0 0 0\nENDSET\n", "SCAT3Dbuilder : Write_File - No data set of the set [a] in [",
       "points.sc3]: not converted.\n"},
      {"BEGSET\nNAME a\nID 1\nIXYZ 2\n1 0 0 0\n2 0 0\nENDSET\n",
       "SCAT3Dbuilder : Write_File - Error reading xyz coordinates from file in [", "points.sc3] at line 12: point 2 of 2 counted at line 10.\n"},
      {"BEGSET\nNAME a\nID 1\nIXYZ 9\n1 0 0 0\n", "SCAT3Dbuilder : Write_File - Error reading xyz coordinates from file in [",
       "points.sc3] at line 12: point 2 of 9 counted at line 10.\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    HookCapture hooks;
    SurfaceProject p;
    // The ID is 1, so the first set converts in each case, while the case with ID 3 finds no data
    // set.
    p.data_set("d", kScat3d, 1, {1});
    // The bad set stands between a good one and a later one. The file of the good set stays on
    // disk, the bad set leaves none, and the run as a whole returns false.
    EXPECT_FALSE(Convert3d(p, "BEGSET\nNAME first\nID 1\nIXYZ 1\n1 0 0 0\nENDSET\n" + k.text + "BEGSET\nNAME later\nENDSET\n"));
    ExpectOneError(hooks, k.error, k.end);
    EXPECT_TRUE(p.exists("3ds_first.csv"));
    EXPECT_FALSE(p.exists("3ds_a.csv"));
  }
  {
    // A line of separators only ends the conversion; so does the end of the file inside a set.
    HookCapture hooks;
    SurfaceProject p;
    // ID 0 is what a set without an ID line looks for, so this data set lets the unnamed set
    // convert.
    p.data_set("d", kScat3d, 0, {1});
    EXPECT_TRUE(Convert3d(p, "BEGSET\nIXYZ 1\n1 0 0 0\nENDSET\n , ,\nBEGSET\nNAME b\nIXYZ 0\nENDSET\nBEGSET\nNAME c\n"));
    EXPECT_TRUE(p.exists("3ds_.csv"));  // no NAME line: ID 0 and an empty name
    EXPECT_FALSE(p.exists("3ds_b.csv"));
    EXPECT_TRUE(hooks.errors().empty());
  }
  {
    HookCapture hooks;
    SurfaceProject p;
    // With subfolders on, the output folder is made once there is a file to convert: it is absent
    // after the empty run and present after the failed open below.
    p.c.use_subfolders = true;
    EXPECT_TRUE(p.c.scat3d_builder.Write_File());
    EXPECT_EQ(hooks.statuses().back(), "Project contains no 3D Scatterpoint data, conversion complete.\n");
    EXPECT_FALSE(std::filesystem::exists(p.dir / "scatter3d"));
    p.c.scat3d_builder.add_file(p.in("Gone.sc3").c_str());
    // The same builder runs a second time here, so a file added after an empty run must still be
    // picked up.
    EXPECT_FALSE(p.c.scat3d_builder.Write_File());
    EXPECT_EQ(hooks.errors(),
              std::vector<std::string>{"SCAT3Dbuilder : Write_File - Error opening scatter point file [" +
                                       p.in("Gone.sc3") + "]: No such file or directory!\n"});
    EXPECT_TRUE(std::filesystem::is_directory(p.dir / "scatter3d"));
  }
}

TEST(Scatter3DHdf5, CsvInTheHdf5Layout) {
  HookCapture hooks;
  H5Project h;
  {
    // The block ends the life of f before h.convert() reads the same path.
    h5fix::File f(h.file);
    // Names and values pair up by position, so the section name Units needs the empty string as
    // its partner. Without it, "m" and "ppm" would move to the wrong keys.
    f.strings("Ini/Names", {"Units", "Length Units", "Concentration Units"}).strings("Ini/Values", {"", "m", "ppm"});
    f.strings("3DScatterModule/s1/PROPERTIES/Name", {"Wells.old"});
    // The shape {2, 3} makes the six numbers two points of x, y and z.
    f.doubles("3DScatterModule/s1/Nodes/NodeLocs", {1, 2, 3, 4, 5, 6}, {2, 3});
    // Guid sits among the data sets but is not one: it gets no column and no message.
    f.strings("3DScatterModule/s1/Datasets/Guid", {"g"});
    // Three values for two points: the last is dropped and reported. The values are exact in 32
    // bits, so the six decimals in the file do not depend on rounding.
    f.numbers("3DScatterModule/s1/Datasets/c c/Values", {0.25, 0.5, 0.75}, h5fix::Stored::kF32);
    f.doubles("3DScatterModule/s1/Datasets/d/Values", {-1});
    // A 3-D set with nothing but a Guid is still written, with coordinates and an empty list after
    // @@. The 2-D builder writes no file for such a set.
    f.strings("3DScatterModule/s2/PROPERTIES/Name", {"bare"});
    f.doubles("3DScatterModule/s2/Nodes/NodeLocs", {1, 2, 3}, {1, 3});
    f.strings("3DScatterModule/s2/Datasets/Guid", {"g"});
    ASSERT_TRUE(f.ok()) << f.error();
  }
  h.convert();
  EXPECT_EQ(hooks.errors(),
            (std::vector<std::string>{"3 values for 2 points of the set [Wells.old] in [" + h.file +
                                          "] from the data set [c c]: the last 1 not converted\n",
                                      "1 values for 2 points of the set [Wells.old] in [" + h.file +
                                          "] from the data set [d]: the rest written as 0\n"}));
  // Here the names keep their blanks and stand in quotes, the unit is repeated for each data set,
  // and the rows end with a blank. The dot of Wells.old becomes an underscore in the file name,
  // where the text form cuts the ending off.
  EXPECT_EQ(h.p.lines("3ds_wells_old.csv"),
            (std::vector<std::string>{"# GMStoOXU generated .csv file", "X,Y,Z,@@\"c c\" \"d\" ", "Elevation m",
                                      "2 1 ppm ppm ", "1.000000 2.000000 3.000000 0.250000 -1.000000 ",
                                      "4.000000 5.000000 6.000000 0.500000 0.000000 "}));
  EXPECT_EQ(h.p.lines("3ds_bare.csv"), (std::vector<std::string>{"# GMStoOXU generated .csv file", "X,Y,Z,@@",
                                                                  "Elevation m", "1 1 ", "1.000000 2.000000 3.000000 "}));
}

TEST(Scatter2DText, OneSurfacePerSetAndDataSet) {
  HookCapture hooks;
  SurfaceProject p;
  p.data_set("conc", kScat2d, 4, {1, 2});
  // The quote is dropped and the blank replaced in the file name, giving total_head, while the
  // message quotes the name unchanged.
  p.data_set("to\"tal head", kScat2d, 4, {3});
  p.data_set("3-D", kScat3d, 4, {9, 9});
  // No data set has ID 99, so converting this file would fail the run. The .xy file added later by
  // Convert2d takes its place, and the .txt name between them changes nothing.
  p.c.scat2d_builder.add_file(p.input("a.xy", "BEGSET\nNAME a\nID 99\nENDSET\n").c_str());
  p.c.scat2d_builder.add_file(p.in("ignored.txt").c_str());
  // Three shortages arise: the second data set in North, then both data sets in the second set,
  // which has used-up steps and two kept points. One is told in full and the other two are counted
  // as "2 more".
  ASSERT_TRUE(Convert2d(p, "BEGSET\nNAME North\nID 4\nIXY 2\n1 0 0\n2 1 y\nENDSET\nBEGSET\nNAME ../../x\nENDSET\n"));
  // The word that is no number, and the data sets shorter than the sets (the second set finds
  // their steps used up), each told once.
  EXPECT_EQ(hooks.errors(),
            (std::vector<std::string>{"value 'y' at line 6 of [" + p.in("points.xy") + "] read as 0\n",
                                      "1 values for 2 points of the set [North] in [" + p.in("points.xy") +
                                          "] from the data set [to\"tal head]: the rest written as 0 (and 2 more like "
                                          "it)\n"}));
  // A surface row is x, y and the data value, so one set gives one file for each of its data sets.
  // The unreadable y of point 2 appears as 0.000000.
  EXPECT_EQ(p.lines("2ds_north_conc.gmf"),
            (std::vector<std::string>{"# GMStoOXU generated .gmf file", "Surface 1", "0.000000 0.000000 1.000000",
                                      "1.000000 0.000000 2.000000"}));
  EXPECT_EQ(Slice(p.lines("2ds_north_total_head.gmf"), 2, 2),
            (std::vector<std::string>{"0.000000 0.000000 3.000000", "1.000000 0.000000 0.000000"}));
  // The second set keeps ID and points; its name cannot leave the folder.
  EXPECT_EQ(p.lines("2ds_.._.._x_conc.gmf").size(), 4u);
  EXPECT_FALSE(p.exists("2ds_a_conc.gmf"));
  EXPECT_EQ(Slice(hooks.statuses(), 0, 5),
            (std::vector<std::string>{std::string(60, '_') + "\n", "Converting 2D Scatter Point data to GMF files.\n\n",
                                      "Writing 2D Scatterpoint Output files : \n", "   2ds_north_conc.gmf",
                                      "   2ds_north_total_head.gmf"}));
}

TEST(Scatter2DText, FailuresAndEmptyInput) {
  struct Case {
    std::string text;
    std::string error;
    std::string end = "";  // the message's end after the file's folder
  };
  const std::vector<Case> cases = {
      {"BEGSET\nNAME a\nID 3\nIXY 1\n1 0 0\nENDSET\n", "2D Scatter Point : Write_File - No data set of the set [a] in [",
       "points.xy]: not converted.\n"},
      {"BEGSET\nNAME a\nID 1\nIXY 2\n1 0 0\n2 5\nENDSET\n", "2D Scatter Point : Write_File - Error reading grid xy defintions in [",
       "points.xy] at line 12: point 2 of 2 counted at line 10.\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    HookCapture hooks;
    SurfaceProject p;
    p.data_set("d", kScat2d, 1, {1});
    EXPECT_FALSE(Convert2d(p, "BEGSET\nNAME first\nID 1\nIXY 1\n1 0 0\nENDSET\n" + k.text));
    ExpectOneError(hooks, k.error, k.end);
    EXPECT_TRUE(p.exists("2ds_first_d.gmf"));
    EXPECT_FALSE(p.exists("2ds_a_d.gmf"));
  }
  HookCapture hooks;
  SurfaceProject p;
  EXPECT_TRUE(p.c.scat2d_builder.Write_File());
  EXPECT_EQ(hooks.statuses().back(), "Project contains no 2D Scatter Point data, conversion complete.\n");
  // A file without the .xy ending leaves the builder with nothing to open. Unlike having no file
  // at all, this returns false, but it is told as a status and not as an error.
  p.c.scat2d_builder.add_file(p.input("a.txt", "BEGSET\n").c_str());
  EXPECT_FALSE(p.c.scat2d_builder.Write_File());
  EXPECT_EQ(hooks.statuses().back(), "2D Scatter point file (.xy) does not exist\n");
  EXPECT_TRUE(hooks.errors().empty());
  // A scatter file named but missing: an error naming it, and no status line before it.
  p.c.scat2d_builder.add_file(p.in("Gone.xy").c_str());
  {
    // A capture of its own keeps the statuses of the earlier runs out of the count below, since
    // one of them is the very line that must be absent here.
    HookCapture missing;
    EXPECT_FALSE(p.c.scat2d_builder.Write_File());
    EXPECT_EQ(missing.statuses().back(), "Converting 2D Scatter Point data to GMF files.\n\n");
    EXPECT_EQ(std::count(missing.statuses().begin(), missing.statuses().end(),
                         "2D Scatter point file (.xy) does not exist\n"),
              0);
    EXPECT_EQ(missing.errors(),
              std::vector<std::string>{"2D Scatter Point : Write_File - Error opening scatter point file [" +
                                       p.in("Gone.xy") + "]: No such file or directory!\n"});
  }
  HookCapture after;
  // The end of the file inside a set converts nothing more: a file of no whole set fails.
  p.data_set("d", kScat2d, 0, {1});
  // A data set with ID 0 is present, so the missing ENDSET alone stops the set. Two errors follow:
  // the unfinished set, then the file without any whole set. In the 3-D test the same ending
  // passes because a whole set came first.
  EXPECT_FALSE(Convert2d(p, "BEGSET\nNAME n\nIXY 1\n1 0 0\n"));
  EXPECT_FALSE(p.exists("2ds_n_d.gmf"));
  // This must be an ASSERT, because the next lines index both messages.
  ASSERT_EQ(after.errors().size(), 2u);
  EXPECT_NE(after.errors()[0].find("] ends inside set 1: it is not converted"), std::string::npos) << after.errors()[0];
  EXPECT_NE(after.errors()[1].find("No scatter set in ["), std::string::npos) << after.errors()[1];
}

TEST(Scatter2DHdf5, DotsStayAndZIsNotWritten) {
  HookCapture hooks;
  H5Project h;
  {
    h5fix::File f(h.file);
    f.strings("2DScatterModule/s/PROPERTIES/Name", {"Wells.old"});
    // The z of 99 is there to be noticed: if it were written, it would show in the rows compared
    // below, which hold x, y and the data value.
    f.doubles("2DScatterModule/s/Nodes/NodeLocs", {1, 2, 99, 4, 5, 99}, {2, 3});
    f.doubles("2DScatterModule/s/Datasets/conc/Values", {7});
    f.strings("2DScatterModule/s/Datasets/Guid", {"g"});
    f.strings("2DScatterModule/t/PROPERTIES/Name", {"only guid"});
    f.doubles("2DScatterModule/t/Nodes/NodeLocs", {1, 2, 3}, {1, 3});
    f.strings("2DScatterModule/t/Datasets/Guid", {"g"});
    f.strings("2DScatterModule/u/PROPERTIES/Name", {"flat"});
    // Two columns are refused although z is not written, because the reader wants a table of x, y
    // and z.
    f.doubles("2DScatterModule/u/Nodes/NodeLocs", {1, 2}, {1, 2});
    ASSERT_TRUE(f.ok()) << f.error();
  }
  h.convert();
  EXPECT_EQ(h.p.lines("2ds_wells.old_conc.gmf"),
            (std::vector<std::string>{"# GMStoOXU generated .gmf file", "Surface 1", "1.000000 2.000000 7.000000",
                                      "4.000000 5.000000 0.000000"}));
  EXPECT_EQ(hooks.errors(),
            (std::vector<std::string>{"1 values for 2 points of the set [Wells.old] in [" + h.file +
                                          "] from the data set [conc]: the rest written as 0\n",
                                      "2D Scatter Point : Write_File - Cannot read [Nodes/NodeLocs]: not "
                                      "a table of x, y and z\n"}));
  // Counting the surfaces shows that the set with only a Guid and the set with the flat table left
  // no file under any name; the set s gives the single one.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(h.p.dir.path()))
    files += e.path().extension() == ".gmf";
  EXPECT_EQ(files, 1u);
}
