#include "converters/modflow/WordArray.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "converters/InputDamage.h"
#include "converters/ShownText.h"
#include "converters/modflow/RecordWords.h"
#include "foundation/CNumber.h"

namespace oxu {
namespace {

// The characters of the records one at a time: '\n' at the end of each line, EOF after the last.
// A line the source cut goes on in its next record without a line end between them.
class Cursor {
 public:
  explicit Cursor(const FortranFormat::RecordSource& records) : records_(records) {}

  int get() {
    if (back_ != kNone) {
      const int c = back_;
      back_ = kNone;
      return c;
    }
    for (;;) {
      if (!open_) {
        if (!records_(line_, cut_)) return EOF;
        pos_ = 0;
        open_ = true;
      }
      if (pos_ < line_.size()) return static_cast<unsigned char>(line_[pos_++]);
      open_ = false;
      if (!cut_) return '\n';
    }
  }
  void unget(int c) { back_ = c; }
  // Passes over what is left of the current line.
  void end_line() {
    back_ = kNone;
    if (!open_) return;
    open_ = false;
    while (cut_ && records_(line_, cut_)) {
    }
  }

 private:
  static constexpr int kNone = -2;
  const FortranFormat::RecordSource& records_;
  std::string line_;
  std::size_t pos_ = 0;
  bool cut_ = false;
  bool open_ = false;
  int back_ = kNone;
};

bool Blank(int c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// The repeat count of a word "r*value" (r a whole number from 1 to 999999999 before the star),
// with `text` moved past the star; 1, with `text` unchanged, for any other word.
long RepeatCount(const char*& text) {
  long r = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9' && p - text < 10; ++p) r = r * 10 + (*p - '0');
  if (p == text || p - text > 9 || *p != '*' || r < 1) return 1;
  text = p + 1;
  return r;
}

// The value a word spells: its whole number; a spelling of no finite number ("nan", "-inf",
// "1e999") as that value, for the value rule to make 0; else its leading number (or 0), `whole`
// then false.
double WordValue(const char* text, bool& whole) {
  double number = 0.0;
  whole = read_number_word(text, number) == NumberWord::kWhole;
  if (whole) return number;
  double spelled = 0.0;
  if (number_prefix(text, spelled, true) == std::strlen(text) && !std::isfinite(spelled)) {
    whole = true;
    return spelled;
  }
  return number;
}

// A line of `file` up to kMaxLineLength characters, its end left out; a longer one is handed on
// in pieces (`cut` set on every piece but the last).
bool ReadPiece(FILE* file, std::string& line, bool& cut) {
  line.clear();
  cut = false;
  int c = file != nullptr ? std::getc(file) : EOF;
  if (c == EOF) return false;
  for (; c != EOF; c = std::getc(file)) {
    if (c == '\n') return true;
    if (c == '\r') {
      const int next = std::getc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      return true;
    }
    line += static_cast<char>(c);
    if (line.size() >= static_cast<std::size_t>(kMaxLineLength)) {
      cut = true;
      return true;
    }
  }
  return true;
}

}  // namespace

WordArrayRead ReadWordArray(const FortranFormat::RecordSource& records, double* out, long long count,
                            double multiplier, const NotANumber& not_a_number) {
  WordArrayRead read;
  Cursor cursor(records);
  auto give = [&](long long copies, double value) {
    copies = std::min(copies, count - read.done);
    if (out != nullptr) {
      std::fill(out + read.done, out + read.done + copies, value);
      read.nonfinite.zero(std::span<double>(out + read.done, static_cast<std::size_t>(copies)),
                          static_cast<std::uint64_t>(read.done));
    }
    read.done += copies;
  };
  // A comma now would follow a comma (or stand first): it gives a null value.
  bool separated = true;
  std::string word;
  while (read.done < count) {
    int c = cursor.get();
    if (c == EOF) {
      read.end = WordsEnd::kEnd;
      return read;
    }
    if (c == '\n' || Blank(c)) continue;
    if (c == '#') {
      cursor.end_line();
      continue;
    }
    if (c == ',') {
      if (separated) give(1, 0.0);
      separated = true;
      continue;
    }
    if (c == '/') {
      // The rest of the values are null.
      give(count - read.done, 0.0);
      break;
    }
    // A word, to the separator that ends it (kept in c): a blank, a comma, "/", "#", a line end.
    word.clear();
    char quote = '\0';
    for (;; c = cursor.get()) {
      if (c == EOF || c == '\n') break;
      if (quote == '\0' && (Blank(c) || c == ',' || c == '/' || c == '#')) break;
      if (c == '"' || c == '\'') {
        if (quote == '\0') {
          quote = static_cast<char>(c);
          continue;
        }
        if (c == quote) {
          // A closing quote ends the word; a separator right after it belongs to it.
          c = cursor.get();
          if (!(Blank(c) || c == ',' || c == '/' || c == '#' || c == '\n' || c == EOF)) {
            cursor.unget(c);
            c = ' ';
          }
          break;
        }
      }
      if (word.size() >= static_cast<std::size_t>(kMaxWordLength)) {
        cursor.end_line();
        read.end = WordsEnd::kLongWord;
        return read;
      }
      word += static_cast<char>(c);
    }
    const char* text = word.c_str();
    const long repeat = RepeatCount(text);
    if (*text == '\0') {
      give(repeat, 0.0);  // "r*": r null values (an empty word in quotes: one)
    } else {
      bool whole = true;
      const double number = WordValue(text, whole);
      if (!whole && not_a_number) not_a_number(word, read.done, number);
      give(repeat, number * multiplier);
    }
    separated = c == ',';
    if (c == '/') {
      give(count - read.done, 0.0);
      break;
    }
    if (c == '#') cursor.end_line();
    else if (read.done == count && c != '\n' && c != EOF) cursor.end_line();
  }
  // As a READ, the array ends its last line: what stands after its last value is passed over.
  cursor.end_line();
  return read;
}

WordArrayRead ReadWordArray(FILE* file, double* out, long long count, double multiplier,
                            const NotANumber& not_a_number) {
  return ReadWordArray([file](std::string& line, bool& cut) { return ReadPiece(file, line, cut); }, out, count,
                       multiplier, not_a_number);
}

NotANumber WordArrayTeller::not_a_number() const {
  if (damage == nullptr) return nullptr;
  return [this](std::string_view word, long long, double read_as) {
    damage->add("not a number", "value '" + shown_word(word) + "' of " + array + " in [" + source +
                                    "] read as " + shown_number(read_as));
  };
}

void WordArrayTeller::tell(const WordArrayRead& read, long long count, const char* rest) const {
  if (damage == nullptr) return;
  if (read.nonfinite.any()) damage->add("no number", read.nonfinite.message(array + " in [" + source + "]"));
  if (rest == nullptr) return;
  if (read.end == WordsEnd::kEnd)
    damage->add("values cut short", "[" + source + "] ends after " + std::to_string(read.done) + " of the " +
                                        std::to_string(count) + " values of " + array + "; " + rest);
  if (read.end == WordsEnd::kLongWord)
    damage->add("long word", "[" + source + "] holds a word of more than " + std::to_string(kMaxWordLength) +
                                 " characters at value " + std::to_string(read.done + 1) + " of the " +
                                 std::to_string(count) + " values of " + array + "; " + rest);
}

}  // namespace oxu
