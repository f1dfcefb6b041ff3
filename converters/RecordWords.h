// Helpers of the text package readers: the words of a record line, whole numbers as C atoi reads
// them without overflow, array values taken as integers, and passing over blank lines before an
// array control record.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "foundation/CNumber.h"
#include "foundation/String.h"

namespace oxu {

// The longest word (a number, a name, a path) the tokenizer keeps, and the longest line it reads
// whole; a longer one is cut there and the read returns kWordCut, the rest left unread.
constexpr int kMaxWordLength = 4096;
constexpr int kMaxLineLength = 65536;
constexpr int kWordCut = 3;

// The words of a record line: split at blanks (tabs, form feeds ...) and commas; "#" starts a
// comment.
inline std::vector<std::string> SplitRecordWords(const String& line) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = line.c_str(); *p != '\0' && *p != '#'; ++p) {
    if (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

inline std::string WordOf(const std::vector<std::string>& words, std::size_t i) {
  return i < words.size() ? words[i] : std::string();
}

// A whole number as C atoi reads it, clamped to the range of int instead of overflowing.
inline int WordInt(const std::string& word) {
  const long long v = std::strtoll(word.c_str(), nullptr, 10);
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// A finite number that the whole word spells (Fortran's D exponent taken as E, C locale); false
// for any other word.
inline bool WordDouble(const std::string& word, double& value) {
  double v = 0.0;
  if (read_number_word(word.c_str(), v) != NumberWord::kWhole) return false;
  value = v;
  return true;
}

// A value read from an array, truncated toward zero; values beyond int (and NaN) give 0.
inline int ValueInt(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return static_cast<int>(v);
}

// Passes over blanks and tabs and over lines holding nothing else, so that an array control
// record is read from its first word even when the values before it ended in blanks.
inline void PassBlankLines(FILE* f) {
  for (;;) {
    const int c = std::fgetc(f);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') continue;
    if (c != EOF) std::ungetc(c, f);
    return;
  }
}

}  // namespace oxu
