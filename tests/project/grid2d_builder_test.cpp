// The 2-D grid builder's node-centred text road and its HDF5 road: positions through the grid
// transform, the y direction, data sets per node, file names kept inside the output folder, and
// malformed grids reported.
#include <gtest/gtest.h>

#include "SurfaceBuildersTestUtil.h"
#include "converters/gms/Hdf5.h"
#include "tools/hdf5/h5_fixture.h"

namespace {

// Object type that ties a data set to the 2-D grid. The malformed grid test uses type 5 for a data
// set that must not count.
constexpr int kGrid2d = 4;

// Converts a text grid file with the builder of the project.
bool ConvertGrid(SurfaceProject& p, const std::string& grid, const std::string& name = "g.2dg") {
  p.c.grid2d_builder.add_file(p.input(name, grid).c_str());
  return Whole(p, p.c.grid2d_builder.Write_File());
}

const std::string kRule = std::string(60, '_') + "\n";

}  // namespace

// The origin is added first and the sum is then turned about (0, 0). Node (10, 0) becomes (110,
// 200) and, after a quarter turn, (-200, 110). Turning first would leave the first node at (100,
// 200).
TEST(Grid2DText, NodePositionsGoThroughOriginThenRotation) {
  struct Case {
    const char* name;
    std::string head;  // lines before the DIM line
    std::vector<std::string> nodes;
  };
  const std::vector<Case> cases = {
      {"origin then quarter turn", "ORIGIN 100 200 0\nROTZ 90\n",
       {"-200.000000 100.000000 0.000000", "-200.000000 110.000000 0.000000", "-205.000000 100.000000 0.000000",
        "-205.000000 110.000000 0.000000"}},
      {"origin only", "ORIGIN 100 200 0\n",
       {"100.000000 200.000000 0.000000", "110.000000 200.000000 0.000000", "100.000000 205.000000 0.000000",
        "110.000000 205.000000 0.000000"}},
      {"origin after DIM is not used", "",
       {"0.000000 0.000000 0.000000", "10.000000 0.000000 0.000000", "0.000000 5.000000 0.000000",
        "10.000000 5.000000 0.000000"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HookCapture hooks;
    SurfaceProject p;
    p.data_set("elev", kGrid2d, 0, {0, 1, 2, 3});
    // DIM 2 2 is followed by two x lines, 0 and 10, and two y lines, 0 and 5. The trailing ORIGIN
    // 7 7 7 is in every case, so the first two cases also prove that it does not replace an origin
    // given before DIM.
    ASSERT_TRUE(ConvertGrid(p, "# a comment\n" + k.head + "DIM 2 2\n0\n10\n0\n5\nORIGIN 7 7 7\n"));
    EXPECT_TRUE(hooks.errors().empty());
    const auto field = p.lines("2dg_g.eff");
    // Eight header lines come first, so the nodes start at index 8 and, with four nodes, the
    // definitions at index 12. Several tests below count on these positions.
    EXPECT_EQ(Slice(field, 0, 8), (std::vector<std::string>{"# GMStoOXU generated field file",
                                                            "DEFINITION Mesh_Struct+Node_Data", "NSPACE 2", "NDIM 2",
                                                            "DIMS 2 2", "COORD_UNITS \"\"", "NUM_NODE_DATA 1",
                                                            "NODES IN_FILE"}));
    EXPECT_EQ(Slice(field, 8, 4), k.nodes);
    // Ten lines are asked for but six expected: the slice ends with the file, so a surplus line at
    // the end would fail the test.
    EXPECT_EQ(Slice(field, 12, 10), (std::vector<std::string>{"NODE_DATA_DEF 0 \"elev\" \"0\" IN_FILE",
                                                              "NODE_DATA_START", "0.000000 ", "1.000000 ",
                                                              "2.000000 ", "3.000000 "}));
    std::vector<std::string> surface = {"# GMStoOXU generated .gmf file", "Surface 1"};
    // A surface line is the node's x and y with the data value in place of z. The values were
    // given as 0 to 3, so the value equals the node index: node 1 of the first case gives
    // "-200.000000 110.000000 1.000000".
    for (int i = 0; i < 4; ++i)
      surface.push_back(k.nodes[i].substr(0, k.nodes[i].rfind(' ')) + " " + std::to_string(i) + ".000000");
    EXPECT_EQ(p.lines("2dg_elev.gmf"), surface);
    EXPECT_EQ(Slice(hooks.statuses(), 0, 3),
              (std::vector<std::string>{kRule, "Converting 2D Grid data to GMF and OXU Field files.\n\n",
                                        "Writing 2D_GRID Output files : \n"}));
    // The text road writes the field file before the surfaces; the HDF5 road does it the other way
    // round.
    EXPECT_EQ(Slice(hooks.statuses(), 3, 9), (std::vector<std::string>{"   2dg_g.eff", "   2dg_elev.gmf"}));
  }
}

// With -y the coordinates stay in rising order and only the rows of values are flipped. Rows {1,
// 2} and {3, 4} put 3 and 4 on y = 0, and 1 and 2 on y = 1.
TEST(Grid2DText, NegativeYDirectionTakesRowsFromTheLastYLine) {
  SurfaceProject p;
  p.data_set("h", kGrid2d, 0, {1, 2, 3, 4});
  // Same type but object 1 instead of 0, so it must stay out. If it were taken, a second
  // definition line would shift the value rows and each row would have two columns.
  p.data_set("other object", kGrid2d, 1, {9, 9, 9, 9});
  // Card names are matched with their case: "dim 5 5" is passed over like TYPE, and the upper-case
  // DIM sets the size.
  ASSERT_TRUE(ConvertGrid(p, "IJ -y\nTYPE 0\ndim 5 5\nDIM 2 2\n0\n1\n0\n1\n"));
  EXPECT_EQ(Slice(p.lines("2dg_h.gmf"), 2, 4),
            (std::vector<std::string>{"0.000000 0.000000 3.000000", "1.000000 0.000000 4.000000",
                                      "0.000000 1.000000 1.000000", "1.000000 1.000000 2.000000"}));
  EXPECT_EQ(Slice(p.lines("2dg_g.eff"), 14, 4),
            (std::vector<std::string>{"3.000000 ", "4.000000 ", "1.000000 ", "2.000000 "}));
}

TEST(Grid2DText, DataSetsNamesAndMissingValues) {
  HookCapture hooks;
  SurfaceProject p;
  p.c.compress = true;
  // The length unit of the settings file ends up in the COORD_UNITS line, which is empty when no
  // unit is set.
  p.c.settings_file.SetFile(p.input("s.ini", "[Units]\nLength Units=m\n").c_str());
  p.data_set("top elev", kGrid2d, 0, {5, 6});  // shorter than the grid: the rest reads 0.0
  p.data_set("../../x", kGrid2d, 0, {1, 2, 3, 4});
  // The last argument leaves this data set without steps. It still gets a definition, a column and
  // a surface, all zeros, and is the "1 more like it" of the message.
  p.data_set("no steps", kGrid2d, 0, {1, 2, 3, 4}, false);
  ASSERT_TRUE(ConvertGrid(p, "DIM 2 2\n0\n1\n0\n1\n", "My Grid.2dg"));
  // The data sets shorter than the grid are told once, naming the grid file.
  ASSERT_EQ(hooks.errors().size(), 1u);
  EXPECT_EQ(hooks.errors()[0], "2 values for 4 nodes of the grid in [" + p.in("My Grid.2dg") +
                                   "] from the data set [top elev]: the rest written as 0 (and 1 more like it)\n");
  bool ok = false;
  // Compression changes the field file alone: it becomes a gzip file ending in .efz, while the
  // surfaces below are read as plain text. The grid's name is put in lower case but keeps its
  // blank.
  const auto field = LinesOf(Gunzip(ReadAll(p.dir / "2dg_my grid.efz"), ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(field[5], "COORD_UNITS \"m\"");
  // Each row is a node and each column a data set, in the order they were added. Node 2 reads 0
  // from "top elev", which has two values, and 3 from the second set. Blanks in the names become
  // underscores; the slashes stay here and are replaced only in the file name.
  EXPECT_EQ(Slice(field, 12, 8),
            (std::vector<std::string>{"NODE_DATA_DEF 0 \"top_elev\" \"0\" IN_FILE",
                                      "NODE_DATA_DEF 1 \"../../x\" \"1\" IN_FILE",
                                      "NODE_DATA_DEF 2 \"no_steps\" \"2\" IN_FILE", "NODE_DATA_START",
                                      "5.000000 1.000000 0.000000 ", "6.000000 2.000000 0.000000 ",
                                      "0.000000 3.000000 0.000000 ", "0.000000 4.000000 0.000000 "}));
  // Two header lines and four nodes make six lines, so a short data set still yields a full
  // surface.
  EXPECT_EQ(p.lines("2dg_top_elev.gmf").size(), 6u);
  // A name that climbs out of the folder is written inside it.
  EXPECT_EQ(p.lines("2dg_.._.._x.gmf").size(), 6u);
  EXPECT_EQ(Slice(p.lines("2dg_no_steps.gmf"), 2, 1), std::vector<std::string>{"0.000000 0.000000 0.000000"});
}

TEST(Grid2DText, QuoteAndCarriageReturnInADataSetName) {
  // Each name stays one quoted field of its definition line.
  const std::pair<const char*, const char*> names[] = {{"6\"pipe", "\"6pipe\""}, {"a\rb", "\"a_b\""}};
  for (const auto& named : names) {
    HookCapture hooks;
    SurfaceProject p;
    p.data_set(named.first, kGrid2d, 0, {1, 2, 3, 4});
    ASSERT_TRUE(ConvertGrid(p, "DIM 2 2\n0\n1\n0\n1\n"));
    EXPECT_EQ(p.lines("2dg_g.eff")[12], std::string("NODE_DATA_DEF 0 ") + named.second + " \"0\" IN_FILE");
    EXPECT_TRUE(hooks.errors().empty());
  }
}

// Three kinds of nothing are told apart: no grid file at all succeeds with a status, a grid of
// zero nodes succeeds with files that hold only headers, and a file without a DIM line fails.
TEST(Grid2DText, EmptyAndZeroSizedGrids) {
  {
    HookCapture hooks;
    SurfaceProject p;
    EXPECT_TRUE(p.c.grid2d_builder.Write_File());
    EXPECT_EQ(hooks.statuses().back(), "Project contains no 2D_Grid data, conversion complete.\n");
  }
  {
    SurfaceProject p;
    p.data_set("d", kGrid2d, 0, {});
    // DIM 0 3 calls for no x lines and three y lines, giving 0 * 3 = 0 nodes. The empty data set
    // thus has exactly the values it needs.
    ASSERT_TRUE(ConvertGrid(p, "DIM 0 3\n0\n1\n2\n"));
    EXPECT_EQ(p.lines("2dg_d.gmf"), (std::vector<std::string>{"# GMStoOXU generated .gmf file", "Surface 1"}));
    // From DIMS to the end of the file: the definition follows NODES IN_FILE directly, as there
    // are no node lines, and nothing follows NODE_DATA_START.
    EXPECT_EQ(Slice(p.lines("2dg_g.eff"), 4, 99),
              (std::vector<std::string>{"DIMS 0 3", "COORD_UNITS \"\"", "NUM_NODE_DATA 1", "NODES IN_FILE",
                                        "NODE_DATA_DEF 0 \"d\" \"0\" IN_FILE", "NODE_DATA_START"}));
  }
  {
    HookCapture hooks;
    SurfaceProject p;
    p.data_set("d", kGrid2d, 0, {});
    // No DIM line: no grid, which fails as a missing grid file does; nothing written.
    EXPECT_FALSE(ConvertGrid(p, "dim 2 2\n0\n1\n"));
    EXPECT_FALSE(p.exists("2dg_g.eff"));
    ASSERT_EQ(hooks.errors().size(), 1u);
    EXPECT_NE(hooks.errors()[0].find("2D Grid : Write_File - No grid in ["), std::string::npos) << hooks.errors()[0];
  }
}

TEST(Grid2DText, MalformedGridsAreReportedBeforeWriting) {
  struct Case {
    std::string grid;
    std::string error;
  };
  const std::string x = "2D Grid : Write_File - ";
  // Sizes are judged before any coordinate is read: 100000 by 100000 would be 10^10 nodes, more
  // than a 32-bit integer holds, and the error names the dimensions although the x lines are
  // absent too. In the last two DIM 2 2 cases the x lines or the y lines run out.
  const std::vector<Case> cases = {
      {"IJ +y -x\nDIM 1 1\n0\n0\n", x + "Negative X directions are not currently supported\n"},
      {"ORIGIN 1 2\n", x + "Error reading coordinates from file."},
      {"ROTZ\n", x + "Error reading coordinates from file."},
      {"DIM 2\n", x + "Error reading grid dimensions."},
      {"DIM -2 3\n0\n", x + "Invalid grid dimensions [-2 3].\n"},
      {"DIM 100000 100000\n", x + "Invalid grid dimensions [100000 100000].\n"},
      {"DIM 2 2\n0\n", x + "Error reading x grid definitions."},
      {"DIM 2 2\n0\n1\n0\n", x + "Error reading y grid definitions."},
      {"DIM 1 1\n0\n0\n", x + "No data set of the grid [@]: nothing converted.\n"},  // no data set of the grid
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.grid);
    HookCapture hooks;
    SurfaceProject p;
    std::string error = k.error;
    // The @ does two jobs. It stands for the grid's path, known only once the project has its
    // folder, and it marks the case that must run without a data set of the grid.
    if (const std::size_t at = error.find('@'); at != std::string::npos)
      error.replace(at, 1, p.in("g.2dg"));
    else
      p.data_set("d", kGrid2d, 0, {1});
    // The project is never without data sets, so the last case fails because none belongs to the
    // grid, not because there are none.
    p.data_set("other", 5, 0, {1});
    EXPECT_FALSE(ConvertGrid(p, k.grid));
    // Comparing the whole list also proves that a malformed grid is told once, with no follow-up
    // errors.
    EXPECT_EQ(hooks.errors(), std::vector<std::string>{error});
    EXPECT_FALSE(p.exists("2dg_g.eff"));
    EXPECT_FALSE(p.exists("2dg_d.gmf"));
  }
  HookCapture hooks;
  SurfaceProject p;
  // Here in() only names a path, whereas input() also writes the file, so the grid is missing when
  // the builder tries to open it.
  p.c.grid2d_builder.add_file(p.in("Gone.2dg").c_str());
  EXPECT_FALSE(p.c.grid2d_builder.Write_File());
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"2D Grid : Write_File - Error opening grid file [" +
                                                     p.in("Gone.2dg") + "]: No such file or directory!\n"});
}

TEST(Grid2DText, SubfolderAndAnOutputThatCannotBeOpened) {
  HookCapture hooks;
  SurfaceProject p;
  p.c.use_subfolders = true;
  p.data_set("d", kGrid2d, 0, {1});
  // A folder of that name makes opening the surface for output fail whatever the user's rights
  // are. Creating it also creates grid2d, the subfolder that use_subfolders sends the output to.
  std::filesystem::create_directories(p.dir / "grid2d/2dg_d.gmf");  // a folder where the surface goes
  EXPECT_FALSE(ConvertGrid(p, "DIM 1 1\n0\n0\n"));
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"2D Grid : Write_File - Could not open [" + p.dir.path() +
                                                     "/grid2d/2dg_d.gmf] for output: Is a directory\n"});
}

