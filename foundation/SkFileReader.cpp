#include "foundation/SkFileReader.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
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
#include <immintrin.h>
#endif

namespace {
// True when the processor can take a short line's words with byte compression.
bool has_word_compress();

// True when the processor has AVX2.
bool has_avx2() {
#if defined(__SSE2__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The fast paths the reader takes (SkReaderFastPath bits), chosen once; SkReaderUseFastPaths()
// changes them.
std::atomic<unsigned>& fast_paths() {
  static std::atomic<unsigned> paths{SkReaderFastPathsOffered()};
  return paths;
}

bool takes(SkReaderFastPath path) { return (fast_paths().load(std::memory_order_relaxed) & path) != 0; }
}  // namespace

unsigned SkReaderFastPathsOffered() {
  return (has_word_compress() ? kSkReaderCompressWords : 0u) | (has_avx2() ? kSkReaderWideMasks : 0u);
}

unsigned SkReaderUseFastPaths(unsigned paths) {
  paths &= SkReaderFastPathsOffered();
  fast_paths().store(paths, std::memory_order_relaxed);
  return paths;
}

void DelimiterSet::set(const String& delimiters) {
  // The same text as last time: the table stands.
  if (delimiters.c_str() == chars.c_str() && filled) return;
  if (filled && delimiters == chars) {
    chars = delimiters;  // share the caller's block, so the next call takes the quick test
    return;
  }
  chars = delimiters;
  ++generation;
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

// Splits text[begin, len) into words (see LineToWords) and hands each to emit(start, length),
// with start counted from text. marks holds a bit for each delimiter of text[begin, len), and
// every bit from len on is set (see mark_stops); begin < 64. Words begin where a delimiter is
// followed by another byte; only words that begin with a quote or "#" are looked at byte by
// byte.
template <typename Emit>
inline __attribute__((always_inline)) void split_marked(const char* text, std::size_t begin, std::size_t len,
                                                        const DelimiterSet& delims, bool comments,
                                                        const unsigned long long* marks, Emit emit) {
  const std::size_t words = len / 64 + 1;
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
    // The bytes before begin count as delimiters.
    const unsigned long long stop = w == 0 ? marks[0] | ((1ULL << begin) - 1) : marks[w];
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


// split_marked over a NUL-ended text; with padded, text[0, len + kPad) may be read.
template <typename Emit>
void split_words(const char* text, std::size_t len, const DelimiterSet& delims, bool comments, bool padded,
                 std::vector<unsigned long long>& bits, Emit emit) {
  len = mark_stops(text, len, delims, padded, bits);
  split_marked(text, 0, len, delims, comments, bits.data(), emit);
}

// The masks of the 64-byte blocks [from, to) of the 64-byte aligned buf (see TextBlockMasks)
// but their NUL masks, which mask_nuls makes; true when one of the bytes is a NUL.
// Lines are split from these masks only up to their line feed and their first NUL, so the
// stop bits of line feeds and NULs do not matter; special may mark "&" as well (a word that
// begins with it is then looked at in vain).
bool mask_blocks_table(const unsigned char* buf, std::size_t from, std::size_t to, const DelimiterSet& delims,
                       TextBlockMasks* out) {
  bool nul = false;
  for (std::size_t w = from; w < to; ++w) {
    const unsigned char* p = buf + 64 * w;
    unsigned long long lf = 0, stop = 0, special = 0;
    for (unsigned b = 0; b < 64; ++b) {
      const unsigned char c = p[b];
      lf |= static_cast<unsigned long long>(c == '\n') << b;
      stop |= static_cast<unsigned long long>(delims.table[c]) << b;
      special |= static_cast<unsigned long long>(c == '"' || c == '\'' || c == '#') << b;
      nul = nul || c == 0;
    }
    out[w].lf = lf;
    out[w].stop = stop;
    out[w].special = special;
  }
  return nul;
}

// The NUL masks of the 64-byte blocks [from, to) of the 64-byte aligned buf.
void mask_nuls(const unsigned char* buf, std::size_t from, std::size_t to, TextBlockMasks* out) {
  for (std::size_t w = from; w < to; ++w) {
    const unsigned char* p = buf + 64 * w;
    unsigned long long nul = 0;
#if defined(__SSE2__)
    for (int part = 0; part < 4; ++part) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      nul |= static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))))
             << (16 * part);
    }
