// GMS text and HDF5 projects converted whole by the converter classes, generated with heads
// that the dry-cell rule must not take: what is written in their place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/GmsProjectRun.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/hdf5/h5_fixture.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

using oxu::fixtures::ModflowArrays;
using oxu::fixtures::ModflowModel;

// A column of one cell in three layers (surfaces 100, 90, 80, 70), one step at time 1, whose
// no-flow head is 999.
struct Column {
  TempDir dir;
  ModflowModel model;
  Column(const std::vector<int>& status, const std::vector<double>& heads) {
    model.folder = dir.path();
    model.nlay = 3;
    model.status = status;
    model.hnoflo = "999.0";
    model.head = [heads](int, long long n) { return heads[static_cast<std::size_t>(n)]; };
  }
  // The heads of the active cells written for the step, top layer first.
  std::vector<double> convert_text(std::string& out) {
    model.arrays = ModflowArrays::kInternal;
    EXPECT_NE(oxu::fixtures::WriteModflowModel(model), "");
    GMS_Converter f;
    out = gmsrun::convert(f, dir / "model.mfs");
    return CellValues(dir / "modflow/mod_model_1_000.eff");
  }
  std::vector<double> convert_hdf5(std::string& out) {
    model.arrays = ModflowArrays::kHdf5;
    EXPECT_NE(oxu::fixtures::WriteModflowModel(model), "");
    {
      h5fix::File project(dir / "site.h5");
      project.strings("3DGridModule/3DGrid 0/MODFLOW Model 0/Name File", {"model.mfs"}, 256);
      EXPECT_TRUE(project.ok());
    }
    GMS_HDF5_Converter f;
    out = gmsrun::convert(f, dir / "site.h5");
    return CellValues(dir / "modflow/mod_site_1_000.eff");
  }
};

// A cell below its bottom takes the head of the first active cell below it whose head is not
// the no-flow head read from the basic package, else the model's bottom.
TEST(GmsResultFaults, DryCellSkipsNoFlowAndInactiveCellsBelow) {
  const struct {
    const char* what;
    std::vector<int> status;
    std::vector<double> heads;
    std::vector<double> written;
  } cases[] = {
      {"layer 2 at the no-flow head", {1, 1, 1}, {85, 999, 75}, {75, 999, 75}},
      {"layer 2 inactive", {1, 0, 1}, {85, 999, 75}, {75, 75}},
      {"layers 2 and 3 at the no-flow head", {1, 1, 1}, {85, 999, 999}, {70, 999, 999}},
      {"a sound head right below", {1, 1, 1}, {85, 82, 75}, {82, 82, 75}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    {
      Column t(c.status, c.heads);
      EXPECT_EQ(t.convert_text(out), c.written) << out;
      EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
    }
    {
      Column t(c.status, c.heads);
      EXPECT_EQ(t.convert_hdf5(out), c.written) << out;
      EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
    }
  }
}

}  // namespace
