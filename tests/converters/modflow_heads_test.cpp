#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "converters/ConverterProbe.h"
#include "converters/modflow/ModflowResultFiles.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using oxu::fixtures::BinaryWriter;

void layer(BinaryWriter& w, int kstp, int kper, double totim, int ilay, const std::vector<float>& values,
           const char* label = "            HEAD") {
  w.begin();
  w.put_int(kstp);
  w.put_int(kper);
  w.put_real(totim);
  w.put_real(totim);
  w.put_label(label);
  w.put_int(static_cast<int>(values.size()));
  w.put_int(1);
  w.put_int(ilay);
  w.end();
  w.begin();
  for (float v : values) w.put_real(v);
  w.end();
  w.mark_boundary();
}

// Two layers of one row of three cells; layer 1 spans 100 to 50, layer 2 50 to 0.
void grid(ConverterProbe& f) {
  f.nlay = 2;
  f.nrow = 1;
  f.ncol = 3;
  f.nper = 2;
  f.total_steps = 4;
  f.step_times.SetDimensions(2, 2, 1, 1, -1.0);
  f.elevations.SetDimensions(3, 1, 1, 3, 0.0);
  for (int i = 0; i < 3; ++i) {
    f.elevations(i, 0, 0, 0) = 100.0;
    f.elevations(i, 0, 0, 1) = 50.0;
  }
}

BinaryWriter head_file(bool markers) {
  BinaryWriter w(markers, false);
  layer(w, 1, 1, 1.0, 1, {-888.0f, 1.0e30f, 40.0f});
  layer(w, 1, 1, 1.0, 2, {5.0f, 6.0f, -3.0f});
  layer(w, 1, 3, 1.5, 1, {1, 1, 1});  // a stress period outside the table
  layer(w, 1, 3, 1.5, 2, {1, 1, 1});
  layer(w, 2, 2, 3.0, 7, {9, 9, 9});  // a layer outside the grid
  layer(w, 2, 2, 3.0, 1, {60, 61, 62}, "        DRAWDOWN");
  layer(w, 2, 2, 3.0, 2, {10, 11, 12});
  layer(w, 2, 2, 3.0, 2, {-1, -1, -1});  // a second record of layer 2 in the step
  layer(w, 1, 2, 2.0, 1, {80, 81, 82});
  layer(w, 1, 2, 2.0, 2, {30, 31, 32});
  layer(w, 2, 1, 2.0, 2, {20, 21, 22});  // the same time, earlier in period order; layers reversed
  layer(w, 2, 1, 2.0, 1, {70, 71, 72});
  return w;
}

std::vector<float> heads(ConverterProbe& f) { return std::vector<float>(f.heads.data, f.heads.data + f.heads.size); }

TEST(ModflowHeads, StepsAreIndexedOnceAndReadBySeeking) {
  for (const bool markers : {false, true}) {
    SCOPED_TRACE(markers);
    TempDir dir;
    WriteBytes(dir / "m.hds", head_file(markers).str());
    ConverterProbe f;
    grid(f);
    f.head_unit = 30;
    ASSERT_TRUE(f.set_unit_stream(30, std::fopen((dir / "m.hds").c_str(), "rb")));
    testing::internal::CaptureStdout();
    f.parseHED_datapos();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("stress period 3, time step 1 lies outside the 2 periods of 2 steps; step skipped"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("layer 7 outside 1..2, record skipped"), std::string::npos);
    EXPECT_NE(out.find("Attempting to set value in time conversion 1, 0, to 2.000000\n"), std::string::npos);
    EXPECT_EQ(f.step_times(0, 0, 0, 0), 1.0);
    EXPECT_EQ(f.step_times(0, 1, 0, 0), 2.0);
    EXPECT_EQ(f.step_times(1, 0, 0, 0), 2.0);
    EXPECT_EQ(f.step_times(1, 1, 0, 0), 3.0);
    EXPECT_EQ(f.head_positions(0, 0, 0, 0), 0);

    // Dry and below-bottom cells take the first regular head below them, or the model bottom.
    f.current_time = 1.0;
    testing::internal::CaptureStdout();
    f.parseHED_data();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(heads(f), (std::vector<float>{50, 6, 0, 5, 6, 0}));
    EXPECT_EQ(out.find("Layer check failed"), std::string::npos);

    // Two steps of one time: the first in period and step order, though later in the file; its
    // layers stand in reverse order.
    f.current_time = 2.0;
    testing::internal::CaptureStdout();
    f.parseHED_data();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(heads(f), (std::vector<float>{70, 71, 72, 20, 21, 22}));
    EXPECT_NE(out.find("Layer check failed\n"), std::string::npos);

    // Another label is read as heads; a repeated layer record is not.
    f.current_time = 3.0;
    testing::internal::CaptureStdout();
    f.parseHED_data();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(heads(f), (std::vector<float>{60, 61, 62, 10, 11, 12}));
    EXPECT_NE(out.find("[2 2][3.000000 3.000000][        DRAWDOWN][3 1 1]"), std::string::npos);

    // Back to the first step, then a time of no step: the heads stay.
    f.current_time = 1.0;
    testing::internal::CaptureStdout();
    f.parseHED_data();
    f.current_time = 4.0;
    f.parseHED_data();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(heads(f), (std::vector<float>{50, 6, 0, 5, 6, 0}));
  }
}

