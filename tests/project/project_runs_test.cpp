// Whole conversions through the C interface, as a host program runs them: sound projects whose
// objects would share a file name, lines of a kind a project converts one of, byte-order marks,
// several projects on one handle, the destination "." and a budget of fewer steps than the heads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "foundation/WithinTimeLimit.h"
#include "project/FemwaterTestMesh.h"
#include "project/GMStoOXU.h"
#include "project/ProjectSite.h"
#include "project/ProjectTestUtil.h"
#include "tools/hdf5/h5_fixture.h"
#include "tools/image/image_fixture.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

namespace fs = std::filesystem;

using Site = ProjectSite;

// Sets a handle up as the tests convert: plain field files, no subfolders, every kind.
GMStoOXU* Handle() {
  GMStoOXU* h = GMStoOXU_new();
  GMStoOXU_Compress(h, 0);
  return h;
}

// Converts a project on the handle into the folder; the outcome.
int Convert(GMStoOXU* h, const std::string& project, const std::string& out) {
  GMStoOXU_Set_Project(h, project.c_str());
  GMStoOXU_Set_Destination(h, out.c_str());
  EXPECT_EQ(GMStoOXU_parse_project(h), h);
  const int status = GMStoOXU_Last_Status(h);
  if (status == GMSTOOXU_SUCCEEDED) ExpectWholeFolder(out);
  return status;
}

int Convert(const Site& s, const std::string& project = "site.gpr") {
  GMStoOXU* h = Handle();
  const int status = Convert(h, s.in(project), s.out);
  GMStoOXU_delete(h);
  return status;
}

long Count(const std::vector<std::string>& lines, const std::string& part) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// A MODFLOW model of 2 x 2 cells in the site's folder; its superfile's name.
std::string Model(const Site& s, std::vector<std::pair<double, int>> periods = {{1.0, 2}}) {
  oxu::fixtures::ModflowModel m;
  m.folder = s.dir.path();
  m.nlay = 1, m.nrow = 2, m.ncol = 2;
  m.periods = std::move(periods);
  EXPECT_NE(oxu::fixtures::WriteModflowModel(m), "");
  return m.title + ".mfs";
}

const char* const kSideFiles[] = {"node_coordinates.xyz", "connectivity.conn", "elevations.nd", "geo_layers.nd",
                                  "mod_model.por", "mod_model.tcf", "flow_data.dwr"};

void ExpectModflowFiles(const Site& s, const std::vector<std::string>& steps) {
  for (const char* side : kSideFiles) EXPECT_TRUE(s.has(side)) << side;
  const std::string tcf = s.file("mod_model.tcf");
  for (const std::string& step : steps) {
    EXPECT_TRUE(s.has(step)) << step;
    EXPECT_NE(tcf.find(step), std::string::npos) << step << " in " << tcf;
    // The step file names the coordinate file that stands beside it.
    EXPECT_NE(s.file(step).find("node_coordinates.xyz"), std::string::npos) << step;
  }
  // The time-control file names exactly these steps.
  EXPECT_EQ(static_cast<std::size_t>(Count(Lines(tcf), ".eff")), steps.size()) << tcf;
}

// The input files of the second-line rows: two TINs, two 2-D grids, two 3-D scatter sets (each
// with a data set of its own kind), two pictures.
const char* const kTinData = "DATASET\nOBJTYPE tin\nBEGSCL\nOBJID 7\nND 3\nNAME head\nTS 0 0\n1\n2\n3\nENDDS\n";
const char* const kGridData = "DATASET\nOBJTYPE grid2d\nBEGSCL\nOBJID 0\nND 4\nNAME top\nTS 0 0\n1\n2\n3\n4\nENDDS\n";
const char* const kScatData = "DATASET\nOBJTYPE scat3d\nBEGSCL\nOBJID 4\nND 2\nNAME conc\nTS 0 0\n1\n2\nENDDS\n";
std::string Tin(const char* name) {
  return std::string("TIN\nBEGT\nID 7\nTNAM ") + name + "\nVERT 3\n0 0 10\n10 0 20\n0 10 30\nTRI 1\n1 2 3\nENDT\n";
}
std::string Scatter(const char* name) {
  return std::string("BEGSET\nNAME ") + name + "\nID 4\nIXYZ 2\n1 0 0 1\n2 1 0 2\nENDSET\n";
}
void Inputs(const Site& s) {
  s.write("a.tin", Tin("one"));
  s.write("b.tin", Tin("two"));
  s.write("t.dat", kTinData);
  s.write("a.2dg", "DIM 2 2\n0\n10\n0\n10\n");
  s.write("b.2dg", "DIM 2 2\n0\n20\n0\n20\n");
  s.write("g.dat", kGridData);
  s.write("a.sc3", Scatter("north"));
  s.write("b.sc3", Scatter("south"));
  s.write("p.dat", kScatData);
  ASSERT_TRUE(imagefixture::write_image(s.in("a.jpg"), platform::ImageFormat::Jpeg, 4, 4));
  ASSERT_TRUE(imagefixture::write_image(s.in("b.jpg"), platform::ImageFormat::Jpeg, 4, 4));
}

