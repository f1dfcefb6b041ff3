// Test helpers for values that are no numbers: the four spellings a binary file can hold, and
// whether a written file (plain or gzip-compressed, read through zlib) holds a word that spells
// one as printf does.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

namespace nonfinite {

struct Spelling {
  const char* name;  // as the messages spell it
  double value;
};

inline const Spelling kSpellings[] = {
    {"nan", std::numeric_limits<double>::quiet_NaN()},
    {"nan", -std::numeric_limits<double>::quiet_NaN()},
    {"inf", std::numeric_limits<double>::infinity()},
    {"-inf", -std::numeric_limits<double>::infinity()},
};

// The text of a file read through zlib (plain and compressed alike).
inline std::string Content(const std::string& path) {
  gzFile z = gzopen(path.c_str(), "rb");
  if (z == nullptr) return {};
  std::string text;
  char chunk[1 << 14];
  int n = 0;
  while ((n = gzread(z, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  gzclose(z);
  return text;
}

// True when a word of the text (between blanks, tabs, line ends and commas) spells a value that
// is no number ("nan", "-nan", "inf", "-inf", "infinity", in either case).
inline bool HoldsNonFiniteWord(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of(" \t\r\n,", at), text.size());
    std::string word = text.substr(at, end - at);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.erase(0, 1);
    if (word == "nan" || word == "inf" || word == "infinity" || word.rfind("nan(", 0) == 0) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace nonfinite