#else
    for (unsigned b = 0; b < 64; ++b) nul |= static_cast<unsigned long long>(p[b] == 0) << b;
#endif
    out[w].nul = nul;
  }
}

// Sets half h (bits 32h to 32h + 31) of a mask.
inline void set_half(unsigned long long& mask, int h, unsigned bits) {
  std::memcpy(reinterpret_cast<unsigned char*>(&mask) + 4 * h, &bits, 4);
}

#if defined(__SSE2__)
// The same with N delimiter characters other than the line feed (list), 16 bytes at a time.
// Bytes whose value with bits 0 and 2 cleared is 0x22 are the double quote, the apostrophe,
// "#" and "&".
template <int N>
bool mask_blocks_sse2(const unsigned char* buf, std::size_t from, std::size_t to, const unsigned char* list,
                      TextBlockMasks* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i quoteBits = _mm_set1_epi8(static_cast<char>(0xfa)), quotes = _mm_set1_epi8(0x22);
  __m128i sets[N > 0 ? N : 1];
  for (int k = 0; k < N; ++k) sets[k] = _mm_set1_epi8(static_cast<char>(list[k]));
  __m128i least = _mm_set1_epi8(-1);  // the smallest byte value at each place
  for (std::size_t w = from; w < to; ++w) {
    const unsigned char* p = buf + 64 * w;
    unsigned long long lfBits = 0, stopBits = 0, specialBits = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      __m128i m = zero;
      for (int k = 0; k < N; ++k) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, sets[k]));
      least = _mm_min_epu8(least, v);
      const int shift = 16 * part;
      lfBits |= static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << shift;
      stopBits |= static_cast<unsigned long long>(static_cast<unsigned>(_mm_movemask_epi8(m))) << shift;
      specialBits |= static_cast<unsigned long long>(static_cast<unsigned>(
                         _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, quoteBits), quotes))))
                     << shift;
    }
    out[w].lf = lfBits;
    out[w].stop = stopBits;
    out[w].special = specialBits;
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0;
}

// The same 32 bytes at a time, for processors with AVX2. N < 0: each delimiter has a low half
// of its own and all are below 0x80, and list is a table of 16 bytes holding at each low half
// the delimiter with it (or a byte without it), so one shuffle and compare marks them all.
template <int N>
__attribute__((target("avx2"))) bool mask_blocks_avx2(const unsigned char* buf, std::size_t from, std::size_t to,
                                                      const unsigned char* list, TextBlockMasks* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i quoteBits = _mm256_set1_epi8(static_cast<char>(0xfa)), quotes = _mm256_set1_epi8(0x22);
  __m256i sets[N > 0 ? N : 1];
  for (int k = 0; k < N; ++k) sets[k] = _mm256_set1_epi8(static_cast<char>(list[k]));
  __m256i lookup = zero;
  if constexpr (N < 0) lookup = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(list)));
  __m256i least = _mm256_set1_epi8(-1);  // the smallest byte value at each place
  for (std::size_t w = from; w < to; ++w) {
    const unsigned char* p = buf + 64 * w;
    TextBlockMasks& o = out[w];
    for (int h = 0; h < 2; ++h) {
      const __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(p + 32 * h));
      __m256i m = zero;
      if constexpr (N < 0) m = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(lookup, v), v);
      for (int k = 0; k < N; ++k) m = _mm256_or_si256(m, _mm256_cmpeq_epi8(v, sets[k]));
      least = _mm256_min_epu8(least, v);
      set_half(o.lf, h, static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf))));
      set_half(o.stop, h, static_cast<unsigned>(_mm256_movemask_epi8(m)));
      set_half(o.special, h,
               static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(v, quoteBits), quotes))));
    }
  }
  return _mm256_movemask_epi8(_mm256_cmpeq_epi8(least, zero)) != 0;
}

template <int N>
bool mask_blocks_simd(const unsigned char* buf, std::size_t from, std::size_t to, const unsigned char* list,
                      TextBlockMasks* out, bool wide) {
  if (wide) return mask_blocks_avx2<N>(buf, from, to, list, out);
  return mask_blocks_sse2<N>(buf, from, to, list, out);
}
#endif

