#include "foundation/SkFileReader.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "foundation/CNumber.h"
#include "foundation/FlatCopy.h"
#include "foundation/StringBuffer.h"

void DelimiterSet::set(const String& delimiters) {
  // The same text as last time: the table stands.
  if (delimiters.c_str() == chars.c_str() && filled) return;
  if (filled && delimiters == chars) {
    chars = delimiters;  // share the caller's block, so the next call takes the quick test
    return;
  }
  chars = delimiters;
  std::memset(table, 0, sizeof table);
  for (const unsigned char* d = reinterpret_cast<const unsigned char*>(chars.c_str()); *d; ++d) table[*d] = 1;
  filled = true;
}

namespace {

// Splits text[0, len) into words (see LineToWords) and hands each to emit(start, length).
// text[len] is the NUL that ends the text: long words are scanned with strcspn up to it.
template <typename Emit>
void split_words(const char* text, std::size_t len, const DelimiterSet& delims, bool comments, Emit emit) {
  auto is_delim = [&delims](char c) { return delims.table[static_cast<unsigned char>(c)] != 0; };
  // Delimiters at the end go first; every byte from text[len] up to the NUL is then one.
  while (len > 0 && is_delim(text[len - 1])) --len;
  std::size_t i = 0;
  while (i < len) {
    while (i < len && is_delim(text[i])) ++i;
    if (i >= len) break;
    if (comments && text[i] == '#') break;
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const std::size_t start = i + 1;
      const void* close = std::memchr(text + start, c, len - start);
      if (close != nullptr) {
        const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(close) - text);
        emit(text + start, stop - start);
        i = stop + 1;
      } else {
        emit(text + start, len - start);
        i = len;
      }
    } else {
      // Short words byte by byte; the rest of a long one with strcspn, which stops at the next
      // delimiter or, at the latest, at text[len].
      const std::size_t start = i;
      const std::size_t quick = std::min(len, i + 16);
      while (i < quick && !is_delim(text[i])) ++i;
      if (i == quick && i < len) i = std::min(len, i + std::strcspn(text + i, delims.chars.c_str()));
      emit(text + start, i - start);
    }
  }
}

// Counts a line read; the count stops at the largest int (a file of 2^31 empty lines).
void count_line(int& lineNumber) {
  if (lineNumber < 0x7fffffff) ++lineNumber;
}

int clamp_length(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, 0x7ffffffe)); }

bool equal_words(const char* a, const char* b, bool exact) {
  return exact ? std::strcmp(a, b) == 0 : ::strcasecmp(a, b) == 0;
}



}  // namespace

void LineToWords(String line, String delimiters, int& count, Sk1DArray<String>& words, bool comments) {
  words.set_size(0, String(""));
  count = 0;
  std::vector<std::pair<const char*, std::size_t>> found;
  DelimiterSet delims;
  delims.set(delimiters);
  split_words(line.c_str(), std::strlen(line.c_str()), delims, comments,
              [&found](const char* p, std::size_t n) { found.emplace_back(p, n); });
  if (found.empty()) return;
  if (found.size() > 0x7ffffffe || !words.set_size(static_cast<int>(found.size()), String("")))
    return;
  words.fill = String("");
  for (std::size_t w = 0; w < found.size(); ++w)
    StringBuffer::assign(words.data[w], found[w].first, clamp_length(found[w].second));
  count = words.size;
}

SkFileReader::SkFileReader() : words(0, String("")) {}

SkFileReader::SkFileReader(const SkFileReader&) : SkInputFile(), words(0, String("")) {}

SkFileReader::~SkFileReader() = default;

bool SkFileReader::Open(const char* path) {
  lineNumber = 0;
  return SkInputFile::Open(path);
}

bool SkFileReader::AssignToOpen(FILE* fp, const char* name) { return SkInputFile::Assign(fp, name); }

void SkFileReader::TrimLine(bool trim) {
  if (!trim) return;
  const char* t = currentLine.c_str();
  int len = currentLine.GetLength();
  auto blank = [](char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; };
  int start = 0;
  while (start < len && blank(t[start])) ++start;
  while (len > start && blank(t[len - 1])) --len;
  StringBuffer::keep(currentLine, start, len - start);
}

