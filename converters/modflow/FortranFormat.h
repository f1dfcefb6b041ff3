// Formats of MODFLOW array control records ("(40I2)", "(3X,15F8.3)", "(1P10E12.4)") and the
// reading of values under them as a Fortran READ takes them: each value from its field of the
// record, blanks within a field ignored, implied decimals where a real field has no point.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace oxu {

class FortranFormat {
 public:
  // What the format text of a control record asks for.
  enum class Kind {
    kWords,   // no widths: "(FREE)", "*", a blank text, or one that is no format (a label)
    kFields,  // a format of numeric fields
    kBinary,  // "(BINARY)": the values are unformatted, no text
    kBad,     // a text in parentheses that is no format of numbers ("(10A4)", "(I)", groups nested
              // too deep)
  };
  // Reads the format text (as it stands in the control record; what follows its closing
  // parenthesis is ignored). kBad gives the reason in `why`.
  Kind parse(std::string_view text, std::string& why);
  const std::string& text() const { return text_; }

  // A field of one value that is no number: where it stands and what it holds.
  struct BadField {
    int value;          // the value it stands for, from 0 in the read
    long record;        // the record (line) of the read, from 1
    int column;         // its first column in the record, from 1
    std::string field;  // as written
  };
  // How a read of values ended.
  enum class Read { kDone, kEnd, kLineCut };
  // The records of a read: fills `line` with the next record, its end left out, and sets `cut`
  // when it was longer than the longest line; false at the end of the file.
  using RecordSource = std::function<bool(std::string& line, bool& cut)>;
  // Reads `count` values as one READ statement with this format: from the start of the next
  // record, the format used again from its last group (or its start) on a new record when it
  // runs out of fields; once the values are read the format stops at its next field, ':' or
  // end, and the rest of the last record is passed over. Each value is multiplied by
  // `multiplier`. A field that is no number reads 0 and is given to `bad`. kEnd: the records
  // ended after `done` values; kLineCut: a record longer than the longest line was cut (its
  // values read as far as they stood).
  Read read(const RecordSource& records, double* out, int count, double multiplier, int& done,
            const std::function<void(const BadField&)>& bad) const;
  // The same from the records (lines) of `file`.
  Read read(FILE* file, double* out, int count, double multiplier, int& done,
            const std::function<void(const BadField&)>& bad) const;

 private:
  enum class Op : unsigned char { kInteger, kReal, kSkip, kBack, kTab, kRecord, kScale, kBlanks, kColon };
  struct Step {
    Op op;
    int repeat;    // data fields: how many; kRecord: how many records end
    int width;     // data fields: field width; kSkip, kBack, kTab: columns; kScale: the factor
    int decimals;  // kReal: implied decimals; kBlanks: 1 for blanks read as zeros
  };
  std::vector<Step> steps_;
  std::size_t revert_ = 0;  // where the format starts again when it runs out
  std::string text_;
};

// Reads the next record (line) of `file` into `line`, its end (LF, CR LF or CR) left out; a
// record longer than the longest line is cut there and `cut` set. False at the file's end.
bool ReadRecord(FILE* file, std::string& line, bool* cut = nullptr);

// The value of one numeric field as a Fortran input edit reads it: blanks (and tabs) ignored, or
// read as zeros after the first digit when `blanks_zero`; all blank is 0; a real without a point
// takes `decimals` implied decimals, and without an exponent is divided by 10^`scale`. False for
// a field that is no number (a whole-number field with a point or an exponent among them).
bool ReadFortranField(std::string_view field, bool integer, int decimals, int scale, bool blanks_zero, double& value);

}  // namespace oxu