bool mask_blocks(const unsigned char* buf, std::size_t from, std::size_t to, const DelimiterSet& delims,
                 TextBlockMasks* out) {
#if defined(__SSE2__)
  if (delims.count >= 0) {
    unsigned char list[8];
    int n = 0;
    for (int k = 0; k < delims.count; ++k)
      if (delims.list[k] != '\n' && delims.list[k] != 0) list[n++] = delims.list[k];
    const bool wide = takes(kSkReaderWideMasks);
    if (n > 2 && wide) {
      // Three or more delimiters with low halves of their own: one lookup instead of n
      // compares. A NUL may be marked as a stop; that does not matter.
      unsigned char table[16];
      for (int k = 0; k < 16; ++k) table[k] = static_cast<unsigned char>(k ^ 1);
      bool distinct = true;
      for (int k = 0; k < n; ++k) {
        const int low = list[k] & 15;
        distinct = distinct && list[k] < 0x80 && table[low] == (low ^ 1);
        table[low] = list[k];
      }
      if (distinct) return mask_blocks_avx2<-1>(buf, from, to, table, out);
    }
    switch (n) {
      case 0: return mask_blocks_simd<0>(buf, from, to, list, out, wide);
      case 1: return mask_blocks_simd<1>(buf, from, to, list, out, wide);
      case 2: return mask_blocks_simd<2>(buf, from, to, list, out, wide);
      case 3: return mask_blocks_simd<3>(buf, from, to, list, out, wide);
      case 4: return mask_blocks_simd<4>(buf, from, to, list, out, wide);
      case 5: return mask_blocks_simd<5>(buf, from, to, list, out, wide);
      case 6: return mask_blocks_simd<6>(buf, from, to, list, out, wide);
      case 7: return mask_blocks_simd<7>(buf, from, to, list, out, wide);
      default: return mask_blocks_simd<8>(buf, from, to, list, out, wide);
    }
  }
#endif
  return mask_blocks_table(buf, from, to, delims, out);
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

SkFileReader::SkFileReader() : compressWords(takes(kSkReaderCompressWords)) {}

SkFileReader::SkFileReader(const SkFileReader&) : SkInputFile(), compressWords(takes(kSkReaderCompressWords)) {}

SkFileReader::~SkFileReader() = default;

bool SkFileReader::Open(const char* path) {
  lineNumber = 0;
  compressWords = takes(kSkReaderCompressWords);
  return SkInputFile::Open(path);
}

bool SkFileReader::AssignToOpen(FILE* fp, const char* name) {
  compressWords = takes(kSkReaderCompressWords);
  return SkInputFile::Assign(fp, name);
}

String SkFileReader::CurrentLine() const {
  if (!lineKept) {
    // The line still lies in the read-ahead buffer (or is empty): copy it now.
    if (lineLength == 0)
      StringBuffer::clear(currentLine);
    else
      StringBuffer::assign(currentLine, lineText, lineLength);
    lineText = currentLine.c_str();
    lineKept = true;
  }
  return currentLine;
}

namespace {
bool blank(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }

// Trims blanks from both ends of text[0, n).
inline __attribute__((always_inline)) void trim_span(char*& text, int& n) {
  while (n > 0 && blank(*text)) ++text, --n;
  while (n > 0 && blank(text[n - 1])) --n;
}

// Blocks masked ahead at a time.
constexpr std::size_t kMaskBatch = 32;
// Room for the words of a line shorter than 64 bytes (at most 32).
constexpr std::size_t kShortLineWords = 64;

using Bits = unsigned long long;

// The line reader's hot path is built twice on x86-64: for any processor and for those with
// the bit-manipulation instructions (chosen when the library loads; with GCC, whose clones of a
// member function link from other libraries).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__)
#define OXU_READER_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define OXU_READER_CLONES
#endif

// The 64 bits from bit s (s < 64) of the 128-bit string hi:lo.
inline Bits window(Bits lo, Bits hi, unsigned s) { return (lo >> s) | ((hi << 1) << (63 - s)); }
inline unsigned low_bit(Bits x) { return static_cast<unsigned>(__builtin_ctzll(x)); }    // x != 0
inline unsigned high_bit(Bits x) { return 63u - static_cast<unsigned>(__builtin_clzll(x)); }  // x != 0

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Processors with byte compression in their 512-bit instructions turn the two masks of a short
// line into its words without a loop.
#define OXU_COMPRESS_WORDS 1

bool has_word_compress() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vl");
}

// Writes the count (<= 32) words bounded by the set bits of starts and ends (the k-th of each
// bound the k-th word) to out as pairs of ints {start, end}; out has room for 32 words.
__attribute__((target("avx512vbmi2,avx512vl,avx512bw,avx512f"), noinline)) void words_from_masks(
    unsigned long long starts, unsigned long long ends, int count, void* out) {
  const __m512i places = _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44,
                                         43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24,
                                         23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1,
                                         0);
  const __m512i s = _mm512_maskz_compress_epi8(starts, places);
  const __m512i e = _mm512_maskz_compress_epi8(ends, places);
  // Start and end bytes side by side, widened to ints: eight words in each 64 bytes.
  const __m128i s0 = _mm512_maskz_extracti32x4_epi32(0xf, s, 0), e0 = _mm512_maskz_extracti32x4_epi32(0xf, e, 0);
  char* to = static_cast<char*>(out);
  _mm512_storeu_si512(to, _mm512_maskz_cvtepu8_epi32(0xffff, _mm_unpacklo_epi8(s0, e0)));
  if (count > 8) _mm512_storeu_si512(to + 64, _mm512_maskz_cvtepu8_epi32(0xffff, _mm_unpackhi_epi8(s0, e0)));
  if (count > 16) {
    const __m128i s1 = _mm512_maskz_extracti32x4_epi32(0xf, s, 1), e1 = _mm512_maskz_extracti32x4_epi32(0xf, e, 1);
    _mm512_storeu_si512(to + 128, _mm512_maskz_cvtepu8_epi32(0xffff, _mm_unpacklo_epi8(s1, e1)));
    if (count > 24) _mm512_storeu_si512(to + 192, _mm512_maskz_cvtepu8_epi32(0xffff, _mm_unpackhi_epi8(s1, e1)));
  }
}
#else
bool has_word_compress() { return false; }
#endif