void SkFileReader::SplitCurLine(const String& delimiters, bool comments) {
  int count = 0;
  delimiterSet.set(delimiters);
  split_words(currentLine.c_str(), std::strlen(currentLine.c_str()), delimiterSet, comments,
              [this, &count](const char* p, std::size_t n) {
                if (count == wordCapacity) {
                  // Grow the word block geometrically; the Strings of the old block move over.
                  const long long grown = std::max<long long>(16, 2LL * wordCapacity);
                  if (grown > 0x7ffffffe) return;
                  String* block = new (std::nothrow) String[static_cast<std::size_t>(grown)];
                  if (block == nullptr) return;
                  for (int w = 0; w < count; ++w) block[w] = std::move(words.data[w]);
                  delete[] words.data;
                  words.data = block;
                  wordCapacity = static_cast<int>(grown);
                }
                StringBuffer::assign(words.data[count], p, clamp_length(n));
                ++count;
              });
  words.size = count;
  wordsFound = count;
}

int SkFileReader::ReadLine(const String& delimiters, bool skipComments, bool trim, bool afterMarker) {
  words.size = 0;
  wordsFound = 0;
  StringBuffer::clear(currentLine);
  if (!isOpened() || isEOF()) return -1;

  SkInputFile::ReadLine(currentLine, true);
  count_line(lineNumber);
  TrimLine(trim);
  if (skipComments) {
    while ((currentLine.GetLength() == 0 || currentLine[0] == '#') && !isEOF()) {
      SkInputFile::ReadLine(currentLine, true);
      count_line(lineNumber);
      TrimLine(trim);
    }
  }
  if (afterMarker) {
    const int at = currentLine.Find("@@", 0);
    if (at < 0) {
      StringBuffer::clear(currentLine);
    } else {
      StringBuffer::keep(currentLine, at + 2, currentLine.GetLength() - at - 2);
      TrimLine(trim);
    }
  }
  SplitCurLine(delimiters, skipComments);
  if (wordsFound == 0 && (!isOpened() || isEOF())) return -1;
  return wordsFound;
}

String SkFileReader::GetWord(int i) {
  if (i < 0) {
    std::printf("[%d] index out of bounds.\n", i);
    return String();
  }
  if (!isOpened() || i >= wordsFound) return String();
  return words.data[i];
}

const char* SkFileReader::word_text(int i) {
  if (!isOpened() || i < 0 || i >= wordsFound) return nullptr;
  const char* t = words.data[i].c_str();
  return *t ? t : nullptr;
}

int SkFileReader::CopyCurrentWords(Sk1DArray<String>& out, int first) {
  if (first < 0) first = 0;
  const int n = wordsFound - first;
  out.set_size(n > 0 ? n : 0, String(""));
  if (n <= 0 || out.size != n) return 0;
  for (int w = 0; w < n; ++w) out.data[w] = words.data[first + w];
  return n;
}

int SkFileReader::FindWord(String word, bool exact) {
  for (int w = 0; w < wordsFound; ++w)
    if (equal_words(words.data[w].c_str(), word.c_str(), exact)) return w;
  return -1;
}

int SkFileReader::FindLastWord(String word, bool exact) {
  for (int w = wordsFound - 1; w >= 0; --w)
    if (equal_words(words.data[w].c_str(), word.c_str(), exact)) return w;
  return -1;
}

bool SkFileReader::WordToInt(int i, int& value) {
  const char* t = word_text(i);
  if (t == nullptr) return false;
  value = oxu::truncate_to_int(oxu::atof_c(t));
  return true;
}

bool SkFileReader::WordToDouble(int i, double& value) {
  const char* t = word_text(i);
  if (t == nullptr) return false;
  value = oxu::atof_c(t);
  return true;
}

