/*
 * Checks how the converter turns a cell-by-cell budget file into per-step flow arrays, in two
 * passes. parseCCF_datapos walks the file once, sets the has_ flags and notes where terms stand;
 * parseCCF_data then fills the arrays for the step whose time equals current_time. So the grid
 * size, step_times and the open stream must be in place before the first pass, and current_time
 * before each run of the second. One test compares a real model with an independent reader, the
 * others build tiny files in memory whose expected arrays can be worked out by hand. Console
 * output is captured because the messages are part of what is checked.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "converters/ConverterProbe.h"
#include "converters/PlainModflowReader.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using oxu::fixtures::BinaryWriter;

// The unit number ties the two settings together: budget_unit must name the same unit the stream
// is registered under. The path is handed over separately, and the file name shows up in the
// messages the tests look for.
void open_budget(ConverterProbe& f, const std::string& path) {
  f.budget_unit = 40;
  f.set_unit_stream(40, std::fopen(path.c_str(), "rb"));
  f.ccf_file.SetFile(path.c_str());
}

// The compact budget of the real MODFLOW-2005 model, every term of every step against the
// independent reader.
TEST(ModflowBudget, RealCompactBudgetTermByTerm) {
  const std::string path = ModflowData("mf2005-test1tr/test1tr.gitcbc");
  const auto terms = plain::ReadBudget(path);
  ASSERT_EQ(terms.size(), 270u);
  ConverterProbe f;
  f.nlay = 1;
  f.nrow = 15;
  f.ncol = 10;
  f.nper = 2;
  f.step_times.SetDimensions(2, 50, 1, 1, -1.0);
  // Periods and steps count from 1 in the file and from 0 in the table. Slots of the 2 by 50 table
  // that no term fills keep -1.0.
  for (const auto& t : terms) f.step_times(t.kper - 1, t.kstp - 1, 0, 0) = t.totim;
  f.out_ccf_cells = true;
  f.out_flow_data = true;
  open_budget(f, path);
  testing::internal::CaptureStdout();
  f.parseCCF_datapos();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(f.has_storage && f.has_constant_head && f.has_wells && f.has_recharge && f.has_et &&
              f.has_head_dep_bounds);
  EXPECT_FALSE(f.has_drains || f.has_river_leakage);

  // Holds pointers into terms, which must stay alive and unchanged while steps is used. The key
  // order makes the loop below run by period, then by step.
  std::map<std::pair<int, int>, std::vector<const plain::BudgetTerm*>> steps;
  for (const auto& t : terms) steps[{t.kper, t.kstp}].push_back(&t);
  ASSERT_EQ(steps.size(), 30u);
  for (const auto& [key, step] : steps) {
    SCOPED_TRACE(testing::Message() << "period " << key.first << " step " << key.second);
    f.current_time = step[0]->totim;
    testing::internal::CaptureStdout();
    f.parseCCF_data();
    out = testing::internal::GetCapturedStdout();
    // Compared whole, not searched: any extra message about a missing or unreadable term in any
    // step fails the test.
    EXPECT_EQ(out, "Generic parseCCF_data\t\t\t\t\t\t\t\t\t\t\t\t\r");
    for (const plain::BudgetTerm* t : step) {
      SCOPED_TRACE(t->label);
      if (t->label == "FLOW RIGHT FACE" || t->label == "FLOW FRONT FACE") {
        const int v = t->label == "FLOW RIGHT FACE" ? 0 : 1;
        for (int n = 0; n < 150; ++n) {
          // The front face flow changes sign on its way into face_flows, the right face flow does
          // not. Component 2, the lower face, stays 0 in this one-layer grid.
          ASSERT_EQ(f.face_flows(n, 0, 0, v), t->values[n] * (v == 0 ? 1.0f : -1.0f));
          ASSERT_EQ(f.face_flows(n, 0, 0, 2), 0.0f);
        }
      } else if (t->label == "STORAGE") {
        for (int n = 0; n < 150; ++n) ASSERT_EQ(f.storage[n], t->values[n]);
      } else if (t->label == "RECHARGE" || t->label == "ET") {
        // Areal terms hold a pair for each column of cells: the layer counted from 0, then the
        // value. With one layer the first is 0 throughout.
        SkArray<float>& a = t->label == "ET" ? f.et : f.recharge;
        ASSERT_EQ(a.ni, 150);
        for (int n = 0; n < 150; ++n) {
          ASSERT_EQ(a(n, 0, 0, 0), 0.0f);
          ASSERT_EQ(a(n, 0, 0, 1), t->values[n]);
        }
      } else if (t->label == "CONSTANT HEAD" || t->label == "WELLS" || t->label == "HEAD DEP BOUNDS") {
        SkArray<float>& a = t->label == "WELLS" ? f.wells : t->label == "HEAD DEP BOUNDS" ? f.head_dep_bounds : f.constant_head;
        // Each listed cell takes four floats: column, row, layer and value.
        ASSERT_EQ(a.count(), static_cast<int>(t->cells.size()) * 4);
        for (std::size_t e = 0; e < t->cells.size(); ++e) {
          // Cell numbers count from 1 along the columns, then the rows. Cell 57 becomes 56, which
          // is column 6 of row 5 in a grid 10 columns wide.
          const int cell = t->cells[e] - 1;
          EXPECT_EQ(a(static_cast<int>(e), 0, 0, 0), cell % 10);
          EXPECT_EQ(a(static_cast<int>(e), 0, 0, 1), cell / 10);
          EXPECT_EQ(a(static_cast<int>(e), 0, 0, 2), 0.0f);
          // A cell may carry nval values in the file; the first of them is the one kept.
          EXPECT_EQ(a(static_cast<int>(e), 0, 0, 3), t->values[e * t->nval]);
        }
      }
    }
  }
}

// A budget of 2 layers of one row of 2 cells.
struct Fixture {
  BinaryWriter w;
  explicit Fixture(bool markers) : w(markers, false) {}
  // Writes one value for each of the 4 cells, counting up from base, so that a value in an
  // expected array tells which cell it came from. The step comes before the period in the
  // arguments.
  void array(int kstp, int kper, const char* label, int itype, float base) {
    w.budget_header(kstp, kper, label, 2, 1, 2, itype);
    w.begin();
    for (int n = 0; n < 4; ++n) w.put_real(base + n);
    w.end();
    w.mark_boundary();
  }
  // An nval of 0 writes a type 2 record, a plain list of cell and value. Otherwise it is type 5,
  // which puts NVAL and the labels of the NVAL - 1 extra values before the list. The main value is
  // ten times the cell number, and the extras are -1, so reading the wrong one shows.
  void list(int kstp, int kper, const char* label, int nval, const std::vector<int>& cells) {
    w.budget_header(kstp, kper, label, 2, 1, 2, nval == 0 ? 2 : 5);
    w.begin();
    if (nval > 0) {
      w.put_int(nval);
      for (int v = 1; v < nval; ++v) w.put_label("EXTRA");
    }
    w.put_int(static_cast<int>(cells.size()));
    for (int c : cells) {
      w.put_int(c);
      w.put_real(c * 10.0);
      for (int v = 1; v < nval; ++v) w.put_real(-1.0);
    }
    w.end();
    w.mark_boundary();
  }
  // Type 3 stores a layer number for each column of cells, then the values: here 0.5 in layer 2
  // and 0.25 in layer 1.
  void layered(int kstp, int kper, const char* label) {
    w.budget_header(kstp, kper, label, 2, 1, 2, 3);
    w.begin();
    w.put_int(2);
    w.put_int(1);
    w.put_real(0.5);
    w.put_real(0.25);
    w.end();
    w.mark_boundary();
  }
};

std::string budget_fixture(bool markers) {
  Fixture b(markers);
  // Step 1 of period 1: no storage (steady), faces, lists, layered recharge.
  b.array(1, 1, "FLOW RIGHT FACE", 1, 1);
  b.array(1, 1, "FLOW FRONT FACE", 1, 5);
  b.array(1, 1, "FLOW LOWER FACE", 1, 9);
  b.list(1, 1, "CONSTANT HEAD", 0, {1, 4});
  b.list(1, 1, "  STREAM LEAKAGE", 1, {2});
  b.list(1, 1, "DRAINS", 3, {3});
  b.list(1, 1, "RIVER LEAKAGE", 1, {});
  b.list(1, 1, "WELLS", 1, {9});  // a cell outside the grid
  b.layered(1, 1, "RECHARGE");
  // A period outside the table.
  b.array(1, 5, "STORAGE", 1, 0);
  // Step 1 of period 2: storage, a repeated constant-head term, evapotranspiration on layer 1.
  b.array(1, 2, "STORAGE", 1, 20);
  b.list(1, 2, "CONSTANT HEAD", 0, {2});
  // Carries another label, yet its type 2 puts it in constant_head, where it replaces the record
  // before it.
  b.list(1, 2, "FLOW TO OTHER", 0, {3});
  // Type 4 has one value for each column of cells and no layer numbers; the values belong to the
  // top layer.
  b.w.budget_header(1, 2, "ET", 2, 1, 2, 4);
  b.w.begin();
  b.w.put_real(7);
  b.w.put_real(8);
  b.w.end();
  b.w.mark_boundary();
  // A record type no budget has: the walk ends there.
  b.w.budget_header(1, 2, "ODD", 2, 1, 2, 8);
  // Stands behind the unknown record, so it must never reach the arrays.
  b.array(2, 2, "STORAGE", 1, 40);
  return b.w.str();
}

// Period 1 has one step and period 2 has two, so slot (0, 1) keeps -1.0 and three time steps
// remain.
void fixture_grid(ConverterProbe& f) {
  f.nlay = 2;
  f.nrow = 1;
  f.ncol = 2;
  f.nper = 2;
  f.step_times.SetDimensions(2, 2, 1, 1, -1.0);
  f.step_times(0, 0, 0, 0) = 1.0;
  f.step_times(1, 0, 0, 0) = 2.0;
  f.step_times(1, 1, 0, 0) = 3.0;
  f.out_ccf_cells = true;
  f.out_flow_data = true;
}

// Copies the elements in memory order, in which the last index runs fastest.
std::vector<float> all(SkArray<float>& a) { return std::vector<float>(a.data, a.data + a.count()); }

TEST(ModflowBudget, TermsOfEachStep) {
  for (const bool markers : {false, true}) {
    SCOPED_TRACE(markers);
    TempDir dir;
    WriteBytes(dir / "m.cbb", budget_fixture(markers));
    ConverterProbe f;
    fixture_grid(f);
    open_budget(f, dir / "m.cbb");
    testing::internal::CaptureStdout();
    f.parseCCF_datapos();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("STORAGE of stress period 5, time step 1 in ["), std::string::npos) << out;
    EXPECT_NE(out.find("m.cbb] lies outside the 2 periods of 2 steps; term skipped"), std::string::npos)
        << out;
    EXPECT_NE(out.find("MODFLOW::read_CCF found unidentified case 8\n"), std::string::npos);
    // The flags speak for the whole file, not for one step: drains occur only in period 1 and ET
    // only in period 2.
    EXPECT_TRUE(f.has_storage && f.has_constant_head && f.has_drains && f.has_river_leakage && f.has_wells &&
                f.has_recharge && f.has_et);
    EXPECT_FALSE(f.has_head_dep_bounds);

    f.current_time = 1.0;
    testing::internal::CaptureStdout();
    f.parseCCF_data();
    out = testing::internal::GetCapturedStdout();
    // Three components for each cell: right, negated front, lower. The first cell has 1, 5 and 9
    // in the file and gives 1, -5, 9.
    EXPECT_EQ(all(f.face_flows), (std::vector<float>{1, -5, 9, 2, -6, 10, 3, -7, 11, 4, -8, 12}));
    EXPECT_NE(out.find("no STORAGE in stress period 1, time step 1 of ["), std::string::npos) << out;
    EXPECT_EQ(f.storage.size, 0);
    // Cell 4 has index 3, which is column 1, row 0, layer 1 in this grid of 2 by 1 by 2, with the
    // value 40.
    EXPECT_EQ(all(f.constant_head), (std::vector<float>{0, 0, 0, 10, 1, 0, 1, 40}));
    EXPECT_EQ(all(f.drains), (std::vector<float>{0, 0, 1, 30}));  // NVAL 3: the first value
    EXPECT_EQ(f.river_leakage.count(), 0);                        // NLIST 0
    EXPECT_NE(out.find("WELLS of stress period 1, time step 1 cannot be read; its section is written without rows"),
              std::string::npos);
    EXPECT_EQ(f.wells.count(), 0);
    EXPECT_EQ(all(f.recharge), (std::vector<float>{1, 0.5f, 0, 0.25f}));  // layer numbers less 1

    f.current_time = 2.0;
    testing::internal::CaptureStdout();
    f.parseCCF_data();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::vector<float>(f.storage.data, f.storage.data + f.storage.size), (std::vector<float>{20, 21, 22, 23}));
    EXPECT_EQ(all(f.constant_head), (std::vector<float>{0, 0, 1, 30}));  // the later type 2 record wins
    EXPECT_EQ(all(f.et), (std::vector<float>{0, 7, 0, 8}));
    // Absent from a step that holds other terms: said, and written without rows (never the drains
    // of the step before).
    EXPECT_EQ(f.drains.count(), 0);
    EXPECT_NE(out.find("m.cbb]: stress period 2, time step 1 holds other terms but no DRAINS; its section is "
                       "written without rows"),
              std::string::npos)
        << out;
    // This step has no face terms, so the array keeps its 12 elements but none of the flows of the
    // step before.
    EXPECT_EQ(all(f.face_flows), (std::vector<float>(12, 0.0f)));

    // A time of no step changes nothing.
    f.current_time = 9.0;
    testing::internal::CaptureStdout();
    f.parseCCF_data();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::vector<float>(f.storage.data, f.storage.data + f.storage.size), (std::vector<float>{20, 21, 22, 23}));
    // Past the unknown record type nothing was indexed: step 3 holds no budget, which is said once
    // as a status, and it gets no other step's values.
    f.current_time = 3.0;
    testing::internal::CaptureStdout();
    f.parseCCF_data();
    out = testing::internal::GetCapturedStdout();
    // Unlike in the first step, where the size was 0, the array read for step 2 stays at four
    // elements and is zeroed.
    EXPECT_EQ(std::vector<float>(f.storage.data, f.storage.data + f.storage.size), (std::vector<float>(4, 0.0f)));
    EXPECT_EQ(f.constant_head.count(), 0);
    EXPECT_EQ(f.et.count(), 0);
    EXPECT_NE(out.find("m.cbb] holds no flows of 1 of the 3 time steps (stress period 2, time step 2); their flow "
                       "sections are written without rows\n"),
              std::string::npos)
        << out;
  }
}

// The full form (every term a labelled 3-D array: positive NLAY, MODFLOW-96's default) is read
// as the compact one: faces and storage cell by cell, a list term as its cells whose value is not
// 0, an areal term as the first layer from the top that holds it.
TEST(ModflowBudget, FullFormRecordsEveryTerm) {
  TempDir dir;
  BinaryWriter w(false, false);
  const std::vector<std::pair<const char*, std::vector<float>>> records = {
      {"FLOW RIGHT FACE", {1, 2, 3, 4}}, {"FLOW FRONT FACE", {5, 6, 7, 8}}, {"FLOW LOWER FACE", {9, 10, 0, 0}},
      {"STORAGE", {-1, 0, 0, 2}},        {"CONSTANT HEAD", {0, 3, 0, 0}},   {"WELLS", {0, 0, 0, -7}},
      {"RECHARGE", {0, 0.5f, 0.25f, 0}},
  };
  for (const auto& [label, values] : records) {
    // The full form has neither a record type nor a list, so each term is followed by a value for
    // all 4 cells.
    w.full_budget_header(1, 1, label, 2, 1, 2);
    for (float v : values) w.put_float(v);
  }
  WriteBytes(dir / "full.cbb", w.str());
  ConverterProbe f;
  fixture_grid(f);
  open_budget(f, dir / "full.cbb");
  testing::internal::CaptureStdout();
  f.parseCCF_datapos();
  f.current_time = 1.0;
  f.parseCCF_data();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("skipped"), std::string::npos) << out;
  EXPECT_TRUE(f.out_ccf_cells && f.has_storage && f.has_constant_head && f.has_wells && f.has_recharge);
  EXPECT_EQ(all(f.face_flows), (std::vector<float>{1, -5, 9, 2, -6, 10, 3, -7, 0, 4, -8, 0}));
  EXPECT_EQ(std::vector<float>(f.storage.data, f.storage.data + f.storage.size), (std::vector<float>{-1, 0, 0, 2}));
  EXPECT_EQ(all(f.constant_head), (std::vector<float>{1, 0, 0, 3}));
  EXPECT_EQ(all(f.wells), (std::vector<float>{1, 0, 1, -7}));
  // The first column of cells holds 0 in layer 0 and 0.25 in layer 1, so layer 1 is taken; the
  // second already has 0.5 in layer 0.
  EXPECT_EQ(all(f.recharge), (std::vector<float>{1, 0.25f, 0, 0.5f}));
}

TEST(ModflowBudget, TruncatedFilesFailCleanly) {
  for (const bool markers : {false, true}) {
    const std::string bytes = budget_fixture(markers);
    for (int cut = 0; cut < 20; ++cut) {
      // Cuts at twentieths of the file, moved by 0 to 2 bytes so that they also fall inside a
      // number. The first cut leaves an empty file.
      const std::size_t size = bytes.size() * cut / 20 + (cut % 3);
      SCOPED_TRACE(testing::Message() << "markers " << markers << " size " << size);
      TempDir dir;
      WriteBytes(dir / "m.cbb", bytes.substr(0, size));
      ConverterProbe f;
      fixture_grid(f);
      open_budget(f, dir / "m.cbb");
      testing::internal::CaptureStdout();
      f.parseCCF_datapos();
      for (const double t : {1.0, 2.0, 3.0}) {
        f.current_time = t;
        f.parseCCF_data();
        // The face flows are either absent or sized for the whole grid, 4 cells by 3 components,
        // never something between.
        EXPECT_TRUE(f.face_flows.count() == 0 || f.face_flows.count() == 12);
      }
      testing::internal::GetCapturedStdout();
    }
  }
}

}  // namespace
