/*
 * Checks the text helpers on small inputs with exact expected results: line stripping, comment
 * removal, word tables, case changes, file tests, whole-file reading and writing, file name
 * resolution and backup rotation. Word splitting goes through words_of, which turns the flat table
 * the helpers fill into strings. The file cases first lay down fixtures in a TempDir, then compare
 * what the helper returns or leaves on disk. Many cases are sequences in which a call starts from
 * the state the previous one left, so their statements can't be reordered freely.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "foundation/PathVariables.h"
#include "foundation/TextHelpers.h"

namespace {

// A null delimiters picks StrToWords, anything else StrToWordsDelim. Word w starts at byte w *
// width of the table, so with width 4 the words sit at 0, 4 and 8. The table is filled with 'x'
// rather than zeros so that a word stored without its terminator shows up as trailing x's.
std::vector<std::string> words_of(const char* delimiters, const char* text, int maxWords, int width) {
  std::vector<char> table(static_cast<std::size_t>(maxWords) * static_cast<std::size_t>(width), 'x');
  const int n = delimiters ? StrToWordsDelim(delimiters, text, table.data(), maxWords, width)
                           : StrToWords(text, table.data(), maxWords, width);
  std::vector<std::string> out;
  for (int w = 0; w < n; ++w) out.emplace_back(&table[static_cast<std::size_t>(w * width)]);
  return out;
}

// The call shortens its argument and returns the part cut off. The flag decides only whether the
// returned line keeps its "\n"; the remainder is "b" either way. A last line without a newline
// comes back as it is and leaves the string empty.
TEST(TextHelpers, StripLineFromString) {
  String text = "a\nb";
  EXPECT_STREQ(StripLineFromString(text, false).c_str(), "a");
  EXPECT_STREQ(text.c_str(), "b");
  text = "a\nb";
  EXPECT_STREQ(StripLineFromString(text, true).c_str(), "a\n");
  EXPECT_STREQ(text.c_str(), "b");
  EXPECT_STREQ(StripLineFromString(text, true).c_str(), "b");
  EXPECT_STREQ(text.c_str(), "");
}

// Lines are trimmed at both ends, and the flag tells whether empty lines survive, which is the
// sole difference between the first two results.
TEST(TextHelpers, RemoveCommentLinesFromString) {
  String text = "  x  \n# note\n\n";
  RemoveCommentLinesFromString(text, false);
  EXPECT_STREQ(text.c_str(), "x\n");
  text = "  x  \n# note\n\n";
  RemoveCommentLinesFromString(text, true);
  EXPECT_STREQ(text.c_str(), "x\n\n");
  // Indentation doesn't protect a comment line, CR LF becomes LF, the blank inside "a b" stays,
  // and the unterminated last line gains a newline.
  text = "\ta b\r\n  #c\r\ny";
  RemoveCommentLinesFromString(text, false);
  EXPECT_STREQ(text.c_str(), "a b\ny\n");
}

TEST(TextHelpers, StrToWordsTables) {
  using W = std::vector<std::string>;
  EXPECT_EQ(words_of(nullptr, "a, b  c", 10, 4), (W{"a", "b", "c"}));
  EXPECT_EQ(words_of(nullptr, "abcdef,g", 10, 4), (W{"abc", "g"}));  // cut to width - 1
  // The text after a quoted word, up to the next double quote, is one word with its delimiters.
  EXPECT_EQ(words_of(nullptr, "x, \"a b\", y", 10, 16), (W{"x", "a b", ", y"}));
  EXPECT_EQ(words_of(nullptr, " ,\t, ", 10, 4), W{});
  EXPECT_EQ(words_of(",", "", 10, 4), W{});
  EXPECT_EQ(words_of(" ", "\"a\"", 10, 4), W{"a"});  // a last empty word is not counted
  // The table has room for two words, so "c" and "d" are dropped and the count stops at maxWords.
  EXPECT_EQ(words_of(" ", "a b c d", 2, 4), (W{"a", "b"}));
  // Each character of the delimiter string separates on its own, and the doubled backslash yields
  // no empty word.
  EXPECT_EQ(words_of("\\/", "c:\\a/b\\\\c", 10, 8), (W{"c:", "a", "b", "c"}));
  // More than 255 words are counted right.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "w ";
  // Width 2 is just enough for one letter and its terminator.
  EXPECT_EQ(words_of(nullptr, many.c_str(), 400, 2).size(), 300u);
}

TEST(TextHelpers, CaseAndExistence) {
  // Both conversions rewrite the buffer in place, hence an array and not a pointer to a literal.
  // Digits, the hyphen and the blank pass through unchanged.
  char text[] = "Abc-xyZ 09";
  l2u(text);
  EXPECT_STREQ(text, "ABC-XYZ 09");
  u2l(text);
  EXPECT_STREQ(text, "abc-xyz 09");
  TempDir tmp;
  WriteBytes(tmp / "Data.TXT", "x");
  EXPECT_EQ(FileExists((tmp / "Data.TXT").c_str()), 1);
  EXPECT_EQ(FileExists((tmp / "data.txt").c_str()), 1);  // found in any case
  EXPECT_EQ(FileExists((tmp / "*.TXT").c_str()), 1);
  EXPECT_EQ(FileExists(tmp.path().c_str()), 1);  // a folder counts
  EXPECT_EQ(FileExists((tmp / "*.bin").c_str()), 0);
  EXPECT_EQ(FileExists((tmp / "missing").c_str()), 0);
  EXPECT_EQ(FileExists(""), 0);
}

TEST(TextHelpers, WholeFileReadAndWrite) {
  TempDir tmp;
  const std::string text = "line 1\r\nline 2\nline 3";
  WriteBytes(tmp / "plain.txt", text);
  WriteGzip(tmp / "packed.txt.gz", text);
  // Plain and gzip files give the same text with CR LF turned into LF; a missing file gives an
  // empty string, not an error.
  EXPECT_STREQ(ReadStringFromFile((tmp / "plain.txt").c_str()).c_str(), "line 1\nline 2\nline 3");
  EXPECT_STREQ(ReadStringFromFile((tmp / "packed.txt.gz").c_str()).c_str(), "line 1\nline 2\nline 3");
  EXPECT_STREQ(ReadStringFromFile((tmp / "missing.txt").c_str()).c_str(), "");
  // A block longer than one read, with a CR LF pair across the read boundary.
  std::string big(8191, 'a');
  big += "\r\nb";
  WriteBytes(tmp / "big.txt", big);
  EXPECT_EQ(ReadStringFromFile((tmp / "big.txt").c_str()).GetLength(), 8193);

  WriteStringToFile("a\nb", (tmp / "text.txt").c_str(), true);
  EXPECT_EQ(ReadBytes(tmp / "text.txt"), "a\r\nb");  // one byte longer than the text
  WriteStringToFile("a\r\nb\n", (tmp / "crlf.txt").c_str(), true);
  EXPECT_EQ(ReadBytes(tmp / "crlf.txt"), "a\r\nb\r\n");  // an existing CR LF stays
  WriteStringToFile("a\nb", (tmp / "bin.txt").c_str(), false);
  EXPECT_EQ(ReadBytes(tmp / "bin.txt"), "a\nb");
}

TEST(TextHelpers, DamagedCompressedFilesEnd) {
  TempDir tmp;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  WriteGzip(tmp / "ok.gz", text);
  std::string bytes = ReadBytes(tmp / "ok.gz");
  WriteBytes(tmp / "truncated.gz", bytes.substr(0, bytes.size() / 2));
  std::string corrupt = bytes;
  // Flips bits in every 97th byte but leaves the first 100 bytes and the tail as written. The
  // subtraction is unsigned, so the file must be longer than 100 bytes; the 20000 lines above see
  // to that.
  for (std::size_t i = 100; i < corrupt.size() - 100; i += 97) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
  WriteBytes(tmp / "corrupt.gz", corrupt);
  const String half = ReadStringFromFile((tmp / "truncated.gz").c_str());
  // A truncated file yields the part that could still be unpacked: more than nothing, less than
  // the whole.
  EXPECT_GT(half.GetLength(), 0);
  EXPECT_LT(half.GetLength(), static_cast<int>(text.size()));
  // Only an upper bound holds here, since the amount recovered depends on where decoding fails.
  // The call must return at all and not produce more than was packed.
  EXPECT_LE(ReadStringFromFile((tmp / "corrupt.gz").c_str()).GetLength(), static_cast<int>(text.size()));
}

TEST(TextHelpers, MakeFilenameTrimsAndResolves) {
  SetFileTag("$H>", "/home/h");
  // The tag is registered as "$H>" but found as "$h>", the backslash becomes a slash, and the
  // blanks and line end around the name go.
  EXPECT_STREQ(MakeFilename("  $h>\\x.txt \r\n").c_str(), "/home/h/x.txt");
  EXPECT_STREQ(MakeFilename(nullptr).c_str(), "");
}

TEST(TextHelpers, BackupGenerations) {
  TempDir tmp;
  const std::string f = tmp / "f";
  auto exists = [](const std::string& p) { return std::filesystem::exists(p); };
  // Nothing to back up: nothing moves.
  WriteBytes(f + ".backup1", "old");
  EXPECT_EQ(BackupFile(f.c_str()), 0);
  EXPECT_EQ(ReadBytes(f + ".backup1"), "old");
  // f.backup missing, f.backup1 present: only f moves.
  WriteBytes(f, "v1");
  EXPECT_NE(BackupFile(f.c_str()), 0);
  EXPECT_FALSE(exists(f));
  EXPECT_EQ(ReadBytes(f + ".backup"), "v1");
  EXPECT_EQ(ReadBytes(f + ".backup1"), "old");
  // Generations shift up by one, newest first.
  WriteBytes(f, "v2");
  EXPECT_NE(BackupFile(f.c_str()), 0);
  EXPECT_EQ(ReadBytes(f + ".backup"), "v2");
  EXPECT_EQ(ReadBytes(f + ".backup1"), "v1");
  EXPECT_EQ(ReadBytes(f + ".backup2"), "old");
  // Up to .backup10; at ten generations the oldest is overwritten.
  for (int v = 3; v <= 14; ++v) {
    WriteBytes(f, 'v' + std::to_string(v));
    EXPECT_NE(BackupFile(f.c_str()), 0);
  }
  EXPECT_EQ(ReadBytes(f + ".backup"), "v14");
  EXPECT_EQ(ReadBytes(f + ".backup9"), "v5");
  EXPECT_EQ(ReadBytes(f + ".backup10"), "v4");
  EXPECT_FALSE(exists(f + ".backup11"));
}

}  // namespace