// Splits text[0, n), n < 64, into words by the rules of split_marked, from a bit for each of
// its bytes in stop (delimiters), special (double quotes, apostrophes, "#"; other bytes
// marked there are ordinary) and nul (the text ends at its first NUL); bits from n on mean
// nothing. Writes the words to out as Word{start, end} (two ints) and returns their number;
// out must have room for 32 words (the most a line shorter than 64 bytes holds). With
// compress, words_from_masks may write them.
// A word begins after a delimiter and ends at the next one: the k-th set bit of starts and the
// k-th of ends bound the k-th word. Only words that begin with a quote or "#" are looked at;
// they change the two masks, which are then read off in one pass.
template <typename Word>
inline __attribute__((always_inline)) int split_window(const char* text, unsigned n, Bits stop, Bits special,
                                                       Bits nul, bool comments, bool compress, Word* out) {
  Bits inText = (1ULL << n) - 1;
  nul &= inText;
  if (nul != 0) inText = (nul & (0 - nul)) - 1;
  stop |= ~inText;
  special &= inText;
  Bits starts = ~stop & ((stop << 1) | 1);
  Bits ends = stop & ~((stop << 1) | 1);
  for (Bits marked = starts & special; marked != 0;) {
    const unsigned i = low_bit(marked);  // i < n, so i < 63
    const Bits before = (1ULL << i) - 1;
    const char c = text[i];
    if (c == '"' || c == '\'') {
      // A quoted word: up to the next same quote.
      Bits closing = special & ~((2ULL << i) - 1);
      while (closing != 0 && text[low_bit(closing)] != c) closing &= closing - 1;
      if (closing == 0) {
        // An open quote takes the rest of the text but the delimiters at its end.
        starts = (starts & before) | (2ULL << i);
        ends = (ends & before) | (2ULL << high_bit(~stop));
        break;
      }
      // The word ends at the closing quote j; scanning goes on after it, and a word may begin
      // right there.
      const unsigned j = low_bit(closing);
      const Bits through = (2ULL << j) - 1;  // bytes 0 to j
      starts = (starts & (before | ~through)) | (2ULL << i) | (~stop & (2ULL << j));
      ends = (ends & (before | ~((4ULL << j) - 1))) | (1ULL << j);
      marked = starts & special & ~through;
      continue;
    }
    if (c == '#' && comments) {  // the rest of the line is a comment
      starts &= before;
      ends &= before;
      break;
    }
    marked &= marked - 1;  // an ordinary word
  }
  const int count = __builtin_popcountll(starts);
#if defined(OXU_COMPRESS_WORDS)
  if (count > 2 && compress) {
    words_from_masks(starts, ends, count, out);
    return count;
  }
#else
  (void)compress;
#endif
  for (Word* w = out; starts != 0; starts &= starts - 1, ends &= ends - 1, ++w)
    *w = Word{static_cast<int>(low_bit(starts)), static_cast<int>(low_bit(ends))};
  return count;
}
}  // namespace

