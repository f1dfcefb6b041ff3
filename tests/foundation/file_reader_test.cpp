#include "foundation/SkFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "converters/formats/SideFiles.h"
#include "converters/formats/TextOut.h"
#include "foundation/CNumber.h"
#include "foundation/SkInputFile.h"
#include "foundation/TempDir.h"

namespace {

const char* const kDelims = " ,\t";

std::vector<std::string> words_of(const Sk1DArray<String>& words, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(words.data[i].c_str());
  return out;
}

std::vector<std::string> current_words(SkFileReader& r) {
  std::vector<std::string> out;
  for (int i = 0; i < r.WordsFound(); ++i) out.emplace_back(r.GetWord(i).c_str());
  return out;
}

// A reader over a file holding the given text.
class ReaderTest : public testing::Test {
 protected:
  void open(const std::string& text, const char* name = "in.txt") {
    path = dir / name;
    WriteBytes(path, text);
    reader.Close();
    ASSERT_TRUE(reader.Open(path.c_str()));
  }
  TempDir dir;
  std::string path;
  SkFileReader reader;
};

TEST(LineToWords, SplitsAtDelimitersWithQuotedWords) {
  const struct {
    const char* line;
    const char* delimiters;
    bool comments;
    std::vector<std::string> words;
  } cases[] = {
      {"a, \"b c\",'d' #x", kDelims, false, {"a", "b c", "d", "#x"}},
      {"a, \"b c\",'d' #x", kDelims, true, {"a", "b c", "d"}},
      {"\"ab\"cd", kDelims, false, {"ab", "cd"}},     // adjacent quoted word
      {"'a''b'", kDelims, false, {"a", "b"}},
      {",, \t ,", kDelims, false, {}},                  // delimiters only
      {"", kDelims, false, {}},
      {"\"\"", kDelims, false, {""}},                   // an empty pair of quotes
      {"x '' y", kDelims, false, {"x", "", "y"}},
      {"\"a, b  ,", kDelims, false, {"a, b"}},          // unclosed: to the end, after end delimiters go
      {"'it\"s' it's", kDelims, false, {"it\"s", "it's"}},  // the other quote is ordinary
      {"x\"y z\"", kDelims, false, {"x\"y", "z\""}},   // a quote inside a word is ordinary
      {"a#b \"#c\" #d e", kDelims, true, {"a#b", "#c"}},  // "#" inside a word or quotes
      {"#only", kDelims, true, {}},
      {"#only", kDelims, false, {"#only"}},
      {"a,,b", ",", false, {"a", "b"}},
      {"  a b  ", "", false, {"  a b  "}},              // no delimiters: one word
      {"k=v;w", "=;", false, {"k", "v", "w"}},
      // Words of 16 characters and more, inside the line and at its end before delimiters.
      {"0123456789abcdef,0123456789abcdefg x 0123456789abcdefghij ,,", kDelims, false,
       {"0123456789abcdef", "0123456789abcdefg", "x", "0123456789abcdefghij"}},
      {"0123456789abcdefghij#k", kDelims, true, {"0123456789abcdefghij#k"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "line [" << c.line << "] comments " << c.comments);
    Sk1DArray<String> words(3, String("old"));
    int count = -5;
    LineToWords(c.line, c.delimiters, count, words, c.comments);
    EXPECT_EQ(count, static_cast<int>(c.words.size()));
    EXPECT_EQ(words.size, count);
    EXPECT_EQ(words_of(words, count), c.words);
    EXPECT_STREQ(words.fill.c_str(), "");
  }
}

TEST_F(ReaderTest, ReadLineSkipsCommentsTrimsAndCountsLines) {
  open("# comment\n\n   \n  # indented\nx, y  # tail\n\tz\n");
  EXPECT_EQ(reader.ReadLine(kDelims, true, true, false), 2);
  EXPECT_EQ(reader.CurrentLineNumber(), 5);
  EXPECT_STREQ(reader.CurrentLine().c_str(), "x, y  # tail");
  EXPECT_EQ(current_words(reader), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(reader.ReadLine(kDelims, true, true, false), 1);
  EXPECT_STREQ(reader.CurrentLine().c_str(), "z");
  EXPECT_EQ(reader.ReadLine(kDelims, true, true, false), -1);
  EXPECT_EQ(reader.CurrentLineNumber(), 7);  // the attempt at the end counts
  EXPECT_EQ(reader.WordsFound(), 0);
  EXPECT_STREQ(reader.CurrentLine().c_str(), "");
  EXPECT_EQ(reader.ReadLine(kDelims, true, true, false), -1);
  EXPECT_EQ(reader.CurrentLineNumber(), 7);

  // Without trim, a line of blanks is not empty and an indented "#" is no comment line; the
  // split still ends at a word that begins with "#".
  open("# comment\n\n   \n  # indented\n");
  EXPECT_EQ(reader.ReadLine(kDelims, true, false, false), 0);
  EXPECT_STREQ(reader.CurrentLine().c_str(), "   ");
  EXPECT_EQ(reader.CurrentLineNumber(), 3);
  EXPECT_EQ(reader.ReadLine(",", true, false, false), 1);
  EXPECT_EQ(current_words(reader), std::vector<std::string>{"  # indented"});

  // Without skipComments, comment lines are words like any other.
  open("# a b\n\n");
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, false), 3);
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, false), 0);
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, false), -1);
}

