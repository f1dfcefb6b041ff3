// Internal: numbers read from text in the "C" locale, whatever the user's locale is.
#pragma once

namespace oxu {

// strtod in the "C" locale.
double strtod_c(const char* text, char** end);
// atof in the "C" locale: the leading number of the text, 0 when there is none.
double atof_c(const char* text);
// A double truncated toward zero into an int (clamped to the int range; NaN gives 0).
int truncate_to_int(double value);

}  // namespace oxu
