#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "converters/ConverterProbe.h"
#include "converters/HookCapture.h"
#include "converters/modflow/RecordWords.h"
#include "converters/TestData.h"
#include "foundation/SkFileReader.h"
#include "foundation/TempDir.h"

namespace {

// Opens text as a stream in its own file, the way the package readers open their files.
FILE* open_text(TempDir& dir, const std::string& name, const std::string& text) {
  WriteBytes(dir / name, text);
  return std::fopen((dir / name).c_str(), "r");
}

struct Words {
  std::vector<std::string> words;
  std::vector<int> results;
};

Words all_words(ConverterProbe& c, FILE* f, bool blank_ends_word = true) {
  Words w;
  String word;
  for (int guard = 0; guard < 1000; ++guard) {
    const int r = c.read_word(f, word, false, blank_ends_word, false, 0);
    w.words.emplace_back(word.c_str());
    w.results.push_back(r);
    if (r == 0) break;
  }
  return w;
}

TEST(Tokenizer, ReadWordTable) {
  TempDir dir;
  const struct {
    const char* text;
    std::vector<std::string> words;
    std::vector<int> results;
  } cases[] = {
      {"a b\n", {"a", "b", ""}, {1, 2, 0}},
      {"  a,,b\n", {"a", "", "b", ""}, {1, 1, 2, 0}},
      {"'x y, z' w", {"x y, z", "w"}, {1, 0}},
      {"\"q\"\n", {"q", "", ""}, {1, 2, 0}},
      {"a\tb c\n", {"a", "b", "c", ""}, {1, 1, 2, 0}},
      {"1.0\t\n\t\n2\f3\v4\n", {"1.0", "", "", "2", "3", "4", ""}, {1, 2, 2, 1, 1, 2, 0}},
      {"'a\tb'\n", {"a\tb", "", ""}, {1, 2, 0}},
      {"a # note\nb\n", {"a", "b", ""}, {1, 2, 0}},
      {"a# note\nb\n", {"a", "b", ""}, {2, 2, 0}},
      {"# line\na\n", {"a", ""}, {2, 0}},
      {"'a#b' \"c # d\"#e\nf\n", {"a#b", "c # d", "f", ""}, {1, 1, 2, 0}},
      {"1 2\r\n3\r\n", {"1", "2", "3", ""}, {1, 2, 2, 0}},
      {"1\r2\n", {"1", "2", ""}, {2, 2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ConverterProbe probe;
    FILE* f = open_text(dir, "w.txt", c.text);
    const Words w = all_words(probe, f);
    std::fclose(f);
    EXPECT_EQ(w.words, c.words);
    EXPECT_EQ(w.results, c.results);
  }
}

// The words of a record line: "#" begins a comment outside quotes only, and ends a word it is
// glued to.
TEST(Tokenizer, RecordLineWords) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"1 2# note 3", {"1", "2"}},
      {"1\t2 , 3 # 4", {"1", "2", "3"}},
      {"'a#b.dat' 1.0 # c", {"'a#b.dat'", "1.0"}},
      {"\"x # y\"# z", {"\"x # y\""}},
      {"# all", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(oxu::SplitRecordWords(c.line), c.words);
  }
}

TEST(Tokenizer, WholeLineAndFixedWidthFields) {
  TempDir dir;
  ConverterProbe c;
  FILE* f = open_text(dir, "f.txt", " 12  3    x\r\nrest, of \"line\" # here\nnext");
  String word;
  EXPECT_EQ(c.read_word(f, word, false, false, true, 10), 1);
  EXPECT_EQ(std::string(word.c_str()), "123");
  EXPECT_EQ(c.read_word(f, word, true, false, false, 0), 2);
  EXPECT_EQ(std::string(word.c_str()), "x");
  EXPECT_EQ(c.read_word(f, word, true, false, false, 0), 2);
  EXPECT_EQ(std::string(word.c_str()), "rest, of \"line\" # here");
  EXPECT_EQ(c.read_word(f, word, true, false, false, 0), 0);
  EXPECT_EQ(std::string(word.c_str()), "next");
  std::fclose(f);
  EXPECT_EQ(c.read_word(nullptr, word, false, true, false, 0), 0);
}

std::vector<double> record(ConverterProbe& c, FILE* f, int n, int row_length = 0) {
  Sk1DArray<double> values(n, 0.0);
  testing::internal::CaptureStdout();
  c.parse_record(f, values, nullptr, row_length);
  testing::internal::GetCapturedStdout();
  return std::vector<double>(values.data, values.data + values.size);
}

TEST(Tokenizer, ControlRecordTable) {
  TempDir dir;
  WriteBytes(dir / "ext.dat", "1 2 3\n");
  WriteBytes(dir / "Values.DAT", "4 5\r\n6\r\n");
  WriteBytes(dir / "a#b.dat", "7 8 9\n");
  WriteBytes(dir / "fields.dat", "    5000    5100    5200\n");
  const struct {
    const char* text;
    int unit;  // unit 30 holds "   10   20   30\n" when not 0
    std::vector<double> values;
    const char* after;      // the next word after the record
    const char* said = "";  // what the error hook is told ("": nothing)
    bool free = false;      // the model is in free format
  } cases[] = {
      // A control record is its line: a comment ends it, and its missing items are missing.
      {"INTERNAL # note\n7 8 9\nnext", 0, {7.0, 8.0, 9.0}, "next"},
      {"OPEN/CLOSE ext.dat # top\nnext", 0, {1.0, 2.0, 3.0}, "next"},
      {"EXTERNAL 30 # top\nnext", 30, {10.0, 20.0, 30.0}, "next"},
      {"         0 # blank constant\nnext", 0, {0.0, 0.0, 0.0}, "next"},
      {"         0 # blank constant\nnext", 0, {0.0, 0.0, 0.0}, "next", "", true},
      // Fixed-format records by their columns (I10, F10, A20, I10): a label after them, fields
      // that touch, the locator read as a number.
      {"         0                                            VCONT-1\nnext", 0, {0.0, 0.0, 0.0}, "next"},
      {"         0                                            VCONT-1\nnext", 0, {0.0, 0.0, 0.0}, "next", "", true},
      {"         00.0000e+00(10e12.4)                   -1\nnext", 0, {0.0, 0.0, 0.0}, "next"},
      {"         02.5000e+00(10e12.4)                   -1\nnext", 0, {2.5, 2.5, 2.5}, "next", "", true},
      {"        30 2.000e+00(10F5.0)                    -1\nnext", 30, {20.0, 40.0, 60.0}, "next"},
      {"        00       2.5\nnext", 0, {2.5, 2.5, 2.5}, "next"},
      {"+0 2.5\nnext", 0, {2.5, 2.5, 2.5}, "next", "", true},
      {"-0 2.5\nnext", 0, {2.5, 2.5, 2.5}, "next"},
      // Columns or words first, as the model's format says, where both read: a locator and a
      // multiplier that touch, or one locator.
      {"        3012\nnext", 30, {120.0, 240.0, 360.0}, "next"},
      {"        3012\nnext", 0, {0.0, 0.0, 0.0}, "next", "the array: unit 3012 is not open", true},
      // A blank fixed-format field reads 0, a constant's as a multiplier's, with nothing said.
      {"         0          (20F10.4)         1\nnext", 0, {0.0, 0.0, 0.0}, "next"},
      {"         0\nnext", 0, {0.0, 0.0, 0.0}, "next"},
      {"0 (10E12.4) 3.0\nnext", 0, {0.0, 0.0, 0.0}, "next"},
      {"        30          (10F5.0)   1\nnext", 30, {10.0, 20.0, 30.0}, "next"},
      // What stands after an array's last value on its line is passed over.
      {"INTERNAL 1.0 (FREE) 0\n7 8 9 \nnext", 0, {7.0, 8.0, 9.0}, "next"},
      {"INTERNAL 1.0 (FREE) 0\n7 8\t\r\n9\t \r\nnext", 0, {7.0, 8.0, 9.0}, "next"},
      {"INTERNAL 1.0 (FREE) 0\n7 8 9 10 # more than the array\nnext", 0, {7.0, 8.0, 9.0}, "next"},
      // "#" outside quotes begins a comment, glued to a value too.
      {"INTERNAL 1.0\n1 2# note\n3\nnext", 0, {1.0, 2.0, 3.0}, "next"},
      {"INTERNAL 1.0 # note\n1 2 3# note\nnext", 0, {1.0, 2.0, 3.0}, "next"},
      {"OPEN/CLOSE 'a#b.dat' 1.0 (FREE) -1\nnext", 0, {7.0, 8.0, 9.0}, "next"},
      {"0x1E 1.0\nnext", 0, {0.0, 0.0, 0.0}, "next", "the control record begins with '0x1E'"},
      {"CONSTANT 1.5\nnext", 0, {1.5, 1.5, 1.5}, "next"},
      {"CONSTANT 1.5 DELR\r\nnext", 0, {1.5, 1.5, 1.5}, "next"},
      {"         0   2.0(10E12.4)   -1  TOP\nnext", 0, {2.0, 2.0, 2.0}, "next"},
      {"EXTERNAL 30 0.5 (FREE) -1\nnext", 30, {5.0, 10.0, 15.0}, "next"},
      {"EXTERNAL 30 0 (FREE) -1\nnext", 30, {10.0, 20.0, 30.0}, "next"},
      {"EXTERNAL 31 1.0\nnext", 0, {0.0, 0.0, 0.0}, "next", "the array: unit 31 is not open; the array reads as zeros"},
      {"OPEN/CLOSE ext.dat 2.0 (FREE) 0\nnext", 0, {2.0, 4.0, 6.0}, "next"},
      {"OPEN/CLOSE values.dat 0 (FREE) 0\nnext", 0, {4.0, 5.0, 6.0}, "next"},
      {"OPEN/CLOSE C:\\model\\ext.dat 1.0\nnext", 0, {1.0, 2.0, 3.0}, "next"},
      {"OPEN/CLOSE missing.dat 1.0\nnext", 0, {0.0, 0.0, 0.0}, "next", "missing.dat] is not open"},
      {"        30        3.(10F5.0)   1\nnext", 30, {30.0, 60.0, 90.0}, "next"},
      {"        30         0(10F5.0)   1\nnext", 30, {10.0, 20.0, 30.0}, "next"},
      {"INTERNAL 1.0 (FREE) 0\n7 8\n9\nnext", 0, {7.0, 8.0, 9.0}, "next"},
      // Keyword records read their values under their formats as the fixed records do: a blank
      // field is 0, and what stands after the last value's field on its line is passed over.
      {"INTERNAL 0 (20I4) 2\r\n  -1   1 \r\n  1\r\nnext", 0, {-1.0, 1.0, 0.0}, "1"},
      {"INTERNAL 1.0 (3F8.2) -1\n    5000    5100    5200\nnext", 0, {50.0, 51.0, 52.0}, "next"},
      {"INTERNAL 1.0 (T4,3I2) -1\nR9  1 0-1\nnext", 0, {1.0, 0.0, -1.0}, "next"},
      {"INTERNAL 1.0 (3X, 3I2) -1\n12x 1 0-1\nnext", 0, {1.0, 0.0, -1.0}, "next"},
      {"INTERNAL 2.0(3F8.3) -1\n-123.456-234.567   1.000\nnext", 0, {-246.912, -469.134, 2.0}, "next"},
      {"INTERNAL 1 (5I1) -1\n11011\nnext", 0, {1.0, 1.0, 0.0}, "next"},
      {"INTERNAL 1.0 * -1\n7 8\n9\nnext", 0, {7.0, 8.0, 9.0}, "next"},
      {"EXTERNAL 30 1.0 (3F5.1) 1\nnext", 30, {1.0, 2.0, 3.0}, "next"},
      {"EXTERNAL 30 1.0 (1P3E5.0) 1\nnext", 30, {1.0, 2.0, 3.0}, "next"},
      {"OPEN/CLOSE fields.dat 1.0 (3F8.2) -1\nnext", 0, {50.0, 51.0, 52.0}, "next"},
      {"OPEN/CLOSE fields.dat 1.0 (FREE) -1\nnext", 0, {5000.0, 5100.0, 5200.0}, "next"},
      // The format stops at ':' and at its next field once the values are read: a '/' after
      // them swallows no record.
      {"INTERNAL 1.0 (3I2:/) -1\n 1 2 3\nnext", 0, {1.0, 2.0, 3.0}, "next"},
      {"INTERNAL 1.0 (2I2/) -1\n 1 2\n\n 3\nnext", 0, {1.0, 2.0, 3.0}, "next"},
      {"INTERNAL 1.0 (5I2/) -1\n 1 2 3\nnext", 0, {1.0, 2.0, 3.0}, "next"},
      // A binary array is told and not read as text.
      {"EXTERNAL 30 1.0 (BINARY) -1\nnext",
       30,
       {0.0, 0.0, 0.0},
       "next",
       "the array: the values are binary ((BINARY)), which is not read as text; the array reads as zeros"},
      {"OPEN/CLOSE ext.dat 1.0 (binary) -1\nnext", 0, {0.0, 0.0, 0.0}, "next", "binary"},
      {"INTERNAL 0.5\n1,,2\nnext", 0, {0.5, 0.0, 1.0}, "next"},
      {"constant 4.0\nnext", 0, {0.0, 0.0, 0.0}, "next", "the control record begins with 'constant'"},
      {"INTERNAL 1.0\n1 2",
       0,
       {1.0, 2.0, 0.0},
       "",
       "] ends after 2 of the 3 values of the array; the rest read as zeros"},
      // Repeat counts: r copies of a value as far as the array reaches, "r*" r null values; a
      // count of 0 is no repeat count.
      {"INTERNAL 1.0\n2*4 5\nnext", 0, {4.0, 4.0, 5.0}, "next"},
      {"INTERNAL 2.0\n5*1.5D+00\nnext", 0, {3.0, 3.0, 3.0}, "next"},
      {"INTERNAL 1.0\n2* 7\nnext", 0, {0.0, 0.0, 7.0}, "next"},
      {"INTERNAL 1.0\n0*3 1 2\nnext", 0, {0.0, 1.0, 2.0}, "next", "value '0*3' of the array in ["},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ConverterProbe probe;
    probe.project_file.SetFile((dir / "model.nam").c_str());
    probe.free_format = c.free;
    if (c.unit != 0) probe.unit_files[c.unit] = open_text(dir, "unit.dat", "   10   20   30\n");
    FILE* f = open_text(dir, "rec.txt", c.text);
    EXPECT_EQ(record(probe, f, 3), c.values);
    String word;
    probe.read_word(f, word, false, true, false, 0);
    EXPECT_EQ(std::string(word.c_str()), c.after);
    std::fclose(f);
    HookCapture hooks;
    probe.tell_input_damage();
    ExpectToldOnly(c.said);
  }
}

// Values under the formats of fixed-format control records, read from the array's own file
// (locator 1) as a Fortran READ of each row reads them.
TEST(Tokenizer, FortranFormatTable) {
  TempDir dir;
  const std::string deep = std::string(66, '(') + "I2" + std::string(66, ')');
  // A control record of 20,000 nested groups (40 KB).
  const std::string deepest = std::string(10000, '(') + "I2" + std::string(10000, ')');
  const struct {
    const char* format;
    const char* lines;  // the values' lines, then "next"
    int row;            // values of a row (0: the whole array is one)
    std::vector<double> values;
    const char* said = "";
  } cases[] = {
      // Fields that touch; blanks within a field ignored; a blank field is 0.
      {"(40i2)", "-1-1-1 1 1-1\n", 0, {-1, -1, -1, 1, 1, -1}},
      {"(20I4)", "1000  -1 1 2    \n", 0, {1000, -1, 12, 0}},
      {"(16f5.0)", "12345-15e23.e-1\n", 0, {12345, -1500, 0.3}},
      // Implied decimals where a real field has no point; a point or exponent of its own wins.
      {"(25F8.2)", "   40000  4.0000  -12345     1.5\n", 0, {400.0, 4.0, -123.45, 1.5}},
      {"(3E10.3)", " 1.234E+02     12345  -2.5D-01\n", 0, {123.4, 12.345, -0.25}},
      {"(2D12.4,ES12.4,G12.5)", "  1.5000D+00       1.5-3  2.0000E+01       12345\n", 0, {1.5, 1.5e-3, 20.0, 0.12345}},
      {"(1P2E10.2,F6.1)", "     12345 1.50E+00   123\n", 0, {12.345, 1.5, 1.23}},
      {"(BZ,2I4)", "1 2  5  \n", 0, {1020, 500}},
      // Row labels passed over by X; each row from a new line; the format used again on a new
      // line when it runs out (a short last line of a row).
      {"(6x,3i3)", "R-001   1  2  3\nR-002   4  5  6\n", 3, {1, 2, 3, 4, 5, 6}},
      {"(3X,2F8.3)", " 1   1.000   2.000\n     3.000\n 2   4.000   5.000\n     6.000\n", 3, {1, 2, 3, 4, 5, 6}},
      {"(5I2)", " 1 2 3 4 5\n 6 7\n 8 9 1 2 3\n 4 5\n", 7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5}},
      // A whole array as one read: the values run on over lines.
      {"(4I2)", " 1 2 3 4\n 5 6\n", 0, {1, 2, 3, 4, 5, 6}},
      // "/", repeated groups, the format again from its last group, T, TL and TR.
      {"(2I2/2I2)", " 1 2 9\n 3 4\n", 0, {1, 2, 3, 4}},
      {"(I2,2(1X,I2))", " 1  2  3\n  4  5\n", 0, {1, 2, 3, 4, 5}},
      {"(T5,I2,T1,I2,TR1,I1,TL4,I1)", "1234567\n", 0, {56, 12, 4, 1}},
      // Word reading: (FREE), "*" and a blank format.
      {"(FREE)", "1 2.5\n3\n", 0, {1, 2.5, 3}},
      {"*", "1 2.5\n3\n", 0, {1, 2.5, 3}},
      {"", "1 2.5\n3\n", 0, {1, 2.5, 3}},
      // A field that is no number, a format that reads no numbers, a file that ends.
      {"(3I3)",
       "  1 x2  3\n",
       0,
       {1, 0, 3},
       "field ' x2' (value 2 of the 3 values of the array, column 4 of its line)"},
      {"(3I3)", "  1 2.  3\n", 0, {1, 0, 3}, "field ' 2.' (value 2 of the 3 values of the array"},
      {"(10A4)",
       "1 2 3\n",
       0,
       {1, 2, 3},
       "the format '(10A4)' is no format of numbers ('A' is no field of numbers); the values read as words"},
      {"(3X)", "1 2 3\n", 0, {1, 2, 3}, "the format '(3X)' is no format of numbers (holds no field of numbers)"},
      {"(3I2)", " 1 2 3\n", 0, {1, 2, 3, 0}, "] ends after 3 of the 4 values of the array; the rest read as zeros"},
      // Once the values are read the format stops at its next field or ':': a '/' before them
      // ends its record, one after them is not reached.
      {"(3I2/)", " 1 2 3\n\n 4 5\n", 0, {1, 2, 3, 4, 5}},
      {"(3I2:/)", " 1 2 3\n", 0, {1, 2, 3}},
      {"(3I2:/)", " 1 2 3\n 4 5 6\n", 3, {1, 2, 3, 4, 5, 6}},
      {"(I2/I2)", " 1\n 2\n", 0, {1, 2}},
      // Groups nested deeper than any format needs are refused, whatever their depth.
      {deep.c_str(), "1 2\n", 0, {1, 2}, "(groups nested deeper than 64); the values read as words"},
      {deepest.c_str(), "1 2\n", 0, {1, 2}, "(groups nested deeper than 64); the values read as words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ConverterProbe probe;
    // Locator 1, a blank constant, the format from column 21, print code 2 from column 41.
    std::string record_line = std::string(9, ' ') + "1" + std::string(10, ' ') + c.format;
    record_line += std::string(record_line.size() < 49 ? 49 - record_line.size() : 1, ' ') + "2\n";
    const bool ends = std::string(c.said).find("ends after") != std::string::npos;
    FILE* f = open_text(dir, "rec.txt", record_line + std::string(c.lines) + (ends ? "" : "next\n"));
    probe.unit_files[1] = f;
    EXPECT_EQ(record(probe, f, static_cast<int>(c.values.size()), c.row), c.values);
    String word;
    probe.read_word(f, word, false, true, false, 0);
    EXPECT_EQ(std::string(word.c_str()), ends ? "" : "next");
    HookCapture hooks;
    probe.tell_input_damage();
    ExpectToldOnly(c.said);
  }
}

// One array of two rows spelled under every record kind and every form of format reads what its
// "(FREE)" spelling reads, and leaves the file at the record after it.
TEST(Tokenizer, OneArrayUnderEveryRecordKindAndForm) {
  TempDir dir;
  const std::string words = "1.5 -2.25 300\n0 7 -0.125\n";
  const std::string fields = "   1.500  -2.250 300.000\n   0.000   7.000  -0.125\n";
  const std::string deep = "(" + std::string(70, '(') + "F8.3" + std::string(70, ')') + ")";
  const struct {
    std::string record;  // the control record and what follows it in the record's file
    std::string unit;    // the file of unit 30 ("" : none)
    std::string file;    // the file "array.txt" ("" : none)
    const char* said = "";
  } cases[] = {
      {"INTERNAL 1.0 (FREE) -1\n" + words, "", ""},
      {"INTERNAL 1.0 * -1\n" + words, "", ""},
      {"INTERNAL 1.0\n" + words, "", ""},
      {"INTERNAL 1.0 (3F8.3) -1\n" + fields, "", ""},
      {"INTERNAL 1.0 (3F8.3:/) -1\n" + fields, "", ""},
      {"INTERNAL 1.0 (10F8.3/) -1\n" + fields, "", ""},
      {"INTERNAL 1.0 (3F8.3/) -1\n   1.500  -2.250 300.000\n\n   0.000   7.000  -0.125\n\n", "", ""},
      {"INTERNAL 1.0 (2F8.3) -1\n   1.500  -2.250\n 300.000\n   0.000   7.000\n  -0.125\n", "", ""},
      {"INTERNAL 1.0 (T6,3F8.3) -1\nROW 1   1.500  -2.250 300.000\nROW 2   0.000   7.000  -0.125\n", "", ""},
      {"INTERNAL 1.0 (5X,3F8.3) -1\nROW 1   1.500  -2.250 300.000\nROW 2   0.000   7.000  -0.125\n", "", ""},
      {"INTERNAL 1.0 (1P3F8.0) -1\n      15  -22.5   3000.\n       0     70.  -1.25 \n", "", ""},
      {"INTERNAL 0.5 (3F8.3) -1\n    3000   -4500  600000\n       0   14000    -250\n", "", ""},
      {"INTERNAL 1.0 (3F6.3) -1\n 1.500-2.250300.00\n 0.000 7.000-0.125\n", "", ""},
      {"INTERNAL 1.0 (BN,3E8.2) -1\n 1.50E 0-2.25E+0 3.00E02\n    0.00 7.00E+0-1.25E-1\n", "", ""},
      {"INTERNAL 1.0 (2(F8.3)F8.3) -1\n" + fields, "", ""},
      {"EXTERNAL 30 1.0 (3F8.3) -1\n", fields, ""},
      {"EXTERNAL 30 1.0 (FREE) -1\n", words, ""},
      {"OPEN/CLOSE array.txt 1.0 (3F8.3) -1\n", "", fields},
      {"OPEN/CLOSE array.txt 1.0 (FREE) -1\n", "", words},
      {"        30       1.0(3F8.3)                   -1\n", fields, ""},
      {"        30       1.0(FREE)                    -1\n", words, ""},
      {"         1       1.0(T6,3F8.3)                -1\nROW 1   1.500  -2.250 300.000\nROW 2   0.000   7.000  -0.125\n",
       "", ""},
      {"INTERNAL 1.0 " + deep + " -1\n" + words, "", "", "(groups nested deeper than 64); the values read as words"},
  };
  std::vector<double> free;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    ConverterProbe probe;
    probe.project_file.SetFile((dir / "model.nam").c_str());
    if (!c.unit.empty()) probe.unit_files[30] = open_text(dir, "unit.dat", c.unit);
    if (!c.file.empty()) WriteBytes(dir / "array.txt", c.file);
    FILE* f = open_text(dir, "rec.txt", c.record + "next\n");
    probe.unit_files[1] = f;
    const std::vector<double> values = record(probe, f, 6, 3);
    if (free.empty()) free = values;
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], free[i], 1e-12) << "value " << i + 1;
    String word;
    probe.read_word(f, word, false, true, false, 0);
    EXPECT_EQ(std::string(word.c_str()), "next");
    HookCapture hooks;
    probe.tell_input_damage();
    ExpectToldOnly(c.said);
  }
  EXPECT_EQ(free, (std::vector<double>{1.5, -2.25, 300.0, 0.0, 7.0, -0.125}));
}

