/*
 * Checks dates kept as a count of days from 30 December 1899 (day 0), with the time of day as the
 * fraction. DateFromParts builds the value with a valid flag, AddDays shifts it by days that
 * TimeUnitFactor scales from other units, and DateText writes it for a named locale. The flag
 * travels with the value, so parts that form no date come out as "Invalid DateTime" text rather
 * than as an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "converters/AutomationDate.h"
#include "converters/HostLocale.h"

namespace {

using namespace oxu;

TEST(AutomationDate, PartsAndValuesAgree) {
  struct Case {
    DateParts parts;
    double value;
  };
  // Before day 0 the fraction still counts forward from midnight: 29 December 1899 06:00 is day -1
  // with 0.25 after it, written -1.25 and not -0.75. The last two rows are the ends of the
  // accepted range.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0}, 0.0},
      {{1899, 12, 31, 0, 0, 0}, 1.0},
      {{1900, 1, 1, 12, 0, 0}, 2.5},
      {{1899, 12, 29, 6, 0, 0}, -1.25},
      {{1899, 12, 29, 0, 0, 0}, -1.0},
      {{1800, 1, 1, 18, 0, 0}, -36522.75},
      {{2000, 1, 1, 0, 0, 0}, 36526.0},
      {{2000, 2, 29, 0, 0, 0}, 36585.0},
      {{100, 1, 1, 0, 0, 0}, -657434.0},
      {{9999, 12, 31, 0, 0, 0}, 2958465.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const AutomationDate d = DateFromParts(c.parts.year, c.parts.month, c.parts.day, c.parts.hour, c.parts.minute,
                                           c.parts.second);
    EXPECT_TRUE(d.valid);
    EXPECT_DOUBLE_EQ(d.value, c.value);
    DateParts back;
    // The way back starts from the table's value, not from d, so an error in one direction can't
    // cancel one in the other.
    ASSERT_TRUE(DateToParts(c.value, back));
    EXPECT_EQ(back, c.parts);
  }
}

TEST(AutomationDate, PartsThatAreNoDateAreInvalid) {
  // Years 99 and 10000 lie just outside the range, and 1900 has no 29 February because a century
  // year must divide by 400.
  const int bad[][6] = {{2001, 2, 29, 0, 0, 0}, {2000, 2, 30, 0, 0, 0}, {2000, 13, 1, 0, 0, 0}, {2000, 0, 1, 0, 0, 0},
                        {2000, 1, 0, 0, 0, 0},  {2000, 1, 1, 24, 0, 0}, {2000, 1, 1, 0, 60, 0}, {2000, 1, 1, 0, 0, 60},
                        {99, 1, 1, 0, 0, 0},    {10000, 1, 1, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}};
  for (const auto& p : bad) EXPECT_FALSE(DateFromParts(p[0], p[1], p[2], p[3], p[4], p[5]).valid) << p[0] << "-" << p[1];
  DateParts parts;
  EXPECT_FALSE(DateToParts(kMaxAutomationDate + 1.0, parts));
  // One day before 1 January 100, which is -657434.
  EXPECT_FALSE(DateToParts(-657435.0, parts));
  EXPECT_FALSE(DateToParts(NAN, parts));
}

TEST(AutomationDate, DaysAreAddedOnALinearScale) {
  const AutomationDate ref = DateFromParts(2000, 1, 1, 0, 0, 0);
  double factor = 0.0;
  ASSERT_TRUE(TimeUnitFactor("d", factor));
  EXPECT_EQ(DateText(AddDays(ref, 5 * factor), "C"), "1/6/2000");
  EXPECT_EQ(DateText(AddDays(ref, 10 * factor), "C"), "1/11/2000");
  ASSERT_TRUE(TimeUnitFactor("h", factor));
  // 126 hours are 5.25 days, hence 06:00 on 6 January.
  EXPECT_EQ(DateText(AddDays(ref, 126 * factor), "C"), "1/6/2000 6:00:00 AM");

  // Across day 0: 30 December 1899 minus 18 hours is 29 December 06:00 (-1.25).
  EXPECT_DOUBLE_EQ(AddDays(AutomationDate{0.0, true}, -0.75).value, -1.25);
  // -1.25 lies at -0.75 on the linear scale, so adding 0.75 gives 0 and adding 2 gives 1.25;
  // summing the stored values would give -0.5 and 0.75.
  EXPECT_DOUBLE_EQ(AddDays(AutomationDate{-1.25, true}, 0.75).value, 0.0);
  EXPECT_DOUBLE_EQ(AddDays(AutomationDate{-1.25, true}, 2.0).value, 1.25);
  EXPECT_EQ(DateText(AutomationDate{-1.25, true}, "C"), "12/29/1899 6:00:00 AM");

  // The sum decides validity: 36526 + 3615898 passes the last day, 2958465, as does 2959000 below,
  // while 36526 - 600000 = -563474 is still in range.
  EXPECT_FALSE(AddDays(ref, 3615898.0).valid);
  EXPECT_FALSE(AddDays(AutomationDate{2958000.0, true}, 1000.0).valid);
  EXPECT_TRUE(AddDays(ref, -600000.0).valid);
}

TEST(AutomationDate, UnitFactors) {
  const struct {
    const char* unit;
    double days;
  } units[] = {{"yr", 365.2425116}, {"d", 1.0}, {"h", 1.0 / 24}, {"min", 1.0 / 1440}, {"s", 1.0 / 86400}};
  for (const auto& u : units) {
    double days = -1.0;
    EXPECT_TRUE(TimeUnitFactor(u.unit, days));
    EXPECT_DOUBLE_EQ(days, u.days) << u.unit;
  }
  // The 7.0 must survive all three refusals: a failed lookup leaves the output untouched. Unit
  // names are case-sensitive, and null is refused.
  double days = 7.0;
  EXPECT_FALSE(TimeUnitFactor("D", days));
  EXPECT_FALSE(TimeUnitFactor("days", days));
  EXPECT_FALSE(TimeUnitFactor(nullptr, days));
  EXPECT_EQ(days, 7.0);
}

TEST(AutomationDate, TextInTheCLocale) {
  // A time of midnight is left out of the text, and so is the 0.45 seconds past it in the 36526
  // row. The last two rows show that a value out of range and a cleared flag each suffice for the
  // invalid text.
  const struct {
    AutomationDate date;
    const char* text;
  } cases[] = {
      {DateFromParts(2000, 1, 6, 0, 0, 0), "1/6/2000"},
      {DateFromParts(2000, 1, 6, 6, 0, 0), "1/6/2000 6:00:00 AM"},
      {DateFromParts(2000, 1, 6, 0, 0, 1), "1/6/2000 12:00:01 AM"},
      {DateFromParts(2000, 1, 6, 12, 5, 9), "1/6/2000 12:05:09 PM"},
      {DateFromParts(2000, 12, 31, 23, 59, 59), "12/31/2000 11:59:59 PM"},
      {AutomationDate{0.0, true}, "12/30/1899"},
      {AutomationDate{36526.0 + 0.5 / 86400.0 * 0.9, true}, "1/1/2000"},
      {DateFromParts(2000, 2, 30, 0, 0, 0), "Invalid DateTime"},
      {AutomationDate{3e6, true}, "Invalid DateTime"},
      {AutomationDate{36526.0, false}, "Invalid DateTime"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(DateText(c.date, "C").c_str()), c.text);
    EXPECT_EQ(std::string(DateText(c.date, "POSIX").c_str()), c.text);
  }
  // A locale that is not installed falls back to the same form.
  EXPECT_EQ(std::string(DateText(DateFromParts(2000, 1, 6, 0, 0, 0), "xx_NOWHERE.UTF-8").c_str()), "1/6/2000");
}

// A locale's short date keeps its order and never drops the century, whatever year it writes;
// the time follows as the locale writes it.
TEST(AutomationDate, TextInALocaleKeepsTheWholeYear) {
  const struct {
    const char* locale;
    AutomationDate date;
    const char* text;
  } cases[] = {
      {"en_GB.UTF-8", DateFromParts(2447, 7, 30, 0, 0, 0), "30/07/2447"},
      {"en_GB.UTF-8", DateFromParts(1999, 12, 31, 6, 5, 4), "31/12/1999 06:05:04"},
      {"nl_NL.UTF-8", DateFromParts(2447, 7, 30, 0, 0, 0), "30-07-2447"},
  };
  // Locales that can't be had are gathered here so that the others are still checked before the
  // test reports itself as skipped.
  std::string missing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    HostLocale locale(c.locale);
    if (!locale.missing.empty()) {
      missing += locale.missing + "; ";
      continue;
    }
    EXPECT_EQ(std::string(DateText(c.date, c.locale).c_str()), c.text);
  }
  if (!missing.empty()) GTEST_SKIP() << missing;
}

}  // namespace
