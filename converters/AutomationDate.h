// Automation dates: a date and time as a count of days since 30 December 1899 00:00, the time
// of day as the fraction. The fraction of a negative date counts forward from its day, so -1.25
// is 29 December 1899 06:00. Built from calendar parts and checked by converting back, added to
// on a linear scale, and written as the user's locale writes a short date and a time.
#pragma once

#include "foundation/String.h"

namespace oxu {

struct AutomationDate {
  double value = 0.0;
  bool valid = true;
};

struct DateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
  bool operator==(const DateParts&) const = default;
};

// The earliest and latest dates (1 January 100, 31 December 9999 23:59:59).
constexpr double kMinAutomationDate = -657434.0;
constexpr double kMaxAutomationDate = 2958465.99999;

// The date of the parts; invalid when they do not form a date and time from 1 January 100 to
// 31 December 9999 that converts back to the same parts.
AutomationDate DateFromParts(int year, int month, int day, int hour, int minute, int second);
// The parts of a date, rounded to the nearest second; false outside the valid range.
bool DateToParts(double date, DateParts& parts);
// The date moved by a number of days on a linear scale; invalid when the span exceeds 3615897
// days or the result leaves the valid range.
AutomationDate AddDays(const AutomationDate& date, double days);
// The length of one time unit in days: "yr" 365.2425116, "d" 1, "h" 1/24, "min" 1/1440,
// "s" 1/86400, compared exactly. Another word gives false and leaves days unchanged.
bool TimeUnitFactor(const char* unit, double& days);

// The date as text: the short date of the user's locale (LC_TIME), in its order but always with
// the four-digit year ("30/07/2447", never "30/07/47"), followed by its time unless the time is
// midnight; under the C or POSIX locale the US form ("1/6/2000",
// "1/6/2000 6:00:00 AM"). "Invalid DateTime" for an invalid date or one outside the range.
String DateText(const AutomationDate& date);
// The same for a named locale ("" reads the environment as DateText does).
String DateText(const AutomationDate& date, const char* localeName);

}  // namespace oxu