TEST_F(ReaderTest, EndOfFileWithAndWithoutFinalLineFeed) {
  const struct {
    const char* text;
    std::vector<int> results;
    int lastLineNumber;
  } cases[] = {
      {"a\nb c\n", {1, 2, -1, -1}, 3},
      {"a\nb c", {1, 2, -1, -1}, 2},  // the last line is returned whole
      {"a\r\nb c\r\n", {1, 2, -1}, 3},
      {"a\n,,\nb\n", {1, 0, 1, -1}, 4},   // delimiters only: 0, not -1
      {"a\n,,", {1, -1}, 2},              // ... unless the file has ended
      {"a\n#c\n#d\n", {1, -1}, 4},        // comments up to the end
      {"", {-1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    open(c.text);
    std::vector<int> results;
    for (std::size_t i = 0; i < c.results.size(); ++i) results.push_back(reader.ReadLine(kDelims, true, true, false));
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(reader.CurrentLineNumber(), c.lastLineNumber);
    EXPECT_TRUE(reader.isEOF());
  }
}

TEST_F(ReaderTest, AfterMarker) {
  open("x @@ 1 2\nno marker\n@@\na@@b@@c\n");
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, true), 2);
  EXPECT_EQ(current_words(reader), (std::vector<std::string>{"1", "2"}));
  EXPECT_STREQ(reader.CurrentLine().c_str(), "1 2");
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, true), 0);  // not skipped: no words
  EXPECT_STREQ(reader.CurrentLine().c_str(), "");
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, true), 0);
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, true), 1);  // after the first marker
  EXPECT_STREQ(reader.CurrentLine().c_str(), "b@@c");
  EXPECT_EQ(reader.CurrentLineNumber(), 4);
}

TEST_F(ReaderTest, PlainAndGzipCopiesReadAlike) {
  std::string text = "# header\r\nname, \"two words\", 'q'\r\n\r\n  1.5\t-2 # note\n\n@@ tail\nlast,line";
  for (int i = 0; i < 3000; ++i) text += "\nrow " + std::to_string(i) + ", \"v " + std::to_string(i * 7) + "\"";
  WriteBytes(dir / "plain.txt", text);
  WriteGzip(dir / "packed.gz", text);
  for (const bool comments : {false, true}) {
    for (const bool marker : {false, true}) {
      SkFileReader plain, packed;
      ASSERT_TRUE(plain.Open((dir / "plain.txt").c_str()));
      ASSERT_TRUE(packed.Open((dir / "packed.gz").c_str()));
      int lines = 0;
      for (;; ++lines) {
        const int n = plain.ReadLine(kDelims, comments, true, marker);
        ASSERT_EQ(packed.ReadLine(kDelims, comments, true, marker), n);
        ASSERT_STREQ(packed.CurrentLine().c_str(), plain.CurrentLine().c_str());
        ASSERT_EQ(current_words(packed), current_words(plain));
        ASSERT_EQ(packed.CurrentLineNumber(), plain.CurrentLineNumber());
        if (n < 0) break;
      }
      EXPECT_GT(lines, 3000);
      EXPECT_EQ(plain.CurrentLineNumber(), 3007);  // the last line has no line feed
    }
  }
}

// The values of the converted files as their writers write them ("%lf", and "%e" for the small
// ones), plain and compressed, read back by the reader's number words, the chemistry values and
// the C library: every value to its six significant digits.
TEST_F(ReaderTest, WrittenValuesOfBothFormsReadBack) {
  const std::vector<double> values = {0.0,       -0.0,   1.234e-5, -1.234567e-7, 1e-30,      4.9e-324,
                                      0.0999999, 0.1,    0.5,      -0.25,        123.456789, -7.5e5,
                                      1e20,      2.5e-3, -3e-12,   0.07654321,   98.7654321};
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "plain");
    const std::string file = dir / (compressed ? "values.nd" : "values.dwr");
    {
      oxu::formats::TextOut out;
      ASSERT_TRUE(out.open(file, compressed));
      oxu::formats::write_value_file(out, "# values", values);
      ASSERT_TRUE(out.close());
    }
    SkFileReader in;
    ASSERT_TRUE(in.Open(file.c_str()));
    bool exponents = false;
    for (const double v : values) {
      ASSERT_EQ(in.ReadLine(kDelims, true, true, false), 1);
      const std::string word = in.GetWord(0).c_str();
      exponents = exponents || word.find("e-") != std::string::npos;
      // "%lf" keeps six decimals, the exponent form seven significant digits.
      const bool small = v != 0.0 && std::fabs(v) < 0.1;
      EXPECT_EQ(word.find('e') != std::string::npos, small) << word;
      const double tolerance = small ? std::fabs(v) * 5.01e-7 : 5.01e-7;
      double read = 1.0;
      ASSERT_TRUE(in.WordToDouble(0, read));
      EXPECT_NEAR(read, v, tolerance) << word;
      double chem = 0.0;
      int flag = 0;
      ASSERT_TRUE(in.WordToChemValue(0, 0.5, -1.0, chem, flag));
      EXPECT_NEAR(chem, v, tolerance) << word;
      EXPECT_NEAR(std::strtod(word.c_str(), nullptr), v, tolerance) << word;
    }
    EXPECT_TRUE(exponents);
    EXPECT_EQ(in.ReadLine(kDelims, true, true, false), -1);
  }
}