// Records a word of the current line; the words end here when no more memory can be had.
inline void SkFileReader::add_word(std::size_t p, std::size_t n) {
  const std::size_t count = static_cast<std::size_t>(wordsFound);
  if (count == spans.size()) {
    if (count >= 0x7ffffffe) return;
    try {
      spans.resize(std::max<std::size_t>(16, 2 * spans.size()));
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  spans[count] = Span{static_cast<int>(p), clamp_length(p + n)};
  ++wordsFound;
}

void SkFileReader::SplitCurLine(const String& delimiters, bool comments, bool padded) {
  wordsFound = 0;
  if (delimiters.c_str() != delimiterSet.chars.c_str() || !delimiterSet.filled) delimiterSet.set(delimiters);
  const int len = currentLine.GetLength();
  if (!padded && len > 0) {
    // Room after the text for the 16-byte compares (the block is kept from line to line).
    padded = StringBuffer::extend(currentLine, static_cast<int>(kPad)) != nullptr;
    StringBuffer::commit(currentLine, len);
  }
  split_words(currentLine.c_str(), static_cast<std::size_t>(len), delimiterSet, comments, padded, stops,
              [this](std::size_t p, std::size_t n) { add_word(p, n); });
}

bool SkFileReader::prepare_masks() {
  if (spans.size() < kShortLineWords) {  // room for the words of a short line
    try {
      spans.resize(kShortLineWords);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  const std::size_t blocks = (static_cast<std::size_t>(end) + 63) / 64;
  if (masks.size() < blocks + 1) {
    try {
      masks.resize(blocks + 1);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  masks[blocks] = TextBlockMasks{0, 0, 0, 0};  // read after a line in the last block
  maskedFill = fills;
  maskedSet = delimiterSet.generation;
  maskedBlocks = 0;
  nulsMasked = false;
  return true;
}

void SkFileReader::mask_to(std::size_t w) {
  const std::size_t blocks = (static_cast<std::size_t>(end) + 63) / 64;
  const std::size_t to = std::min(blocks, std::max(w + 1, maskedBlocks + kMaskBatch));
  if (maskedBlocks >= to) return;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buffer);
  if (mask_blocks(bytes, maskedBlocks, to, delimiterSet, masks.data()) || nulsMasked) {
    // NUL masks from the first NUL of the fill on; those of the blocks before are empty.
    if (!nulsMasked) {
      for (std::size_t b = 0; b < maskedBlocks; ++b) masks[b].nul = 0;
      nulsMasked = true;
    }
    mask_nuls(bytes, maskedBlocks, to, masks.data());
  }
  // The bytes after the end of the data hold nothing.
  if (to == blocks && end % 64 != 0) {
    masks[blocks - 1].lf &= (1ULL << (end % 64)) - 1;
    masks[blocks - 1].nul &= (1ULL << (end % 64)) - 1;
  }
  maskedBlocks = to;
}

long SkFileReader::find_line_feed(std::size_t first) {
  const std::size_t blocks = (static_cast<std::size_t>(end) + 63) / 64;
  std::size_t w = first / 64;
  Bits x = masks[w].lf & (~0ULL << (first % 64));
  while (x == 0) {
    if (++w >= blocks) return -1;  // the line goes on past the buffer
    if (w >= maskedBlocks) mask_to(w);
    x = masks[w].lf;
  }
  return static_cast<long>(64 * w + low_bit(x));
}

void SkFileReader::split_buffered(std::size_t at, std::size_t n, bool comments) {
  // The words of buffer[at, at + n), from the stop masks of its blocks; the line's last block
  // gets the bits from the line's end on.
  wordsFound = 0;
  if (spans.size() < n) {  // a line of n bytes holds at most n words
    try {
      spans.resize(std::max(n, 2 * spans.size()));
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  const std::size_t base = at / 64;
  const std::size_t begin = at % 64;
  const std::size_t len = begin + n;
  const std::size_t last = base + len / 64;  // masked: the line's end lies in it or before it
  Span* out = spans.data();
  int count = 0;
  Bits nul = 0;
  if (nulsMasked)
    for (std::size_t b = base; b <= last; ++b) nul |= masks[b].nul;
  if (nul != 0) {
    // A NUL in the line's blocks: the words end at the first NUL of the line, which ends the
    // text (the buffer is padded after it).
    const char* line = buffer + at;
    if (const void* z = std::memchr(line, 0, n)) {
      const std::size_t upTo = static_cast<std::size_t>(static_cast<const char*>(z) - line);
      mark_stops(line, upTo, delimiterSet, true, stops);
      split_marked(line, 0, upTo, delimiterSet, comments, stops.data(),
                   [out, &count](std::size_t p, std::size_t k) {
                     out[count++] = Span{static_cast<int>(p), static_cast<int>(p + k)};
                   });
      wordsFound = count;
      return;
    }
  }
  if (stops.size() < last - base + 1) {
    try {
      stops.resize(std::max(last - base + 1, 2 * stops.size()));
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  for (std::size_t b = base; b <= last; ++b) stops[b - base] = masks[b].stop;
  stops[last - base] |= ~0ULL << (len % 64);
  split_marked(buffer + 64 * base, begin, len, delimiterSet, comments, stops.data(),
               [out, &count, begin](std::size_t p, std::size_t k) {
                 out[count++] = Span{static_cast<int>(p - begin), static_cast<int>(p - begin + k)};
               });
  wordsFound = count;
}

inline __attribute__((always_inline)) int SkFileReader::split_short(const char* text, int n, bool comments) {
  // The line's masks were made with its line feed's block; the bits of the next block past the
  // line are not looked at.
  const std::size_t at = static_cast<std::size_t>(text - buffer);
  const TextBlockMasks* m = masks.data() + at / 64;
  const unsigned s = static_cast<unsigned>(at % 64);
  const Bits nul = nulsMasked && (m[0].nul | m[1].nul) != 0 ? window(m[0].nul, m[1].nul, s) : 0;
  return split_window(text, static_cast<unsigned>(n), window(m[0].stop, m[1].stop, s),
                      window(m[0].special, m[1].special, s), nul, comments, compressWords, spans.data());
}

inline __attribute__((always_inline)) Bits SkFileReader::line_feeds_at(std::size_t first) {
  const std::size_t w = first / 64;
  if (w + 1 >= maskedBlocks) {
    maskedBlocks = std::max(maskedBlocks, w);  // blocks before the line's are not needed
    mask_to(w + 1);
  }
  const TextBlockMasks* m = masks.data() + w;
  return window(m[0].lf, m[1].lf, static_cast<unsigned>(first % 64));
}

inline __attribute__((always_inline)) int SkFileReader::take_line(std::size_t first, std::size_t lf) {
  pos = static_cast<int>(lf + 1);
  int n = static_cast<int>(lf - first);
  if (n > 0 && buffer[lf - 1] == '\r') --n;
  return n;
}

void SkFileReader::next_stamp() {
  if (++lineStamp == 0) {  // the stamp wrapped: no made String may look current
    std::fill(madeFor.begin(), madeFor.end(), 0u);
    lineStamp = 1;
  }
}

OXU_READER_CLONES int SkFileReader::ReadLine(const String& delimiters, bool skipComments, bool trim, bool afterMarker) {
  // The common case: the next line lies whole in the masked part of the buffer, within 64 bytes
  // of its start, and the delimiters are those the masks were made for.
  if (!afterMarker && delimiters.c_str() == delimiterSet.chars.c_str() && maskedFill == fills &&
      maskedSet == delimiterSet.generation) {
    for (;;) {
      if (pos >= end) break;
      const std::size_t first = static_cast<std::size_t>(pos);
      const Bits lfBits = line_feeds_at(first);
      if (lfBits == 0) break;
      char* text = buffer + first;
      int n = take_line(first, first + low_bit(lfBits));
      count_line(lineNumber);
      if (trim) trim_span(text, n);
      if (skipComments && (n == 0 || text[0] == '#') && !drained()) continue;
      next_stamp();
      lent = true;
      lineText = text;
      lineLength = n;
      lineKept = false;
      wordsFound = split_short(text, n, skipComments);
      if (wordsFound == 0 && drained()) return -1;
      return wordsFound;
    }
  }
  return read_line(delimiters, skipComments, trim, afterMarker);
}

int SkFileReader::read_line(const String& delimiters, bool skipComments, bool trim, bool afterMarker) {
  wordsFound = 0;
  next_stamp();
  lent = false;  // the last line's bytes are no longer needed
  lineText = "";
  lineLength = 0;
  lineKept = false;
  if (!opened || drained()) return -1;
  if (delimiters.c_str() != delimiterSet.chars.c_str() || !delimiterSet.filled) delimiterSet.set(delimiters);

  // Lines are found, trimmed and skipped in place in the read-ahead buffer; a line that is not
  // there whole is read into currentLine. A line that ends within 64 bytes of its start is
  // short: its bits lie in two blocks.
  char* text = nullptr;
  int n = 0;
  bool inBuffer = false, isShort = false;
  for (;;) {
    inBuffer = isShort = false;
    if (pos < end && ((maskedFill == fills && maskedSet == delimiterSet.generation) || prepare_masks())) {
      const std::size_t first = static_cast<std::size_t>(pos);
      const Bits lfBits = line_feeds_at(first);
      const long lf = lfBits != 0 ? static_cast<long>(first + low_bit(lfBits)) : find_line_feed(first);
      if (lf >= 0) {
        inBuffer = true;
        isShort = lfBits != 0;
        text = buffer + first;
        n = take_line(first, static_cast<std::size_t>(lf));
      }
    }
    if (!inBuffer) {
      SkInputFile::ReadLine(currentLine, true);
      text = const_cast<char*>(currentLine.c_str());
      n = currentLine.GetLength();
    }
    count_line(lineNumber);
    if (trim) trim_span(text, n);
    if (!skipComments || (n > 0 && text[0] != '#') || drained()) break;
  }
  if (!inBuffer || afterMarker) {
    keep_line(text, n, inBuffer, delimiters, skipComments, trim, afterMarker);
  } else {
    // The line stays in the buffer until the next read; CurrentLine() copies it when asked.
    lent = true;
    lineText = text;
    lineLength = n;
    if (isShort)
      wordsFound = split_short(text, n, skipComments);
    else
      split_buffered(static_cast<std::size_t>(text - buffer), static_cast<std::size_t>(n), skipComments);
  }
  if (wordsFound == 0 && drained()) return -1;
  return wordsFound;
}

void SkFileReader::keep_line(char* text, int n, bool inBuffer, const String& delimiters, bool comments, bool trim,
                             bool afterMarker) {
  if (inBuffer) {
    if (n > 0)
      StringBuffer::assign(currentLine, text, n);
    else
      StringBuffer::clear(currentLine);
  } else {
    StringBuffer::keep(currentLine, static_cast<int>(text - currentLine.c_str()), n);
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
  }
  SplitCurLine(delimiters, comments, false);
  lineText = currentLine.c_str();
  lineLength = currentLine.GetLength();
  lineKept = true;
}

const String& SkFileReader::word_string(int i) {
  const std::size_t w = static_cast<std::size_t>(i);
  if (made.size() <= w) {
    made.resize(std::max<std::size_t>(w + 1, 2 * made.size()));
    madeFor.resize(made.size(), 0);
  }
  if (madeFor[w] != lineStamp) {
    const Span s = spans[w];
    if (s.end == s.start)
      made[w] = String();
    else
      StringBuffer::assign(made[w], lineText + s.start, s.end - s.start);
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
  if (s.end == s.start) return nullptr;
  const std::size_t n = static_cast<std::size_t>(s.end - s.start);
  char* out = scratch;
  if (n >= room) {
    big.resize(n + 1);
    out = big.data();
  }
  std::memcpy(out, lineText + s.start, n);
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
    if (equal_word(lineText + s.start, static_cast<std::size_t>(s.end - s.start), word.c_str(), exact)) return w;
  }
  return -1;
}

int SkFileReader::FindLastWord(String word, bool exact) {
  for (int w = wordsFound - 1; w >= 0; --w) {
    const Span s = spans[static_cast<std::size_t>(w)];
    if (equal_word(lineText + s.start, static_cast<std::size_t>(s.end - s.start), word.c_str(), exact)) return w;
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
bool leading_number(const char* text, double& number) { return oxu::number_prefix(text, number) > 0; }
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
