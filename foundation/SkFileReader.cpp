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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void DelimiterSet::set(const String& delimiters) {
  // The same text as last time: the table stands.
  if (delimiters.c_str() == chars.c_str() && filled) return;
  if (filled && delimiters == chars) {
    chars = delimiters;  // share the caller's block, so the next call takes the quick test
    return;
  }
  chars = delimiters;
  std::memset(table, 0, sizeof table);
  count = 0;
  for (const unsigned char* d = reinterpret_cast<const unsigned char*>(chars.c_str()); *d; ++d) {
    if (table[*d]) continue;
    table[*d] = 1;
    if (count >= 0 && count < 8)
      list[count++] = *d;
    else
      count = -1;
  }
  table[0] = 1;  // the end of the text stops a word too
  filled = true;
}

namespace {

constexpr std::size_t kPad = 64;  // bytes readable after the text for the 16-byte compares

// Marks, for each byte of text[0, len], whether it is a delimiter or the NUL that ends the text
// (bits[w], bit b for byte 64w + b; every bit past the first NUL is set as well). Returns the
// position of the first NUL (the text's true length). With padded, text[0, len + kPad) may be
// read.
std::size_t mark_stops(const char* chars, std::size_t len, const DelimiterSet& delims, bool padded,
                       std::vector<unsigned long long>& bits) {
  const unsigned char* text = reinterpret_cast<const unsigned char*>(chars);
  const std::size_t words = len / 64 + 1;
  if (bits.size() < words) bits.resize(std::max(words, 2 * bits.size()));
#if defined(__SSE2__)
  if (padded && delims.count >= 0) {
    const __m128i zero = _mm_setzero_si128();
    __m128i sets[8];
    for (int k = 0; k < delims.count; ++k) sets[k] = _mm_set1_epi8(static_cast<char>(delims.list[k]));
    for (std::size_t w = 0; w < words; ++w) {
      unsigned long long stop = 0, nul = 0;
      for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 64 * w + 16 * part));
        const __m128i z = _mm_cmpeq_epi8(v, zero);
        __m128i m = z;
        for (int k = 0; k < delims.count; ++k) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, sets[k]));
        const int shift = 16 * part;
        stop |= static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(m))) << shift;
        nul |= static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(z))) << shift;
      }
      if (nul != 0) {
        const int at = __builtin_ctzll(nul);
        bits[w] = stop | (~0ULL << at);
        return 64 * w + static_cast<std::size_t>(at);
      }
      bits[w] = stop;
    }
    return len;  // not reached: text[len] is a NUL
  }
#else
  (void)padded;
#endif
  for (std::size_t w = 0; w < words; ++w) {
    unsigned long long stop = 0;
    for (std::size_t b = 0; b < 64; ++b) {
      const std::size_t i = 64 * w + b;
      if (i > len || text[i] == 0) {
        bits[w] = stop | (~0ULL << b);
        return i;
      }
      if (delims.table[text[i]]) stop |= 1ULL << b;
    }
    bits[w] = stop;
  }
  return len;
}

// Splits text[0, len) into words (see LineToWords) and hands each to emit(start, length).
// text[len] must be the NUL that ends the text; with padded, text[0, len + kPad) may be read.
// Words begin where a delimiter is followed by another byte; only words that begin with a
// quote or "#" are looked at byte by byte.
template <typename Emit>
void split_words(const char* text, std::size_t len, const DelimiterSet& delims, bool comments, bool padded,
                 std::vector<unsigned long long>& bits, Emit emit) {
  len = mark_stops(text, len, delims, padded, bits);
  const std::size_t words = len / 64 + 1;
  const unsigned long long* marks = bits.data();
  // The first delimiter at or after i (i <= len): at the latest the NUL at len.
  auto next_stop = [marks](std::size_t i) {
    std::size_t w = i / 64;
    unsigned long long x = marks[w] & (~0ULL << (i % 64));
    while (x == 0) x = marks[++w];
    return 64 * w + static_cast<std::size_t>(__builtin_ctzll(x));
  };
  auto is_stop = [marks](std::size_t i) { return (marks[i / 64] >> (i % 64)) & 1; };
  // The word at i (not a delimiter, i < len); returns where scanning goes on, or len when the
  // rest of the line is done.
  auto word_at = [&](std::size_t i) -> std::size_t {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      const std::size_t start = i + 1;
      const void* close = start < len ? std::memchr(text + start, c, len - start) : nullptr;
      if (close == nullptr) {
        // An open quote takes the rest of the text but the delimiters at its end.
        std::size_t last = len;
        while (last > start && delims.table[static_cast<unsigned char>(text[last - 1])]) --last;
        emit(start, last - start);
        return len;
      }
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(close) - text);
      emit(start, at - start);
      return at + 1;  // a word may follow the closing quote at once
    }
    if (comments && c == '#') return len;
    const std::size_t end = next_stop(i + 1);
    emit(i, end - i);
    return end;
  };
  std::size_t resume = 0;  // words that begin before this were taken already
  unsigned long long before = 1;  // the byte before the text counts as a delimiter
  for (std::size_t w = 0; w < words; ++w) {
    const unsigned long long stop = marks[w];
    unsigned long long starts = ~stop & ((stop << 1) | before);
    before = stop >> 63;
    while (starts != 0) {
      const std::size_t i = 64 * w + static_cast<std::size_t>(__builtin_ctzll(starts));
      starts &= starts - 1;
      if (i < resume) continue;
      const char c = text[i];
      if (c != '"' && c != '\'' && (c != '#' || !comments)) {
        const std::size_t end = next_stop(i + 1);
        emit(i, end - i);
        continue;
      }
      // A quoted word (and what follows its closing quote at once) or a comment.
      std::size_t at = word_at(i);
      while (at < len && !is_stop(at)) at = word_at(at);
      if (at >= len) return;
      resume = at;
    }
  }
}