const std::string kBom = "\xEF\xBB\xBF";

// Value `column` of every cell row of a step file, in increasing order.
std::vector<double> CellColumn(const std::string& bytes, int column) {
  const std::vector<std::string> lines = Lines(bytes);
  std::vector<double> values;
  auto at = std::find(lines.begin(), lines.end(), "CELL_DATA_START");
  for (; at != lines.end() && ++at != lines.end();) {
    std::istringstream row(*at);
    double v = 0.0;
    for (int c = 0; c <= column; ++c) row >> v;
    values.push_back(v);
  }
  std::sort(values.begin(), values.end());
  return values;
}

// The step files hold the heads and right-face flows of their own steps (1-based), in order.
void ExpectOwnSteps(const Site& s, const std::vector<std::string>& steps) {
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE(steps[k]);
    const int step = static_cast<int>(k + 1);
    std::vector<double> heads;
    for (long long n = 0; n < 4; ++n) heads.push_back(oxu::fixtures::ModflowHead(step, n));
    EXPECT_EQ(CellColumn(s.file(steps[k]), 0), heads);
    EXPECT_EQ(CellColumn(s.file(steps[k]), 1), std::vector<double>(4, oxu::fixtures::ModflowFlow(step, 0, 0)));
  }
}

}  // namespace

