// HDF5 projects: the module walk's order and flags, the material table read beside "Ini",
// property lookups in "Ini", and damaged groups reported and skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "converters/gms/Hdf5.h"
#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/ProjectSite.h"
#include "project/ProjectTestUtil.h"
#include "tools/hdf5/h5_fixture.h"

namespace {

// The kinds of the builders that ran, in order, from their one message about an empty or
// invalid group (the pending builders say their kind first).
std::vector<std::string> BuildersRun(const std::vector<std::string>& messages) {
  static const std::pair<std::string, std::string> kSaid[] = {
      {"2D Grid : ", "GRID2D"},         {"Invalid 2D Grid in Group", "GRID2D"},
      {"2D Scatter Point : ", "SCAT2D"}, {"Invalid 2D Scatter Point", "SCAT2D"},
      {"3D Scatter Point : ", "SCAT3D"}, {"Invalid 3D Scatter Point", "SCAT3D"},
      {"TIN : ", "TIN"},                 {"Invalid TIN in Group", "TIN"}};
  std::vector<std::string> kinds;
  for (const std::string& e : messages) {
    const auto said = std::find_if(std::begin(kSaid), std::end(kSaid),
                                   [&](const auto& k) { return e.rfind(k.first, 0) == 0; });
    if (said != std::end(kSaid))
      kinds.push_back(said->second);
    else if (e.find(" : Write_File - ") != std::string::npos)
      kinds.push_back(e.substr(0, e.find(' ')));
  }
  return kinds;
}

std::vector<std::string> Others(const std::vector<std::string>& errors) {
  std::vector<std::string> rest;
  for (const std::string& e : errors)
    if (e.find(" : Write_File - ") == std::string::npos) rest.push_back(e);
  return rest;
}

struct H5Project {
  TempDir dir;
  std::string path = dir / "site.gpr";
  GMStoOXU c;
  void convert() {
    c.project_file.SetFile(path.c_str());
    c.set_destination(dir.path().c_str());
    EXPECT_TRUE(c.parse_header());
    EXPECT_TRUE(c.hdf5_project);
  }
};

// The position and name that the material lookup gives for `id`.
std::pair<int, std::string> LookedUp(const GMStoOXU& c, int id) {
  int index = 0;
  String name;
  c.lookup_material(id, index, name);
  return {index, name.c_str()};
}

}  // namespace

TEST(Hdf5Scan, ModulesRunTheirBuildersInNameOrder) {
  HookCapture hooks;
  H5Project p;
  {
    h5fix::File f(p.path);
    f.group("TINModule/tin b").group("TINModule/tin a").doubles("TINModule/not a group", {1});
    f.group("2DScatterModule/set 1").group("2DScatterModule/set 2");
    f.group("Images/photo").group("2DGridModule").group("BoreholeModule").group("Unknown/x");
    f.strings("Solutions/Solution Type", {"MT3DSOL", "FEMWSOL", "MODFSOL"}).group("Model Files");
    f.doubles("Zdata", {1, 2});
    ASSERT_TRUE(f.ok()) << f.error();
  }
  // The borehole, image and FEMWATER builders read their groups for real: off here.
  p.c.do_borehole = p.c.do_image = p.c.do_femwater = false;
  p.convert();
  const auto& s = hooks.statuses();
  EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + 3),
            (std::vector<std::string>{"Opening file", p.path, "New file type"}));
  // Each solution's builder opens with its own lines; the group has no model file list.
  const std::vector<std::string> solutions = {std::string(60, '_') + "\n",
                                              "Converting MT3D data into the TCF file format.\n\n",
                                              "Doing mt3d solution", std::string(60, '_') + "\n",
                                              "Converting MODFLOW data to the TCF file format.\n\n"};
  auto at = s.begin();
  for (const std::string& line : solutions) {
    at = std::find(at, s.end(), line);
    EXPECT_NE(at, s.end()) << line;
  }
  // A member of a module that is no group is reported, and still runs the builder, which says so.
  EXPECT_EQ(BuildersRun(hooks.all()),
            (std::vector<std::string>{"GRID2D", "SCAT2D", "SCAT2D", "MT3D", "MODFLOW", "TIN", "TIN", "TIN"}));
  const auto others = Others(hooks.errors());
  ASSERT_EQ(others.size(), 1u) << ::testing::PrintToString(others);
  EXPECT_EQ(others[0].rfind("GMStoOXU : parse_header - HDF5 group [TINModule/not a group] skipped: ", 0), 0u)
      << others[0];
  EXPECT_EQ(GMStoOXU_Last_Status(&p.c), GMSTOOXU_FAILED);
  EXPECT_EQ(p.c.ini_group, -1);
}

