// What an HDF5 project holds that its objects do not take as it stands: values, node positions
// and coordinates (of grids and boreholes too) that are no numbers (told once per array, written
// 0), layouts of values (a list of several steps, a table of steps, steps of vectors convert
// without a word; a table of another shape is told), a model file list naming two superfiles
// (the one not converted told), and solutions listed in either order (the same end). One table:
// outcome, message and what is written.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "SurfaceBuildersTestUtil.h"
#include "converters/HostLocale.h"
#include "tools/hdf5/h5_fixture.h"
#include "tools/project/GmsDataSetFixture.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A TIN "t" of four nodes (z 1 to 4) and two triangles, with the data set "h" of the values.
void Tin(h5fix::File& f, const std::vector<double>& values, const std::vector<std::uint64_t>& dims = {},
         const std::vector<double>& locs = {0, 0, 1, 9, 0, 2, 0, 9, 3, 9, 9, 4}) {
  f.strings("TINModule/a/PROPERTIES/Name", {"t"});
  f.doubles("TINModule/a/Nodes/NodeLocs", locs, {4, 3});
  f.ints("TINModule/a/Elements/Nodeids", {1, 2, 3, 2, 4, 3});
  f.doubles("TINModule/a/Datasets/h/Values", values, dims);
}

// One concentration file of a single species over `cells` cells: one output time at 1.0 whose
// value is the cell number, then the end card.
std::string ConcentrationFile(int cells) {
  gmsfix::CardWriter w({false, 4, 1});
  w.i32(1).i32(100).i32(7).i32(110).i32(4).i32(120).i32(1);
  w.i32(200).flag(0).real(1.0);
  for (int n = 0; n < cells; ++n) w.real(n);
  return w.i32(210).str();
}

// A MODFLOW model of 2 x 2 cells with an MT3D species beside it, and an HDF5 project whose
// solutions are listed as given over the model files given.
void Solutions(h5fix::File& f, const std::string& folder, const std::vector<std::string>& types,
               const std::vector<std::string>& files) {
  oxu::fixtures::ModflowModel m;
  m.folder = folder;
  m.nrow = 2, m.ncol = 2;
  ASSERT_NE(oxu::fixtures::WriteModflowModel(m), "");
  WriteBytes(folder + "/Plume.mts", "SPC salt\nREFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 d\nBTN plume.btn\n");
  // The basic transport file: two heading lines, the sizes, units, options and layer types,
  // column and row widths, top and thickness, then the porosities.
  WriteBytes(folder + "/plume.btn",
             "h1\nh2\n         1         2         2         1         1\n d m g\n T F F F F\n 0\n"
             "       103       1.0\n10 10\n       103       1.0\n20 20\n         0     100.0\n         0      10.0\n"
             "       103       1.0\n0.1 0.2\n0.3 0.4\n");
  WriteBytes(folder + "/plume001.con", ConcentrationFile(4));
  f.strings("Solutions/Solution Type", types);
  f.strings("Model Files/Model Files", files, 64);
}

struct Row {
  const char* what;
  std::function<void(h5fix::File&, const std::string& folder)> make;
  int outcome;
  std::string said;  // the one error ("" none); "@" stands for the project file
  std::string file;  // an output file, and its lines from `from` on
  std::size_t from;
  std::vector<std::string> lines;
};

}  // namespace

