// The MODFLOW builder on generated GMS models whose result files hold something wrong: what is
// written in its place, and what the hooks are told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/ModflowBinaryFixtures.h"
#include "tools/project/ModflowModelFixture.h"

using oxu::fixtures::BinaryWriter;
using oxu::fixtures::ModflowModel;

namespace {

// A column of three cells (bottoms 90, 80, 70), converted from a text project after its head
// and budget files were replaced.
struct Column {
  TempDir dir;
  std::string out = dir / "out";
  ModflowModel model;
  GMStoOXU c;
  Column() {
    std::filesystem::create_directory(out);
    model.folder = dir.path();
    model.nlay = 3;
    c.compress = false;
  }
  bool convert(const std::string& heads, const std::string& budget) {
    EXPECT_NE(oxu::fixtures::WriteModflowModel(model), "");
    EXPECT_TRUE(oxu::fixtures::WriteFileBytes(dir / "model.hed", heads));
    EXPECT_TRUE(oxu::fixtures::WriteFileBytes(dir / "model.ccf", budget));
    EXPECT_TRUE(oxu::fixtures::WriteModflowTextProject(dir / "site.gpr", {"model.mfs"}));
    GMStoOXU_Set_Project(&c, (dir / "site.gpr").c_str());
    c.set_destination(out.c_str());
    GMStoOXU_Object_Types(&c, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    return c.parse_header();
  }
  // The head of each cell row of the step file at time 1.
  std::vector<double> cell_heads() const {
    std::vector<double> heads;
    bool in = false;
    for (const std::string& line : Lines(ReadAll(out + "/mod_model_1_000.eff"))) {
      if (in && !line.empty()) {
        std::istringstream row(line);
        double v = 0.0;
        row >> v;
        heads.push_back(v);
      }
      if (line == "CELL_DATA_START") in = true;
    }
    return heads;
  }
};

int Count(const std::vector<std::string>& said, const std::string& part) {
  return static_cast<int>(std::count_if(said.begin(), said.end(),
                                        [&](const std::string& s) { return s.find(part) != std::string::npos; }));
}

// A layer the step does not hold and heads that are no numbers are written as inactive
// (-999.0), each said; never the heads of 0 or the text "nan".
TEST(ModflowResultFaults, LayerNotReadAndValuesThatAreNoNumbersAreInactive) {
  HookCapture hooks;
  Column t;
  BinaryWriter heads(false, false);
  heads.head_record(1, 1, 1.0, 1.0, 1, 1, 1, 95.0f);
  heads.head_record(1, 1, 1.0, 1.0, 1, 1, 7, 85.0f);
  heads.head_record(1, 1, 1.0, 1.0, 1, 1, 3, std::nanf(""));
  BinaryWriter budget(false, false);
  budget.budget_header(1, 1, "FLOW RIGHT FACE", 1, 1, 3, 1);
  for (float v : {1.0f, 2.0f, 3.0f}) budget.put_real(v);
  ASSERT_TRUE(t.convert(heads.str(), budget.str()));
  EXPECT_EQ(t.cell_heads(), (std::vector<double>{95.0, -999.0, -999.0}));
  EXPECT_EQ(ReadAll(t.out + "/mod_model_1_000.eff").find("nan"), std::string::npos);
  const std::vector<std::string> errors = hooks.errors();
  EXPECT_EQ(Count(errors, "1 heads of the step at time 1 in "), 1);
  EXPECT_EQ(Count(errors, "holds no heads of layer 2 at time 1; the layer is written as inactive"), 1);
}

// Budget terms the converted files have no place for are named once per file, and a budget
// without face flows is said once.
TEST(ModflowResultFaults, BudgetTermsWithoutPlaceAreNamedOnce) {
  HookCapture hooks;
  Column t;
  t.model.periods = {{2.0, 2}};
  BinaryWriter heads(false, false), budget(false, false);
  for (int s = 1; s <= 2; ++s) {
    for (int l = 1; l <= 3; ++l) heads.head_record(s, 1, s, s, 1, 1, l, 95.0f);
    budget.budget_header(s, 1, "MNW", 1, 1, 3, 1);
    for (float v : {1.0f, 2.0f, 3.0f}) budget.put_real(v);
  }
  ASSERT_TRUE(t.convert(heads.str(), budget.str()));
  const std::vector<std::string> errors = hooks.errors();
  EXPECT_EQ(Count(errors, "the term \"MNW\" has no place in the converted files"), 1);
  EXPECT_EQ(Count(errors, "holds no face flows; their columns are written as 0"), 1);
}

}  // namespace
