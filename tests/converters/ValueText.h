// Test helper: the text of a value in a converted file, by the C library's printf: "%e" for a
// value that is not zero and below 0.1 in size, "%lf" for any other.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

inline std::string ValueText(double v) {
  char text[400];
  const int n = std::snprintf(text, sizeof text, v != 0.0 && std::fabs(v) < 0.1 ? "%e" : "%lf", v);
  return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}