// ---- HDF5 road ----

namespace {

// A project whose grid comes from an HDF5 file. The test first writes the fixture to file and
// closes it, then calls convert(). The path is built from p, so p has to be declared before it.
struct H5Grid {
  SurfaceProject p;
  std::string file = p.dir / "grid.h5";
  // Opens the file and its 2DGridModule group, lends the group to the builder and runs it. False
  // means either that the opening failed or that Write_File did, so tests of failures also look at
  // the errors.
  bool convert() {
    p.c.hdf5_project = true;
    p.c.project_file.SetFile(file.c_str());
    oxu::h5::Handle f, g;
    std::string why;
    if (!oxu::h5::OpenFile(file, f, why) || !oxu::h5::OpenGroup(f.get(), "2DGridModule", g, why)) return false;
    p.c.hdf5_group = g.get();
    const bool ok = p.c.grid2d_builder.Write_File();
    // The builder holds a bare id while g owns the group and closes it on return, so the id is
    // reset before it can go stale.
    p.c.hdf5_group = -1;
    return ok;
  }
};

}  // namespace

TEST(Grid2DHdf5, ValuesRunAlongJAndGuidIsNoDataSet) {
  HookCapture hooks;
  H5Grid g;
  {
    // The inner block closes the fixture file before convert() opens it again.
    h5fix::File f(g.file);
    f.doubles("2DGridModule/2DGrid/CoordsI", {0, 10, 20}).doubles("2DGridModule/2DGrid/CoordsJ", {0, 5});
    f.doubles("2DGridModule/2DGrid/Datasets/A/Values", {1, 2, 3, 4, 5, 6, 7, 8});  // longer: the rest is told
    f.numbers("2DGridModule/2DGrid/Datasets/B \"q\"/Values", {9}, h5fix::Stored::kF32);  // shorter: 0.0
    // Guid sits among the data sets but holds no values; it must yield no column, no surface and
    // no error.
    f.strings("2DGridModule/2DGrid/Datasets/Guid", {"x"});
    ASSERT_TRUE(f.ok()) << f.error();
  }
  ASSERT_TRUE(g.convert());
  EXPECT_EQ(hooks.errors(),
            (std::vector<std::string>{
                "8 values for 6 nodes of the grid in [" + g.file + "] from the data set [A]: the last 2 not converted\n",
                "1 values for 6 nodes of the grid in [" + g.file + "] from the data set [B \"q\"]: the rest written as 0\n"}));
  EXPECT_EQ(g.p.lines("2dg_a.gmf"),
            (std::vector<std::string>{"# GMStoOXU generated .gmf file", "Surface 1", "0.000000 0.000000 1.000000",
                                      "10.000000 0.000000 3.000000", "20.000000 0.000000 5.000000",
                                      "0.000000 5.000000 2.000000", "10.000000 5.000000 4.000000",
                                      "20.000000 5.000000 6.000000"}));
  EXPECT_EQ(Slice(g.p.lines("2dg_b_q.gmf"), 2, 2),
            (std::vector<std::string>{"0.000000 0.000000 9.000000", "10.000000 0.000000 0.000000"}));
  // On this road the field file has a fixed name, whatever the HDF5 file is called. The name in
  // the definition loses its quotes but keeps its blank, "B q", while the surface file is b_q.
  EXPECT_EQ(g.p.lines("2dg_elevation.eff"),
            (std::vector<std::string>{"# GMStoOXU generated .eff file", "DEFINITION Mesh_Struct+Node_Data",
                                      "NSPACE 2", "NDIM 2", "DIMS 3 2", "COORD_UNITS \"\"", "NUM_NODE_DATA 2",
                                      "NODES IN_FILE", "0.000000 0.000000 0.0", "10.000000 0.000000 0.0",
                                      "20.000000 0.000000 0.0", "0.000000 5.000000 0.0", "10.000000 5.000000 0.0",
                                      "20.000000 5.000000 0.0", "NODE_DATA_DEF 0 \"A\" \"Linear_\" IN_FILE",
                                      "NODE_DATA_DEF 1 \"B q\" \"Linear_\" IN_FILE", "NODE_DATA_START",
                                      "1.000000 9.000000 ", "3.000000 0.000000 ", "5.000000 0.000000 ",
                                      "2.000000 0.000000 ", "4.000000 0.000000 ", "6.000000 0.000000 "}));
  // The surfaces come first here and the field file last. The units are looked up in between; no
  // settings file was given, so the missing key is only a status and COORD_UNITS stays empty.
  EXPECT_EQ(Slice(hooks.statuses(), 2, 9), (std::vector<std::string>{"   2dg_a.gmf", "   2dg_b_q.gmf",
                                                                     "Section Units, Key Length Units, not found.",
                                                                     "   2dg_elevation.eff"}));
}