TEST(Tokenizer, MissingStreamsAndConstantsAreReported) {
  TempDir dir;
  ConverterProbe probe;
  FILE* f = open_text(dir, "rec.txt", "EXTERNAL 40 1.0\n         -3  1.0 (FREE) 0\nCONSTANT 2.5 (F10.0) 0 HEAD\n");
  Sk1DArray<double> values(2, 0.0);
  testing::internal::CaptureStdout();
  probe.parse_record(f, values);
  probe.parse_record(f, values);
  probe.parse_record(f, values);
  const std::string out = testing::internal::GetCapturedStdout();
  std::fclose(f);
  {
    HookCapture hooks;
    probe.tell_input_damage();
    // Unit numbers take the name file's range: -3 is none.
    EXPECT_EQ(
        HookCapture::errors(),
        (std::vector<std::string>{"MODFLOW : parse_record - [the array file] the array: unit 40 is not open; the "
                                  "array reads as zeros\n",
                                  "MODFLOW : parse_record - [the array file] the array: the control record begins "
                                  "with '-3', not CONSTANT, INTERNAL, EXTERNAL, OPEN/CLOSE or a unit number 0 to "
                                  "9999; the array reads as zeros\n"}));
  }
  EXPECT_NE(out.find("[CONSTANT\t-1\t2.5\t(F10.0) 0 HEAD]\n"), std::string::npos) << out;
  EXPECT_EQ(values.data[1], 2.5);
  EXPECT_EQ(probe.unit_files.size, 100);

  testing::internal::CaptureStdout();
  probe.parse_record(nullptr, values);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(values.data[0], 0.0);
  EXPECT_EQ(values.data[1], 0.0);
}

