// SkFileReader: reads a text file (plain or gzip-compressed) line by line and word by word. It
// skips comment lines, trims lines, can keep only the text after a "@@" marker, splits a line
// into words at a caller's delimiters with quoted words, and turns words into numbers.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "foundation/Sk1DArray.h"
#include "foundation/SkInputFile.h"
#include "foundation/String.h"

// The delimiter characters of word splitting as a byte table, kept while the text stays the same.
struct DelimiterSet {
  String chars;
  unsigned char table[256] = {};
  bool filled = false;
  // The distinct delimiter characters when there are at most 8 (compared 16 bytes at a time),
  // else count is -1.
  int count = 0;
  unsigned char list[8] = {};
  // Grows whenever the set changes.
  unsigned generation = 0;
  void set(const String& delimiters);
};

// Bits for the bytes of a 64-byte block of text (bit b for byte b), as the reader marks them.
struct TextBlockMasks {
  unsigned long long lf;       // line feeds
  unsigned long long stop;     // delimiters and NULs
  unsigned long long special;  // double quotes, apostrophes and "#"
  unsigned long long nul;      // NULs (made only once the reader has met a NUL in the buffer)
};

class SkFileReader : public SkInputFile {
 public:
  SkFileReader();
  ~SkFileReader();

  bool Open(const char* path);
  bool AssignToOpen(FILE* fp, const char* name);

  // Reads the next line and splits it; the number of words, or -1 at the end of the file (or
  // when the reader is closed).
  int ReadLine(const String& delimiters, bool skipComments, bool trim, bool afterMarker);
  String CurrentLine() const;
  int CurrentLineNumber() const { return lineNumber; }
  int WordsFound() const { return wordsFound; }
  // Word i; the empty text when closed or past the words (a negative i is also reported).
  String GetWord(int i);
  int CopyCurrentWords(Sk1DArray<String>& out, int first);
  int FindWord(String word, bool exact);
  int FindLastWord(String word, bool exact);
  bool WordToInt(int i, int& value);
  bool WordToDouble(int i, double& value);
  // Chemistry values: missing keywords, non-detects (ndValue, flag 2) and "<" values (times
  // factor, flag 1).
  bool WordToChemValue(int i, double factor, double ndValue, double& value, int& flag);
  // Geology values: missing keywords (-1e9) and pinch-outs (1e9).
  bool WordToGeoValue(int i, double& value);

 private:
  SkFileReader(const SkFileReader&);
  SkFileReader& operator=(const SkFileReader&);
  // Splits currentLine; padded says that its block holds room for the 16-byte compares.
  void SplitCurLine(const String& delimiters, bool comments, bool padded);
  // ReadLine past its common case.
  __attribute__((noinline)) int read_line(const String& delimiters, bool skipComments, bool trim, bool afterMarker);
  // The line feeds among the 64 bytes of the buffer from first (bit b for byte first + b),
  // masking blocks as needed.
  unsigned long long line_feeds_at(std::size_t first);
  // Moves past the line buffer[first, lf) and its line feed: its length without a CR before
  // the line feed.
  int take_line(std::size_t first, std::size_t lf);
  // Moves to the next line's stamp.
  void next_stamp();
  // Splits a short line (one that ends within 64 bytes of its start) of the buffer, text[0, n),
  // from the windows of its masks; the number of words.
  int split_short(const char* text, int n, bool comments);
  // Masks the buffer for the current fill and delimiter set (and makes room for the words of a
  // short line): false when no room can be had.
  bool prepare_masks();
  // The line feed ending the line that starts at first, when it lies in the buffer (its
  // position, else -1); blocks are masked as the search goes.
  long find_line_feed(std::size_t first);
  // Makes the masks of the buffer's 64-byte blocks up to block w at least.
  void mask_to(std::size_t w);
  // Ends ReadLine for a line kept in currentLine: one read there (text[0, n) lies in it) or
  // copied from the buffer; takes the text after the marker and splits it.
  __attribute__((noinline)) void keep_line(char* text, int n, bool inBuffer, const String& delimiters,
                                           bool comments, bool trim, bool afterMarker);
  // Splits buffer[at, at + n) with the masks of its blocks (a line of any length).
  void split_buffered(std::size_t at, std::size_t n, bool comments);
  void add_word(std::size_t p, std::size_t n);
  // Word i as a String, made when first asked for on the current line; its block is reused
  // from line to line.
  const String& word_string(int i);
  // Word i copied with a NUL into scratch (or a larger buffer); null when the word is missing
  // or empty.
  const char* word_text(int i, char* scratch, std::size_t room, std::vector<char>& big);