// Sound projects whose objects would take one file name: each object gets files of its own (or
// the one file, written once), every file is there, and the conversion succeeds.
TEST(ProjectRuns, SoundProjectsGiveEveryObjectItsFiles) {
  const struct {
    const char* what;
    std::function<std::string(const Site&)> make;  // writes the inputs, gives the project's name
    std::function<void(const Site&, const HookCapture&)> check;
  } cases[] = {
      {"step times alike at three decimals",
       [](const Site& s) {
         EXPECT_TRUE(oxu::fixtures::WriteModflowTextProject(s.in("site.gpr"), {Model(s, {{0.001, 2}, {10.0, 2}})}));
         return std::string("site.gpr");
       },
       [](const Site& s, const HookCapture&) {
         ExpectModflowFiles(s, {"mod_model_0_0005.eff", "mod_model_0_0010.eff", "mod_model_5_001.eff",
                                "mod_model_10_001.eff"});
       }},
      {"step times equal",
       [](const Site& s) {
         EXPECT_TRUE(oxu::fixtures::WriteModflowTextProject(s.in("site.gpr"), {Model(s, {{1.0, 1}, {0.0, 1}, {1.0, 1}})}));
         return std::string("site.gpr");
       },
       [](const Site& s, const HookCapture&) {
         ExpectModflowFiles(s, {"mod_model_1_000.eff", "mod_model_1_000_2.eff", "mod_model_2_000.eff"});
         ExpectOwnSteps(s, {"mod_model_1_000.eff", "mod_model_1_000_2.eff", "mod_model_2_000.eff"});
       }},
      {"step times equal in single precision",
       [](const Site& s) {
         EXPECT_TRUE(oxu::fixtures::WriteModflowTextProject(s.in("site.gpr"), {Model(s, {{100000.0, 1}, {0.001, 1}})}));
         return std::string("site.gpr");
       },
       [](const Site& s, const HookCapture&) {
         ExpectModflowFiles(s, {"mod_model_100000_000.eff", "mod_model_100000_001.eff"});
         ExpectOwnSteps(s, {"mod_model_100000_000.eff", "mod_model_100000_001.eff"});
       }},
      {"a solution listed twice",
       [](const Site& s) {
         const std::string model = Model(s);
         h5fix::File f(s.in("site.h5"));
         f.strings("Solutions/Solution Type", {"MODFSOL", "MODFSOL"});
         f.strings("Model Files/Model Files", {model}, 64);
         EXPECT_TRUE(f.ok()) << f.error();
         return std::string("site.h5");
       },
       [](const Site& s, const HookCapture& hooks) {
         ExpectModflowFiles(s, {"mod_model_0_500.eff", "mod_model_1_000.eff"});
         EXPECT_EQ(Count(hooks.statuses(), "Converting MODFLOW data"), 1);
       }},
      {"one picture named by two image groups",
       [](const Site& s) {
         EXPECT_TRUE(imagefixture::write_image(s.in("photo.jpg"), platform::ImageFormat::Jpeg, 8, 6));
         h5fix::File f(s.in("site.h5"));
         f.strings("Images/first/Name", {"photo.jpg"});
         f.strings("Images/second/Name", {"C:\\pictures\\photo.jpg"});
         EXPECT_TRUE(f.ok()) << f.error();
         return std::string("site.h5");
       },
       [](const Site& s, const HookCapture& hooks) {
         EXPECT_EQ(s.file("photo.jpg"), ReadAll(s.in("photo.jpg")));
         EXPECT_EQ(Count(hooks.statuses(), "Copied IMAGE file"), 1);
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Site s;
    const std::string project = k.make(s);
    HookCapture hooks;
    EXPECT_STREQ(StatusName(Convert(s, project)), "SUCCEEDED") << ::testing::PrintToString(hooks.errors());
    EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
    k.check(s, hooks);
  }
}

// Project files and the lines in them: a byte-order mark before the first line (of the project
// or of a file it names) is no part of it; a second line of a kind a project converts one of is
// reported, and the line converted is the last of a MODFLOW kind and the first of the others (a
// line not converted whose file cannot be read is told with the cause, and fails nothing).
TEST(ProjectRuns, ProjectLines) {
  const struct {
    const char* what;
    std::string project;
    int status;
    std::string said;  // part of the one error (empty: none)
    std::vector<std::string> files;  // written
    std::vector<std::string> absent;
    std::pair<std::string, std::string> holds = {};  // a file written and a text it holds
  } cases[] = {
      {"byte-order mark", kBom + "TIN a.tin\nDATA t.dat\nIMAGE a.jpg\n", GMSTOOXU_SUCCEEDED, "",
       {"tin_one_elevation.eff", "one_head.gmf", "a.jpg"}, {}},
      {"byte-order mark, gzip project", "(gzip)", GMSTOOXU_SUCCEEDED, "", {"tin_one_elevation.eff", "a.jpg"}, {},
       {"tin_one_elevation.eff", "\"Linear_m\""}},
      {"second TIN line", "TIN a.tin\nTIN b.tin\nDATA t.dat\n", GMSTOOXU_WITH_ERRORS,
       "second TIN line [b.tin] at line 2 of [site.gpr] not converted: a project converts one",
       {"tin_one_elevation.eff"}, {"tin_two_elevation.eff"}},
      {"the same TIN line twice", "TIN a.tin\nTIN a.tin\nDATA t.dat\n", GMSTOOXU_SUCCEEDED, "",
       {"tin_one_elevation.eff"}, {}},
      {"second GRID2D line", "GRID2D a.2dg\nDATA g.dat\nGRID2D b.2dg\n", GMSTOOXU_WITH_ERRORS,
       "second GRID2D line [b.2dg] at line 3 of [site.gpr] not converted", {"2dg_a.eff"}, {"2dg_b.eff"}},
      {"second SCAT3D line", "SCAT3D a.sc3\nSCAT3D b.sc3\nDATA p.dat\n", GMSTOOXU_WITH_ERRORS,
       "second SCAT3D line [b.sc3] at line 2 of [site.gpr] not converted", {"3ds_north.csv"}, {"3ds_south.csv"}},
      {"second IMAGE line", "IMAGE a.jpg\nIMG b.jpg\n", GMSTOOXU_WITH_ERRORS,
       "second IMG line [b.jpg] at line 2 of [site.gpr] not converted", {"a.jpg"}, {"b.jpg"}},
      {"second IMAGE line naming a missing file", "IMAGE a.jpg\nIMAGE gone.jpg\n", GMSTOOXU_WITH_ERRORS,
       "second IMAGE line [gone.jpg] at line 2 of [site.gpr] not converted: a project converts one, and [gone.jpg] "
       "cannot be read: No such file or directory",
       {"a.jpg"}, {}},
      {"second TIN line naming a folder", "TIN a.tin\nDATA t.dat\nTIN sub.tin\n", GMSTOOXU_WITH_ERRORS,
       "second TIN line [sub.tin] at line 3 of [site.gpr] not converted: a project converts one, and [sub.tin] cannot "
       "be read: it is a folder, not a regular file",
       {"tin_one_elevation.eff"}, {}},
      {"second TIN line with TIN off", "TIN a.tin\nTIN b.tin\nIMAGE a.jpg\n", GMSTOOXU_SUCCEEDED, "", {"a.jpg"},
       {"tin_one_elevation.eff"}},
      {"second MODFLOW line", "MODFLOW old.mfs\nMODFLOW model.mfs\n", GMSTOOXU_WITH_ERRORS,
       "first MODFLOW line [old.mfs] at line 1 of [site.gpr] not converted: a project converts one, the last "
       "([model.mfs])",
       {"mod_model_1_000.eff"}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Site s;
    Inputs(s);
    if (k.project.find("MODFLOW") != std::string::npos) {
      Model(s);
      fs::copy_file(s.in("model.mfs"), s.in("old.mfs"));
    }
    fs::create_directory(s.in("sub.tin"));
    if (k.project == "(gzip)") {
      // Every file the project names starts with a mark too.
      for (const char* name : {"a.tin", "t.dat"}) s.write(name, kBom + ReadAll(s.in(name)));
      s.write("s.ini", kBom + "[Units]\nLength Units=m\n");
      WriteGzip(s.in("site.gpr"), kBom + "TIN a.tin\r\nDATA t.dat\r\nIMAGE a.jpg\r\nSTNGS s.ini\r\n");
    } else {
      s.write("site.gpr", k.project);
    }
    HookCapture hooks;
    const bool tinOff = std::string(k.what).find("TIN off") != std::string::npos;
    GMStoOXU* h = Handle();
    if (tinOff) GMStoOXU_Object_Types(h, 1, 1, 1, 1, 1, 1, 1, 0, 1);
    EXPECT_STREQ(StatusName(Convert(h, s.in("site.gpr"), s.out)), StatusName(k.status)) << ::testing::PrintToString(hooks.errors());
    GMStoOXU_delete(h);
    if (k.said.empty()) {
      EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
    } else {
      EXPECT_EQ(hooks.errors().size(), 1u) << ::testing::PrintToString(hooks.errors());
      EXPECT_EQ(Count(hooks.errors(), k.said), 1) << k.said << " in " << ::testing::PrintToString(hooks.errors());
    }
    for (const std::string& f : k.files) EXPECT_TRUE(s.has(f)) << f << " in " << ::testing::PrintToString(s.written());
    for (const std::string& f : k.absent) EXPECT_FALSE(s.has(f)) << f;
    if (!k.holds.first.empty()) {
      EXPECT_NE(s.file(k.holds.first).find(k.holds.second), std::string::npos) << s.file(k.holds.first);
    }
  }
}

// Every kind of file a project names, and the project file itself, on both roads: missing, or a
// folder, a named pipe or a device in its place. Each run returns (a pipe is never waited on),
// ends as the missing file's run does, and tells the file with its path and what it is. A
// superfile not converted (a later one is) is told with its cause, and the run goes on.
TEST(ProjectRuns, InputsThatAreMissingOrNoRegularFiles) {
  const auto femwater = [](const Site& s) {
    s.write("model.fws", "GEOM mesh.3dm\n");
    s.write("mesh.3dm", kFemwaterMesh);
    s.write("site.gpr", "FEMWATER model.fws\n");
  };
  const struct {
    const char* what;
    std::function<void(const Site&)> make;  // writes the project "site.gpr" and what it names
    std::string file;                       // made unusable
    int status;                             // the outcome of every row
    std::string said;                       // an error holds it, then the file and its cause
    const char* missing = nullptr;          // the cause of a missing file, where its reader words it so
  } cases[] = {
      {"project file", [](const Site& s) { s.write("site.gpr", "TIN a.tin\nDATA t.dat\n"); }, "site.gpr",
       GMSTOOXU_FAILED, "Error opening project file"},
      {"DATA", [](const Site& s) { s.write("site.gpr", "TIN a.tin\nDATA t.dat\n"); }, "t.dat", GMSTOOXU_FAILED,
       "Add_Dataset - Error opening"},
      {"TIN", [](const Site& s) { s.write("site.gpr", "TIN a.tin\nDATA t.dat\n"); }, "a.tin", GMSTOOXU_FAILED, ""},
      {"GRID2D", [](const Site& s) { s.write("site.gpr", "GRID2D a.2dg\nDATA g.dat\n"); }, "a.2dg",
       GMSTOOXU_FAILED, ""},
      {"SCAT3D", [](const Site& s) { s.write("site.gpr", "SCAT3D a.sc3\nDATA p.dat\n"); }, "a.sc3",
       GMSTOOXU_FAILED, ""},
      {"IMAGE", [](const Site& s) { s.write("site.gpr", "IMAGE a.jpg\n"); }, "a.jpg", GMSTOOXU_FAILED, ""},
      {"STNGS",
       [](const Site& s) {
         s.write("s.ini", "[Units]\nLength Units=m\n");
         s.write("site.gpr", "TIN a.tin\nDATA t.dat\nSTNGS s.ini\n");
       },
       "s.ini", GMSTOOXU_FAILED, "Cannot read the settings file"},
      {"FEMWATER solution", femwater, "model.fws", GMSTOOXU_FAILED, ""},
      {"FEMWATER mesh", femwater, "mesh.3dm", GMSTOOXU_FAILED, ""},
      {"MODFLOW superfile",
       [](const Site& s) {
         Model(s);
         s.write("site.gpr", "MODFLOW model.mfs\n");
       },
       "model.mfs", GMSTOOXU_FAILED, "Cannot open the superfile"},
      {"MODFLOW superfile of an HDF5 project",
       [](const Site& s) {
         Model(s);
         ASSERT_TRUE(oxu::fixtures::WriteModflowHdf5Project(s.in("site.gpr"), {"model.mfs"}));
       },
       "model.mfs", GMSTOOXU_FAILED, "Cannot open the superfile"},
      // A budget file the model names: told by its own name, on both roads (a missing one in the
      // reader's own words).
      {"MODFLOW budget file",
       [](const Site& s) {
         Model(s);
         s.write("site.gpr", "MODFLOW model.mfs\n");
       },
       "model.ccf", GMSTOOXU_WITH_ERRORS, "", "file not found"},
      {"MODFLOW budget file of an HDF5 project",
       [](const Site& s) {
         Model(s);
         ASSERT_TRUE(oxu::fixtures::WriteModflowHdf5Project(s.in("site.gpr"), {"model.mfs"}));
       },
       "model.ccf", GMSTOOXU_WITH_ERRORS, "", "file not found"},
      {"HDF5 project file",
       [](const Site& s) {
         Model(s);
         ASSERT_TRUE(oxu::fixtures::WriteModflowHdf5Project(s.in("site.gpr"), {"model.mfs"}));
       },
       "site.gpr", GMSTOOXU_FAILED, "Error opening project file"},
      // A list entry not converted: told with its cause, on both roads, and the last converted.
      {"first superfile of two",
       [](const Site& s) {
         Model(s);
         fs::copy_file(s.in("model.mfs"), s.in("old.mfs"));
         s.write("site.gpr", "MODFLOW old.mfs\nMODFLOW model.mfs\n");
       },
       "old.mfs", GMSTOOXU_WITH_ERRORS,
       "first MODFLOW line [old.mfs] at line 1 of [site.gpr] not converted: a project converts one, the last "
       "([model.mfs]), and [old.mfs] cannot be read: "},
      {"first Model Files entry of two",
       [](const Site& s) {
         Model(s);
         fs::copy_file(s.in("model.mfs"), s.in("old.mfs"));
         ASSERT_TRUE(oxu::fixtures::WriteModflowHdf5Project(s.in("site.gpr"), {"old.mfs", "model.mfs"}));
       },
       "old.mfs", GMSTOOXU_WITH_ERRORS,
       "/site.gpr] not converted: a project converts one superfile (.mfs), the last ([model.mfs]), and [old.mfs] "
       "cannot be read: "},
  };
  const struct {
    const char* what;
    std::string cause;
  } kinds[] = {{"missing", "No such file or directory"},
               {"a folder", "it is a folder, not a regular file"},
               {"a named pipe", "it is a named pipe, not a regular file"},
               {"a device", "it is a device, not a regular file"}};
  for (const auto& c : cases)
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(c.what) + ", " + k.what);
      Site s;
      Inputs(s);
      c.make(s);
      const std::string path = s.in(c.file);
      fs::remove(path);
      const std::string kind = k.what;
      if (kind == "a folder") fs::create_directory(path);
      if (kind == "a named pipe") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      }
      if (kind == "a device") fs::create_symlink("/dev/null", path);
      int status = GMSTOOXU_NOT_RUN;
      std::vector<std::string> errors;
      if (!ReturnsWithin(
              [&] {
                HookCapture hooks;
                status = Convert(s);
                errors = hooks.errors();
              },
              {path}))
        continue;
      EXPECT_STREQ(StatusName(status), StatusName(c.status)) << ::testing::PrintToString(errors);
      // The message names the file (the project file by its name) and says why.
      const std::string named = c.file == "site.gpr" ? "[site.gpr]" : c.file;
      const std::string cause = kind == "missing" && c.missing != nullptr ? c.missing : k.cause;
      EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                              [&](const std::string& e) {
                                const std::size_t at = e.find(c.said);
                                return at != std::string::npos && e.find(named, at) != std::string::npos &&
                                       e.find(cause, at) != std::string::npos;
                              }))
          << c.said << " ... " << named << " ... " << cause << " in " << ::testing::PrintToString(errors);
    }
}