// Counts a line read; the count stops at the largest int (a file of 2^31 empty lines).
void count_line(int& lineNumber) {
  if (lineNumber < 0x7fffffff) ++lineNumber;
}

int clamp_length(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, 0x7ffffffe)); }




}  // namespace

void LineToWords(String line, String delimiters, int& count, Sk1DArray<String>& words, bool comments) {
  words.set_size(0, String(""));
  count = 0;
  std::vector<std::pair<std::size_t, std::size_t>> found;
  std::vector<unsigned long long> bits;
  DelimiterSet delims;
  delims.set(delimiters);
  const char* text = line.c_str();
  split_words(text, std::strlen(text), delims, comments, false, bits,
              [&found](std::size_t p, std::size_t n) { found.emplace_back(p, n); });
  if (found.empty()) return;
  if (found.size() > 0x7ffffffe || !words.set_size(static_cast<int>(found.size()), String("")))
    return;
  words.fill = String("");
  for (std::size_t w = 0; w < found.size(); ++w)
    StringBuffer::assign(words.data[w], text + found[w].first, clamp_length(found[w].second));
  count = words.size;
}

SkFileReader::SkFileReader() = default;

SkFileReader::SkFileReader(const SkFileReader&) : SkInputFile() {}

SkFileReader::~SkFileReader() = default;

bool SkFileReader::Open(const char* path) {
  lineNumber = 0;
  return SkInputFile::Open(path);
}

bool SkFileReader::AssignToOpen(FILE* fp, const char* name) { return SkInputFile::Assign(fp, name); }

namespace {
bool blank(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }

// Trims blanks from both ends of text[0, n).
void trim_span(char*& text, int& n) {
  while (n > 0 && blank(*text)) ++text, --n;
  while (n > 0 && blank(text[n - 1])) --n;
}
}  // namespace

void SkFileReader::SplitCurLine(const String& delimiters, bool comments, bool padded) {
  int count = 0;
  if (delimiters.c_str() != delimiterSet.chars.c_str() || !delimiterSet.filled) delimiterSet.set(delimiters);
  const int len = currentLine.GetLength();
  if (!padded && len > 0) {
    // Room after the text for the 16-byte compares (the block is kept from line to line).
    padded = StringBuffer::extend(currentLine, static_cast<int>(kPad)) != nullptr;
    StringBuffer::commit(currentLine, len);
  }
  split_words(currentLine.c_str(), static_cast<std::size_t>(len), delimiterSet, comments, padded, stops, [this, &count](std::size_t p, std::size_t n) {
    if (static_cast<std::size_t>(count) == spans.size()) {
      // Grow geometrically; out of memory ends the words here.
      if (count >= 0x7ffffffe) return;
      try {
        spans.resize(std::max<std::size_t>(16, 2 * spans.size()));
      } catch (const std::bad_alloc&) {
        return;
      }
    }
    spans[static_cast<std::size_t>(count)] = Span{static_cast<int>(p), clamp_length(n)};
    ++count;
  });
  wordsFound = count;
}

