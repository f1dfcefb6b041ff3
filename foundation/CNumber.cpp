#include "foundation/CNumber.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include <string>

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

std::size_t number_prefix(const char* text, double& number, bool fortranExponent) {
  number = 0.0;
  if (text == nullptr) return 0;
  char* end = nullptr;
  const double value = strtod_c(text, &end);
  if (end == nullptr || end == text) return 0;
  number = value;
  std::size_t length = static_cast<std::size_t>(end - text);
  if (!fortranExponent || (*end != 'D' && *end != 'd')) return length;
  // The mantissa read; a D exponent is digits after an optional sign.
  const char* p = end + 1;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  if (p == digits) return length;
  std::string spelled(text, static_cast<std::size_t>(p - text));
  spelled[length] = 'E';
  char* spelledEnd = nullptr;
  const double exact = strtod_c(spelled.c_str(), &spelledEnd);
  if (spelledEnd != spelled.c_str() + spelled.size()) return length;
  number = exact;
  return spelled.size();
}

NumberWord read_number_word(const char* word, double& value) {
  value = 0.0;
  double number = 0.0;
  const std::size_t length = number_prefix(word, number, true);
  if (length == 0 || !std::isfinite(number)) return NumberWord::kNone;
  value = number;
  return word[length] == '\0' ? NumberWord::kWhole : NumberWord::kTrailing;
}

double atof_c(const char* text) { return strtod_c(text, nullptr); }

int truncate_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace oxu