// Projects converted one after another on one handle, in every order of the two roads, give
// what each gives on a handle of its own: the outcome, the messages and the files.
TEST(ProjectRuns, ProjectsOneAfterAnotherOnOneHandle) {
  TempDir root;
  struct Result {
    int status;
    std::vector<std::string> errors;
    std::map<std::string, std::string> files;
  };
  // Three projects, each in a folder of its own: an HDF5 MODFLOW solution, a text project with a
  // MODFLOW model, a TIN with a data set and settings, and a text TIN without either.
  std::map<std::string, std::string> projects;
  for (const char* name : {"h5", "text", "tin"}) {
    const std::string folder = root / name;
    fs::create_directory(folder);
    oxu::fixtures::ModflowModel m;
    m.folder = folder;
    m.nlay = 1, m.nrow = 2, m.ncol = 2;
    ASSERT_NE(oxu::fixtures::WriteModflowModel(m), "");
    WriteBytes(folder + "/a.tin", Tin("one"));
    WriteBytes(folder + "/t.dat", kTinData);
    WriteBytes(folder + "/s.ini", "[Units]\nLength Units=m\n");
    projects[name] = folder + "/site.gpr";
  }
  h5fix::File f(projects["h5"]);
  f.strings("Solutions/Solution Type", {"MODFSOL"});
  f.strings("Model Files/Model Files", {"model.mfs"}, 64);
  f.close();
  ASSERT_TRUE(f.ok()) << f.error();
  WriteBytes(projects["text"], "MODFLOW model.mfs\nTIN a.tin\nDATA t.dat\nSTNGS s.ini\n");
  WriteBytes(projects["tin"], "TIN a.tin\n");

  int outs = 0;
  auto run = [&](GMStoOXU* h, const std::string& project) {
    const std::string out = root / ("out" + std::to_string(++outs));
    fs::create_directory(out);
    HookCapture hooks;
    Result r{Convert(h, projects[project], out), hooks.errors(), {}};
    for (const auto& e : fs::directory_iterator(out)) r.files[e.path().filename().string()] = ReadAll(e.path().string());
    return r;
  };
  std::map<std::string, Result> alone;
  for (const auto& [name, path] : projects) {
    GMStoOXU* h = Handle();
    alone[name] = run(h, name);
    GMStoOXU_delete(h);
    EXPECT_STREQ(StatusName(alone[name].status), "SUCCEEDED") << name << ::testing::PrintToString(alone[name].errors);
    EXPECT_FALSE(alone[name].files.empty()) << name;
  }
  const std::vector<std::vector<std::string>> orders = {
      {"h5", "text"}, {"text", "h5"}, {"text", "tin"}, {"text", "text"}, {"h5", "h5", "tin"}};
  for (const auto& order : orders) {
    GMStoOXU* h = Handle();
    for (const std::string& name : order) {
      SCOPED_TRACE(::testing::PrintToString(order) + ": " + name);
      const Result r = run(h, name);
      EXPECT_STREQ(StatusName(r.status), StatusName(alone[name].status));
      EXPECT_EQ(r.errors, alone[name].errors);
      EXPECT_EQ(r.files, alone[name].files);
    }
    GMStoOXU_delete(h);
  }
}