// A UTF-8 byte-order mark at the start of a file is no part of its first line, read plain or
// compressed, by the line reader or the input file's lines; raw bytes keep it, and a mark
// elsewhere is text.
TEST_F(ReaderTest, ByteOrderMarkAtTheStartIsPassedOver) {
  const std::string bom = "\xEF\xBB\xBF";
  WriteBytes(dir / "plain.txt", bom + "MODFLOW a.mfs\n" + bom + "TIN\n");
  WriteGzip(dir / "packed.gz", bom + "MODFLOW a.mfs\n" + bom + "TIN\n");
  for (const char* name : {"plain.txt", "packed.gz"}) {
    SCOPED_TRACE(name);
    SkFileReader r;
    ASSERT_TRUE(r.Open((dir / name).c_str()));
    EXPECT_EQ(r.ReadLine(kDelims, true, true, false), 2);
    EXPECT_EQ(current_words(r), (std::vector<std::string>{"MODFLOW", "a.mfs"}));
    EXPECT_EQ(r.ReadLine(kDelims, true, true, false), 1);
    EXPECT_EQ(r.GetWord(0).c_str(), bom + "TIN");
    SkInputFile lines;
    ASSERT_TRUE(lines.Open((dir / name).c_str()));
    String line;
    EXPECT_EQ(lines.ReadLine(line, true), 13);
    EXPECT_STREQ(line.c_str(), "MODFLOW a.mfs");
    SkInputFile raw;
    ASSERT_TRUE(raw.Open((dir / name).c_str()));
    char bytes[4] = {};
    ASSERT_EQ(raw.ReadRawBytes(bytes, 3), 3);
    EXPECT_EQ(std::string(bytes, 3), bom);
  }
  // A file of the mark alone, or of its first bytes only, has no line; a mark read from an open
  // stream's start is passed over too.
  for (const std::string& text : {bom, bom.substr(0, 2)}) {
    open(text);
    EXPECT_EQ(reader.ReadLine(kDelims, true, true, false), text.size() == 3 ? -1 : 1);
  }
  WriteBytes(dir / "assigned.txt", bom + "a b\n");
  FILE* fp = std::fopen((dir / "assigned.txt").c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(reader.AssignToOpen(fp, "assigned"));
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, false), 2);
  EXPECT_EQ(reader.GetWord(0).c_str(), std::string("a"));
  reader.Close();
  std::fclose(fp);
}

TEST_F(ReaderTest, AssignToOpenKeepsTheLineNumber) {
  open("a\nb\n");
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, false), 1);
  WriteGzip(dir / "other.gz", "skip\nc d\n");
  FILE* fp = std::fopen((dir / "other.gz").c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  ASSERT_TRUE(reader.AssignToOpen(fp, "other"));
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, false), 1);
  EXPECT_EQ(reader.ReadLine(kDelims, false, true, false), 2);
  EXPECT_EQ(reader.CurrentLineNumber(), 3);
  EXPECT_TRUE(reader.Close());
  std::fclose(fp);
}

TEST_F(ReaderTest, WordAccessAndSearch) {
  open("abc x ABC abc\n");
  ASSERT_EQ(reader.ReadLine(kDelims, false, true, false), 4);
  EXPECT_STREQ(reader.GetWord(2).c_str(), "ABC");

  testing::internal::CaptureStdout();
  const String below = reader.GetWord(-1);
  const String past = reader.GetWord(4);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[-1] index out of bounds.\n");
  EXPECT_STREQ(below.c_str(), "");
  EXPECT_STREQ(past.c_str(), "");

  const struct {
    const char* word;
    bool exact;
    int first, last;
  } finds[] = {
      {"ABC", false, 0, 3}, {"ABC", true, 2, 2}, {"abc", true, 0, 3}, {"Ab", false, -1, -1}, {"", false, -1, -1},
  };
  for (const auto& f : finds) {
    SCOPED_TRACE(f.word);
    EXPECT_EQ(reader.FindWord(f.word, f.exact), f.first);
    EXPECT_EQ(reader.FindLastWord(f.word, f.exact), f.last);
  }

  Sk1DArray<String> out(7, String("junk"));
  EXPECT_EQ(reader.CopyCurrentWords(out, 1), 3);
  EXPECT_EQ(words_of(out, out.size), (std::vector<std::string>{"x", "ABC", "abc"}));
  EXPECT_EQ(reader.CopyCurrentWords(out, 4), 0);
  EXPECT_EQ(out.size, 0);
  EXPECT_EQ(reader.CopyCurrentWords(out, -2), 4);  // a negative start copies from the first word
  EXPECT_EQ(out.size, 4);

  EXPECT_TRUE(reader.Close());
  EXPECT_STREQ(reader.GetWord(0).c_str(), "");  // closed
}

