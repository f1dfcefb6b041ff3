/*
 * Checks how the driver hands a project and its options to a converter factory, what a factory
 * holds when built and closes when destroyed, and how file names written in a model are matched to
 * files on disk. The driver tests use a factory that only logs its calls, so they need a project
 * file that exists but no real model. Standard output is captured around each driver call, because
 * the driver prints its progress there. The stream tests count closes through a custom stream, and
 * the path tests work on real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converters/Converter.h"
#include "converters/ModelPath.h"
#include "converters/ProjectConverters.h"
#include "foundation/TempDir.h"

namespace {

// Records the steps the driver runs.
class StepRecorder : public ConverterFactory {
 public:
  // Kept in call order, so comparing the whole vector checks the sequence as well as the calls.
  std::vector<std::string> steps;
  void parsePROJECT() override { steps.push_back("parsePROJECT"); }
  void write_to_OXU() override { steps.push_back("write_to_OXU"); }
};

TEST(Converter, StoresTheOptionsThenParsesAndWrites) {
  TempDir dir;
  WriteBytes(dir / "Model.NAM", "LIST 6 model.lst\n");
  SkFile project((dir / "Model.NAM").c_str());
  StepRecorder factory;
  // The values 2 and -1 stand beside 1 because any nonzero flag must turn its output on: the third
  // and fifth entries are expected as true, just like the first.
  int flags[11] = {1, 0, 2, 0, -1, 0, 0, 1, 0, 1, 0};
  double porosities[2] = {0.3, 0.25};
  testing::internal::CaptureStdout();
  Converter().create_converter(factory, project, 2, porosities, true, flags, true, 1, 2, 3, 4);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "creating converter\t\t\t\t\t\t\t\t\t\t\t\t\t\r");
  EXPECT_EQ(factory.steps, (std::vector<std::string>{"parsePROJECT", "write_to_OXU"}));
  EXPECT_EQ(std::string(factory.project_file.GetFilePath().c_str()), project.GetFilePath().c_str());
  EXPECT_TRUE(factory.project_file.FileExists());
  EXPECT_TRUE(factory.compress);
  EXPECT_TRUE(factory.crop);
  EXPECT_EQ(factory.xmin, 1);
  EXPECT_EQ(factory.xmax, 2);
  EXPECT_EQ(factory.ymin, 3);
  EXPECT_EQ(factory.ymax, 4);
  const bool expected[11] = {true, false, true, false, true, false, false, true, false, true, false};
  // Listed in the order of the flags array, so index i here answers to flags[i]; a new flag or a
  // changed order must be made in all three arrays.
  const bool actual[11] = {factory.out_elevation_nodes, factory.out_geo_layers, factory.out_head_nodes,
                           factory.out_ccf_cells,       factory.out_elev_top,   factory.out_elev_bottom,
                           factory.out_material,        factory.out_porosity,   factory.out_head_cells,
                           factory.out_flow_data,       factory.out_mt3d};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(actual[i], expected[i]) << "flag " << i;
  // An assertion that stops the test, since the next line reads index 1 and needs two stored
  // entries.
  ASSERT_EQ(factory.layer_porosity.size, 2);
  EXPECT_EQ(factory.layer_porosity.data[1], 0.25);
}

// The porosity pointer is valid here but its count is 0, so the count alone decides that nothing
// is stored.
TEST(Converter, NullFlagsAndNoPorositiesLeaveTheDefaults) {
  TempDir dir;
  WriteBytes(dir / "m.nam", "\n");
  SkFile project((dir / "m.nam").c_str());
  StepRecorder factory;
  double porosity = 0.4;
  testing::internal::CaptureStdout();
  Converter().create_converter(factory, project, 0, &porosity, false, nullptr, false, 0, 0, 0, 0);
  // The text is not needed, but the call ends the capture; googletest allows one stdout capture at
  // a time, so a later test could not start its own.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(factory.steps.size(), 2u);
  EXPECT_FALSE(factory.out_elevation_nodes || factory.out_head_nodes || factory.out_mt3d || factory.out_flow_data);
  EXPECT_EQ(factory.layer_porosity.size, 0);
}

TEST(Converter, MissingProjectStopsBeforeAnyStep) {
  TempDir dir;
  SkFile project((dir / "none.nam").c_str());
  StepRecorder factory;
  // Every option is set, so one stored before the existence check would show up in the
  // expectations below.
  int flags[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  double porosity = 0.4;
  testing::internal::CaptureStdout();
  Converter().create_converter(factory, project, 1, &porosity, true, flags, true, 1, 2, 3, 4);
  const std::string out = testing::internal::GetCapturedStdout();
  // The progress text ends in a carriage return without a newline, so the error message follows it
  // directly in the captured text.
  EXPECT_EQ(out, "creating converter\t\t\t\t\t\t\t\t\t\t\t\t\t\r" + std::string("Project file [") +
                     (dir / "none.nam") + "] does not exist.\n");
  EXPECT_TRUE(factory.steps.empty());
  EXPECT_FALSE(factory.out_elevation_nodes);
  EXPECT_FALSE(factory.crop);
  EXPECT_EQ(factory.layer_porosity.size, 0);
  EXPECT_EQ(factory.project_file.GetFilePath().GetLength(), 0);
}

TEST(ConverterFactory, ConstructionDefaults) {
  MODFLOW2000_Converter c;
  EXPECT_EQ(c.unit_files.size, 100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(c.unit_files.data[i], nullptr);
  EXPECT_EQ(c.bas_unit, -1);
  EXPECT_EQ(c.head_unit, -1);
  EXPECT_EQ(c.dir_x, 1);
  EXPECT_EQ(c.dir_y, -1);
  EXPECT_EQ(c.dir_z, 1);
  EXPECT_EQ(c.step_times.data, nullptr);
  EXPECT_EQ(c.step_times.ni, 1);
  EXPECT_EQ(c.ref_time.value, 0.0);
  EXPECT_TRUE(c.ref_time.valid);
  EXPECT_EQ(c.species_count, 0);
}

// A read stream whose close is counted, so that a test sees how often a converter closed it.
FILE* CountedStream(int* closes) {
  // The cookie is the caller's counter, so it must outlive the stream. Reading returns 0, which is
  // end of file, and the callbacks not set here stay null.
  cookie_io_functions_t io{};
  io.read = [](void*, char*, size_t) -> ssize_t { return 0; };
  io.close = [](void* cookie) -> int {
    ++*static_cast<int*>(cookie);
    return 0;
  };
  return fopencookie(closes, "r", io);
}

TEST(ConverterFactory, DestructorClosesEveryStreamOnce) {
  // Declared outside the inner block, whose end runs the destructor, so the counts can be read
  // afterwards.
  int sharedCloses = 0, unitCloses = 0, concCloses = 0;
  {
    GMS_Converter c;
    FILE* shared = CountedStream(&sharedCloses);
    c.unit_files[3] = shared;
    // Index 150 lies beyond the 100 entries checked in the defaults test; its close count shows
    // that a stream stored there is reached too.
    c.unit_files[150] = CountedStream(&unitCloses);
    c.conc_files[0] = CountedStream(&concCloses);
    c.conc_files[2] = shared;  // listed twice: closed once
  }
  EXPECT_EQ(sharedCloses, 1);
  EXPECT_EQ(unitCloses, 1);
  EXPECT_EQ(concCloses, 1);
  // These two hold no streams added by the test; they are destroyed at its end, which exercises
  // destruction without any.
  Visual_MODFLOW_Converter empty;
  GMS_HDF5_Converter other;
}

TEST(ModelPath, NamesFromModelFiles) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Sub");
  WriteBytes(dir / "Sub/Heads.HDS", "x");
  WriteBytes(dir / "base.dat", "x");
  const String folder(dir.path().c_str());
  // Held in a variable because the table below keeps only its c_str() pointer, which must stay
  // valid through the loop.
  const std::string absolute = dir / "base.dat";
  const struct {
    const char* name;
    std::string expected;  // the path found on disk
  } cases[] = {
      {"sub\\heads.hds", dir / "Sub/Heads.HDS"},
      {"SUB/HEADS.HDS", dir / "Sub/Heads.HDS"},
      {"C:\\Projects\\Model\\BASE.DAT", dir / "base.dat"},
      {"\\\\server\\share\\base.dat", dir / "base.dat"},
      {"/nowhere/at/all/base.dat", dir / "base.dat"},
      {absolute.c_str(), dir / "base.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SkFile f = oxu::ResolveModelPath(folder, c.name);
    EXPECT_TRUE(f.FileExists());
    // The path must carry the spelling on disk, not that of the model: "sub\heads.hds" gives
    // "Sub/Heads.HDS". For an absolute path from another machine the file is found by its last
    // part in the model folder, so "C:\Projects\Model\BASE.DAT" gives "base.dat".
    EXPECT_EQ(std::string(f.DiskPath()), c.expected);
    FILE* stream = oxu::OpenModelFile(f, true);
    // Stops the test on a null stream, which fclose must not be given.
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
  }
  EXPECT_FALSE(oxu::ResolveModelPath(folder, "missing.dat").FileExists());
  EXPECT_EQ(oxu::OpenModelFile(oxu::ResolveModelPath(folder, "missing.dat"), false), nullptr);
}

}  // namespace