// The destination "." is the working folder, as any other folder.
TEST(ProjectRuns, DotDestination) {
  Site s;
  s.write("site.gpr", "TIN a.tin\nDATA t.dat\n");
  s.write("a.tin", Tin("one"));
  s.write("t.dat", kTinData);
  char* was = ::getcwd(nullptr, 0);
  ASSERT_NE(was, nullptr);
  ASSERT_EQ(::chdir(s.out.c_str()), 0);
  HookCapture hooks;
  GMStoOXU* h = Handle();
  const int status = Convert(h, s.in("site.gpr"), ".");
  GMStoOXU_delete(h);
  EXPECT_EQ(::chdir(was), 0);
  std::free(was);
  EXPECT_STREQ(StatusName(status), "SUCCEEDED") << ::testing::PrintToString(hooks.errors());
  EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
  EXPECT_TRUE(s.has("tin_one_elevation.eff"));
}

// A budget file of fewer steps than the heads: the later steps hold flows of 0, never those of
// another step, and a status line says so once.
TEST(ProjectRuns, BudgetOfFewerStepsThanTheHeads) {
  Site s;
  Site shorter;
  Model(shorter, {{1.0, 1}, {1.0, 1}});
  Model(s, {{1.0, 1}, {1.0, 1}, {1.0, 1}, {1.0, 1}});
  fs::copy_file(shorter.in("model.ccf"), s.in("model.ccf"), fs::copy_options::overwrite_existing);
  EXPECT_TRUE(oxu::fixtures::WriteModflowTextProject(s.in("site.gpr"), {"model.mfs"}));
  HookCapture hooks;
  EXPECT_STREQ(StatusName(Convert(s)), "SUCCEEDED") << ::testing::PrintToString(hooks.errors());
  EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
  EXPECT_EQ(Count(hooks.statuses(), "model.ccf holds no flows of its own at steps 3-4: their flow sections are written "
                                    "without rows"),
            1)
      << ::testing::PrintToString(hooks.statuses());
  ExpectModflowFiles(s, {"mod_model_1_000.eff", "mod_model_2_000.eff", "mod_model_3_000.eff", "mod_model_4_000.eff"});
  // The flows of the cell rows (words 1 to 3) of steps 3 and 4 are 0.
  auto flows = [&](const std::string& step) {
    std::vector<std::string> rows;
    bool cells = false;
    for (const std::string& line : Lines(s.file(step))) {
      if (line == "CELL_DATA_START") {
        cells = true;
        continue;
      }
      if (!cells) continue;
      std::istringstream words(line);
      std::string head, a, b, c;
      words >> head >> a >> b >> c;
      rows.push_back(a + " " + b + " " + c);
    }
    return rows;
  };
  EXPECT_FALSE(flows("mod_model_2_000.eff").empty());
  EXPECT_NE(flows("mod_model_1_000.eff"), flows("mod_model_2_000.eff"));
  for (const char* step : {"mod_model_3_000.eff", "mod_model_4_000.eff"}) {
    const std::vector<std::string> rows = flows(step);
    EXPECT_EQ(rows.size(), flows("mod_model_2_000.eff").size()) << step;
    for (const std::string& row : rows) {
      std::istringstream words(row);
      double a = 1, b = 1, c = 1;
      words >> a >> b >> c;
      EXPECT_TRUE(a == 0.0 && b == 0.0 && c == 0.0) << step << ": " << row;
    }
  }
}
