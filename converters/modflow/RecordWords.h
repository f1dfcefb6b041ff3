// Helpers of the text package readers: the words of a record line, whole-number items read
// through the one number reader, array values taken as integers, and passing over blank lines
// before an array control record.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "converters/InputDamage.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/Reporter.h"
#include "converters/ShownText.h"
#include "foundation/CNumber.h"
#include "foundation/String.h"

namespace oxu {

// The longest word (a number, a name, a path) the tokenizer keeps, and the longest line it reads
// whole; a longer one is cut there and the read returns kWordCut, the rest left unread.
constexpr int kMaxWordLength = 4096;
constexpr int kMaxLineLength = 65536;
constexpr int kWordCut = 3;

// The words of a record line: split at blanks (tabs, form feeds ...) and commas; "#" outside
// quotes starts a comment (glued to a word, it ends the word). Quotes stay in the words.
inline std::vector<std::string> SplitRecordWords(const String& line) {
  std::vector<std::string> words;
  std::string word;
  char quote = '\0';
  for (const char* p = line.c_str(); *p != '\0' && (*p != '#' || quote != '\0'); ++p) {
    if (*p == '"' || *p == '\'') {
      if (quote == '\0') quote = *p;
      else if (quote == *p) quote = '\0';
      word += *p;
    } else if (quote == '\0' &&
               (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')) {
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

// A whole-number item of a record (a size, a count, a flag, a type) read through the one number
// reader; an empty word (a missing item) reads 0. A word that is no whole number (a fraction,
// text after its number, hexadecimal, an underflow, no number) is told to `damage` as
// "<what> '<word>' in [file] read as <n>"; a number past int is clamped and told as the file
// spells it unless `beyond` is set, for a caller that refuses the item naming its word.
inline int WordInt(const std::string& word, InputDamage& damage, const std::string& what, bool* beyond = nullptr) {
  if (beyond != nullptr) *beyond = false;
  if (word.empty()) return 0;
  int value = 0;
  const IntegerWord read = read_integer_word(word.c_str(), value);
  if (read == IntegerWord::kWhole) return value;
  if (read == IntegerWord::kBeyond && beyond != nullptr) {
    *beyond = true;
    return value;
  }
  static const char* const why[] = {"", " is past what an int holds", " is no whole number", " is too small a number",
                                    " is no whole number", " is no number"};
  damage.add("not a whole number", what + " '" + shown_word(word) + "' in [" + damage.file() + "]" +
                                       why[static_cast<int>(read)] + "; read as " + std::to_string(value));
  return value;
}

// NLAY, NROW, NCOL and NPER, words 0 to 3 of a package's dimension record, into `sizes`. A grid
// the converters cannot take (or a size past int) is refused on the console naming the sizes as
// the file spells them: false.
inline bool ReadGridSizes(const std::vector<std::string>& words, InputDamage& damage, const std::string& package,
                          int sizes[4]) {
  static const char* const names[4] = {"NLAY", "NROW", "NCOL", "NPER"};
  bool beyond = false;
  std::string spelled[4];
  for (int i = 0; i < 4; ++i) {
    bool past = false;
    sizes[i] = WordInt(WordOf(words, i), damage, package + " : " + names[i], &past);
    beyond = beyond || past;
    spelled[i] = past ? shown_word(WordOf(words, i)) : std::to_string(sizes[i]);
  }
  if (!beyond && GridSizeAcceptable(sizes[0], sizes[1], sizes[2]) && sizes[3] >= 1) return true;
  Reporter::console().error("%s : grid of %s layers, %s rows, %s columns and %s stress periods cannot be converted.\n",
                            package.c_str(), spelled[0].c_str(), spelled[1].c_str(), spelled[2].c_str(),
                            spelled[3].c_str());
  return false;
}

// A finite number that the whole word spells (Fortran's D exponent taken as E, C locale); false
// for any other word.
inline bool WordDouble(const std::string& word, double& value) {
  double v = 0.0;
  if (read_number_word(word.c_str(), v) != NumberWord::kWhole) return false;
  value = v;
  return true;
}

// True when the words of a basic package's options line hold the option FREE (in any case).
inline bool HoldsFreeOption(const std::vector<std::string>& options) {
  for (const std::string& w : options)
    if (w.size() == 4 && (w[0] | 0x20) == 'f' && (w[1] | 0x20) == 'r' && (w[2] | 0x20) == 'e' && (w[3] | 0x20) == 'e')
      return true;
  return false;
}

// A value read from an array, truncated toward zero; values beyond int (and NaN) give 0.
inline int ValueInt(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return 0;
  return static_cast<int>(v);
}

// Passes over lines that hold only blanks and tabs, so that an array control record is read from
// the next line that holds something, its leading blanks kept (its columns count).
inline void PassBlankLines(FILE* f) {
  for (;;) {
    const long start = std::ftell(f);
    int c = std::fgetc(f);
    while (c == ' ' || c == '\t' || c == '\f' || c == '\v') c = std::fgetc(f);
    if (c == '\n' || c == '\r') continue;
    if (start >= 0) std::fseek(f, start, SEEK_SET);
    else if (c != EOF) std::ungetc(c, f);
    return;
  }
}

}  // namespace oxu
