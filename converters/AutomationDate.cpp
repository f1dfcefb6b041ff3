/*
 * Turns calendar parts into Automation dates and back, moves such dates by days, and writes them
 * as text in a locale's style. Every conversion goes through whole days counted from 1970, shifted
 * by one epoch constant. Stored negative values do not run evenly with time, so splitting and
 * adding first map them to a linear count. A date built from parts is split again and compared
 * before it counts as valid, and text is made from those same split parts. Nothing is cached
 * between calls; the environment is read again whenever no locale is named.
 */
#include "converters/AutomationDate.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace oxu {

namespace {

constexpr double kHalfSecond = 1.0 / 172800.0;
constexpr double kMaxSpan = 3615897.0;

// Days from 1 January 1970 of a proleptic Gregorian date.
int64_t days_from_civil(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls last.
  y -= m <= 2;
  // Integer division truncates toward zero, so the shift by 399 makes it round down for negative
  // years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Five months from March span 153 days, which gives each month's start without a table.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. The last term keeps the final day of an era,
  // 146096, in year 399 instead of 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Comes to -25569: subtracted to get Automation days, added to get back to days from 1970.
const int64_t kEpoch = days_from_civil(1899, 12, 30);

// Automation date to a linear day count and back: a negative date's fraction counts forward.
double to_linear(double date) {
  // From -1.25, the whole day -1 and fraction -0.25 give -0.75.
  if (date >= -kHalfSecond) return date;
  const double whole = std::ceil(date);
  return whole - (date - whole);
}

double from_linear(double linear) {
  // Rounding noise just below zero stays as it is; otherwise -1e-9 would turn into almost -2.
  // Beyond that, -0.75 has floor -1 and becomes -1.25.
  if (linear >= -kHalfSecond) return linear;
  const double whole = std::floor(linear);
  return whole + (whole - linear);
}

// NaN fails both comparisons and so counts as out of range.
bool in_range(double date) { return date >= kMinAutomationDate && date <= kMaxAutomationDate; }

int days_in_month(int year, int month) {
  // The month must already be 1 to 12, as it indexes the table unchecked.
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// The locale named by the environment for LC_TIME.
std::string environment_time_locale() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    // The first variable that is set and not empty wins, so LC_ALL overrides the others.
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

bool is_c_locale(const std::string& name) {
  return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

String us_text(const DateParts& p) {
  String text;
  if (p.hour == 0 && p.minute == 0 && p.second == 0) {
    text.Format("%d/%d/%d", p.month, p.day, p.year);
  } else {
    const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    text.Format("%d/%d/%d %d:%02d:%02d %s", p.month, p.day, p.year, hour12, p.minute, p.second,
                p.hour < 12 ? "AM" : "PM");
  }
  return text;
}

// The locale's short date format with its year written whole: a two-digit year ("%y", "%Oy",
// "%C%y", or inside "%D") becomes the four-digit "%Y", in the locale's order. The year of an era
// ("%Ey", as the Buddhist era's 2543) is whole already and stays.
std::string whole_year_format(const char* format) {
  std::string out;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // A conversion: flags, a width, an E or O modifier, then its letter.
    const char* q = p + 1;
    while (*q == '_' || *q == '-' || *q == '0' || *q == '^' || *q == '#') ++q;
    while (*q >= '0' && *q <= '9') ++q;
    const char* modifier = q;
    if (*q == 'E' || *q == 'O') ++q;
    if (*q == '\0') {
      out.append(p);
      break;
    }
    // An E modifier marks an era year, which must not be replaced.
    const bool eraYear = *q == 'y' && *modifier == 'E';
    // Flags and width are dropped along with the short year. "%C%y" is one year in two
    // conversions, so both are consumed and "%d.%m.%C%y" becomes "%d.%m.%Y".
    if (!eraYear && (*q == 'y' || (*q == 'C' && q[1] == '%' && q[2] == 'y'))) {
      out += "%Y";
      if (*q == 'C') q += 2;
    } else if (*q == 'D') {
      out += "%m/%d/%Y";
    } else {
      // Copied whole, so "%%y" stays a literal percent sign and a y.
      out.append(p, static_cast<std::size_t>(modifier - p));
      out.append(modifier, static_cast<std::size_t>(q - modifier + 1));
    }
    p = q;
  }
  return out;
}

}  // namespace

AutomationDate DateFromParts(int year, int month, int day, int hour, int minute, int second) {
  AutomationDate date{0.0, false};
  // The month is tested before days_in_month uses it.
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return date;
  const double days = static_cast<double>(days_from_civil(year, month, day) - kEpoch);
  const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before the epoch the time is subtracted: 29 December 1899 06:00 is -1 - 0.25 = -1.25.
  date.value = days >= 0 ? days + fraction : days - fraction;
  DateParts back;
  date.valid = DateToParts(date.value, back) && back == DateParts{year, month, day, hour, minute, second};
  return date;
}

bool DateToParts(double date, DateParts& parts) {
  if (!in_range(date)) return false;
  // Rounding the total before splitting lets a carry reach the day: 0.999999 becomes 31 December
  // 1899 00:00:00, never second 60.
  const int64_t seconds = std::llround(to_linear(date) * 86400.0);
  int64_t days = seconds / 86400;
  int64_t of_day = seconds % 86400;
  // For -1.25 the total is -64800 seconds, which becomes day -1 and 21600 seconds, or 06:00.
  if (of_day < 0) {
    of_day += 86400;
    --days;
  }
  civil_from_days(days + kEpoch, parts.year, parts.month, parts.day);
  parts.hour = static_cast<int>(of_day / 3600);
  parts.minute = static_cast<int>(of_day / 60 % 60);
  parts.second = static_cast<int>(of_day % 60);
  return true;
}

AutomationDate AddDays(const AutomationDate& date, double days) {
  AutomationDate sum{0.0, false};
  // Written as a negated comparison so that a NaN span is refused too.
  if (!(std::fabs(days) <= kMaxSpan) || !std::isfinite(date.value)) return sum;
  // Half a day added to -1.25 goes through -0.75 and -0.25 to -1.75, 18:00 on the same day; adding
  // directly would give -0.75, a day later.
  sum.value = from_linear(to_linear(date.value) + days);
  sum.valid = in_range(sum.value);
  return sum;
}

bool TimeUnitFactor(const char* unit, double& days) {
  if (unit == nullptr) return false;
  static const struct {
    const char* name;
    double days;
  } units[] = {{"yr", 365.2425116}, {"d", 1.0}, {"h", 1.0 / 24.0}, {"min", 1.0 / 1440.0}, {"s", 1.0 / 86400.0}};
  for (const auto& u : units) {
    if (std::strcmp(unit, u.name) == 0) {
      days = u.days;
      return true;
    }
  }
  return false;
}

String DateText(const AutomationDate& date) { return DateText(date, ""); }

String DateText(const AutomationDate& date, const char* localeName) {
  DateParts p;
  if (!date.valid || !DateToParts(date.value, p)) return String("Invalid DateTime");
  const std::string name = localeName != nullptr && *localeName != '\0' ? localeName : environment_time_locale();
  if (is_c_locale(name)) return us_text(p);
  locale_t locale = ::newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  // A locale the system cannot supply falls back to the US form.
  if (locale == static_cast<locale_t>(nullptr)) return us_text(p);
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  // Day 0 of 1970 was a Thursday, 4; the extra 7 keeps the sum positive for earlier dates. For 30
  // December 1899, -5 + 11 gives 6, Saturday.
  tm.tm_wday = static_cast<int>(((days_from_civil(p.year, p.month, p.day) % 7) + 11) % 7);
  const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0;
  // The short date as "%x" writes it, but never without the century.
  std::string format = whole_year_format(::nl_langinfo_l(D_FMT, locale));
  if (!midnight) format += " %X";
  char text[256];
  const std::size_t n = ::strftime_l(text, sizeof text, format.c_str(), &tm, locale);
  ::freelocale(locale);
  // Zero means the text did not fit or was empty, and the buffer cannot be relied on.
  if (n == 0) return us_text(p);
  return String(text);
}

}  // namespace oxu
