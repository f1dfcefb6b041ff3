/*
 * Converts time unit words to days through the short words TimeUnitFactor() takes, and ITMUNI
 * codes to unit words.
 */
#include "converters/TimeUnits.h"

#include <cstring>

#include "converters/AutomationDate.h"

namespace oxu {

bool ModelTimeUnitDays(const char* unit, double& days) {
  if (TimeUnitFactor(unit, days)) return true;
  static const struct {
    const char* name;
    const char* shortName;
  } names[] = {{"years", "yr"}, {"days", "d"}, {"hours", "h"}, {"minutes", "min"}, {"seconds", "s"}};
  // A long name is looked up again by its short form: "hours" takes the factor of "h".
  if (unit != nullptr)
    for (const auto& n : names)
      if (std::strcmp(unit, n.name) == 0) return TimeUnitFactor(n.shortName, days);
  days = 1.0;
  return false;
}

const char* ItmuniUnit(int itmuni) {
  static const char* const units[] = {"undefined", "seconds", "minutes", "hours", "days", "years"};
  return itmuni >= 0 && itmuni <= 5 ? units[itmuni] : nullptr;
}

}  // namespace oxu
