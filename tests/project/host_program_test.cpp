// The test host drives the C interface on a generated project: its printing hooks show the
// options, every line routed and the builders called in order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "player/process_util.h"
#include "project/ProjectTestUtil.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

// The host's standard output and error, and its exit code.
std::string RunHost(std::vector<std::string> args, int* status = nullptr) {
  args.insert(args.begin(), OXU_GMSTOOXU_HOST);
  return run_output(std::move(args), {}, status, true);
}

// True when the texts stand in the output in this order.
::testing::AssertionResult InOrder(const std::string& out, std::initializer_list<std::string> texts) {
  std::size_t at = 0;
  for (const std::string& t : texts) {
    const std::size_t found = out.find(t, at);
    if (found == std::string::npos) return ::testing::AssertionFailure() << "missing in order: " << t << "\n" << out;
    at = found + t.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(HostProgram, ConvertsAGeneratedProjectThroughTheCInterface) {
  TempDir dir;
  WriteBytes(dir / "site.gpr", "MODFLOW site.mfs\nSCAT3D points.sc3\nFEMWATER mesh.3dm\nJUNK line\nBHOLE b.bor");
  const std::string out = RunHost(
      {"-plain", "-subfolders", "-crop", "0", "0", "10", "10", "-types", "101000001", dir / "site.gpr", dir.path()});
  EXPECT_TRUE(InOrder(out, {"STATUS: Opening file|", "STATUS: Old file type|", "STATUS: Organizing output into subfolders.|",
                            "STATUS: Using uncompressed .eff file format.|", "STATUS: Cropping data to extents:|",
                            "STATUS: MODFLOW site.mfs|", "STATUS: MODFLOW file detected! site.mfs\n|",
                            "STATUS: SCAT3D points.sc3|", "STATUS: SCAT3D file detected! points.sc3\n|",
                            "STATUS: FEMWATER file detected! mesh.3dm\n|", "STATUS: JUNK line|",
                            "STATUS: BOREHOLE file detected! b.bor\n|",
                            "STATUS:  - Project file read - Converting files\n|",
                            "ERROR: GMStoOXU : parse_header - FEMWATER line [mesh.3dm] at line 3 of [site.gpr] not "
                            "converted: [mesh.3dm] cannot be read: No such file or directory\n|",
                            "STATUS: Converting MODFLOW data to the TCF file format.\n\n|",
                            "ERROR: Bore : Write_file - Error opening " + (dir / "b.bor") +
                                ": No such file or directory\n|"}));
  // A file the project names that cannot be read is no "nothing to convert", nor is a line told.
  EXPECT_EQ(out.find("no BORE data"), std::string::npos);
  EXPECT_EQ(out.find("no FEMWATER data"), std::string::npos);
  // Kinds switched off do not run.
  EXPECT_EQ(out.find("ERROR: SCAT3D"), std::string::npos);
  EXPECT_EQ(out.find("ERROR: MT3D"), std::string::npos);
}

TEST(HostProgram, BadDestinationAndMissingProject) {
  TempDir dir;
  const std::string out = RunHost({dir / "none.gpr", dir / "nowhere"});
  EXPECT_TRUE(InOrder(out, {"ERROR: GMStoOXU : set_destination - [" + (dir / "nowhere") + "] Invalid Directory Name!\n|",
                            "ERROR: GMStoOXU : parse_header - Project source must be set before parsing\n|",
                            "ERROR: GMStoOXU : parse_header - Destination folder must be set before parsing\n|",
                            "ERROR: GMStoOXU : parse_header - Error opening project file [none.gpr]: No such file or directory!\n|"}));
  EXPECT_EQ(out.find("Write_File"), std::string::npos);
  EXPECT_NE(out.find("OUTCOME: FAILED|"), std::string::npos) << out;
}

// A text project of one MODFLOW model converted with every kind on (the default): the kinds the
// project holds none of say so and fail nothing, the borehole builder's false among them, so the
// run succeeds; a missing head file makes it end with errors; one of its files that cannot be
// written fails it.
TEST(HostProgram, AProjectWithoutBoreholesSucceedsWithEveryKindOn) {
  TempDir dir;
  oxu::fixtures::ModflowModel model;
  model.folder = dir.path();
  model.nlay = 2, model.nrow = 3, model.ncol = 4;
  model.periods = {{10.0, 2}};
  ASSERT_NE(oxu::fixtures::WriteModflowModel(model), "");
  ASSERT_TRUE(oxu::fixtures::WriteModflowTextProject(dir / "site.gpr", {"model.mfs"}));
  int status = -1;
  std::string out = RunHost({dir / "site.gpr", dir.path()}, &status);
  EXPECT_EQ(out.find("ERROR:"), std::string::npos) << out;
  EXPECT_TRUE(InOrder(out, {"STATUS: Project contains no BORE data, conversion complete.\n|", "OUTCOME: SUCCEEDED|"}));
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "flow_data.dwz"));

  // Without its head file the model is converted with inactive heads: the run went on past the
  // error it reported.
  std::filesystem::rename(dir / "model.hed", dir / "model.hed.away");
  out = RunHost({dir / "site.gpr", dir.path()}, &status);
  EXPECT_TRUE(InOrder(out, {"ERROR: ", "model.hed file not found", "OUTCOME: WITH_ERRORS|"}));
  EXPECT_EQ(status, 3);
  std::filesystem::rename(dir / "model.hed.away", dir / "model.hed");

  // The flow-data file cannot take its name (a folder stands there): the run fails, and says why.
  std::filesystem::remove(dir / "flow_data.dwz");
  std::filesystem::create_directory(dir / "flow_data.dwz");
  out = RunHost({dir / "site.gpr", dir.path()}, &status);
  EXPECT_TRUE(InOrder(out, {"ERROR: MODFLOW : Write_File - Cannot open " + (dir / "flow_data.dwz"), "OUTCOME: FAILED|"}));
  EXPECT_EQ(status, 1);

  // A model whose superfile is missing is not converted: said, and failed.
  ASSERT_TRUE(oxu::fixtures::WriteModflowTextProject(dir / "gone.gpr", {"gone.mfs"}));
  out = RunHost({dir / "gone.gpr", dir.path()}, &status);
  EXPECT_TRUE(InOrder(out, {"ERROR: MODFLOW : Write_File - Cannot open the superfile ", "OUTCOME: FAILED|"}));
  EXPECT_EQ(status, 1);
}
