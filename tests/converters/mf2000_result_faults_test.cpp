// MODFLOW-2000 projects converted whole by the converter classes, each generated with one thing
// wrong in its result files: what is written in its place, and what is said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "converters/Converter.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using oxu::fixtures::BinaryWriter;

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// A column of one cell per layer (10 x 10), surfaces 100, 70, 40, ... 100 - 30 l; one stress
// period of `steps` steps of one day each.
struct Column {
  TempDir dir;
  int nlay = 3;
  int steps = 1;
  std::vector<int> ibound = {1, 1, 1};
  std::string hnoflo = "999.0";
  int itmuni = 4;  // days
  std::string nam_lines = "DATA(BINARY) 30 model.hds\n";
  BinaryWriter heads{false, false};
  //                     elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  std::vector<int> flags = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};

  double surface(int s) const { return 100.0 - 30.0 * s; }
  // One step of heads, a layer record each.
  void step(int kstp, double time, const std::vector<float>& values) {
    for (int l = 0; l < static_cast<int>(values.size()); ++l) heads.head_record(kstp, 1, time, time, 1, 1, l + 1, values[l]);
  }
  std::string convert(const std::string& heads_name = "model.hds") {
    WriteBytes(dir / "model.nam", "LIST 6 model.lst\nDIS 10 model.dis\nBAS6 11 model.ba6\n" + nam_lines);
    std::string dis = std::to_string(nlay) + " 1 1 1 " + std::to_string(itmuni) + " 2\n";
    for (int l = 0; l < nlay; ++l) dis += "0 ";
    dis += "\nCONSTANT 10\nCONSTANT 10\n";
    for (int s = 0; s <= nlay; ++s) dis += "CONSTANT " + std::to_string(surface(s)) + "\n";
    dis += std::to_string(steps) + ".0 " + std::to_string(steps) + " 1.0 TR\n";
    WriteBytes(dir / "model.dis", dis);
    std::string ba6 = "FREE\n";
    for (int l = 0; l < nlay; ++l) ba6 += "CONSTANT " + std::to_string(ibound[l]) + "\n";
    WriteBytes(dir / "model.ba6", ba6 + hnoflo + "\n");
    if (!heads_name.empty()) WriteBytes(dir / heads_name, heads.str());
    MODFLOW2000_Converter f;
    SkFile project((dir / "model.nam").c_str());
    testing::internal::CaptureStdout();
    Converter().create_converter(f, project, 0, nullptr, false, flags.data(), false, 0, 0, 0, 0);
    return testing::internal::GetCapturedStdout();
  }
  std::string step_file(const char* time) const { return dir / ("modflow/mod_model_" + std::string(time) + ".eff"); }
  // Value `column` of each cell row of a step file (the active cells, top layer first).
  std::vector<double> cells(const char* time, int column = 0) const { return CellValues(step_file(time), column); }
};

}  // namespace