  // A word: its place in the current line, [start, end).
  struct Span {
    int start;
    int end;
  };

  int lineNumber = 0;
  // The current line is lineText[0, lineLength): the read-ahead buffer's bytes or those of
  // currentLine. currentLine holds it only when lineKept; CurrentLine() makes it otherwise.
  mutable String currentLine;
  mutable const char* lineText = "";
  int lineLength = 0;
  mutable bool lineKept = true;
  int wordsFound = 0;
  std::vector<Span> spans;       // the words of the current line (the first wordsFound)
  std::vector<unsigned long long> stops;  // a bit for each delimiter of the current line
  std::vector<String> made;      // word Strings made for GetWord and CopyCurrentWords
  std::vector<unsigned> madeFor;  // the line each made String belongs to
  unsigned lineStamp = 1;
  // Short lines' words may be taken with the processor's byte compression.
  bool compressWords = false;
  DelimiterSet delimiterSet;
  // The masks of the buffer's blocks [0, maskedBlocks) hold for fill maskedFill and delimiter
  // set generation maskedSet; masks holds one block more than the buffer, always without line
  // feeds.
  std::vector<TextBlockMasks> masks;
  std::size_t maskedBlocks = 0;
  // The masked blocks hold a NUL: their NUL masks are made (else those are left as they were).
  bool nulsMasked = false;
  unsigned maskedFill = 0;
  unsigned maskedSet = 0;
};

// Splits a line into words at the delimiter characters; double-quoted or apostrophe-quoted
// words may hold delimiters; with comments on, a word beginning with "#" ends the line.
void LineToWords(String line, String delimiters, int& count, Sk1DArray<String>& words, bool comments);

// The reader's paths that depend on the processor: a short line's words taken with byte
// compression (AVX-512 VBMI2) and the read-ahead buffer's masks made 32 bytes at a time (AVX2).
// Each has a portable path that gives the same words.
enum SkReaderFastPath : unsigned { kSkReaderCompressWords = 1, kSkReaderWideMasks = 2 };
// The fast paths this processor offers.
unsigned SkReaderFastPathsOffered();
// Makes the readers take only the fast paths in `paths` that the processor offers (all of them
// by default) and the portable ones in place of the others, so that tests can compare every
// path on one machine; a reader follows the choice from the next file it opens. Answers the
// fast paths taken now.
unsigned SkReaderUseFastPaths(unsigned paths);

extern "C" {
// Flat reader interface over SkFileReader handles; yes/no results are -1 (true) and 0 (false).
SkFileReader* SkFileReader_new();
void SkFileReader_delete(SkFileReader* handle);
int SkFileReader_Open(SkFileReader* handle, const char* path);
int SkFileReader_Close(SkFileReader* handle);
int SkFileReader_ReadLine(SkFileReader* handle, const char* delimiters, int skipComments, int trim,
                          int afterMarker);
int SkFileReader_WordsFound(SkFileReader* handle);
int SkFileReader_CurrentLine(SkFileReader* handle, char* buffer, int length);
int SkFileReader_GetWord(SkFileReader* handle, int i, char* buffer, int length);
int SkFileReader_Filename(SkFileReader* handle, char* buffer, int length);
int SkFileReader_FindWord(SkFileReader* handle, const char* word, int exact);
int SkFileReader_WordToInt(SkFileReader* handle, int i, int* value);
int SkFileReader_WordToDouble(SkFileReader* handle, int i, double* value);
int SkFileReader_WordToChemValue(SkFileReader* handle, int i, double* value);
int SkFileReader_CurrentLineNumber(SkFileReader* handle);
int SkFileReader_isEOF(SkFileReader* handle);
}