TEST(Grid2DHdf5, WithoutGuidOrDataSetsAndDamagedGroups) {
  {
    // Without "Guid" every member is a data set; without "Datasets" there are none.
    H5Grid g;
    {
      h5fix::File f(g.file);
      f.doubles("2DGridModule/2DGrid/CoordsI", {0}).doubles("2DGridModule/2DGrid/CoordsJ", {0});
      f.doubles("2DGridModule/2DGrid/Datasets/only/Values", {4});
    }
    // With Guid absent, the single member must still be counted, so the builder cannot just take
    // one off the number of members.
    ASSERT_TRUE(g.convert());
    EXPECT_EQ(Slice(g.p.lines("2dg_elevation.eff"), 6, 1), std::vector<std::string>{"NUM_NODE_DATA 1"});
  }
  {
    H5Grid g;
    g.p.c.compress = true;
    {
      h5fix::File f(g.file);
      f.doubles("2DGridModule/2DGrid/CoordsI", {0}).doubles("2DGridModule/2DGrid/CoordsJ", {0});
    }
    ASSERT_TRUE(g.convert());
    bool ok = false;
    // A grid without data sets is converted here into a field file with nodes and no columns,
    // whereas the text road refuses it with an error.
    EXPECT_EQ(Slice(LinesOf(Gunzip(ReadAll(g.p.dir / "2dg_elevation.efz"), ok)), 6, 99),
              (std::vector<std::string>{"NUM_NODE_DATA 0", "NODES IN_FILE", "0.000000 0.000000 0.0", "NODE_DATA_START",
                                        ""}));
  }
  // make is a plain function pointer, so the lambdas in the table cannot capture anything.
  struct Case {
    const char* name;
    void (*make)(h5fix::File&);
    const char* error;
  };
  const Case cases[] = {
      {"no CoordsJ", [](h5fix::File& f) { f.doubles("2DGridModule/2DGrid/CoordsI", {0}); },
       "2D Grid : Write_File - Cannot read [2DGrid/CoordsJ]: "},
      {"text coordinates", [](h5fix::File& f) { f.strings("2DGridModule/2DGrid/CoordsI", {"a"}); },
       "2D Grid : Write_File - Cannot read [2DGrid/CoordsI]: "},
      {"values of text",
       [](h5fix::File& f) {
         f.doubles("2DGridModule/2DGrid/CoordsI", {0}).doubles("2DGridModule/2DGrid/CoordsJ", {0});
         f.strings("2DGridModule/2DGrid/Datasets/A/Values", {"a"});
       },
       "2D Grid : Write_File - Cannot read [2DGrid/Datasets/A/Values]: "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HookCapture hooks;
    H5Grid g;
    {
      h5fix::File f(g.file);
      // The module group is made for each case, so convert() gets past opening it and the failure
      // comes from the builder itself.
      f.group("2DGridModule");
      k.make(f);
    }
    EXPECT_FALSE(g.convert());
    ASSERT_EQ(hooks.errors().size(), 1u);
    // rfind with position 0 tests for a prefix: the message goes on with a reason that the table
    // does not spell out.
    EXPECT_EQ(hooks.errors()[0].rfind(k.error, 0), 0u) << hooks.errors()[0];
    EXPECT_FALSE(g.p.exists("2dg_elevation.eff"));
  }
  HookCapture hooks;
  SurfaceProject p;
  p.c.hdf5_project = true;
  // The project is marked as HDF5 but no group was lent to the builder, so it fails with a status
  // line.
  EXPECT_FALSE(p.c.grid2d_builder.Write_File());
  EXPECT_EQ(hooks.statuses().back(), "Invalid 2D Grid in Group.\n");
}