namespace {

// A cell below its bottom takes the head of the first active cell below it whose head is not
// the no-flow head, else the model's bottom; never an inactive or no-flow cell's value.
TEST(Mf2000ResultFaults, DryCellTakesTheFirstSoundHeadBelow) {
  struct Case {
    const char* what;
    std::vector<int> ibound;
    std::vector<float> heads;
    std::vector<double> written;  // the active cells, top first
  };
  const Case cases[] = {
      {"inactive layer between", {1, 0, 1}, {65.0f, 999.0f, 20.0f}, {20.0, 20.0}},
      {"no-flow head between", {1, 1, 1}, {65.0f, 999.0f, 20.0f}, {20.0, 999.0, 20.0}},
      {"nothing sound below", {1, 0, 0}, {65.0f, 999.0f, 999.0f}, {10.0}},
      {"sound head below: that head", {1, 1, 1}, {65.0f, 50.0f, 20.0f}, {50.0, 50.0, 20.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Column m;
    m.ibound = c.ibound;
    m.step(1, 1.0, c.heads);
    const std::string out = m.convert();
    EXPECT_TRUE(has(out, "Project written to OXU file formats.\n")) << out;
    EXPECT_EQ(m.cells("1_000"), c.written);
  }
}

// A layer record outside the grid is reported and skipped; the layer is written as inactive
// for that step, said with the step and the layer, never as heads of 0.
TEST(Mf2000ResultFaults, LayerNotReadIsInactive) {
  Column m;
  m.heads.head_record(1, 1, 1.0, 1.0, 1, 1, 1, 80.0f);
  m.heads.head_record(1, 1, 1.0, 1.0, 1, 1, 7, 55.0f);
  m.heads.head_record(1, 1, 1.0, 1.0, 1, 1, 3, 30.0f);
  const std::string out = m.convert();
  EXPECT_TRUE(has(out, "layer 7 outside 1..3, record skipped")) << out;
  EXPECT_TRUE(has(out, "model.hds]: stress period 1, time step 1 holds no heads of layer 2; the layer is written as "
                       "inactive\n"))
      << out;
  EXPECT_EQ(m.cells("1_000"), (std::vector<double>{80.0, -999.0, 30.0}));
}

// A step whose time is no number is reported and skipped; values that are no numbers are
// written as inactive, counted once per step, never as the text "nan".
TEST(Mf2000ResultFaults, NonFiniteTimesAndValues) {
  Column m;
  m.steps = 2;
  m.step(1, 1.0, {80.0f, kNan, 30.0f});
  m.step(2, std::nan(""), {81.0f, 51.0f, 31.0f});
  const std::string out = m.convert();
  EXPECT_TRUE(has(out, "model.hds]: stress period 1, time step 2 has no finite time; step skipped\n")) << out;
  EXPECT_TRUE(has(out, "model.hds]: 1 values of stress period 1, time step 1 are not numbers; their cells are written "
                       "as inactive\n"))
      << out;
  EXPECT_EQ(m.cells("1_000"), (std::vector<double>{80.0, -999.0, 30.0}));
  EXPECT_FALSE(std::filesystem::exists(m.step_file("nan")));
  const std::string tcf = ReadBytes(m.dir / "modflow/mod_model.tcf");
  EXPECT_FALSE(has(tcf, "Invalid DateTime")) << tcf;
  EXPECT_FALSE(has(ReadBytes(m.step_file("1_000")), "nan"));
}

}  // namespace

namespace {

// A compact budget of one step: the lower-face flow of each layer 1, 2, 3 and a term the
// converted files have no place for.
std::string Budget(const char* extra_label = "MNW") {
  BinaryWriter w(false, false);
  w.budget_header(1, 1, "FLOW LOWER FACE", 1, 1, 3, 1);
  for (float v : {1.0f, 2.0f, 3.0f}) w.put_real(v);
  w.budget_header(1, 1, extra_label, 1, 1, 3, 1);
  for (float v : {7.0f, 8.0f, 9.0f}) w.put_real(v);
  return w.str();
}

// Result files named in any case or with other extensions in use are read; one of unknown
// extension is told by its first record; a drawdown or unknown file is named as skipped.
TEST(Mf2000ResultFaults, ResultFilesOfEveryNameAreRead) {
  struct Case {
    const char* what;
    std::string heads_name, budget_name;
    const char* said;  // "" : nothing skipped
  };
  const Case cases[] = {
      {"upper case", "EXAMPLE.HED", "EXAMPLE.BUD", ""},
      {"other extensions", "model.ufh", "model.cbc", ""},
      {"told by the first record", "model.out", "model.flows", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Column m;
    m.flags[3] = 1;  // face flows
    m.nam_lines = "DATA(BINARY) 30 " + c.heads_name + "\nDATA(BINARY) 31 " + c.budget_name + "\n";
    m.step(1, 1.0, {80.0f, 50.0f, 30.0f});
    WriteBytes(m.dir / c.budget_name, Budget());
    const std::string out = m.convert(c.heads_name);
    EXPECT_FALSE(has(out, "file skipped")) << out;
    EXPECT_EQ(m.cells("1_000"), (std::vector<double>{80.0, 50.0, 30.0})) << out;
    EXPECT_EQ(m.cells("1_000", 3), (std::vector<double>{1.0, 2.0, 3.0})) << out;
  }

  // A head file named with a lower-case extension wins over a longer one named in upper case;
  // drawdowns and unknown files are named.
  Column m;
  m.nam_lines = "DATA(BINARY) 30 MODEL.HDS\nDATA(BINARY) 31 model.hds\nDATA(BINARY) 32 model.ddn\n"
                "DATA(BINARY) 33 model.xyz\n";
  m.step(1, 1.0, {80.0f, 50.0f, 30.0f});
  BinaryWriter other(false, false), drawdown(false, false);
  for (int l = 1; l <= 3; ++l) other.head_record(1, 1, 1.0, 1.0, 1, 1, l, 90.0f);
  other.head_record(1, 1, 1.0, 1.0, 1, 1, 1, 90.0f);  // the longer file
  drawdown.put_int(1);
  drawdown.put_int(1);
  drawdown.put_float(1.0f);
  drawdown.put_float(1.0f);
  drawdown.put_label("        DRAWDOWN");
  for (int v : {1, 1, 1}) drawdown.put_int(v);
  drawdown.put_float(0.5f);
  WriteBytes(m.dir / "MODEL.HDS", other.str());
  WriteBytes(m.dir / "model.ddn", drawdown.str());
  WriteBytes(m.dir / "model.xyz", "not a result file at all, only text");
  const std::string out = m.convert();
  EXPECT_EQ(m.cells("1_000"), (std::vector<double>{80.0, 50.0, 30.0})) << out;
  EXPECT_TRUE(has(out, "model.ddn] holds drawdowns, not heads; file skipped.\n")) << out;
  EXPECT_TRUE(has(out, "model.xyz] is neither a head nor a budget file; file skipped.\n")) << out;
}

// Budget records of a term the converted files have no place for are named once per file; a
// budget without face flows is said once; the face-flow columns stay.
TEST(Mf2000ResultFaults, BudgetTermsWithoutPlaceAreNamed) {
  Column m;
  m.flags[3] = 1;
  m.steps = 2;
  m.nam_lines = "DATA(BINARY) 30 model.hds\nDATA(BINARY) 31 model.cbb\n";
  m.step(1, 1.0, {80.0f, 50.0f, 30.0f});
  m.step(2, 2.0, {80.0f, 50.0f, 30.0f});
  BinaryWriter w(false, false);
  for (int s = 1; s <= 2; ++s)
    for (const char* label : {"MNW", "STREAM LEAKAGE"}) {
      w.budget_header(s, 1, label, 1, 1, 3, 1);
      for (float v : {7.0f, 8.0f, 9.0f}) w.put_real(v);
    }
  WriteBytes(m.dir / "model.cbb", w.str());
  const std::string out = m.convert();
  for (const char* label : {"MNW", "STREAM LEAKAGE"}) {
    const std::string said = "the term \"" + std::string(label) + "\" has no place in the converted files";
    EXPECT_EQ(out.find(said), out.rfind(said)) << out;
    EXPECT_TRUE(has(out, said)) << out;
  }
  const std::string faces = "holds no face flows; their columns are written as 0\n";
  EXPECT_TRUE(has(out, faces)) << out;
  EXPECT_EQ(out.find(faces), out.rfind(faces)) << out;
  EXPECT_EQ(m.cells("2_000", 3), (std::vector<double>{0.0, 0.0, 0.0})) << out;
}

// A project whose name file lists a budget but no head file writes nothing and does not say
// that it was written.
TEST(Mf2000ResultFaults, NoHeadFileNoSuccess) {
  Column m;
  m.flags[3] = 1;
  m.nam_lines = "DATA(BINARY) 31 model.cbb\n";
  WriteBytes(m.dir / "model.cbb", Budget());
  const std::string out = m.convert("");
  EXPECT_TRUE(has(out, "model.nam] lists no head file; no time step is written.\n")) << out;
  EXPECT_FALSE(has(out, "Project written to OXU file formats.")) << out;
  EXPECT_TRUE(has(out, "Project not written to OXU file formats: no time step to write.\n")) << out;

  // A listed head file that cannot be opened is told once, by its name.
  Column gone;
  gone.flags[3] = 1;
  gone.nam_lines = "DATA(BINARY) 30 gone.hds\n";
  const std::string unopened = gone.convert("");
  EXPECT_TRUE(has(unopened, "gone.hds]: it does not exist, head data not used.\n")) << unopened;
  EXPECT_FALSE(has(unopened, "lists no head file")) << unopened;
  EXPECT_FALSE(has(unopened, "Project written to OXU file formats.")) << unopened;

  // An empty head file is named, and nothing is said to be written either.
  Column empty;
  const std::string said = empty.convert();
  EXPECT_TRUE(has(said, "] is empty\n")) << said;
  EXPECT_TRUE(has(said, "model.hds] holds no time step to write.\n")) << said;
  EXPECT_FALSE(has(said, "Project written to OXU file formats.")) << said;
}

// A link file that is cut costs its own data only: the head steps are all written. One whose
// last step has no records (the run's flows saved at fewer steps) is no damage: the step without
// flows is said in a status line.
TEST(Mf2000ResultFaults, DamagedLinkFileKeepsTheHeads) {
  auto link = [](int steps) {
    BinaryWriter w(false, false);
    w.link_header("MT3D4.00.00", 21, 1);
    for (int s = 1; s <= steps; ++s) {
      w.link_record(1, s, 1, 1, 3, "QZZ");
      for (float v : {1.0f, 2.0f, 3.0f}) w.put_float(v);
    }
    return w.str();
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* said;
  };
  const std::string sound = link(2);
  const Case cases[] = {
      {"cut in its first record", sound.substr(0, sound.size() - 2 * (16 + 20 + 12) + 6),
       "the model's 1 stress periods of 2 steps are kept"},
      {"fewer steps than the heads", link(1),
       "model.bud] holds no flows of 1 of the 2 time steps (stress period 1, time step 2); their flow sections are "
       "written without rows\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Column m;
    m.flags[3] = 1;
    m.steps = 2;
    m.nam_lines = "DATA(BINARY) 30 model.hds\nDATA(BINARY) 31 model.bud\n";
    m.step(1, 1.0, {80.0f, 50.0f, 30.0f});
    m.step(2, 2.0, {81.0f, 51.0f, 31.0f});
    WriteBytes(m.dir / "model.bud", c.bytes);
    const std::string out = m.convert();
    EXPECT_TRUE(has(out, c.said)) << out;
    EXPECT_EQ(has(out, "are kept"), c.bytes != link(1)) << out;
    EXPECT_EQ(m.cells("1_000"), (std::vector<double>{80.0, 50.0, 30.0})) << out;
    EXPECT_EQ(m.cells("2_000"), (std::vector<double>{81.0, 51.0, 31.0})) << out;
  }
}

}  // namespace

namespace {

// MT3D steps of a model in seconds are dated in seconds; a double-precision concentration file
// without record markers is read; concentrations that are no numbers are said and written as 0.
TEST(Mf2000ResultFaults, ConcentrationsOfAModelInSeconds) {
  Column m;
  m.itmuni = 1;
  m.flags[10] = 1;  // MT3D
  m.step(1, 86400.0, {80.0f, 50.0f, 30.0f});
  BinaryWriter conc(false, true);
  for (int l = 1; l <= 3; ++l) conc.conc_record(1, 1, 1, 86400.0f, 1, 1, l, {l == 2 ? kNan : 0.5f * l});
  WriteBytes(m.dir / "model1.ucn", conc.str());
  const std::string out = m.convert();
  EXPECT_FALSE(has(out, "Unknown time unit")) << out;
  EXPECT_FALSE(has(out, "Record of")) << out;
  EXPECT_TRUE(has(out, "MT3D : parseConcentration - 1 concentrations of species 1 at time 86400 are not numbers; "
                       "written as 0\n"))
      << out;
  const std::string tcf = ReadBytes(m.dir / "mt3d/mt3d_model.tcf");
  EXPECT_FALSE(has(tcf, "Invalid DateTime")) << tcf;
  EXPECT_TRUE(has(tcf, "mt3d_model_86400_000000.eff")) << tcf;
  const std::vector<std::string> lines = ReadLines(m.dir / "mt3d/mt3d_model_86400_000000.eff");
  auto at = std::find(lines.begin(), lines.end(), "CELL_DATA_START");
  ASSERT_NE(at, lines.end());
  ASSERT_GE(lines.end() - at, 4);
  EXPECT_EQ(std::stod(at[1]), 0.5);
  EXPECT_EQ(std::stod(at[2]), 0.0);
  EXPECT_EQ(std::stod(at[3]), 1.5);
}

}  // namespace

namespace {

// A head file cut inside its first time step is said to be cut where it is, not refused as no
// head file; what it holds of the step is converted.
TEST(Mf2000ResultFaults, HeadFileCutInItsFirstStep) {
  Column m;
  m.step(1, 1.0, {80.0f, 50.0f, 30.0f});
  const std::string whole = m.heads.str();
  m.heads = BinaryWriter(false, false);
  m.heads.put(whole.data(), 48 + 3);  // three bytes into the second record
  const std::string out = m.convert();
  EXPECT_FALSE(has(out, "not a binary head file")) << out;
  EXPECT_TRUE(has(out, "damaged record header")) << out;
  EXPECT_TRUE(has(out, " at byte ")) << out;
  EXPECT_EQ(m.cells("1_000"), (std::vector<double>{80.0, -999.0, -999.0})) << out;
}

}  // namespace
