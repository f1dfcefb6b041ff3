#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "converters/Converter.h"
#include "converters/ConverterFactory.h"
#include "converters/MemoryStream.h"
#include "converters/PlainModflowReader.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using oxu::fixtures::BinaryWriter;

class LinkProbe : public ConverterFactory {
 public:
  using ConverterFactory::index_step_times;
  using ConverterFactory::set_unit_stream;

  LinkProbe(int rows, int cols, int lays) {
    nrow = rows, ncol = cols, nlay = lays;
    out_ccf_cells = out_flow_data = true;
  }
  void open_link(const std::string& path) { open_stream(std::fopen(path.c_str(), "rb")); }
  void open_stream(FILE* f) {
    budget_unit = 40;
    set_unit_stream(40, f);
  }
  std::string scan() {
    if (!capture) return parseMT3D_CCF_datapos(), "";
    testing::internal::CaptureStdout();
    parseMT3D_CCF_datapos();
    return testing::internal::GetCapturedStdout();
  }
  // Step times of one stress period: step j + 1 at time j + 1 for the steps listed.
  void steps(int count, const std::vector<int>& saved) {
    step_times.SetDimensions(1, count, 1, 1, -1.0);
    for (int j : saved) step_times(0, j, 0, 0) = j + 1.0;
    index_step_times();
  }
  std::string read(double time) {
    current_time = time;
    if (!capture) return parseMT3D_CCF_data(), "";
    testing::internal::CaptureStdout();
    parseMT3D_CCF_data();
    return testing::internal::GetCapturedStdout();
  }
  std::vector<float> list(const SkArray<float>& a) const {
    return a.data == nullptr ? std::vector<float>{} : std::vector<float>(a.data, a.data + a.count());
  }
  bool capture = true;  // false: the caller captures the output of many calls at once
};

bool has(const std::string& out, const char* text) { return out.find(text) != std::string::npos; }

// The real link file of the MODFLOW-96 example (record markers, list counts inside the header
// records): every term of its one step as an independent reader sees it.
TEST(Mt3dLink, RealLinkFileWithRecordMarkers) {
  const std::string path = ModflowData("mf96-mt3d-p07/p7.ftl");
  const plain::LinkData plain = plain::ReadLink(path, true);
  ASSERT_EQ(plain.tag, "MT3D3.00.99");
  ASSERT_EQ(plain.header.size(), 9u);
  LinkProbe f(15, 21, 8);
  f.open_link(path);
  const std::string out = f.scan();
  EXPECT_EQ(out.find("skipped"), std::string::npos) << out;
  EXPECT_EQ(f.nper, plain.header[8]);
  EXPECT_EQ(f.total_steps, 1);
  EXPECT_TRUE(f.has_constant_head);
  EXPECT_TRUE(f.has_wells);
  EXPECT_FALSE(f.has_storage);
  EXPECT_FALSE(f.has_drains);
  for (int slot : {0, 1, 2, 4, 5}) EXPECT_GT(f.budget_positions(0, 0, 0, slot), 0) << slot;
  EXPECT_EQ(f.budget_positions(0, 0, 0, 3), -1);

  f.steps(1, {0});
  const std::string data = f.read(1.0);
  EXPECT_EQ(data.find("Error"), std::string::npos) << data;
  const int cells = 21 * 15 * 8;
  ASSERT_EQ(f.face_flows.count(), cells * 3);
  for (const plain::LinkRecord& r : plain.records) {
    SCOPED_TRACE(r.label);
    const int slot = r.label == "QXX" ? 0 : r.label == "QYY" ? 1 : r.label == "QZZ" ? 2 : -1;
    if (slot >= 0) {
      ASSERT_EQ(r.values.size(), static_cast<std::size_t>(cells));
      // Signed as budget faces are: the front face against the rows, which run from the top.
      const float sign = slot == 1 ? -1.0f : 1.0f;
      for (int n = 0; n < cells; ++n) ASSERT_EQ(f.face_flows.data[n * 3 + slot], sign * r.values[n]) << n;
    }
    if (r.label == "CNH" || r.label == "WEL") {
      const std::vector<float> got = f.list(r.label == "CNH" ? f.constant_head : f.wells);
      ASSERT_EQ(got.size(), r.point_values.size() * 4);
      for (std::size_t e = 0; e < r.point_values.size(); ++e) {
        EXPECT_EQ(got[e * 4], r.points[e * 3 + 2] - 1);
        EXPECT_EQ(got[e * 4 + 1], r.points[e * 3 + 1] - 1);
        EXPECT_EQ(got[e * 4 + 2], r.points[e * 3] - 1);
        EXPECT_EQ(got[e * 4 + 3], r.point_values[e]);
      }
    }
  }
}

