// The one reader of arrays whose values stand as words (free format), beside the reader of
// arrays under a format of fields (FortranFormat). Every reader of such arrays (the name-file
// roads, the MT3D basic transport package, the GMS grid files) goes through it, so that each rule
// of reading words lives here once; what a caller does with an array that ends early stays the
// caller's.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "converters/NonFiniteValues.h"
#include "converters/modflow/FortranFormat.h"

namespace oxu {

class InputDamage;

// How a read of words ended.
enum class WordsEnd {
  kDone,      // every value was given
  kEnd,       // the records ended first: the values from `done` on were not given
  kLongWord,  // a word longer than kMaxWordLength: no array file holds one; not read past it
};

struct WordArrayRead {
  WordsEnd end = WordsEnd::kDone;
  long long done = 0;         // values given
  NonFiniteValues nonfinite;  // words that spell no finite number ("nan", "inf", "1e999"): made 0
};

// A word that is not all number ("2abc", "two", "0*3"), the index of its value (from 0) and what
// it was read as (its leading number, else 0).
using NotANumber = std::function<void(std::string_view word, long long index, double read_as)>;

// Reads `count` values, each times `multiplier`, into `out` as one list-directed READ reads them
// from `records` (lines, see FortranFormat::RecordSource; a cut line goes on in the next one):
//   - values stand apart by blanks (tabs, form feeds), by a comma with or without blanks around
//     it, and by line ends; "#" outside quotes begins a comment to the line's end;
//   - a comma after a comma (blanks between them), or first of all, is a null value: 0;
//   - "r*value" is r copies of the value, "r*" r null values (r a whole number 1 to 999999999),
//     as far as the array reaches;
//   - a value is its whole word, a D exponent taken as E; a word in quotes is read without them;
//   - a word that is not all number is its leading number (else 0) and handed to `not_a_number`;
//   - a word that spells no finite number is 0, counted in the result's `nonfinite`;
//   - "/" ends the read: the values after it are null (0);
//   - once the values are read, the rest of the last line is passed over.
// `out` may be null (the values passed over). Values not given (kEnd, kLongWord) are left as
// they are.
WordArrayRead ReadWordArray(const FortranFormat::RecordSource& records, double* out, long long count,
                            double multiplier, const NotANumber& not_a_number = nullptr);
// The same from the lines of `file`, read from where it stands; a line longer than
// kMaxLineLength is read on without a cut.
WordArrayRead ReadWordArray(FILE* file, double* out, long long count, double multiplier,
                            const NotANumber& not_a_number = nullptr);

// The messages of a word array read from a file, as the name-file roads and the MT3D packages
// tell them to `damage` (null: nothing is told): the array is named `array` in [source].
struct WordArrayTeller {
  InputDamage* damage = nullptr;
  std::string source;
  std::string array;

  // "value '<word>' of <array> in [<source>] read as <n>".
  NotANumber not_a_number() const;
  // Tells what `read` met that the caller does not: its non-finite words, and how it ended short
  // of `count` values ("values cut short", "long word"), the rest read as `rest` (null: the
  // caller tells how the read ended).
  void tell(const WordArrayRead& read, long long count, const char* rest = "the rest read as zeros") const;
};

}  // namespace oxu