// The builders that run under the flags, and the outcome: a solution to convert without a
// readable "Model Files" group, or an object of a module that is no group, is reported naming
// the group and fails the run.
TEST(Hdf5Scan, FlagsAndAMissingModelFilesGroup) {
  const struct {
    const char* what;
    std::function<void(h5fix::File&)> make;
    const char* off;  // kinds switched off, of "SMGI" (2-D scatter, MT3D, 2-D grid, image)
    std::vector<std::string> run;
    const char* group;  // the group reported, or none
    int status;
  } cases[] = {
      {"no Model Files",
       [](h5fix::File& f) {
         f.group("2DScatterModule/set 1").group("TINModule/t").group("2DGridModule");
         f.vlen_strings("Solutions/Solution Type", {"MODFSOL", "MT3DSOL"});
       },
       "SMG", {"TIN"}, "Model Files", GMSTOOXU_FAILED},
      {"Model Files a data set",
       [](h5fix::File& f) { f.strings("Solutions/Solution Type", {"MODFSOL"}).doubles("Model Files", {1}); },
       "", {}, "Model Files", GMSTOOXU_FAILED},
      {"no Model Files for kinds that are off",
       [](h5fix::File& f) { f.strings("Solutions/Solution Type", {"MT3DSOL", "OTHER"}).group("Images"); },
       "M", {}, nullptr, GMSTOOXU_SUCCEEDED},
      {"an image that is no group",
       [](h5fix::File& f) { f.doubles("Images/photo", {1}); },
       "", {}, "Images/photo", GMSTOOXU_FAILED},
      {"an image that is no group, images off",
       [](h5fix::File& f) { f.doubles("Images/photo", {1}); },
       "I", {}, nullptr, GMSTOOXU_SUCCEEDED},
      {"a module that is no group", [](h5fix::File& f) { f.doubles("Images", {1}); }, "", {}, "Images", GMSTOOXU_FAILED},
      {"a module that is no group, its kind off", [](h5fix::File& f) { f.doubles("Images", {1}); }, "I", {}, nullptr,
       GMSTOOXU_SUCCEEDED},
      {"Solutions a data set", [](h5fix::File& f) { f.strings("Solutions", {"MODFSOL"}).group("Model Files"); }, "", {},
       "Solutions", GMSTOOXU_FAILED},
      {"Model Files with MT3D off",
       [](h5fix::File& f) { f.vlen_strings("Solutions/Solution Type", {"MODFSOL", "MT3DSOL"}).group("Model Files"); },
       "M", {"MODFLOW"}, nullptr, GMSTOOXU_FAILED},  // the group holds no model file list
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    H5Project p;
    {
      h5fix::File f(p.path);
      k.make(f);
      ASSERT_TRUE(f.ok()) << f.error();
    }
    const std::string off = k.off;
    p.c.do_scat2d = off.find('S') == std::string::npos;
    p.c.do_mt3d = off.find('M') == std::string::npos;
    p.c.do_grid2d = off.find('G') == std::string::npos;
    p.c.do_image = off.find('I') == std::string::npos;
    p.convert();
    EXPECT_EQ(BuildersRun(hooks.errors()), k.run);
    const auto others = Others(hooks.errors());
    if (k.group == nullptr) {
      EXPECT_TRUE(others.empty()) << ::testing::PrintToString(others);
    } else {
      ASSERT_EQ(others.size(), 1u) << ::testing::PrintToString(others);
      EXPECT_EQ(others[0].rfind("GMStoOXU : parse_header - HDF5 group [" + std::string(k.group) + "] skipped: ", 0), 0u)
          << others[0];
    }
    EXPECT_EQ(GMStoOXU_Last_Status(&p.c), k.status);
  }
}