TEST(Hdf5Values, OdditiesAreToldOnceAndWrittenAsZero) {
  const std::string tinValues = "\"/TINModule/a/Datasets/h/Values\" in [@]";
  const std::vector<Row> rows = {
      {"values that are no numbers",
       [](h5fix::File& f, const std::string&) {
         Tin(f, {1, kNaN, kInf, 4});
       },
       GMSTOOXU_WITH_ERRORS,
       "value 'nan' at [1] of " + tinValues + " read as 0 (and 1 more like it)\n",
       "tin_t_h.gmf",
       2,
       {"0.000000 0.000000 1.000000", "9.000000 0.000000 0.000000", "0.000000 9.000000 0.000000",
        "9.000000 9.000000 4.000000"}},
      {"node positions that are no numbers",
       [](h5fix::File& f, const std::string&) {
         Tin(f, {1, 2, 3, 4}, {}, {0, 0, 1, 9, 0, -kInf, 0, kNaN, 3, 9, 9, 4});
       },
       GMSTOOXU_WITH_ERRORS,
       "value '-inf' at [5] of \"/TINModule/a/Nodes/NodeLocs\" in [@] read as 0 (and 1 more like it)\n",
       "tin_t_elevation.gmf",
       2,
       {"0.000000 0.000000 1.000000", "9.000000 0.000000 0.000000", "0.000000 0.000000 3.000000",
        "9.000000 9.000000 4.000000"}},
      {"grid coordinates that are no numbers",
       [](h5fix::File& f, const std::string&) {
         f.doubles("2DGridModule/2DGrid/CoordsI", {0, kNaN}).doubles("2DGridModule/2DGrid/CoordsJ", {0, 5});
         f.doubles("2DGridModule/2DGrid/Datasets/h/Values", {1, 2, 3, 4});
       },
       GMSTOOXU_WITH_ERRORS,
       "value 'nan' at [1] of \"/2DGridModule/2DGrid/CoordsI\" in [@] read as 0\n",
       "2dg_h.gmf",
       2,
       {"0.000000 0.000000 1.000000", "0.000000 0.000000 3.000000", "0.000000 5.000000 2.000000",
        "0.000000 5.000000 4.000000"}},
      {"borehole coordinates that are no numbers",
       [](h5fix::File& f, const std::string&) {
         f.doubles("BoreholeModule/X Locations", {1, kNaN}).doubles("BoreholeModule/Y Locations", {4, 5});
         f.doubles("BoreholeModule/Z Locations", {7, 8}).ints("BoreholeModule/Material", {4, 5});
         f.ints("BoreholeModule/Number of Contacts", {2}).strings("BoreholeModule/Name", {"bh1"}, 8);
       },
       GMSTOOXU_WITH_ERRORS,
       "Bore : Write_File - value 'nan' at [1] of \"/BoreholeModule/X Locations\" in [@] read as 0\n", "bor.pgf", 3,
       {"1.000000 4.000000 7.000000 -1 bh1", "0.000000 5.000000 8.000000 -1 bh1"}},
      {"a list of two steps",
       [](h5fix::File& f, const std::string&) {
         Tin(f, {1, 2, 3, 4, 5, 6, 7, 8});
       },
       GMSTOOXU_SUCCEEDED,
       "",
       "tin_t_h.gmf",
       2,
       {"0.000000 0.000000 1.000000", "9.000000 0.000000 2.000000", "0.000000 9.000000 3.000000",
        "9.000000 9.000000 4.000000"}},
      {"a table of two steps",
       [](h5fix::File& f, const std::string&) {
         Tin(f, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 4});
       },
       GMSTOOXU_SUCCEEDED,
       "",
       "tin_t_h.gmf",
       3,
       {"9.000000 0.000000 2.000000"}},
      {"steps of vectors: the first component",
       [](h5fix::File& f, const std::string&) {
         std::vector<double> v(24);
         for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i);
         Tin(f, v, {2, 4, 3});
       },
       GMSTOOXU_SUCCEEDED,
       "",
       "tin_t_h.gmf",
       2,
       {"0.000000 0.000000 0.000000", "9.000000 0.000000 3.000000", "0.000000 9.000000 6.000000",
        "9.000000 9.000000 9.000000"}},
      {"a table of rank 3 of another shape",
       [](h5fix::File& f, const std::string&) {
         Tin(f, {1, 2, 3, 4}, {1, 2, 2});
       },
       GMSTOOXU_WITH_ERRORS,
       "a table of 1 x 2 x 2 values for 4 nodes of the TIN [t] in [@] from the data set [h] is no list or table of "
       "steps: its first 4 converted\n",
       "tin_t_h.gmf",
       5,
       {"9.000000 9.000000 4.000000"}},
      {"a list of one step and a part",
       [](h5fix::File& f, const std::string&) {
         Tin(f, {1, 2, 3, 4, 5, 6});
       },
       GMSTOOXU_WITH_ERRORS,
       "6 values for 4 nodes of the TIN [t] in [@] from the data set [h]: the last 2 not converted\n",
       "tin_t_h.gmf",
       5,
       {"9.000000 9.000000 4.000000"}},
      {"two superfiles",
       [](h5fix::File& f, const std::string& folder) {
         Solutions(f, folder, {"MODFSOL", "MT3DSOL"}, {"site.mfs", "model.mfs", "Plume.mts"});
       },
       GMSTOOXU_WITH_ERRORS,
       "GMStoOXU : parse_header - entry 1 [site.mfs] of \"/Model Files/Model Files\" in [@] not converted: a project "
       "converts one superfile (.mfs), the last ([model.mfs]), and [site.mfs] cannot be read: No such file or "
       "directory\n",
       "mod_model.tcf",
       4,
       {"1/2/2000, mod_model_1_000.eff, -1"}},
      {"MODFLOW, then MT3D",
       [](h5fix::File& f, const std::string& folder) {
         Solutions(f, folder, {"MODFSOL", "MT3DSOL"}, {"model.mfs", "Plume.mts"});
       },
       GMSTOOXU_SUCCEEDED,
       "",
       "mt3d_site.tcf",
       0,
       {"1/2/2000, mt3d_plume_1_000000.eff, -1"}},
      {"MT3D, then MODFLOW",
       [](h5fix::File& f, const std::string& folder) {
         Solutions(f, folder, {"MT3DSOL", "MODFSOL"}, {"model.mfs", "Plume.mts"});
       },
       GMSTOOXU_SUCCEEDED,
       "",
       "mt3d_site.tcf",
       0,
       {"1/2/2000, mt3d_plume_1_000000.eff, -1"}},
  };
  ScopedEnvironment dates("LC_ALL", "C");
  std::map<std::string, std::map<std::string, std::string>> folders;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HookCapture hooks;
    H5Project h;
    {
      h5fix::File f(h.file);
      row.make(f, h.p.dir.path());
      ASSERT_TRUE(f.ok()) << f.error();
    }
    h.p.c.project_file.SetFile(h.file.c_str());
    EXPECT_TRUE(h.p.c.parse_header());
    EXPECT_EQ(h.p.c.last_status, row.outcome) << ::testing::PrintToString(hooks.errors());
    std::vector<std::string> said;
    if (!row.said.empty()) {
      said.push_back(row.said);
      said[0].replace(said[0].find('@'), 1, h.file);
    }
    EXPECT_EQ(hooks.errors(), said);
    EXPECT_EQ(Slice(h.p.lines(row.file), row.from, row.lines.size()), row.lines);
    // Nothing written holds a value that is no number.
    for (const auto& e : std::filesystem::directory_iterator(h.p.dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.find(".eff") == std::string::npos && name.find(".gmf") == std::string::npos &&
          name.find(".pgf") == std::string::npos)
        continue;
      const std::string text = ReadAll(e.path().string());
      EXPECT_EQ(text.find("nan"), std::string::npos) << name;
      EXPECT_EQ(text.find("inf"), std::string::npos) << name;
    }
    if (row.outcome == GMSTOOXU_SUCCEEDED) ExpectWholeFolder(h.p.dir.path());
    for (const auto& e : std::filesystem::directory_iterator(h.p.dir.path()))
      if (e.is_regular_file() && e.path().filename() != "site.gpr")
        folders[row.what][e.path().filename().string()] = ReadAll(e.path().string());
  }
  // The solutions' order changes nothing written.
  EXPECT_EQ(folders["MT3D, then MODFLOW"], folders["MODFLOW, then MT3D"]);
}
