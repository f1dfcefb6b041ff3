// Step files of whole conversions by the converter classes: every step of a model gets a file
// of its own, named once in the time-control file and holding that step's heads and flows, also
// where steps lie minutes apart or share one time.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "converters/GmsProjectRun.h"
#include "converters/ModelPath.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

using oxu::fixtures::ModflowModel;

// The head of cell n at step s: above the cell's bottom (90), so that it is written as it is.
double StepHead(int s, long long n) { return 90.0 + s + 0.25 * static_cast<double>(n); }

// The field file names of a time-control file's lines, in order.
std::vector<std::string> NamedSteps(const std::string& tcf) {
  std::vector<std::string> names;
  for (const std::string& line : ReadLines(tcf)) {
    const std::size_t first = line.find(", "), last = line.rfind(", ");
    if (first != std::string::npos && last > first) names.push_back(line.substr(first + 2, last - first - 2));
  }
  return names;
}

}  // namespace

// Steps 0.00025 days apart, steps of one time (a period of no length) and times alike in single
// precision: one file per step, each named once, each with the heads and face flows of its own
// step.
TEST(StepFiles, EveryStepItsOwnFileOnTheClassesRoad) {
  const struct {
    const char* what;
    std::vector<std::pair<double, int>> periods;
    std::vector<std::string> names;
  } cases[] = {
      {"steps 0.00025 days apart", {{0.001, 4}},
       {"mod_model_0_000.eff", "mod_model_0_0005.eff", "mod_model_0_0008.eff", "mod_model_0_0010.eff"}},
      {"a period of no length", {{1.0, 1}, {0.0, 1}, {1.0, 1}},
       {"mod_model_1_000.eff", "mod_model_1_000_2.eff", "mod_model_2_000.eff"}},
      {"times alike in single precision", {{100000.0, 1}, {0.001, 1}},
       {"mod_model_100000_000.eff", "mod_model_100000_000_2.eff"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ModflowModel model;
    model.folder = dir.path();
    model.ncol = 2;
    model.periods = c.periods;
    model.head = StepHead;
    ASSERT_NE(oxu::fixtures::WriteModflowModel(model), "");
    GMS_Converter f;
    const std::string out = gmsrun::convert(f, dir / "model.mfs");
    EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("written already"), std::string::npos) << out;
    EXPECT_EQ(NamedSteps(dir / "modflow/mod_model.tcf"), c.names) << out;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "modflow"))
      files += entry.path().extension() == ".eff";
    EXPECT_EQ(files, c.names.size());
    for (std::size_t s = 0; s < c.names.size(); ++s) {
      SCOPED_TRACE(c.names[s]);
      const int step = static_cast<int>(s + 1);
      const std::string path = dir / ("modflow/" + oxu::LowerCase(c.names[s]));
      EXPECT_EQ(CellValues(path, 0), (std::vector<double>{StepHead(step, 0), StepHead(step, 1)}));
      EXPECT_EQ(CellValues(path, 1), (std::vector<double>(2, oxu::fixtures::ModflowFlow(step, 0, 0))));
    }
  }
}