// Values that are no numbers become inactive and are counted once for their step; an infinity
// too high is a dry cell first. Layers wider than the reader's blocks of 256 values, with such
// values in a partly filled block; the second step lacks a layer, whose stale heads count for
// nothing.
TEST(ModflowHeads, ValuesThatAreNoNumbersAreInactiveAndCountedPerStep) {
  constexpr int kCols = 300;
  const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
  std::vector<float> top(kCols, 75.0f), bottom(kCols, 25.0f);
  top[0] = nan;
  top[1] = inf;  // dry: takes the head below it
  top[299] = nan;
  bottom[257] = -inf;  // below its bottom: the model's bottom
  bottom[299] = nan;
  std::vector<float> later(kCols, 75.0f);
  later[5] = nan;
  BinaryWriter w(false, false);
  layer(w, 1, 1, 1.0, 1, top);
  layer(w, 1, 1, 1.0, 2, bottom);
  layer(w, 2, 1, 2.0, 1, later);
  TempDir dir;
  WriteBytes(dir / "m.hds", w.str());

  ConverterProbe f;
  f.nlay = 2;
  f.nrow = 1;
  f.ncol = kCols;
  f.nper = 1;
  f.total_steps = 2;
  f.step_times.SetDimensions(1, 2, 1, 1, -1.0);
  f.elevations.SetDimensions(kCols, 1, 1, 3, 0.0);
  for (int i = 0; i < kCols; ++i) {
    f.elevations(i, 0, 0, 0) = 100.0;
    f.elevations(i, 0, 0, 1) = 50.0;
  }
  f.head_unit = 30;
  ASSERT_TRUE(f.set_unit_stream(30, std::fopen((dir / "m.hds").c_str(), "rb")));
  testing::internal::CaptureStdout();
  f.parseHED_datapos();
  f.current_time = 1.0;
  f.parseHED_data();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Head file [unit 30]: 4 values of stress period 1, time step 1 are not numbers; their cells are "
                     "written as inactive\n"),
            std::string::npos)
      << out;
  std::vector<float> expected(top.size(), 75.0f);
  expected.insert(expected.end(), bottom.size(), 25.0f);
  expected[0] = expected[299] = -999.0f;
  expected[1] = 25.0f;
  expected[kCols + 257] = 0.0f;
  expected[kCols + 299] = -999.0f;
  EXPECT_EQ(heads(f), expected);

  f.current_time = 2.0;
  testing::internal::CaptureStdout();
  f.parseHED_data();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Head file [unit 30]: 1 values of stress period 1, time step 2 are not numbers"), std::string::npos) << out;
  EXPECT_NE(out.find("time step 2 holds no heads of layer 2"), std::string::npos) << out;
  expected.assign(kCols, 75.0f);
  expected[5] = -999.0f;
  expected.insert(expected.end(), kCols, -999.0f);
  EXPECT_EQ(heads(f), expected);
}

// The reader as the project library uses it: times compared in single precision.
TEST(ModflowHeads, IndexFindsStepsBySinglePrecisionTime) {
  TempDir dir;
  BinaryWriter w(false, false);
  layer(w, 1, 1, 0.1, 1, {1, 2, 3});
  layer(w, 1, 1, 0.1, 2, {4, 5, 6});
  WriteBytes(dir / "m.hds", w.str());
  FILE* fp = std::fopen((dir / "m.hds").c_str(), "rb");
  oxu::ArrayResultFile file(fp, oxu::bin::ArrayKind::Head, oxu::Reporter::hooks(), "m.hds", {3, 1, 2});
  ASSERT_TRUE(file.scan());
  ASSERT_EQ(file.steps().size(), 1u);
  EXPECT_EQ(file.steps()[0].count, 2u);
  EXPECT_EQ(file.find_time(static_cast<float>(0.1)), 0);
  EXPECT_EQ(file.find_time(0.2f), -1);
  std::vector<float> seen;
  ASSERT_TRUE(file.read_step(0, [&](const oxu::bin::ArrayHeader&, const float* v) { seen.insert(seen.end(), v, v + 3); }));
  EXPECT_EQ(seen, (std::vector<float>{1, 2, 3, 4, 5, 6}));
  std::fclose(fp);
}

