// Internal: numbers read from text in the "C" locale, whatever the user's locale is.
#pragma once

#include <cstddef>

namespace oxu {

// strtod in the "C" locale.
double strtod_c(const char* text, char** end);
// atof in the "C" locale: the leading number of the text, 0 when there is none.
double atof_c(const char* text);
// The number at the start of the text as "%lf" reads it (sign, digits, point, exponent; "inf"
// and "nan" too): how many characters it takes, 0 when the text starts with no number (`number`
// then 0). With `fortranExponent`, an exponent written with D or d ("1D+03", "2.5d-1") counts as
// one written with E.
std::size_t number_prefix(const char* text, double& number, bool fortranExponent = false);
// How a word of a model file reads as a number.
enum class NumberWord {
  kWhole,     // the whole word is a finite number ("12", "-1.5e3", "1.0D-04")
  kTrailing,  // a finite number with other text after it ("4e2x", "2abc"): that number
  kNone,      // no finite number at its start ("two", "", "nan", "inf", "1e999"): 0
};
// The one number reader of the model files: the finite number at the start of `word`, read in
// the "C" locale with a D exponent taken as E; `value` is 0 for kNone. Hexadecimal is no spelling
// of these files: "0x10" reads as its leading 0 with text after it.
NumberWord read_number_word(const char* word, double& value);
// How a word of a model file reads as a whole number (a count, a size, a flag, a type).
enum class IntegerWord {
  kWhole,     // a whole number int holds ("12", "-3", "+7", "1e3", "4.0")
  kBeyond,    // a whole number past what int holds ("99999999999", "1e999"): clamped to int
  kFraction,  // a number with a fraction ("2.5", "1e-3"): truncated toward zero
  kUnderflow, // a number too small for a double that is not 0 ("1e-400"): 0
  kTrailing,  // a number with other text after it ("10abc", "0x10", "2#"): its truncated number
  kNone,      // no number at its start ("two", "", "nan"): 0
};
// A whole number item of a model file, read through read_number_word; `value` is what the word
// reads as (see IntegerWord).
IntegerWord read_integer_word(const char* word, int& value);
// A double truncated toward zero into an int (clamped to the int range; NaN gives 0).
int truncate_to_int(double value);

}  // namespace oxu