TEST(Hdf5Scan, MaterialIsReadBesideIniAndLooksUp) {
  for (bool variable : {false, true}) {
    SCOPED_TRACE(variable ? "variable-length names" : "fixed-length names");
    HookCapture hooks;
    H5Project p;
    {
      h5fix::File f(p.path);
      f.strings("Ini/Names", {"Units", "Length Units"}).strings("Ini/Values", {"", "m"});
      f.ints("Material/Id", {0, 1, 2});
      if (variable)
        f.vlen_strings("Material/Name", {"none", "sand", "clay"});
      else
        f.strings("Material/Name", {"none", "sand", "clay"}, 16);
      ASSERT_TRUE(f.ok()) << f.error();
    }
    p.convert();
    ASSERT_EQ(p.c.material_ids.size, 3);
    EXPECT_EQ((std::vector<int>(p.c.material_ids.data, p.c.material_ids.data + 3)), (std::vector<int>{1, 2, 2}));
    ASSERT_EQ(p.c.material_names.size, 3);
    EXPECT_STREQ(p.c.material_names.data[0].c_str(), "sand");
    EXPECT_STREQ(p.c.material_names.data[1].c_str(), "clay");
    EXPECT_STREQ(p.c.material_names.data[2].c_str(), "");
    EXPECT_EQ(LookedUp(p.c, 2), (std::pair<int, std::string>{1, "clay"}));
    EXPECT_EQ(LookedUp(p.c, 0), (std::pair<int, std::string>{-1, ""}));
    EXPECT_TRUE(Others(hooks.errors()).empty());
    EXPECT_EQ(GMStoOXU_Last_Status(&p.c), GMSTOOXU_SUCCEEDED);
  }
}

TEST(Hdf5Scan, MaterialTablesOfUnequalLengthsAreSaid) {
  HookCapture hooks;
  H5Project p;
  {
    h5fix::File f(p.path);
    f.ints("Material/Id", {0, 1, 2});
    f.strings("Material/Name", {"none", "sand"}, 16);
    ASSERT_TRUE(f.ok()) << f.error();
  }
  p.convert();
  const auto others = Others(hooks.errors());
  ASSERT_EQ(others.size(), 1u);
  EXPECT_NE(others[0].find("HDF5 group [Material] of ["), std::string::npos) << others[0];
  EXPECT_NE(others[0].find("] holds 3 material ids and 2 names; a material without a name is written unnamed"),
            std::string::npos)
      << others[0];
  EXPECT_EQ(LookedUp(p.c, 1), (std::pair<int, std::string>{0, "sand"}));
  EXPECT_EQ(LookedUp(p.c, 2), (std::pair<int, std::string>{1, ""}));
  EXPECT_EQ(GMStoOXU_Last_Status(&p.c), GMSTOOXU_WITH_ERRORS);
}

