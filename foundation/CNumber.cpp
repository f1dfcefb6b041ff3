/*
 * Reads numbers from text independently of the user's locale and sorts each word by how well it
 * reads. The calls form layers: strtod_c does the conversion, number_prefix adds the Fortran D
 * exponent, read_number_word refuses hexadecimal and non-finite values, and read_integer_word
 * narrows the result to int through truncate_to_int. Each reader sets its output before any early
 * return, so the caller never sees a stale value.
 */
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
  // If the "C" locale could not be created, plain strtod is used, which follows the current
  // locale's decimal point.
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
  // A D with no digits after it is not an exponent: "1Dx" gives 1 with length 1.
  if (p == digits) return length;
  std::string spelled(text, static_cast<std::size_t>(p - text));
  // For "2.5d-1" strtod stops at the d, so length is 3; the copy becomes "2.5E-1" and reads as
  // 0.25 over 6 characters.
  spelled[length] = 'E';
  char* spelledEnd = nullptr;
  const double exact = strtod_c(spelled.c_str(), &spelledEnd);
  // A number that already has an exponent cannot take a second: "1e5D3" becomes "1e5E3", which
  // stops early, so 1e5 with length 3 stands.
  if (spelledEnd != spelled.c_str() + spelled.size()) return length;
  number = exact;
  return spelled.size();
}

namespace {
// True when the text's number (after its sign) is spelled in hexadecimal.
bool hexadecimal(const char* text) {
  if (*text == '+' || *text == '-') ++text;
  return text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}
}  // namespace

NumberWord read_number_word(const char* word, double& value) {
  value = 0.0;
  if (word == nullptr) return NumberWord::kNone;
  // strtod would accept "0x10" as 16, so this test has to come before number_prefix.
  if (hexadecimal(word)) return NumberWord::kTrailing;  // the leading 0
  double number = 0.0;
  const std::size_t length = number_prefix(word, number, true);
  if (length == 0 || !std::isfinite(number)) return NumberWord::kNone;
  value = number;
  return word[length] == '\0' ? NumberWord::kWhole : NumberWord::kTrailing;
}

IntegerWord read_integer_word(const char* word, int& value) {
  value = 0;
  if (word == nullptr) return IntegerWord::kNone;
  double number = 0.0;
  const NumberWord read = read_number_word(word, number);
  if (read == NumberWord::kNone) {
    // A number spelled in digits too large for a double ("1e999") is still a number past int;
    // "inf" and "nan" are none.
    double huge = 0.0;
    const std::size_t length = number_prefix(word, huge, true);
    const char* first = *word == '+' || *word == '-' ? word + 1 : word;
    const bool digits = (*first >= '0' && *first <= '9') || *first == '.';
    if (digits && length > 0 && word[length] == '\0' && std::isinf(huge)) {
      value = huge > 0 ? 2147483647 : -2147483647 - 1;
      return IntegerWord::kBeyond;
    }
    return IntegerWord::kNone;
  }
  value = truncate_to_int(number);
  // Trailing text is tested before range and fraction, so "2.5x" is kTrailing with value 2, not
  // kFraction.
  if (read == NumberWord::kTrailing) return IntegerWord::kTrailing;
  if (number >= 2147483648.0 || number < -2147483648.0) return IntegerWord::kBeyond;
  if (number != std::trunc(number)) return IntegerWord::kFraction;
  if (number == 0.0) {
    // A mantissa that holds a digit other than 0 spells no 0: the number underflowed.
    for (const char* p = word; *p != '\0' && *p != 'e' && *p != 'E' && *p != 'd' && *p != 'D'; ++p)
      if (*p >= '1' && *p <= '9') return IntegerWord::kUnderflow;
  }
  return IntegerWord::kWhole;
}

double atof_c(const char* text) { return strtod_c(text, nullptr); }

int truncate_to_int(double value) {
  // NaN and out-of-range values are handled before the cast, because converting them to int is
  // undefined behaviour.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

}  // namespace oxu
