// The time part of step file names: steps whose times differ get names that differ, on the
// roads that know every time first and on those that meet the steps one at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/formats/StepNames.h"

namespace {

using oxu::formats::step_time_texts;
using oxu::formats::StepTimeTexts;

struct Case {
  const char* what;
  int decimals;
  std::vector<double> times;
  std::vector<std::string> all_known;  // step_time_texts
  std::vector<std::string> one_by_one;  // StepTimeTexts
};

const Case kCases[] = {
    {"apart at three decimals", 3, {0.5, 1.0, 12.5}, {"0_500", "1_000", "12_500"}, {"0_500", "1_000", "12_500"}},
    {"alike at three decimals", 3, {1.0, 1.0002, 1.0004, 2.0},
     {"1_0000", "1_0002", "1_0004", "2_000"}, {"1_000", "1_0002", "1_0004", "2_000"}},
    {"steps 0.00025 days apart", 3, {0.00025, 0.0005, 0.00075, 0.001},
     {"0_000", "0_0005", "0_0008", "0_0010"}, {"0_000", "0_001", "0_0008", "0_0010"}},
    {"alike at six decimals", 6, {1.0000001, 1.0000002}, {"1_0000001", "1_0000002"}, {"1_000000", "1_0000002"}},
    {"alike at nine decimals", 3, {1.0, 1.0 + 1e-11}, {"1_000000000", "1_000000000_2"}, {"1_000", "1_0000"}},
    {"equal times", 3, {1.0, 1.0, 2.0, 1.0}, {"1_000", "1_000_2", "2_000", "1_000_3"},
     {"1_000", "1_000_2", "2_000", "1_000_3"}},
    {"equal times among times alike", 3, {5.0, 5.0, 5.0004},
     {"5_0000", "5_0000_2", "5_0004"}, {"5_000", "5_000_2", "5_0004"}},
    {"equal times at six decimals", 6, {10.0, 10.0}, {"10_000000", "10_000000_2"}, {"10_000000", "10_000000_2"}},
    {"negative and whole", 0, {-1.0, 3.0}, {"-1", "3"}, {"-1", "3"}},
};

}  // namespace

TEST(StepNames, EveryStepItsOwnText) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(step_time_texts(c.times, c.decimals), c.all_known);
    StepTimeTexts texts(c.decimals);
    std::vector<std::string> got;
    for (double t : c.times) got.push_back(texts.next(t));
    EXPECT_EQ(got, c.one_by_one);
  }
}

// The text is the "C" locale's whatever the process's locale.
TEST(StepNames, DecimalPointIsUnderscore) {
  EXPECT_EQ(oxu::formats::step_time_text(12.5, 3), "12_500");
  EXPECT_EQ(oxu::formats::step_time_text(10.0, 6), "10_000000");
  EXPECT_EQ(oxu::formats::step_time_text(0.0005, 3), "0_001");
}