TEST(Hdf5Scan, PropertiesAreLookedUpInTheIniGroup) {
  TempDir dir;
  const std::string path = dir / "ini.h5";
  {
    h5fix::File f(path);
    f.strings("Ini/Names", {"Display", "Length Units", "Units", "Mass Units", "Length Units", "Other", "Time Units"});
    f.strings("Ini/Values", {"", "inches", "", "kg", "m", "", "d"}, 8);
    f.strings("Short/Names", {"Units", "Length Units"}).strings("Short/Values", {""});
    f.ints("Bad/Names", {1, 2});
    ASSERT_TRUE(f.ok()) << f.error();
  }
  oxu::h5::Handle file, ini, shortIni, bad;
  std::string why;
  ASSERT_TRUE(oxu::h5::OpenFile(path, file, why)) << why;
  ASSERT_TRUE(oxu::h5::OpenGroup(file.get(), "Ini", ini, why));
  ASSERT_TRUE(oxu::h5::OpenGroup(file.get(), "Short", shortIni, why));
  ASSERT_TRUE(oxu::h5::OpenGroup(file.get(), "Bad", bad, why));

  HookCapture hooks;
  GMStoOXU c;
  String value;
  c.lookup_property("Units", "Length Units", value);  // no "Ini" group
  EXPECT_STREQ(value.c_str(), "");
  c.ini_group = ini.get();
  c.lookup_property("Units", "Length Units", value);
  EXPECT_STREQ(value.c_str(), "m");
  c.lookup_property("Units", "Time Units", value);  // searched on past the next section
  EXPECT_STREQ(value.c_str(), "d");
  c.lookup_property("Units", "Concentration Units", value);
  EXPECT_STREQ(value.c_str(), "");
  // Tables of unequal lengths are told once, whichever setting is looked up.
  c.ini_group = shortIni.get();
  c.lookup_property("Units", "Length Units", value);
  c.lookup_property("Units", "Length Units", value);
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"GMStoOXU : lookup_property - HDF5 group [Ini] of [] holds 2 names "
                                                     "and 1 values; a setting without a value reads as not set\n"});
  // A table of the wrong type finds nothing, and is told once for the group.
  c.ini_group = bad.get();
  c.lookup_property("Units", "Length Units", value);
  c.lookup_property("Units", "Time Units", value);
  c.ini_group = -1;
  EXPECT_EQ(hooks.statuses(), (std::vector<std::string>{"Section Units, Key Length Units, not found.",
                                                        "Section Units, Key Concentration Units, not found.",
                                                        "Unmatch ini file found for Section Units, Key Length Units",
                                                        "Unmatch ini file found for Section Units, Key Length Units",
                                                        "Section Units, Key Length Units, not found.",
                                                        "Section Units, Key Time Units, not found."}));
  ASSERT_EQ(hooks.errors().size(), 2u) << ::testing::PrintToString(hooks.errors());
  EXPECT_NE(hooks.errors()[1].find("HDF5 group [Ini] of [") , std::string::npos) << hooks.errors()[1];
  // The table is named by its full path and its file.
  EXPECT_NE(hooks.errors()[1].find("\"/Bad/Names\" in [" + path + "]: the elements are not strings"), std::string::npos)
      << hooks.errors()[1];
}

TEST(Hdf5Scan, DamagedGroupsAreSaidAndSkipped) {
  HookCapture hooks;
  H5Project p;
  {
    h5fix::File f(p.path);
    f.ints("Material/Id", {0, 1, 2}, {3, 1});  // two-dimensional
    f.strings("Material/Name", {"a", "b", "c"});
    f.ints("Solutions/Solution Type", {1, 2}).group("Model Files");
    f.group("TINModule/t");
    ASSERT_TRUE(f.ok()) << f.error();
  }
  p.convert();
  EXPECT_EQ(p.c.material_ids.size, 0);
  EXPECT_EQ(p.c.material_names.size, 0);
  EXPECT_EQ(BuildersRun(hooks.errors()), std::vector<std::string>{"TIN"});
  const auto others = Others(hooks.errors());
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0].rfind("GMStoOXU : parse_header - HDF5 group [Material] skipped: ", 0), 0u) << others[0];
  EXPECT_EQ(others[1].rfind("GMStoOXU : parse_header - HDF5 group [Solutions] skipped: ", 0), 0u) << others[1];
  EXPECT_EQ(GMStoOXU_Last_Status(&p.c), GMSTOOXU_FAILED);

  // Every cut of a small project either opens or is a text project; nothing breaks.
  const std::string whole = ReadAll(p.path);
  HookCapture quiet;
  for (std::size_t n : {std::size_t{8}, whole.size() / 4, whole.size() / 2, whole.size() - 16}) {
    H5Project cut;
    WriteBytes(cut.path, whole.substr(0, n));
    cut.c.project_file.SetFile(cut.path.c_str());
    cut.c.parse_header();
  }
}