TEST_F(ReaderTest, WordsToNumbers) {
  open("3.9 -3.9 abc 1e3 12abc \"\" 2.5 -1e-3 1e400 -1e400\n");
  ASSERT_EQ(reader.ReadLine(kDelims, false, true, false), 10);
  const struct {
    int i;
    bool ok;
    int asInt;
    double asDouble;
  } cases[] = {
      {0, true, 3, 3.9},     {1, true, -3, -3.9}, {2, true, 0, 0.0},     {3, true, 1000, 1000.0},
      {4, true, 12, 12.0},   {5, false, 77, 77.0}, {6, true, 2, 2.5},    {7, true, 0, -1e-3},
      {8, true, INT_MAX, HUGE_VAL}, {9, true, INT_MIN, -HUGE_VAL},  // clamped to the int range
      {10, false, 77, 77.0},  {-1, false, 77, 77.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.i);
    int n = 77;
    double d = 77.0;
    EXPECT_EQ(reader.WordToInt(c.i, n), c.ok);
    EXPECT_EQ(reader.WordToDouble(c.i, d), c.ok);
    EXPECT_EQ(n, c.asInt);
    EXPECT_DOUBLE_EQ(d, c.asDouble);
  }
}

// The one reader of a number's prefix that the word readers share: how many characters the
// number takes, and a D exponent read as E only when asked.
TEST(NumberPrefix, TakesTheLeadingNumber) {
  const struct {
    const char* text;
    std::size_t plain;
    double plainValue;
    std::size_t fortran;
    double fortranValue;
  } cases[] = {
      {"12", 2, 12, 2, 12},           {"-1.5e3x", 6, -1500, 6, -1500}, {".5", 2, 0.5, 2, 0.5},
      {"two", 0, 0, 0, 0},            {"", 0, 0, 0, 0},                {"-", 0, 0, 0, 0},
      {"1D+03", 1, 1, 5, 1000},       {"2.5d-1", 3, 2.5, 6, 0.25},     {"1D", 1, 1, 1, 1},
      {"1D+", 1, 1, 1, 1},            {"1e5D3", 3, 1e5, 3, 1e5},       {"4D2abc", 1, 4, 3, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double v = -1;
    EXPECT_EQ(oxu::number_prefix(c.text, v), c.plain);
    EXPECT_DOUBLE_EQ(v, c.plainValue);
    EXPECT_EQ(oxu::number_prefix(c.text, v, true), c.fortran);
    EXPECT_DOUBLE_EQ(v, c.fortranValue);
  }
}

// Whole-number items of the model files: what reads as a whole number, and how the rest is told
// apart (a number past int is kept apart from damage, so that it can be refused as spelled).
TEST(NumberWord, WholeNumberItems) {
  using oxu::IntegerWord;
  const struct {
    const char* word;
    IntegerWord read;
    int value;
  } cases[] = {
      {"12", IntegerWord::kWhole, 12},
      {"-3", IntegerWord::kWhole, -3},
      {"+7", IntegerWord::kWhole, 7},
      {"1e3", IntegerWord::kWhole, 1000},
      {"1D+03", IntegerWord::kWhole, 1000},
      {"4.0", IntegerWord::kWhole, 4},
      {"0.0e-400", IntegerWord::kWhole, 0},
      {"2147483647", IntegerWord::kWhole, 2147483647},
      {"-2147483648", IntegerWord::kWhole, -2147483647 - 1},
      {"2147483648", IntegerWord::kBeyond, 2147483647},
      {"99999999999", IntegerWord::kBeyond, 2147483647},
      {"-1e999", IntegerWord::kBeyond, -2147483647 - 1},
      {"2.5", IntegerWord::kFraction, 2},
      {"-2.5", IntegerWord::kFraction, -2},
      {"1e-3", IntegerWord::kFraction, 0},
      {"1e-400", IntegerWord::kUnderflow, 0},
      {"10abc", IntegerWord::kTrailing, 10},
      {"0x10", IntegerWord::kTrailing, 0},
      {"-0X1F", IntegerWord::kTrailing, 0},
      {"3#", IntegerWord::kTrailing, 3},
      {"two", IntegerWord::kNone, 0},
      {"", IntegerWord::kNone, 0},
      {"nan", IntegerWord::kNone, 0},
      {"inf", IntegerWord::kNone, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    int value = 77;
    EXPECT_EQ(oxu::read_integer_word(c.word, value), c.read);
    EXPECT_EQ(value, c.value);
  }
  // Hexadecimal is no number spelling of the model files, for reals too.
  double number = 5.0;
  EXPECT_EQ(oxu::read_number_word("0x10", number), oxu::NumberWord::kTrailing);
  EXPECT_EQ(number, 0.0);
}

TEST_F(ReaderTest, ChemistryAndGeologyValues) {
  open("<4 <<4 ND non-detect NA Missing UNK < x 7.5abc \"\" Pinch-Out pinched TERM short x12 12.5 -0.5\n");
  ASSERT_EQ(reader.ReadLine(kDelims, false, true, false), 18);
  const struct {
    int i;
    bool ok;
    double value;
    int flag;
  } chem[] = {
      {0, true, 2.0, 1},    {1, true, 2.0, 1},     {2, true, -5.0, 2},    {3, true, -5.0, 2},
      {4, true, -1e9, 0},   {5, true, -1e9, 0},    {6, true, -1e9, 0},    {7, false, -1e9, 1},
      {8, false, -1e9, 0},  {9, true, 7.5, 0},     {10, false, -1e9, 0},  {16, true, 12.5, 0},
      {18, false, -1e9, 0},
  };
  for (const auto& c : chem) {
    SCOPED_TRACE(testing::Message() << "chem word " << c.i);
    double value = 1.0;
    int flag = 9;
    EXPECT_EQ(reader.WordToChemValue(c.i, 0.5, -5.0, value, flag), c.ok);
    EXPECT_DOUBLE_EQ(value, c.value);
    EXPECT_EQ(flag, c.flag);
  }
  const struct {
    int i;
    bool ok;
    double value;
  } geo[] = {
      {11, true, 1e9},  {12, true, 1e9},   {13, true, -1e9},  {14, true, -1e9}, {5, true, -1e9},
      {15, false, -1e9}, {16, true, 12.5}, {17, true, -0.5},  {10, false, -1e9}, {8, false, -1e9},
  };
  for (const auto& g : geo) {
    SCOPED_TRACE(testing::Message() << "geo word " << g.i);
    double value = 1.0;
    EXPECT_EQ(reader.WordToGeoValue(g.i, value), g.ok);
    EXPECT_DOUBLE_EQ(value, g.value);
  }
}

TEST_F(ReaderTest, FlatInterface) {
  open("abcdef 12 <5 nd\n\nnext\n");
  SkFileReader* r = SkFileReader_new();
  ASSERT_NE(r, nullptr);
  char buf[64] = "junk";
  EXPECT_EQ(SkFileReader_isEOF(r), -1);  // closed
  EXPECT_EQ(SkFileReader_ReadLine(r, kDelims, 1, 1, 0), -1);
  EXPECT_EQ(SkFileReader_Open(r, (dir / "missing").c_str()), 0);
  EXPECT_EQ(SkFileReader_Close(r), 0);

  ASSERT_EQ(SkFileReader_Open(r, path.c_str()), -1);
  EXPECT_EQ(SkFileReader_isEOF(r), 0);
  EXPECT_EQ(SkFileReader_ReadLine(r, kDelims, 1, 1, 0), 4);
  EXPECT_EQ(SkFileReader_WordsFound(r), 4);
  EXPECT_EQ(SkFileReader_CurrentLineNumber(r), 1);

  char small[4] = "zzz";
  EXPECT_EQ(SkFileReader_GetWord(r, 0, small, sizeof small), -1);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(SkFileReader_GetWord(r, 9, buf, sizeof buf), 0);  // buffer emptied first
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(SkFileReader_CurrentLine(r, buf, sizeof buf), -1);
  EXPECT_STREQ(buf, "abcdef 12 <5 nd");
  EXPECT_EQ(SkFileReader_CurrentLine(r, buf, 1), -1);  // room for the NUL only
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(SkFileReader_Filename(r, buf, sizeof buf), -1);
  EXPECT_STRCASEEQ(buf, path.substr(0, sizeof buf - 1).c_str());

  EXPECT_EQ(SkFileReader_FindWord(r, "ND", 0), 3);
  EXPECT_EQ(SkFileReader_FindWord(r, "ND", 1), -1);
  int n = 0;
  double d = 0.0;
  EXPECT_EQ(SkFileReader_WordToInt(r, 1, &n), -1);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(SkFileReader_WordToInt(r, 7, &n), 0);
  EXPECT_EQ(SkFileReader_WordToDouble(r, 1, &d), -1);
  EXPECT_EQ(d, 12.0);
  EXPECT_EQ(SkFileReader_WordToChemValue(r, 2, &d), -1);  // factor 0.1
  EXPECT_DOUBLE_EQ(d, 0.5);
  EXPECT_EQ(SkFileReader_WordToChemValue(r, 3, &d), -1);  // non-detect value -1e8
  EXPECT_EQ(d, -1e8);
  EXPECT_EQ(SkFileReader_WordToChemValue(r, 0, &d), 0);

  EXPECT_EQ(SkFileReader_ReadLine(r, kDelims, 0, 1, 0), 0);  // the empty line
  EXPECT_EQ(SkFileReader_CurrentLine(r, buf, sizeof buf), 0);
  EXPECT_EQ(SkFileReader_ReadLine(r, kDelims, 0, 1, 0), 1);
  EXPECT_EQ(SkFileReader_ReadLine(r, kDelims, 0, 1, 0), -1);
  EXPECT_EQ(SkFileReader_isEOF(r), -1);
  EXPECT_EQ(SkFileReader_CurrentLineNumber(r), 4);
  EXPECT_EQ(SkFileReader_Close(r), -1);
  EXPECT_EQ(SkFileReader_Close(r), 0);
  SkFileReader_delete(r);

  // A null handle does nothing.
  SkFileReader_delete(nullptr);
  EXPECT_EQ(SkFileReader_ReadLine(nullptr, kDelims, 1, 1, 0), -1);
  EXPECT_EQ(SkFileReader_isEOF(nullptr), -1);
  EXPECT_EQ(SkFileReader_WordsFound(nullptr), 0);
  std::strcpy(buf, "junk");
  EXPECT_EQ(SkFileReader_GetWord(nullptr, 0, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(SkFileReader_WordToInt(nullptr, 0, &n), 0);
}

// ---- lines read in place from the read-ahead buffer (128 KiB) ----

std::string trimmed(const std::string& s) {
  const char* blanks = "\n\r\t ";
  const std::size_t a = s.find_first_not_of(blanks);
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

// Reads the file with the reader and checks every line against the lines of its text (split at
// LF, CR LF read as LF): the same skipping, the same current line, and the words LineToWords
// gives for it. Each call takes the next of the option sets in turn; the last line must be a
// data line. With held, each set's delimiters are passed as the same String object every time
// (as callers that keep their delimiters do), else as a new String on each call.
struct Options {
  const char* delimiters;
  bool skipComments;
  bool trim;
};

void expect_reads_like_line_to_words(SkFileReader& reader, const std::string& text, const std::vector<Options>& options,
                                     bool held = false) {
  std::vector<String> heldDelimiters;
  for (const Options& o : options) heldDelimiters.emplace_back(o.delimiters);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    std::size_t n = lf - at;
    if (n > 0 && lf < text.size() && text[lf - 1] == '\r') --n;
    lines.push_back(text.substr(at, n));
    at = lf + 1;
  }
  std::size_t next = 0;
  for (int call = 0; next < lines.size(); ++call) {
    const std::size_t which = static_cast<std::size_t>(call) % options.size();
    const Options& o = options[which];
    std::string line;
    do {
      line = lines[next++];
      if (o.trim) line = trimmed(line);
    } while (o.skipComments && (line.empty() || line[0] == '#') && next < lines.size());
    SCOPED_TRACE(testing::Message() << "line " << next << " delimiters [" << o.delimiters << "] skip " << o.skipComments
                                    << " trim " << o.trim);
    int count = 0;
    Sk1DArray<String> words;
    LineToWords(String(line.c_str()), o.delimiters, count, words, o.skipComments);
    ASSERT_EQ(reader.ReadLine(held ? heldDelimiters[which] : String(o.delimiters), o.skipComments, o.trim, false), count);
    ASSERT_EQ(reader.CurrentLineNumber(), static_cast<int>(next));
    const String current = reader.CurrentLine();
    ASSERT_EQ(std::string(current.c_str(), static_cast<std::size_t>(current.GetLength())), line);
    ASSERT_EQ(current_words(reader), words_of(words, count));
  }
  EXPECT_EQ(reader.ReadLine(" ", false, false, false), -1);
}

// Lines of every length around the 64-byte blocks the reader scans and longer, built from
// delimiters, quotes, "#", "&", blanks, CR and now and then a NUL; over 300 KiB, so that lines
// cross the read-ahead buffer's edge.
std::string mixed_lines() {
  const char alphabet[] = "ab1 ,\t\"'#&xyz;=+.\xb0";
  const int lengths[] = {0, 1, 2, 5, 17, 31, 32, 33, 62, 63, 64, 65, 66, 100, 127, 128, 129, 191, 300, 2000};
  std::string text;
  unsigned seed = 99;
  auto next_random = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int i = 0; text.size() < 300000; ++i) {
    const int n = lengths[next_random() % (sizeof lengths / sizeof lengths[0])];
    std::string line;
    for (int k = 0; k < n; ++k) {
      const unsigned r = next_random();
      line += r % 997 == 0 ? '\0' : r % 113 == 0 ? '\r' : alphabet[r % (sizeof alphabet - 1)];
    }
    text += line + (i % 3 == 0 ? "\r\n" : "\n");
  }
  text += "last line";
  return text;
}

// The reader on one combination of its processor-dependent paths and their portable twins; a
// combination that needs a fast path this processor lacks is skipped.
class ReaderPathTest : public ReaderTest, public testing::WithParamInterface<unsigned> {
 protected:
  void SetUp() override {
    if (SkReaderUseFastPaths(GetParam()) != GetParam()) GTEST_SKIP() << "the processor lacks a fast path of these";
  }
  void TearDown() override { SkReaderUseFastPaths(~0u); }
};

INSTANTIATE_TEST_SUITE_P(Paths, ReaderPathTest,
                         testing::Values(kSkReaderCompressWords | kSkReaderWideMasks, kSkReaderCompressWords,
                                         kSkReaderWideMasks, 0u),
                         [](const testing::TestParamInfo<unsigned>& p) {
                           const std::string words = p.param & kSkReaderCompressWords ? "CompressedWords" : "";
                           const std::string masks = p.param & kSkReaderWideMasks ? "WideMasks" : "";
                           return p.param == 0 ? std::string("Portable") : words + masks;
                         });

TEST_P(ReaderPathTest, BufferedLinesSplitLikeLineToWords) {
  // The delimiter sets change from line to line: short ones, none, more than eight characters,
  // one holding the line feed, and sets whose characters share a low half or lie above 0x7f.
  const std::string text = mixed_lines();
  const std::vector<Options> options = {
      {kDelims, true, true}, {",", false, false},        {"", true, false},
      {kDelims, false, true}, {"abcdefghij,;", true, true}, {"\n \t", true, true},
      {";+ ,", false, true},  {"\xb0; ,", true, false},
  };
  open(text);
  expect_reads_like_line_to_words(reader, text, options);
  WriteGzip(dir / "packed.gz", text);
  reader.Close();
  ASSERT_TRUE(reader.Open((dir / "packed.gz").c_str()));
  expect_reads_like_line_to_words(reader, text, options);
}

TEST_P(ReaderPathTest, LinesSplitLikeLineToWordsWithTheSameDelimiters) {
  // A caller that passes the same delimiters String line after line: short lines are taken
  // and split straight from the masks of the read-ahead buffer.
  const std::string text = mixed_lines();
  open(text);
  for (const Options& o : {Options{kDelims, true, true}, Options{kDelims, false, false}, Options{",", true, false},
                           Options{"\n \t", false, true}, Options{"\xb0; ,", true, true}}) {
    SCOPED_TRACE(testing::Message() << "delimiters [" << o.delimiters << "] skip " << o.skipComments << " trim "
                                    << o.trim);
    ASSERT_TRUE(reader.Open(path.c_str()));
    expect_reads_like_line_to_words(reader, text, {o}, true);
  }
}

TEST_P(ReaderPathTest, FirstNulOfAFillAfterAFillOfNuls) {
  // The first 128 KiB read ahead are lines of NULs; the next fill meets its first NUL far in.
  // The lines before that NUL, and the one it ends, split as LineToWords splits them.
  const std::size_t kFill = 1 << 17;
  std::string text;
  while (text.size() < kFill - 2000) text += std::string(40, '\0') + "\n";
  while (text.size() < kFill + 60000) text += "alpha beta, gamma 'd e' #f\n";
  text += std::string("one two\0three\n", 14);
  while (text.size() < kFill + 120000) text += "alpha beta, gamma 'd e' #f\n";
  text += "last line";
  open(text);
  expect_reads_like_line_to_words(reader, text, {{kDelims, true, true}}, true);
}

TEST_P(ReaderPathTest, LinesAtTheReadAheadBuffersEdge) {
  // The line end falls on the last bytes of the 128 KiB buffer and the first of the next
  // fill: a CR LF split between the two, an LF last in the buffer, a line that starts the next
  // fill.
  const std::size_t kEdge = 1 << 17;
  for (const std::size_t lineEnd : {kEdge - 1, kEdge - 2, kEdge, kEdge + 1}) {
    SCOPED_TRACE(lineEnd);
    std::string text;
    for (int i = 0; text.size() + 200 < lineEnd; ++i) text += "row " + std::to_string(i) + ", \"a b\" # note\r\n";
    std::string edge = "edge, 'x y' z";
    text += edge + std::string(lineEnd - text.size() - edge.size(), ' ') + "\r\n";  // CR at lineEnd
    text += "next 1 2\r\n#\r\nlast";
    open(text);
    expect_reads_like_line_to_words(reader, text, {{kDelims, true, true}, {kDelims, false, false}});
  }
}

TEST_F(ReaderTest, CurrentLineOutlivesFurtherReads) {
  // The reader keeps the current line in its read-ahead buffer until asked for it; reading on
  // through SkInputFile past the buffer, or closing, must not change it.
  std::string text = "zero\nfirst, 'line one' x\n";
  while (text.size() < 400000) text += "filler line of the file\n";
  open(text);
  ASSERT_EQ(reader.ReadLine(kDelims, true, true, false), 1);
  ASSERT_EQ(reader.ReadLine(kDelims, true, true, false), 3);
  String rest;
  SkInputFile& input = reader;
  int lines = 0;
  while (input.ReadLine(rest, true) > 0) ++lines;
  EXPECT_GT(lines, 10000);
  EXPECT_STREQ(reader.CurrentLine().c_str(), "first, 'line one' x");
  EXPECT_STREQ(reader.GetWord(1).c_str(), "line one");

  open("0\na b\nc\n");
  ASSERT_EQ(reader.ReadLine(kDelims, true, true, false), 1);
  ASSERT_EQ(reader.ReadLine(kDelims, true, true, false), 2);
  EXPECT_TRUE(reader.Close());
  EXPECT_STREQ(reader.CurrentLine().c_str(), "a b");
  ASSERT_TRUE(reader.Open(path.c_str()));
  EXPECT_STREQ(reader.CurrentLine().c_str(), "a b");
}

// ---- bad input: every case ends with a clear result ----

// Reads until ReadLine gives -1 (at most `limit` calls); the number of lines read.
int read_to_end(SkFileReader& r, bool skipComments, int limit = 1000000) {
  int lines = 0;
  while (lines < limit && r.ReadLine(kDelims, skipComments, true, false) >= 0) ++lines;
  return lines;
}

std::string numbered_lines(int n, const char* prefix) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::string(prefix) + std::to_string(i) + " value " + std::to_string(i * 31 % 977) + "\n";
  return text;
}

// Deterministic pseudo-random bytes.
std::string noise(std::size_t n, unsigned seed) {
  std::string out(n, '\0');
  for (auto& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return out;
}

std::string gzip_of(const TempDir& dir, const std::string& text) {
  WriteGzip(dir / "scratch.gz", text);
  return ReadBytes(dir / "scratch.gz");
}

TEST_F(ReaderTest, DamagedInputEnds) {
  const int kLines = 20000;
  const std::string text = numbered_lines(kLines, "line ");
  const std::string packed = gzip_of(dir, text);
  const std::string comments = gzip_of(dir, numbered_lines(kLines, "# comment "));
  std::string corrupt = packed;
  for (std::size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  std::string garbage = noise(300000, 7);
  garbage[0] = 'x';  // not a gzip signature

  const struct {
    const char* name;
    std::string bytes;
    bool skipComments;
    bool firstLineIntact;
  } cases[] = {
      {"truncated gzip", packed.substr(0, packed.size() / 2), false, true},
      {"truncated gzip of comments", comments.substr(0, comments.size() / 2), true, false},
      {"gzip without trailer", packed.substr(0, packed.size() - 5), false, true},
      {"corrupted gzip", corrupt, false, true},
      {"corrupted gzip, skipping comments", corrupt, true, true},
      {"gzip signature then garbage", "\x1f\x8b" + noise(300000, 11), true, false},
      {"binary garbage", garbage, false, false},
      {"binary garbage, skipping comments", garbage, true, false},
      {"gzip signature only", "\x1f\x8b", true, false},
      {"empty file", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.bytes, "damaged");
    const int lines = read_to_end(reader, c.skipComments);
    EXPECT_LT(lines, 1000000);
    EXPECT_TRUE(reader.isEOF());
    EXPECT_EQ(reader.ReadLine(kDelims, true, true, false), -1);
    if (c.firstLineIntact) {
      EXPECT_GT(lines, 0);
      EXPECT_LE(lines, kLines);
      open(c.bytes, "damaged");
      EXPECT_EQ(reader.ReadLine(kDelims, false, true, false), 4);
      EXPECT_STREQ(reader.CurrentLine().c_str(), "line 0 value 0");
    }
    if (std::string(c.name).find("truncated gzip") == 0) {
      EXPECT_LT(lines, kLines);
    }
  }
}

TEST_F(ReaderTest, MillionTokensOnALine) {
  const int kTokens = 1000000;
  std::string line;
  line.reserve(3 * kTokens + 8);
  for (int i = 0; i < kTokens; ++i) line += i % 2 ? "b," : "a ";
  open(line + "\nend\n");
  ASSERT_EQ(reader.ReadLine(kDelims, true, true, false), kTokens);
  EXPECT_STREQ(reader.GetWord(kTokens - 1).c_str(), "b");
  EXPECT_STREQ(reader.GetWord(kTokens - 2).c_str(), "a");
  EXPECT_STREQ(reader.GetWord(kTokens).c_str(), "");
  EXPECT_EQ(reader.ReadLine(kDelims, true, true, false), 1);
  EXPECT_EQ(reader.WordsFound(), 1);

  int count = 0;
  Sk1DArray<String> words;
  LineToWords(line.c_str(), kDelims, count, words, true);
  EXPECT_EQ(count, kTokens);
  EXPECT_STREQ(words.data[kTokens - 1].c_str(), "b");
}

TEST_F(ReaderTest, GigabyteLineComesInPieces) {
  // 1 GiB of 'a' without a line feed, as 1024 gzip members of 1 MiB each, then "tail\nnext\n".
  const std::string member = gzip_of(dir, std::string(1 << 20, 'a'));
  std::string bytes;
  bytes.reserve(member.size() * 1024 + 64);
  for (int i = 0; i < 1024; ++i) bytes += member;
  bytes += gzip_of(dir, "tail\nnext\n");
  open(bytes, "huge.gz");

  // The reader's line source delivers the line in pieces of kMaxLine bytes.
  SkInputFile in;
  ASSERT_TRUE(in.Open(path.c_str()));
  String line;
  const int kPieces = (1 << 30) / SkInputFile::kMaxLine;
  for (int i = 0; i < kPieces; ++i) {
    ASSERT_EQ(in.ReadLine(line, true), SkInputFile::kMaxLine) << "piece " << i;
    ASSERT_EQ(line[SkInputFile::kMaxLine - 1], 'a');
  }
  EXPECT_EQ(in.ReadLine(line, true), 4);
  EXPECT_STREQ(line.c_str(), "tail");

  // The word reader takes each piece as a line: one word of kMaxLine bytes.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(reader.ReadLine(kDelims, false, true, false), 1) << "piece " << i;
    ASSERT_EQ(reader.GetWord(0).GetLength(), SkInputFile::kMaxLine);
  }
}

}  // namespace
