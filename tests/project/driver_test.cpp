// The project driver: text projects routed line by line to the builders, the builders run in
// their order, HDF5 projects told apart by their header, and bad input reported through the
// hooks.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <algorithm>
#include <cctype>
#include <random>

#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

const std::string kRule = std::string(60, '_') + "\n";

// Each builder's messages name its kind; the builders run in this order.
const std::vector<std::vector<std::string>> kBuilderMarks = {
    {"MODFLOW"}, {"MT3D"},           {"FEMWATER"}, {"IMAGE"}, {"SCAT2D", "2D Scatter"}, {"SCAT3D", "3D Scatter"},
    {"TIN"},     {"GRID2D", "2D Grid"}, {"BORE", "Bore"}};

// The index of the first message after `from` that names one of the marks; -1 when none does.
int FirstMention(const std::vector<std::string>& messages, std::size_t from, const std::vector<std::string>& marks) {
  for (std::size_t i = from; i < messages.size(); ++i)
    for (const std::string& m : marks)
      if (messages[i].find(m) != std::string::npos) return static_cast<int>(i);
  return -1;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST(ProjectDriver, TextProjectLinesAreEchoedAndRoutedAndBuildersRunInOrder) {
  HookCapture hooks;
  TempDir dir;
  const std::string project = dir / "Site.gpr";
  // The last line has no line end: it is acted on all the same.
  WriteBytes(project,
             "# MODFLOW commented.mfs\r\n"
             "MODFLOW model.mfs\r\n"
             "modflow lower.mfs\n"
             "MODFLOWX prefix.mfs\n"
             "\n"
             "STNGS settings.ini\n"
             "UNKNOWN thing\n"
             "TIN\n"
             "MT3DSOL \"My Model.mts\"\n"
             "GRID2D grid.2dg");
  GMStoOXU c;
  GMStoOXU_Set_Project(&c, project.c_str());
  GMStoOXU_Set_Destination(&c, dir.path().c_str());
  EXPECT_TRUE(c.parse_header());

  const std::string base = Lower(dir.path()) + "/";
  const std::vector<std::string> head = {"Opening file", project, "Old file type", "file opened normally\n",
                                      "Using compressed .efz file format.", kRule, "Parsing Project file.\n\n",
                                      "MODFLOW model.mfs", "MODFLOW file detected! model.mfs\n",
                                      "modflow lower.mfs", "MODFLOWX prefix.mfs", "STNGS settings.ini",
                                      "STNGS file detected! settings.ini\n", "UNKNOWN thing", "TIN",
                                      "TIN file detected! \n", "MT3DSOL \"My Model.mts\"",
                                      "MODFLOW file detected! My Model.mts\n", "GRID2D grid.2dg",
                                      "GRID2D file detected! grid.2dg\n",
                                      " - Project file read - Converting files\n"};
  ASSERT_GE(hooks.statuses().size(), head.size());
  EXPECT_EQ(std::vector<std::string>(hooks.statuses().begin(), hooks.statuses().begin() + head.size()), head);
  ASSERT_EQ(c.modflow_builder.files.size(), 2u);
  // The builders get the paths as they stand on disk: the caller's case.
  EXPECT_EQ(std::string(c.modflow_builder.files[0].c_str()), dir / "model.mfs");
  EXPECT_EQ(std::string(c.modflow_builder.files[1].c_str()), dir / "My Model.mts");
  ASSERT_EQ(c.mt3d_builder.files.size(), 1u);
  EXPECT_EQ(std::string(c.mt3d_builder.files[0].c_str()), dir / "model.mfs");
  ASSERT_EQ(c.tin_builder.files.size(), 1u);
  EXPECT_EQ(std::string(c.tin_builder.files[0].c_str()), dir.path());
  ASSERT_EQ(c.grid2d_builder.files.size(), 1u);
  EXPECT_EQ(std::string(c.settings_file.GetFilePath().c_str()), base + "settings.ini");

  // Every builder runs, in the fixed order.
  const auto& all = hooks.all();
  const auto start = std::find(all.begin(), all.end(), " - Project file read - Converting files\n");
  ASSERT_NE(start, all.end());
  std::size_t from = static_cast<std::size_t>(start - all.begin()) + 1;
  for (const auto& marks : kBuilderMarks) {
    const int at = FirstMention(all, from, marks);
    ASSERT_GE(at, 0) << marks[0];
    from = static_cast<std::size_t>(at) + 1;
  }
}

TEST(ProjectDriver, OptionLinesAndDisabledKinds) {
  HookCapture hooks;
  TempDir dir;
  const std::string project = dir / "p.gpr";
  WriteBytes(project, "MODFLOW m.mfs\nDATA heads.dat\n");
  GMStoOXU* h = GMStoOXU_new();
  GMStoOXU_Set_Project(h, project.c_str());
  GMStoOXU_Set_Destination(h, dir.path().c_str());
  GMStoOXU_Compress(h, 0);
  GMStoOXU_Use_Subfolders(h, 1);
  GMStoOXU_Extents(h, 1, -1.5, 2, 1000.25, 3e6);
  GMStoOXU_Object_Types(h, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  GMStoOXU_parse_project(h);
  const std::vector<std::string> head(hooks.statuses().begin() + 3, hooks.statuses().begin() + 12);
  EXPECT_EQ(head, (std::vector<std::string>{"file opened normally\n", "Organizing output into subfolders.",
                                            "Using uncompressed .eff file format.", "Cropping data to extents:",
                                            "Xmin:\t        -1.5000\tYmin:\t         2.0000\n",
                                            "Xmax:\t      1000.2500\tYmax:\t   3000000.0000\n", kRule,
                                            "Parsing Project file.\n\n", "MODFLOW m.mfs"}));
  // MODFLOW's file still reaches the MT3D builder, which does not run; no builder runs at all.
  EXPECT_EQ(h->mt3d_builder.files.size(), 1u);
  EXPECT_NE(std::find(hooks.statuses().begin(), hooks.statuses().end(), "DATA file detected! heads.dat\n"),
            hooks.statuses().end());
  ASSERT_EQ(hooks.errors().size(), 1u);
  EXPECT_EQ(hooks.errors()[0], "GMStoOXU : Add_Dataset - Error opening " + (dir / "heads.dat") +
                                   " for input: No such file or directory\n");
  GMStoOXU_delete(h);
}

TEST(ProjectDriver, MissingProjectAndDestinationAreReported) {
  HookCapture hooks;
  GMStoOXU c;
  EXPECT_FALSE(c.parse_header());
  EXPECT_EQ(hooks.errors(), (std::vector<std::string>{
                                "GMStoOXU : parse_header - Project source must be set before parsing\n",
                                "GMStoOXU : parse_header - Destination folder must be set before parsing\n",
                                "GMStoOXU : parse_header - Error opening project file []: No such file or directory!\n"}));
  EXPECT_EQ(hooks.statuses(), (std::vector<std::string>{"Opening file", "", "Old file type"}));

  HookCapture again;
  TempDir dir;
  const std::string missing = dir / "Gone.gpr";
  c.project_file.SetFile(missing.c_str());
  c.set_destination(dir.path().c_str());
  EXPECT_FALSE(c.parse_header());
  EXPECT_EQ(again.errors(), (std::vector<std::string>{
                                "GMStoOXU : parse_header - Project source must be set before parsing\n",
                                "GMStoOXU : parse_header - Error opening project file [Gone.gpr]: No such file or directory!\n"}));
}

TEST(ProjectDriver, Hdf5ProjectIsToldByItsHeader) {
  HookCapture hooks;
  TempDir dir;
  const std::string project = dir / "site.gpr";
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const hid_t file = H5Fcreate(project.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const hid_t group = H5Gcreate2(file, "Solutions", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Gclose(group);
  H5Fclose(file);

  GMStoOXU c;
  c.project_file.SetFile(project.c_str());
  c.set_destination(dir.path().c_str());
  EXPECT_TRUE(c.parse_header());
  EXPECT_TRUE(c.hdf5_project);
  EXPECT_EQ(hooks.statuses(), (std::vector<std::string>{"Opening file", project, "New file type"}));
  ASSERT_EQ(hooks.errors().size(), 1u);
  // Its "Solutions" group holds no solution table.
  EXPECT_TRUE(StartsWith(hooks.errors()[0], "GMStoOXU : parse_header - HDF5 group [Solutions] skipped: "));
}

TEST(ProjectDriver, BinaryGarbageIsReadAsATextProjectWithoutHarm) {
  HookCapture hooks;
  TempDir dir;
  std::mt19937 rng(8);
  std::string bytes(1 << 16, '\0');
  for (char& b : bytes) b = static_cast<char>(rng());
  bytes += "\nMAT \xff\xfe.mat";  // a keyword line may follow any amount of garbage
  const std::string project = dir / "garbage.gpr";
  WriteBytes(project, bytes);
  GMStoOXU c;
  c.project_file.SetFile(project.c_str());
  c.set_destination(dir.path().c_str());
  GMStoOXU_Object_Types(&c, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(c.parse_header());
  EXPECT_EQ(hooks.statuses().back(), " - Project file read - Converting files\n");
  EXPECT_EQ(c.bore_builder.files.size(), 1u);
  EXPECT_TRUE(hooks.errors().empty());
}

// Lines are grouped by what they convert, whatever their keyword: each builder is given the one
// line of each thing it converts (a species file before a .ptk porosity file), in project order;
// a line of an extension its builders do not convert is given to none.
TEST(ProjectDriver, BuildersAreGivenOneLineOfEachThing) {
  TempDir dir;
  const std::string project = dir / "site.gpr";
  WriteBytes(project,
             "PTK a.ptk\nMT3DSOL b.mts\nPTK c.ptk\nMODFSOL m.mfs\nMODFLOW n.mfs\nMODFLOW n.txt\n"
             "BHOLE w.bor\nBHOLE x.mat\nMAT y.mat\nMT3D s.mt3\n");
  GMStoOXU c;
  GMStoOXU_Set_Project(&c, project.c_str());
  GMStoOXU_Set_Destination(&c, dir.path().c_str());
  GMStoOXU_Object_Types(&c, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(c.parse_header());
  auto files = [](const FileBuilder& b) {
    std::vector<std::string> names;
    for (const String& f : b.files) names.push_back(SkFile(f.c_str()).GetFileName().c_str());
    return names;
  };
  EXPECT_EQ(files(c.modflow_builder), (std::vector<std::string>{"b.mts", "n.mfs"}));
  EXPECT_EQ(files(c.mt3d_builder), (std::vector<std::string>{"n.mfs"}));
  EXPECT_EQ(files(c.bore_builder), (std::vector<std::string>{"w.bor", "y.mat"}));
}

namespace {
int g_statusCount = 0;
std::string g_lastStatus;
}  // namespace

TEST(ProjectDriver, AMillionLinesAreEchoedAndRouted) {
  TempDir dir;
  std::string text;
  text.reserve(16u << 20);
  for (int i = 0; i < 1000000; ++i) text += (i % 1000 == 0) ? "SCAT2D s.xy\n" : "FOO bar\n";
  const std::string project = dir / "big.gpr";
  WriteBytes(project, text);
  GMS_SetStatusFunc([](const char* m) {
    ++g_statusCount;
    g_lastStatus = m;
  });
  GMStoOXU c;
  c.project_file.SetFile(project.c_str());
  c.set_destination(dir.path().c_str());
  GMStoOXU_Object_Types(&c, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_TRUE(c.parse_header());
  GMS_SetStatusFunc(nullptr);
  // A project converts one scatter file: the builder is given the last line's.
  EXPECT_EQ(c.scat2d_builder.files.size(), 1u);
  // Seven head lines, the million echoes (and the final empty read), a thousand keyword
  // messages and the closing line.
  EXPECT_EQ(g_statusCount, 7 + 1000000 + 1 + 1000 + 1);
  EXPECT_EQ(g_lastStatus, " - Project file read - Converting files\n");
}