// A step read side by side takes its headers from the walk: a file cut after the walk still
// fails with a message, and only the layers before the cut are handed on. Layers of 2000 values,
// so that the cut lies beyond what the walk read ahead.
TEST(ModflowHeads, StepReadSideBySideMeetsAFileCutAfterItsWalk) {
  constexpr int kCells = 2000;
  auto values = [&](int base) {
    std::vector<float> v(kCells);
    for (int n = 0; n < kCells; ++n) v[static_cast<std::size_t>(n)] = static_cast<float>(base + n);
    return v;
  };
  for (const bool markers : {false, true}) {
    SCOPED_TRACE(testing::Message() << "markers " << markers);
    TempDir dir;
    BinaryWriter w(markers, false);
    layer(w, 1, 1, 1.0, 1, values(0));
    layer(w, 1, 1, 1.0, 2, values(10000));
    layer(w, 2, 1, 2.0, 1, values(20000));
    layer(w, 2, 1, 2.0, 2, values(30000));
    const std::string bytes = w.str();
    const std::string path = dir / "m.hds";
    WriteBytes(path, bytes);
    FILE* fp = std::fopen(path.c_str(), "rb");
    oxu::ArrayResultFile file(fp, oxu::bin::ArrayKind::Head, oxu::Reporter::console(), "m.hds", {kCells, 1, 2});
    ASSERT_TRUE(file.scan());
    ASSERT_EQ(file.steps().size(), 2u);

    std::vector<float> out(2 * kCells, 0.0f);
    std::vector<char> ready(2, 0);
    std::vector<int> laid;
    auto target = [&](const oxu::bin::ArrayHeader& h) { return out.data() + (h.ilay - 1) * kCells; };
    auto on_ready = [&](const oxu::bin::ArrayHeader& h, const float*) { ready[h.ilay - 1] = 1; };
    auto on_layer = [&](const oxu::bin::ArrayHeader& h, const float* v) {
      EXPECT_TRUE(ready[h.ilay - 1]);
      EXPECT_EQ(h.kstp, 2);
      EXPECT_EQ(h.text, "            HEAD");
      EXPECT_EQ(v, out.data() + (h.ilay - 1) * kCells);
      laid.push_back(h.ilay);
    };
    ASSERT_TRUE(file.read_step_into(1, on_layer, target, on_ready));
    std::vector<float> expected = values(20000);
    const std::vector<float> second = values(30000);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(laid, (std::vector<int>{1, 2}));

    // Cut inside the values of the last layer.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() - (markers ? 10 : 6))), 0);
    laid.clear();
    ready.assign(2, 0);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(file.read_step_into(1, on_layer, target, on_ready));
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Binary file [m.hds]"), std::string::npos) << said;
    EXPECT_EQ(laid, (std::vector<int>{1}));
    std::fclose(fp);
  }
}

// A head file cut anywhere converts what it still holds or reports the damage.
TEST(ModflowHeads, TruncatedFilesFailCleanly) {
  for (const bool markers : {false, true}) {
    const std::string bytes = head_file(markers).str();
    for (int cut = 0; cut < 20; ++cut) {
      const std::size_t size = bytes.size() * cut / 20 + (cut % 3);
      SCOPED_TRACE(testing::Message() << "markers " << markers << " size " << size);
      TempDir dir;
      WriteBytes(dir / "m.hds", bytes.substr(0, size));
      ConverterProbe f;
      grid(f);
      f.head_unit = 30;
      f.set_unit_stream(30, std::fopen((dir / "m.hds").c_str(), "rb"));
      testing::internal::CaptureStdout();
      f.parseHED_datapos();
      for (const double t : {1.0, 2.0, 3.0}) {
        f.current_time = t;
        f.parseHED_data();
        EXPECT_TRUE(f.heads.size == 0 || f.heads.size == 6);
      }
      testing::internal::GetCapturedStdout();
    }
  }
}

}  // namespace
