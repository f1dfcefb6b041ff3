#include "foundation/CNumber.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace oxu {

namespace {
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}
}  // namespace

double strtod_c(const char* text, char** end) {
  if (text == nullptr) {
    if (end) *end = nullptr;
    return 0.0;
  }
  const locale_t loc = c_locale();
  if (loc == static_cast<locale_t>(0)) return std::strtod(text, end);
  return strtod_l(text, end, loc);
}

double atof_c(const char* text) { return strtod_c(text, nullptr); }

int truncate_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace oxu