TEST(Tokenizer, SkipCountsLinesThenWords) {
  TempDir dir;
  WriteBytes(dir / "s.txt", "# head\n1 2 3\n4 5\n\n6\n7 8 9 10\n11\n12\n13\n");
  const struct {
    int words, lines;
    bool ok;
    const char* line_after;  // the current line afterwards
    const char* printed;
  } cases[] = {
      {0, 5, true, "12", ""},
      {0, 0, true, "1 2 3", ""},
      {3, 0, true, "4 5", ""},
      {4, 0, true, "6", ""},
      {6, 1, true, "11", ""},
      {100, 0, false, "", "MODFLOW : skip - number of words exceeds file length\n"},
      {0, 20, false, "", "MODFLOW : skip - number of offset lines exceeds file length\n"},
      {-1, 0, false, "1 2 3", "MODFLOW : skip - input error\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.words << " words " << c.lines << " lines");
    ConverterProbe probe;
    SkFileReader reader;
    ASSERT_TRUE(reader.Open((dir / "s.txt").c_str()));
    reader.ReadLine("\r\n\t ,", true, true, false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(probe.skip(reader, c.words, c.lines), c.ok);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(std::string(reader.CurrentLine().c_str()), c.line_after);
  }
  ConverterProbe probe;
  SkFileReader closed;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(probe.skip(closed, 0, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MODFLOW : skip - input error\n");
}

// Arrays of the public example models, read as their package readers read them: the file is
// open at its unit number, lines before the array are passed over, then one record per array.
TEST(Tokenizer, ArraysOfRealPackageFiles) {
  struct Array {
    int count;
    double first, last, sum;
    int row = 0;  // values of a row (0: the whole array is one)
  };
  const struct {
    const char* file;
    int unit;
    int skip_lines;
    std::vector<Array> arrays;
  } cases[] = {
      {"freyberg-mf2005/freyberg.dis",
       29,
       3,
       {{20, 250, 250, 5000}, {40, 250, 250, 10000}, {800, 35, 35, 28000}, {800, 17.008, 0.0, 3843.0617827}}},
      {"freyberg-mf2005/freyberg.lpf", 11, 7, {{800, 1.4519e-4, 0.0, 0.055069557}}},
      {"freyberg-mf2005/freyberg.bas", 1, 4, {{800, 1, 0, 685, 20}}},
      {"mf2005-test1tr/test1tr.dis", 8, 3, {{10, 5000, 5000, 50000}, {15, 5000, 5000, 75000}, {150, 1105, 0, 123767}}},
      {"mf2005-test1tr/test1tr.lpf",
       7,
       8,
       {{150, 0.002, 0.0, 0.1376}, {150, 1, 1, 150}, {150, 1e-6, 1e-6, 1.5e-4}, {150, 0.2, 0.0, 17.3}}},
      // Each row one read: (20I4) over rows of ten values.
      {"mf2005-test1tr/test1tr.ba6", 75, 3, {{150, 1, 0, 116, 10}}},
      {"mf2k-mt3d-zeroth/zeroth.ba6", 1, 3, {{101, -1, -1, 97}}},
      {"mf96-mt3d-p07/p7.bas", 1, 5, {{315, -1, -1, 255}}},
      {"mf96-mt3d-p07/p7.bcf",
       11,
       2,
       {{8, 1, 1, 8}, {21, 10, 10, 210}, {15, 10, 10, 150}, {315, 10, 10, 3150}, {315, 0.1, 0.1, 31.5}}},
      // Fortran fixed format: (40i2) whose fields touch ("-1-1-1"), (3X,15F8.3) rows that begin
      // with their labels and run over three lines, (6x,20i3), (10F8.2) with a short last line.
      {"mf96-mt3d-p10/p10.bas",
       1,
       5,
       {{2440, -1, -1, 2044, 40}, {2440, -1, -1, 2044, 40}, {2440, -1, -1, 2044, 40}, {2440, -1, -1, 2044, 40}}},
      {"mf96-mt3d-p08/p8.bas", 1, 5, {{50, 1, -1, 48, 50}, {50, 1, -1, 48, 50}}},
      {"mf96-mt3d-p10/p10.bcf", 11, 2, {{4, 1, 1, 4}, {40, 2000, 2000, 11600}, {61, 2000, 2000, 20450}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ConverterProbe probe;
    FILE* f = std::fopen(ModflowData(c.file).c_str(), "r");
    ASSERT_NE(f, nullptr);
    probe.unit_files[c.unit] = f;
    String line;
    for (int l = 0; l < c.skip_lines; ++l) probe.read_word(f, line, true, false, false, 0);
    for (const Array& a : c.arrays) {
      const std::vector<double> v = record(probe, f, a.count, a.row);
      double sum = 0.0;
      for (double x : v) sum += x;
      EXPECT_NEAR(v.front(), a.first, 1e-9 * std::max(1.0, std::fabs(a.first)));
      EXPECT_NEAR(v.back(), a.last, 1e-9);
      EXPECT_NEAR(sum, a.sum, 1e-6 * std::max(1.0, std::fabs(a.sum)));
    }
  }
}

// A word exactly as long as the longest word is whole when a separator ends it; one character
// more cuts it.
TEST(Tokenizer, AWordOfTheLongestLengthEndsAtItsSeparator) {
  TempDir dir;
  const std::string longest(4096, '7');
  for (const std::string& end : {std::string(" 8\n"), std::string(",8\n"), std::string("\t8\n")}) {
    ConverterProbe probe;
    FILE* f = open_text(dir, "w.txt", longest + end);
    const Words w = all_words(probe, f);
    std::fclose(f);
    EXPECT_EQ(w.words, (std::vector<std::string>{longest, "8", ""})) << static_cast<int>(end[0]);
    EXPECT_EQ(w.results, (std::vector<int>{1, 2, 0}));
  }
  ConverterProbe probe;
  FILE* f = open_text(dir, "w.txt", longest + "7 8\n");
  String word;
  EXPECT_NE(probe.read_word(f, word, false, true, false, 0), 1);
  std::fclose(f);
}

}  // namespace