int SkFileReader::ReadLine(const String& delimiters, bool skipComments, bool trim, bool afterMarker) {
  wordsFound = 0;
  if (++lineStamp == 0) {  // the stamp wrapped: no made String may look current
    std::fill(madeFor.begin(), madeFor.end(), 0u);
    lineStamp = 1;
  }
  StringBuffer::clear(currentLine);
  if (!isOpened() || isEOF()) return -1;

  // Lines are trimmed and skipped in place in the read-ahead buffer; only the line kept is copied.
  char* text = nullptr;
  int n = 0;
  bool inLine = false;  // the text is currentLine's own
  for (;;) {
    inLine = !take_line(text, n);
    if (inLine) {
      SkInputFile::ReadLine(currentLine, true);
      text = const_cast<char*>(currentLine.c_str());
      n = currentLine.GetLength();
    }
    count_line(lineNumber);
    if (trim) trim_span(text, n);
    if (!skipComments || (n > 0 && text[0] != '#') || isEOF()) break;
  }
  bool padded = false;
  if (inLine) {
    StringBuffer::keep(currentLine, static_cast<int>(text - currentLine.c_str()), n);
  } else {
    // One copy, with room after the text for the 16-byte compares of the split. The line may
    // still hold a skipped line that was read the slow way.
    StringBuffer::clear(currentLine);
    char* dst = n > 0 ? StringBuffer::extend(currentLine, n + static_cast<int>(kPad)) : nullptr;
    if (dst != nullptr) {
      std::memcpy(dst, text, static_cast<std::size_t>(n));
      StringBuffer::commit(currentLine, n);
      padded = true;
    }
  }
  if (afterMarker) {
    const int at = currentLine.Find("@@", 0);
    if (at < 0) {
      StringBuffer::clear(currentLine);
    } else {
      StringBuffer::keep(currentLine, at + 2, currentLine.GetLength() - at - 2);
      text = const_cast<char*>(currentLine.c_str());
      n = currentLine.GetLength();
      if (trim) {
        trim_span(text, n);
        StringBuffer::keep(currentLine, static_cast<int>(text - currentLine.c_str()), n);
      }
    }
    padded = false;
  }
  SplitCurLine(delimiters, skipComments, padded);
  if (wordsFound == 0 && (!isOpened() || isEOF())) return -1;
  return wordsFound;
}

const String& SkFileReader::word_string(int i) {
  const std::size_t w = static_cast<std::size_t>(i);
  if (made.size() <= w) {
    made.resize(std::max<std::size_t>(w + 1, 2 * made.size()));
    madeFor.resize(made.size(), 0);
  }
  if (madeFor[w] != lineStamp) {
    const Span s = spans[w];
    if (s.length == 0)
      made[w] = String();
    else
      StringBuffer::assign(made[w], currentLine.c_str() + s.start, s.length);
    madeFor[w] = lineStamp;
  }
  return made[w];
}

String SkFileReader::GetWord(int i) {
  if (i < 0) {
    std::printf("[%d] index out of bounds.\n", i);
    return String();
  }
  if (!isOpened() || i >= wordsFound) return String();
  return word_string(i);
}

const char* SkFileReader::word_text(int i, char* scratch, std::size_t room, std::vector<char>& big) {
  if (!isOpened() || i < 0 || i >= wordsFound) return nullptr;
  const Span s = spans[static_cast<std::size_t>(i)];
  if (s.length == 0) return nullptr;
  const std::size_t n = static_cast<std::size_t>(s.length);
  char* out = scratch;
  if (n >= room) {
    big.resize(n + 1);
    out = big.data();
  }
  std::memcpy(out, currentLine.c_str() + s.start, n);
  out[n] = '\0';
  return out;
}

int SkFileReader::CopyCurrentWords(Sk1DArray<String>& out, int first) {
  if (first < 0) first = 0;
  const int n = wordsFound - first;
  out.set_size(n > 0 ? n : 0, String(""));
  if (n <= 0 || out.size != n) return 0;
  for (int w = 0; w < n; ++w) out.data[w] = word_string(first + w);
  return n;
}

namespace {
// Compares a word of the line with a NUL-ended text as strcmp or strcasecmp would.
bool equal_word(const char* word, std::size_t n, const char* text, bool exact) {
  if (std::strlen(text) != n) return false;
  return exact ? std::memcmp(word, text, n) == 0 : ::strncasecmp(word, text, n) == 0;
}
}  // namespace

int SkFileReader::FindWord(String word, bool exact) {
  for (int w = 0; w < wordsFound; ++w) {
    const Span s = spans[static_cast<std::size_t>(w)];
    if (equal_word(currentLine.c_str() + s.start, static_cast<std::size_t>(s.length), word.c_str(), exact)) return w;
  }
  return -1;
}

int SkFileReader::FindLastWord(String word, bool exact) {
  for (int w = wordsFound - 1; w >= 0; --w) {
    const Span s = spans[static_cast<std::size_t>(w)];
    if (equal_word(currentLine.c_str() + s.start, static_cast<std::size_t>(s.length), word.c_str(), exact)) return w;
  }
  return -1;
}

bool SkFileReader::WordToInt(int i, int& value) {
  char scratch[64];
  std::vector<char> big;
  const char* t = word_text(i, scratch, sizeof scratch, big);
  if (t == nullptr) return false;
  value = oxu::truncate_to_int(oxu::atof_c(t));
  return true;
}

bool SkFileReader::WordToDouble(int i, double& value) {
  char scratch[64];
  std::vector<char> big;
  const char* t = word_text(i, scratch, sizeof scratch, big);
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
  char scratch[64];
  std::vector<char> big;
  const char* t = word_text(i, scratch, sizeof scratch, big);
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
  char scratch[64];
  std::vector<char> big;
  const char* t = word_text(i, scratch, sizeof scratch, big);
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