// An HDF5 file that holds none of a GMS project's groups is said to be no project.
TEST(Hdf5Scan, AnHdf5FileThatIsNoProjectIsSaid) {
  HookCapture hooks;
  H5Project p;
  {
    h5fix::File f(p.path);
    f.doubles("Results/Values", {1.0, 2.0});
    ASSERT_TRUE(f.ok()) << f.error();
  }
  p.convert();
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"GMStoOXU : parse_header - [site.gpr] is an HDF5 file but not a "
                                                     "GMS project; nothing converted.\n"});
  EXPECT_EQ(GMStoOXU_Last_Status(&p.c), GMSTOOXU_FAILED);
}

// An HDF5 project is known by its signature without the library; when the library cannot be
// loaded (missing, or a library of no HDF5 functions) the run fails through the error hook with
// the library's name and the loader's reason, and writes nothing.
TEST(Hdf5Scan, ALibraryThatCannotBeLoadedFailsTheRunWithTheReason) {
  struct Restore {
    ~Restore() { oxu::h5::UseLibrary(nullptr); }
  } restore;
  const struct {
    const char* library;
    const char* reason;
  } cases[] = {{"liboxu-no-such-hdf5.so.0", "cannot be loaded: liboxu-no-such-hdf5.so.0: cannot open shared object file"},
               {"libz.so.1", "has no H5"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.library);
    HookCapture hooks;
    H5Project p;
    {
      h5fix::File f(p.path);
      f.strings("Solutions/Solution Type", {"MODFSOL"}).strings("Model Files/Model Files", {"site.mfs"});
      ASSERT_TRUE(f.ok()) << f.error();
    }
    ASSERT_FALSE(oxu::h5::UseLibrary(k.library));
    GMStoOXU_Object_Types(&p.c, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    p.convert();
    EXPECT_EQ(GMStoOXU_Last_Status(&p.c), GMSTOOXU_FAILED);
    ASSERT_EQ(hooks.errors().size(), 1u) << ::testing::PrintToString(hooks.errors());
    const std::string& said = hooks.errors()[0];
    EXPECT_EQ(said.rfind("GMStoOXU : parse_header - Error opening project file [site.gpr]: the HDF5 library " +
                             std::string(k.library) + " ",
                         0),
              0u)
        << said;
    EXPECT_NE(said.find(k.reason), std::string::npos) << said;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(p.dir.path()), {}), 1) << "only the project";
    oxu::h5::UseLibrary(nullptr);
  }
}

// What only the fill value backs is budgeted over a conversion: each data set once, however many
// links lead to it; the deflate allowance only where deflate is in the filter pipeline.
TEST(Hdf5Scan, FillValueBytesAreBudgetedOverTheRun) {
  TempDir dir;
  const std::string path = dir / "fill.h5";
  constexpr std::uint64_t kCount = 1u << 18;  // 2 MiB of doubles, past the 1 MiB read without a check
  std::vector<double> varied(8192);
  for (std::size_t i = 0; i < varied.size(); ++i) varied[i] = 0.37 * static_cast<double>(i * i % 977);
  {
    h5fix::File f(path);
    f.chunked("a", kCount, 1024, 1.0, 0, {1.0});
    f.chunked("b", kCount, 1024, 1.0, 0, {1.0});
    f.soft_link("a again", "/a");
    f.chunked("plain", kCount, 1024, 1.0, 0, varied);
    f.chunked("deflated", kCount, 1024, 1.0, 0, varied, true);
    ASSERT_TRUE(f.ok()) << f.error();
  }
  oxu::h5::Handle file;
  std::string why;
  ASSERT_TRUE(oxu::h5::OpenFile(path, file, why)) << why;
  const oxu::h5::ArrayLimits limits{1, kCount};
  std::vector<double> values;
  {
    oxu::h5::FillBudget budget(3u << 20);  // room for one of the two
    EXPECT_TRUE(oxu::h5::ReadDoubles(file.get(), "a", values, limits, why)) << why;
    EXPECT_TRUE(oxu::h5::ReadDoubles(file.get(), "a again", values, limits, why)) << why;
    EXPECT_FALSE(oxu::h5::ReadDoubles(file.get(), "b", values, limits, why));
    EXPECT_EQ(why.rfind("\"b\": 262144 elements, of which the file stores 8192 bytes (more than the ", 0), 0u) << why;
  }
  // Without a budget each read stands alone.
  EXPECT_TRUE(oxu::h5::ReadDoubles(file.get(), "b", values, limits, why)) << why;
  {
    // 64 KiB stored: no deflate, no more than that backs; deflated, up to 1032 times that may.
    oxu::h5::FillBudget budget(1u << 20);
    EXPECT_FALSE(oxu::h5::ReadDoubles(file.get(), "plain", values, limits, why));
    EXPECT_TRUE(oxu::h5::ReadDoubles(file.get(), "deflated", values, limits, why)) << why;
    EXPECT_EQ(values.size(), kCount);
  }
  // A read may take only the first elements of a longer data set.
  oxu::h5::ArrayLimits first = limits;
  first.take = 3;
  ASSERT_TRUE(oxu::h5::ReadDoubles(file.get(), "plain", values, first, why)) << why;
  EXPECT_EQ(values, (std::vector<double>{varied[0], varied[1], varied[2]}));
}