// The example converted whole with its link file as the project's budget: the face flows of
// every active cell in the step's field file and the constant heads and well in the flow data.
TEST(Mt3dLink, RealExampleConvertedThroughItsLinkFile) {
  TempDir dir;
  CopyModflow96Example(dir);
  std::filesystem::copy_file(dir / "p7.ftl", dir / "p7.bud");
  WriteBytes(dir / "p7mf.nam", ReadBytes(dir / "p7mf.nam") + "DATA(BINARY) 34 p7.bud\n");
  ConverterFactory f;
  SkFile project((dir / "p7mf.nam").c_str());
  //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  int flags[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0};
  testing::internal::CaptureStdout();
  Converter().create_converter(f, project, 0, nullptr, false, flags, false, 0, 0, 0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(f.mt3d_link, 1);
  EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;

  const plain::LinkData plain = plain::ReadLink(dir / "p7.bud", true);
  std::vector<float> faces[3];
  std::size_t heads = 0, wells = 0;
  for (const auto& r : plain.records) {
    if (r.label == "QXX") faces[0] = r.values;
    if (r.label == "QYY") faces[1] = r.values;
    if (r.label == "QZZ") faces[2] = r.values;
    if (r.label == "CNH") heads = r.point_values.size();
    if (r.label == "WEL") wells = r.point_values.size();
  }
  std::istringstream field(ReadBytes(dir / "modflow/mod_p7mf_1_000.eff"));
  std::string line;
  while (std::getline(field, line) && line.rfind("CELL_DATA_START", 0) != 0) {
  }
  // Every cell of the example is active: layer by layer, the rows from the last.
  for (int l = 0; l < 8; ++l)
    for (int r = 14; r >= 0; --r)
      for (int c = 0; c < 21; ++c) {
        ASSERT_TRUE(std::getline(field, line));
        std::istringstream row(line);
        double head, fx, fy, fz;
        row >> head >> fx >> fy >> fz;
        const int n = (l * 15 + r) * 21 + c;
        ASSERT_NEAR(fx, faces[0][n], 5e-7 + 1e-6 * std::abs(faces[0][n])) << n;
        ASSERT_NEAR(fy, -faces[1][n], 5e-7 + 1e-6 * std::abs(faces[1][n])) << n;
        ASSERT_NEAR(fz, faces[2][n], 5e-7 + 1e-6 * std::abs(faces[2][n])) << n;
      }
  std::vector<std::string> flowLines;
  std::istringstream flowIn(ReadBytes(dir / "modflow/flow_data.dwr"));
  for (std::string l; std::getline(flowIn, l);) flowLines.push_back(l.substr(0, l.find('\r')));
  // The rows of a section: the lines after its keyword that begin with a number.
  const auto section = [&](const std::string& keyword) {
    const auto at = std::find(flowLines.begin(), flowLines.end(), keyword);
    std::size_t rows = 0;
    for (auto l = at == flowLines.end() ? at : at + 1; l != flowLines.end() && !l->empty() &&
                                                        (std::isdigit(static_cast<unsigned char>((*l)[0])) || (*l)[0] == '-');
         ++l)
      ++rows;
    return rows;
  };
  EXPECT_EQ(section("CONSTANT_HEAD"), heads);
  EXPECT_EQ(section("WELLS"), wells);
}

// The header holds 9 integers after an "MT3D3.00.99" tag and 21 after an "MT3D4.00.00" tag; the
// number of stress periods is the ninth in both, and the records follow the header.
TEST(Mt3dLink, HeaderLengthFollowsTheTag) {
  struct Case {
    const char* tag;
    int count;
    bool markers;
  };
  for (const Case& c : {Case{"MT3D3.00.99", 9, false}, Case{"mt3d3.00.99", 9, false}, Case{"MT3D4.00.00", 21, false},
                        Case{"MT3D3.00.99", 9, true}, Case{"MT3D4.00.00", 21, true}}) {
    SCOPED_TRACE(testing::Message() << c.tag << " markers " << c.markers);
    TempDir dir;
    BinaryWriter w(c.markers, false);
    w.link_header(c.tag, c.count, 2);
    w.link_record(2, 3, 2, 1, 1, "STO");
    w.begin();
    w.put_float(4.0f);
    w.put_float(5.0f);
    w.end();
    WriteBytes(dir / "m.ftl", w.str());
    LinkProbe f(1, 2, 1);
    f.open_link(dir / "m.ftl");
    const std::string out = f.scan();
    EXPECT_EQ(f.nper, 2) << out;
    EXPECT_EQ(f.total_steps, 3);
    EXPECT_TRUE(f.has_storage);
    if (!c.markers) {
      EXPECT_EQ(f.budget_positions(1, 2, 0, 3), 11 + 4 * c.count + 8);
    }
    f.step_times.SetDimensions(2, 3, 1, 1, -1.0);
    f.step_times(1, 2, 0, 0) = 7.0;
    f.index_step_times();
    f.read(7.0);
    ASSERT_EQ(f.storage.size, 2);
    EXPECT_EQ(f.storage.data[0], 4.0f);
    EXPECT_EQ(f.storage.data[1], 5.0f);
  }
}

// A one-column, two-row, one-layer model over three saved steps: bodies that the counts leave
// out, empty lists, step numbers beyond the first block of the table, skipped and unknown terms.
TEST(Mt3dLink, TermsOfEachStep) {
  TempDir dir;
  BinaryWriter w(false, false);
  w.link_header("MT3D3.00.99", 9, 1);
  auto points = [&](std::vector<std::vector<float>> list) {
    w.put_int(static_cast<int>(list.size()));
    for (const auto& p : list) {
      w.put_int(static_cast<int>(p[0]));
      w.put_int(static_cast<int>(p[1]));
      w.put_int(static_cast<int>(p[2]));
      w.put_float(p[3]);
    }
  };
  std::vector<std::size_t> ncol_at;
  auto record = [&](int kstp, const char* label) {
    w.link_record(1, kstp, 1, 2, 1, label);
    ncol_at.push_back(w.bytes().size() - 28);
  };
  record(1, "QXX");  // one column: no body
  record(1, "QYY");
  w.put_float(1.5f);
  w.put_float(-2.5f);
  record(1, "QZZ");  // one layer: no body
  record(1, "CNH");
  points({{1, 2, 1, 3.0f}});
  record(1, "DRN");
  points({{1, 1, 1, -4.0f}});
  record(1, "RCH");
  w.put_int(1);
  w.put_int(1);
  w.put_float(0.25f);
  w.put_float(0.5f);
  record(1, "RIV");
  points({{1, 1, 1, 6.0f}});
  record(1, "FHB");
  points({{1, 1, 1, 9.0f}});
  record(1, "STR");
  points({{1, 1, 1, 1.0f}});
  record(1, "RES");
  points({});
  record(1, "NEW");  // unknown: no body is passed over
  record(2, "CNH");
  points({});
  record(2, "DRN");
  points({});
  record(2, "RIV");
  points({});
  record(250, "QYY");
  w.put_float(7.0f);
  w.put_float(8.0f);
  WriteBytes(dir / "m.ftl", w.str());

  LinkProbe f(2, 1, 1);
  f.open_link(dir / "m.ftl");
  const std::string out = f.scan();
  EXPECT_TRUE(has(out, "Stream data not supported... Skipping.\n")) << out;
  EXPECT_FALSE(has(out, "Reservoir data not supported")) << out;
  EXPECT_EQ(f.total_steps, 250);
  EXPECT_EQ(f.budget_positions.nj, 250);
  EXPECT_EQ(f.budget_positions(0, 0, 0, 0), static_cast<int>(ncol_at[0]));
  EXPECT_EQ(f.budget_positions(0, 0, 0, 11), static_cast<int>(ncol_at[7]));  // FHB: kept, never read
  EXPECT_EQ(f.budget_positions(0, 249, 0, 1), static_cast<int>(ncol_at.back()));
  EXPECT_EQ(f.budget_positions(0, 1, 0, 1), -1);
  EXPECT_TRUE(f.has_constant_head && f.has_drains && f.has_recharge && f.has_river_leakage);
  EXPECT_FALSE(f.has_wells || f.has_et || f.has_head_dep_bounds || f.has_storage);

  f.steps(250, {0, 1, 249});
  f.read(1.0);
  // The front faces signed against the rows, as budget faces are.
  EXPECT_EQ(f.list(f.face_flows), (std::vector<float>{0.0f, -1.5f, 0.0f, 0.0f, 2.5f, 0.0f}));
  EXPECT_EQ(f.list(f.constant_head), (std::vector<float>{0, 1, 0, 3.0f}));
  EXPECT_EQ(f.list(f.drains), (std::vector<float>{0, 0, 0, -4.0f}));
  EXPECT_EQ(f.list(f.recharge), (std::vector<float>{0, 0.25f, 0, 0.5f}));
  EXPECT_EQ(f.list(f.river_leakage), (std::vector<float>{0, 0, 0, 6.0f}));

  // Step 2: its empty constant-head, drain and river lists are its own (no rows), never the lists
  // of step 1; the terms stay for the steps after it.
  const std::string second = f.read(2.0);
  EXPECT_TRUE(f.has_constant_head && f.has_river_leakage && f.has_drains);
  EXPECT_EQ(f.constant_head.count(), 0);
  EXPECT_EQ(f.river_leakage.count(), 0);
  EXPECT_EQ(f.drains.count(), 0);
  // Step 250 holds only the front faces; the other terms are told missing and written without rows.
  const std::string last = f.read(250.0);
  EXPECT_EQ(f.list(f.face_flows), (std::vector<float>{0.0f, -7.0f, 0.0f, 0.0f, -8.0f, 0.0f}));
  EXPECT_TRUE(has(last, "stress period 1, time step 250 holds no DRN; its section is written without rows\n")) << last;
  EXPECT_EQ(f.drains.count(), 0);
  // A time of no step changes nothing.
  f.read(3.5);
  EXPECT_EQ(f.list(f.face_flows), (std::vector<float>{0.0f, -7.0f, 0.0f, 0.0f, -8.0f, 0.0f}));
}

// A link file of two steps cut at every length, with and without markers: every cut is read as
// far as it holds whole records, never beyond, and never sizes anything from a cut count.
// Values that are no numbers in a face array, a point list and an areal term are read as 0 and
// told once for each term, naming it, its step and the file; reading the step again tells nothing.
TEST(Mt3dLink, ValuesThatAreNoNumbersReadAsZero) {
  const struct {
    const char* spelled;
    float value;
  } spellings[] = {{"nan", std::numeric_limits<float>::quiet_NaN()},
                   {"nan", -std::numeric_limits<float>::quiet_NaN()},
                   {"inf", std::numeric_limits<float>::infinity()},
                   {"-inf", -std::numeric_limits<float>::infinity()}};
  for (const auto& sp : spellings) {
    SCOPED_TRACE(sp.value);
    TempDir dir;
    BinaryWriter w(false, false);
    w.link_header("MT3D3.00.99", 9, 1);
    w.link_record(1, 1, 1, 2, 1, "QYY");
    w.put_float(1.5f);
    w.put_float(sp.value);
    w.link_record(1, 1, 1, 2, 1, "CNH");
    w.put_int(2);
    for (int p = 0; p < 2; ++p) {
      w.put_int(1), w.put_int(p + 1), w.put_int(1);
      w.put_float(p == 0 ? sp.value : 3.0f);
    }
    w.link_record(1, 1, 1, 2, 1, "RCH");
    w.put_int(1), w.put_int(1);
    w.put_float(sp.value), w.put_float(sp.value);
    WriteBytes(dir / "m.ftl", w.str());
    LinkProbe f(2, 1, 1);
    f.open_link(dir / "m.ftl");
    f.scan();
    f.steps(1, {0});
    const std::string out = f.read(1.0);
    // A front face takes the sign of the row axis, as budget faces do.
    EXPECT_EQ(f.list(f.face_flows), (std::vector<float>{0.0f, -1.5f, 0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(f.list(f.constant_head), (std::vector<float>{0, 0, 0, 0.0f, 0, 1, 0, 3.0f}));
    EXPECT_EQ(f.list(f.recharge), (std::vector<float>{0, 0.0f, 0, 0.0f}));
    const std::string step = " of stress period 1, time step 1 in [";
    const std::string sp_ = sp.spelled;
    EXPECT_TRUE(has(out, ("value '" + sp_ + "' at [1] of QYY" + step).c_str())) << out;
    EXPECT_TRUE(has(out, ("value '" + sp_ + "' at [0] of CNH" + step).c_str())) << out;
    EXPECT_TRUE(has(out, ("value '" + sp_ + "' at [0] of RCH" + step).c_str())) << out;
    EXPECT_TRUE(has(out, "] read as 0 (and 1 more like it)\n")) << out;
    std::size_t told = 0;
    for (std::size_t at = out.find("value '"); at != std::string::npos; at = out.find("value '", at + 1)) ++told;
    EXPECT_EQ(told, 3u) << out;
    EXPECT_EQ(f.read(1.0).find("value '"), std::string::npos);
  }
}

TEST(Mt3dLink, EveryTruncationFailsCleanly) {
  for (const bool markers : {false, true}) {
    BinaryWriter w(markers, false);
    w.link_header("MT3D4.00.00", 21, 1);
    for (int s = 1; s <= 2; ++s) {
      w.link_record(1, s, 2, 1, 1, "QXX");
      w.begin();
      w.put_float(1.0f * s);
      w.put_float(2.0f * s);
      w.end();
      w.link_record(1, s, 2, 1, 1, "WEL");
      w.begin();
      w.put_int(1);
      w.end();
      w.begin();
      w.put_int(1);
      w.put_int(1);
      w.put_int(2);
      w.put_float(-1.0f * s);
      w.end();
      w.link_record(1, s, 2, 1, 1, "EVT");
      w.begin();
      w.put_int(1);
      w.put_int(1);
      w.put_float(0.1f);
      w.put_float(0.2f);
      w.end();
    }
    const std::string bytes = w.str();
    testing::internal::CaptureStdout();
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
      SCOPED_TRACE(testing::Message() << "markers " << markers << " size " << size);
      LinkProbe f(1, 2, 1);
      f.capture = false;
      f.open_stream(MemoryStream(bytes.substr(0, size)));
      f.scan();
      ASSERT_LE(f.total_steps, 2);
      f.steps(2, {0, 1});
      for (double t : {1.0, 2.0}) {
        f.read(t);
        ASSERT_LE(f.wells.count(), 4);
        ASSERT_LE(f.et.count(), 4);
        ASSERT_LE(f.face_flows.count(), 6);
      }
      if (size == bytes.size()) {
        EXPECT_EQ(f.list(f.wells), (std::vector<float>{1, 0, 0, -2.0f}));
        EXPECT_EQ(f.list(f.et), (std::vector<float>{0, 0.1f, 0, 0.2f}));
      }
    }
    testing::internal::GetCapturedStdout();
  }
}

// Counts and indices beyond the file or the grid: a message and no table sized by them.
TEST(Mt3dLink, HostileCountsAreRefused) {
  struct Case {
    const char* name;
    int nper;
    int kstp;
    const char* label;
    std::vector<int> body;  // ints after the record header
    const char* message;
    bool recorded;  // the term keeps a position
  };
  const Case cases[] = {
      {"periods", 0x7fffffff, 1, "STO", {0, 0}, "stress periods", false},
      {"negative periods", -3, 1, "STO", {0, 0}, "NPER", false},
      {"step", 1, 0x7fffffff, "STO", {0, 0}, "term skipped", false},
      {"period", 1, 1, "STO", {0, 0}, "term skipped", false},
      // A record cut short is told as the file is walked, and is no term of its step.
      {"point count", 1, 1, "WEL", {0x7fffffff}, "link values cut short by the end of the file", false},
      {"point layer", 1, 1, "WEL", {1, 9, 1, 1, 0}, "layer 9 outside", true},
      {"point column", 1, 1, "WEL", {1, 1, 1, -4, 0}, "column -4", true},
      {"recharge layer", 1, 1, "RCH", {1, 7, 0, 0}, "names layer 7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    BinaryWriter w(false, false);
    w.link_header("MT3D3.00.99", 9, c.nper);
    w.link_record(c.name == std::string("period") ? 5 : 1, c.kstp, 2, 1, 1, c.label);
    for (int v : c.body) w.put_int(v);
    WriteBytes(dir / "m.ftl", w.str());
    LinkProbe f(1, 2, 1);
    f.open_link(dir / "m.ftl");
    std::string out = f.scan();
    EXPECT_LE(f.nper, 1);
    EXPECT_LE(f.total_steps, 1);
    f.steps(1, {0});
    out += f.read(1.0);
    EXPECT_TRUE(has(out, c.message)) << out;
    EXPECT_EQ(f.link_index != nullptr && f.budget_positions.data != nullptr &&
                  f.budget_positions(0, 0, 0, c.label == std::string("STO") ? 3 : c.label == std::string("WEL") ? 5 : 7) >= 0,
              c.recorded)
        << out;
    EXPECT_EQ(f.wells.count(), 0);
  }
  // A record whose grid differs from the model's ends the scan.
  TempDir dir;
  BinaryWriter w(false, false);
  w.link_header("MT3D3.00.99", 9, 1);
  w.link_record(1, 1, 3, 1, 1, "STO");
  WriteBytes(dir / "m.ftl", w.str());
  LinkProbe f(1, 2, 1);
  f.open_link(dir / "m.ftl");
  EXPECT_TRUE(has(f.scan(), "NCOL 3 outside 1..2"));
  EXPECT_FALSE(f.has_storage);
  // No link file open.
  LinkProbe none(1, 2, 1);
  EXPECT_TRUE(has(none.scan(), " file not found\n"));
}

// A model of three stress periods of 1, 10 and 1 time steps (step times 1 to 12): its link file
// is checked period by period. A complete file, and one whose last steps have no records (the run's
// flows saved at fewer steps), are no damage: the steps written without flows are said in one
// status line. A period with more steps than the model gives it is.
TEST(Mt3dLink, StepsCheckedPeriodByPeriod) {
  const int nstp[3] = {1, 10, 1};
  struct Case {
    const char* what;
    int last_period, last_step;  // the last step the file holds records of
    int extra;                   // a step of period 2 beyond the model's, or 0
    const char* said;            // an error of the scan, or none
  };
  const Case cases[] = {
      {"complete", 3, 1, 0, nullptr},
      {"last step without records", 2, 10, 0, nullptr},
      {"last two periods cut short", 2, 4, 0, nullptr},
      {"more steps than the model", 3, 1, 11,
       "holds 11 time steps of stress period 2, which the model gives 10; the model's 3 stress periods of 12 steps are "
       "kept.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    BinaryWriter w(false, false);
    w.link_header("MT3D4.00.00", 21, 3);
    auto step = [&](int kper, int kstp) {
      w.link_record(kper, kstp, 2, 1, 1, "QXX");
      w.put_float(static_cast<float>(kper));
      w.put_float(static_cast<float>(kstp));
    };
    for (int p = 1; p <= 3; ++p)
      for (int j = 1; j <= nstp[p - 1]; ++j)
        if (p < c.last_period || (p == c.last_period && j <= c.last_step)) step(p, j);
    if (c.extra > 0) step(2, c.extra);
    WriteBytes(dir / "m.ftl", w.str());

    LinkProbe f(1, 2, 1);
    f.nper = 3;
    f.total_steps = 12;
    double t = 0.0;
    f.step_times.SetDimensions(3, 10, 1, 1, -1.0);
    for (int p = 0; p < 3; ++p) {
      f.periods[p] = StressPeriod{1.0, nstp[p]};
      for (int j = 0; j < nstp[p]; ++j) f.step_times(p, j, 0, 0) = t += 1.0;
    }
    f.open_link(dir / "m.ftl");
    std::string out = f.scan();
    EXPECT_EQ(has(out, "MT3D link file ["), c.said != nullptr) << out;
    if (c.said != nullptr) {
      EXPECT_TRUE(has(out, c.said)) << out;
    }
    EXPECT_EQ(f.nper, 3);
    f.index_step_times();
    f.capture = false;
    testing::internal::CaptureStdout();
    for (double time = 1.0; time <= 12.0; time += 1.0) f.read(time);
    out = testing::internal::GetCapturedStdout();
    // Period 2, step 10 (time 11) and period 3, step 1 (time 12) read their own records.
    if (c.last_period == 3) {
      f.read(11.0);
      EXPECT_EQ(f.list(f.face_flows), (std::vector<float>{2, 0, 0, 10, 0, 0}));
      f.read(12.0);
      EXPECT_EQ(f.list(f.face_flows), (std::vector<float>{3, 0, 0, 1, 0, 0}));
    }
    const int without = c.last_period == 3 ? 0 : 12 - 1 - c.last_step;
    const std::string said = "holds no flows of " + std::to_string(without) + " of the 12 time steps";
    EXPECT_EQ(has(out, said.c_str()), without > 0) << out;
    EXPECT_EQ(out.find("holds no flows"), out.rfind("holds no flows")) << out;
  }
}

}  // namespace