namespace {
bool in_table(const char* word, std::initializer_list<const char*> table) {
  for (const char* k : table)
    if (::strcasecmp(word, k) == 0) return true;
  return false;
}

// The number at the start of text ("%lf" rules); false when there is none.
bool leading_number(const char* text, double& number) {
  char* end = nullptr;
  number = oxu::strtod_c(text, &end);
  return end != nullptr && end != text;
}
}  // namespace

bool SkFileReader::WordToChemValue(int i, double factor, double ndValue, double& value, int& flag_) {
  flag_ = 0;
  value = -1e9;
  const char* t = word_text(i);
  if (t == nullptr) return false;
  if (in_table(t, {"unmeasured", "not-measured", "nm", "missing", "unknown", "unk", "na"})) return true;
  if (in_table(t, {"nondetect", "nd", "non-detect"})) {
    value = ndValue;
    flag_ = 2;
    return true;
  }
  if (*t == '<') {
    while (*t == '<') ++t;
    flag_ = 1;
  }
  double number = 0.0;
  if (!leading_number(t, number)) return false;
  value = flag_ == 1 ? number * factor : number;
  return true;
}

bool SkFileReader::WordToGeoValue(int i, double& value) {
  value = -1e9;
  const char* t = word_text(i);
  if (t == nullptr) return false;
  if (in_table(t, {"missing", "unknown", "unk", "na", "short", "terminated", "term"})) return true;
  if (in_table(t, {"pinch", "pinched", "pinch-out"})) {
    value = 1e9;
    return true;
  }
  double number = 0.0;
  if (!leading_number(t, number)) return false;
  value = number;
  return true;
}

// ---- flat reader interface ----

extern "C" SkFileReader* SkFileReader_new() { return new (std::nothrow) SkFileReader(); }
extern "C" void SkFileReader_delete(SkFileReader* h) { delete h; }
extern "C" int SkFileReader_Open(SkFileReader* h, const char* path) { return h ? oxu::flat_flag(h->Open(path)) : 0; }
extern "C" int SkFileReader_Close(SkFileReader* h) { return h ? oxu::flat_flag(h->Close()) : 0; }
extern "C" int SkFileReader_ReadLine(SkFileReader* h, const char* delimiters, int skipComments,
                                     int trim, int afterMarker) {
  if (h == nullptr) return -1;
  return h->ReadLine(String(delimiters), skipComments != 0, trim != 0, afterMarker != 0);
}
extern "C" int SkFileReader_WordsFound(SkFileReader* h) { return h ? h->WordsFound() : 0; }
extern "C" int SkFileReader_CurrentLine(SkFileReader* h, char* buffer, int length) {
  return oxu::flat_copy_text(h ? h->CurrentLine() : String(), buffer, length);
}
extern "C" int SkFileReader_GetWord(SkFileReader* h, int i, char* buffer, int length) {
  return oxu::flat_copy_text(h ? h->GetWord(i) : String(), buffer, length);
}
extern "C" int SkFileReader_Filename(SkFileReader* h, char* buffer, int length) {
  return oxu::flat_copy_text(h ? h->Filename() : String(), buffer, length);
}
extern "C" int SkFileReader_FindWord(SkFileReader* h, const char* word, int exact) {
  return h ? h->FindWord(String(word), exact != 0) : -1;
}
extern "C" int SkFileReader_WordToInt(SkFileReader* h, int i, int* value) {
  return h && value ? oxu::flat_flag(h->WordToInt(i, *value)) : 0;
}
extern "C" int SkFileReader_WordToDouble(SkFileReader* h, int i, double* value) {
  return h && value ? oxu::flat_flag(h->WordToDouble(i, *value)) : 0;
}
extern "C" int SkFileReader_WordToChemValue(SkFileReader* h, int i, double* value) {
  if (h == nullptr || value == nullptr) return 0;
  int discarded = 0;
  return oxu::flat_flag(h->WordToChemValue(i, 0.1, -1e8, *value, discarded));
}
extern "C" int SkFileReader_CurrentLineNumber(SkFileReader* h) { return h ? h->CurrentLineNumber() : 0; }
extern "C" int SkFileReader_isEOF(SkFileReader* h) { return !h || h->isEOF() ? -1 : 0; }