// One kind of loss, one outcome, whichever path of the file holds it: a settings or material
// table lost (its group, or a table inside it, of the wrong kind) is damage the run goes on past;
// a solution table lost fails the run. Each is told once, naming the object's full path.
TEST(Hdf5Scan, EveryWrongKindPathOfALossHasOneOutcome) {
  struct Case {
    const char* what;
    std::function<void(h5fix::File&)> make;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"Material a data set", [](h5fix::File& f) { f.doubles("Material", {1}); }, GMSTOOXU_WITH_ERRORS, "\"/Material\" in ["},
      {"Material/Id a group",
       [](h5fix::File& f) { f.group("Material/Id").strings("Material/Name", {"a"}); },
       GMSTOOXU_WITH_ERRORS, "\"/Material/Id\" in ["},
      {"Material/Name a group",
       [](h5fix::File& f) { f.ints("Material/Id", {1}).group("Material/Name"); },
       GMSTOOXU_WITH_ERRORS, "\"/Material/Name\" in ["},
      {"Ini a data set", [](h5fix::File& f) { f.doubles("Ini", {1}); }, GMSTOOXU_WITH_ERRORS, "\"/Ini\" in ["},
      {"Ini/Names a group", [](h5fix::File& f) { f.group("Ini/Names"); }, GMSTOOXU_WITH_ERRORS, "\"/Ini/Names\" in ["},
      {"Ini/Values a group",
       [](h5fix::File& f) { f.strings("Ini/Names", {"Units", "Length Units"}).group("Ini/Values"); },
       GMSTOOXU_WITH_ERRORS, "\"/Ini/Values\" in ["},
      {"Solutions a data set", [](h5fix::File& f) { f.doubles("Solutions", {1}); }, GMSTOOXU_FAILED, "\"/Solutions\" in ["},
      {"Solutions/Solution Type a group", [](h5fix::File& f) { f.group("Solutions/Solution Type"); }, GMSTOOXU_FAILED,
       "\"/Solutions/Solution Type\" in ["},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    H5Project p;
    {
      h5fix::File f(p.path);
      f.strings("TINModule/a/PROPERTIES/Name", {"t"});
      f.doubles("TINModule/a/Nodes/NodeLocs", {0, 0, 1, 9, 0, 2, 0, 9, 3}, {3, 3});
      f.ints("TINModule/a/Elements/Nodeids", {1, 2, 3});
      k.make(f);
      ASSERT_TRUE(f.ok()) << f.error();
    }
    p.convert();
    EXPECT_STREQ(StatusName(GMStoOXU_Last_Status(&p.c)), StatusName(k.status));
    ASSERT_EQ(hooks.errors().size(), 1u) << ::testing::PrintToString(hooks.errors());
    EXPECT_NE(hooks.errors()[0].find(k.said + p.path + "]"), std::string::npos) << hooks.errors()[0];
    // The same files whichever path the loss stands at.
    EXPECT_TRUE(std::filesystem::exists(p.dir / "tin_t_elevation.gmf"));
  }
}
