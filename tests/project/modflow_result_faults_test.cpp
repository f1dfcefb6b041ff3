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
#include "tools/hdf5/h5_fixture.h"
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
  bool heads_file = true, budget_file = true;  // false: the file is not there
  Column() {
    std::filesystem::create_directory(out);
    model.folder = dir.path();
    model.nlay = 3;
    c.compress = false;
  }
  bool convert(const std::string& heads, const std::string& budget) {
    EXPECT_NE(oxu::fixtures::WriteModflowModel(model), "");
    if (heads_file) {
      EXPECT_TRUE(oxu::fixtures::WriteFileBytes(dir / "model.hed", heads));
    }
    if (budget_file) {
      EXPECT_TRUE(oxu::fixtures::WriteFileBytes(dir / "model.ccf", budget));
    }
    EXPECT_TRUE(oxu::fixtures::WriteModflowTextProject(dir / "site.gpr", {"model.mfs"}));
    GMStoOXU_Set_Project(&c, (dir / "site.gpr").c_str());
    c.set_destination(out.c_str());
    GMStoOXU_Object_Types(&c, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    const bool read = c.parse_header();
    if (c.last_status == GMSTOOXU_SUCCEEDED) ExpectWholeFolder(out);
    return read;
  }
  // The head of each cell row of the step file at a time.
  std::vector<double> cell_heads(const std::string& time = "1_000") const {
    std::vector<double> heads;
    bool in = false;
    for (const std::string& line : Lines(ReadAll(out + "/mod_model_" + time + ".eff"))) {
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

// The numbers of each cell row of a step file.
std::vector<std::vector<double>> CellRows(const std::string& path) {
  std::vector<std::vector<double>> rows;
  bool in = false;
  for (const std::string& line : Lines(ReadAll(path))) {
    if (in && !line.empty()) {
      std::istringstream row(line);
      rows.emplace_back();
      for (double v; row >> v;) rows.back().push_back(v);
    }
    if (line == "CELL_DATA_START") in = true;
  }
  return rows;
}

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

// A time of which the head file holds no heads is written as inactive, never with the heads of
// the step before.
TEST(ModflowResultFaults, TimeWithoutHeadsIsInactive) {
  HookCapture hooks;
  Column t;
  t.model.periods = {{2.0, 2}};
  BinaryWriter heads(false, false), budget(false, false);
  for (int l = 1; l <= 3; ++l) heads.head_record(1, 1, 1.0, 1.0, 1, 1, l, 95.0f);
  for (int s = 1; s <= 2; ++s) {
    budget.budget_header(s, 1, "FLOW RIGHT FACE", 1, 1, 3, 1);
    for (float v : {1.0f, 2.0f, 3.0f}) budget.put_real(v);
  }
  ASSERT_TRUE(t.convert(heads.str(), budget.str()));
  EXPECT_EQ(GMStoOXU_Last_Status(&t.c), GMSTOOXU_WITH_ERRORS);
  EXPECT_EQ(t.cell_heads("1_000"), (std::vector<double>{95.0, 95.0, 95.0}));
  EXPECT_EQ(t.cell_heads("2_000"), (std::vector<double>{-999.0, -999.0, -999.0}));
  EXPECT_EQ(Count(hooks.errors(), "holds no heads at time 2; layers 1 to 3 are written as inactive"), 1);
}

// Neither the head file nor the budget file can be read: no step file declaring data it does
// not hold, a message, and the conversion is no success; the time-control file holds its header
// and names no step.
TEST(ModflowResultFaults, NoHeadsAndNoBudgetWriteNoStep) {
  const struct {
    const char* what;
    bool files;  // written empty, or not there at all
  } cases[] = {{"files not there", false}, {"empty files", true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    Column t;
    t.model.heads = t.model.budget = false;
    t.heads_file = t.budget_file = k.files;
    ASSERT_TRUE(t.convert("", ""));
    EXPECT_EQ(GMStoOXU_Last_Status(&t.c), GMSTOOXU_FAILED);
    EXPECT_FALSE(std::filesystem::exists(t.out + "/mod_model_1_000.eff"));
    EXPECT_EQ(ReadAll(t.out + "/mod_model.tcf").find(".eff"), std::string::npos);
    EXPECT_EQ(Count(hooks.errors(), "can be read; no step file is written"), 1);
  }
}

// An HDF5 array of the grid that cannot be read (not there, or larger than the grid) ends the
// model's conversion with a message: nothing is written on a grid of zeros.
TEST(ModflowResultFaults, GridArrayThatCannotBeReadEndsTheModel) {
  const struct {
    const char* what;
    const char* file;  // the text file whose array line is changed
    std::string from, to;
    const char* said;
  } cases[] = {
      {"surface not there", "model.dis", "Arrays/surface1", "Arrays/none",
       "The layer surfaces of ["},
      {"status larger than the grid", "model.ba6", "model_arrays.h5 Arrays/status1", "bad.h5 status",
       "The cell statuses of ["},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    Column t;
    t.model.arrays = oxu::fixtures::ModflowArrays::kHdf5;
    ASSERT_NE(oxu::fixtures::WriteModflowModel(t.model), "");
    {
      h5fix::File bad(t.dir / "bad.h5");
      bad.ints("status", {1, 1});
      ASSERT_TRUE(bad.ok());
    }
    std::string text = ReadAll(t.dir / k.file);
    const std::size_t at = text.find(k.from);
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(oxu::fixtures::WriteFileBytes(t.dir / k.file, text.replace(at, k.from.size(), k.to)));
    ASSERT_TRUE(oxu::fixtures::WriteModflowHdf5Project(t.dir / "site.gpr", {"C:\\gms\\model.mfs"}));
    GMStoOXU_Set_Project(&t.c, (t.dir / "site.gpr").c_str());
    t.c.set_destination(t.out.c_str());
    GMStoOXU_Object_Types(&t.c, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    t.c.parse_header();
    EXPECT_EQ(GMStoOXU_Last_Status(&t.c), GMSTOOXU_FAILED);
    EXPECT_EQ(Count(hooks.errors(), "Error reading HDF5 array ["), 1);
    EXPECT_EQ(Count(hooks.errors(), k.said), 1);
    EXPECT_EQ(Count(hooks.errors(), "could not all be read; the model is not converted"), 1);
    EXPECT_FALSE(std::filesystem::exists(t.out + "/mod_model_1_000.eff"));
    EXPECT_FALSE(std::filesystem::exists(t.out + "/mod_model.tcf"));
  }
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

// What a step's reading says comes after the step's name and before the next step's, though the
// steps are read ahead of the writing.
TEST(ModflowResultFaults, WhatAStepsReadingSaysFollowsItsName) {
  HookCapture hooks;
  Column t;
  t.model.periods = {{3.0, 3}};
  BinaryWriter heads(false, false), budget(false, false);
  for (int s = 1; s <= 3; ++s) {
    if (s != 2)
      for (int l = 1; l <= 3; ++l) heads.head_record(s, 1, s, s, 1, 1, l, 95.0f);
    for (const char* term : {"FLOW RIGHT FACE", "MNW"}) {
      budget.budget_header(s, 1, term, 1, 1, 3, 1);
      for (float v : {1.0f, 2.0f, 3.0f}) budget.put_real(v);
    }
  }
  ASSERT_TRUE(t.convert(heads.str(), budget.str()));
  const std::vector<std::string>& all = hooks.all();
  auto at = [&](const std::string& part) {
    const auto it = std::find_if(all.begin(), all.end(), [&](const std::string& m) { return m.find(part) != std::string::npos; });
    EXPECT_NE(it, all.end()) << part;
    return it - all.begin();
  };
  EXPECT_LT(at("mod_model_1_000.eff"), at("\"MNW\" has no place"));
  EXPECT_LT(at("\"MNW\" has no place"), at("mod_model_2_000.eff"));
  EXPECT_LT(at("mod_model_2_000.eff"), at("holds no heads at time 2"));
  EXPECT_LT(at("holds no heads at time 2"), at("mod_model_3_000.eff"));
  EXPECT_EQ(Count(all, "holds no heads"), 1);
}

// Messages about the head and budget files name them as they are on disk, the case of their
// folder kept.
TEST(ModflowResultFaults, MessagesNameResultFilesInTheirCase) {
  HookCapture hooks;
  TempDir dir;
  const std::string folder = dir / "Site Of Model";
  std::filesystem::create_directory(folder);
  ModflowModel m;
  m.folder = folder;
  m.periods = {{2.0, 2}};
  ASSERT_NE(oxu::fixtures::WriteModflowModel(m), "");
  BinaryWriter heads(false, false), budget(false, false);
  heads.head_record(1, 1, 1, 1, 1, 1, 1, 95.0f);  // no heads at time 2
  budget.budget_header(1, 1, "MNW", 1, 1, 1, 1);
  budget.put_real(1.0f);
  ASSERT_TRUE(oxu::fixtures::WriteFileBytes(folder + "/model.hed", heads.str()));
  ASSERT_TRUE(oxu::fixtures::WriteFileBytes(folder + "/model.ccf", budget.str()));
  ASSERT_TRUE(oxu::fixtures::WriteModflowTextProject(folder + "/site.gpr", {"model.mfs"}));
  GMStoOXU c;
  c.compress = false;
  GMStoOXU_Set_Project(&c, (folder + "/site.gpr").c_str());
  c.set_destination(dir.path().c_str());
  GMStoOXU_Object_Types(&c, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_TRUE(c.parse_header());
  EXPECT_GE(Count(hooks.errors(), folder + "/model.hed"), 1) << ::testing::PrintToString(hooks.errors());
  EXPECT_GE(Count(hooks.errors(), folder + "/model.ccf"), 1) << ::testing::PrintToString(hooks.errors());
  EXPECT_EQ(Count(hooks.all(), "site of model"), 0) << ::testing::PrintToString(hooks.all());
}

// Face flows that a step's budget does not give are 0, never those of the step before it.
TEST(ModflowResultFaults, FaceFlowsAStepDoesNotGiveAreZero) {
  Column t;
  t.model.periods = {{3.0, 3}};
  BinaryWriter heads(false, false), budget(false, false);
  for (int s = 1; s <= 3; ++s) {
    for (int l = 1; l <= 3; ++l) heads.head_record(s, 1, s, s, 1, 1, l, 95.0f);
    for (const char* face : {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE"}) {
      if (s == 3 && face[5] != 'R') continue;  // step 3 gives the right face alone
      budget.budget_header(s, 1, face, 1, 1, 3, 1);
      for (float v : {1.0f, 2.0f, 3.0f}) budget.put_real(v * s * (face[5] == 'R' ? 1 : face[5] == 'F' ? 10 : 100));
    }
  }
  ASSERT_TRUE(t.convert(heads.str(), budget.str()));
  const auto two = CellRows(t.out + "/mod_model_2_000.eff"), three = CellRows(t.out + "/mod_model_3_000.eff");
  ASSERT_EQ(two.size(), 3u);
  ASSERT_EQ(three.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) {
    ASSERT_GE(three[c].size(), 4u);
    EXPECT_EQ(std::abs(three[c][1]), 3.0 * (c + 1));  // step 3's right face
    EXPECT_EQ(std::abs(two[c][2]), 20.0 * (c + 1));   // step 2's front and lower faces
    EXPECT_EQ(three[c][2], 0.0);
    EXPECT_EQ(three[c][3], 0.0);
  }
}

}  // namespace
