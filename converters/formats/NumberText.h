// The text of a value in a converted file and the "%lf" text of a double, as printf writes them
// in the "C" locale, and the digits of whole numbers: inline, as every value of a converted file
// goes through them.
//
// A value is written as "%lf" (six decimals), except where "%lf" would keep fewer than six of its
// significant digits: a value that is not zero and below 0.1 in size is written as "%e"
// (1.234000e-05, seven significant digits). Every value then keeps at least six significant
// digits, a model's values a million times smaller keep the same digits, every other value keeps
// the bytes "%lf" gives, and C's strtod and atof, and the system's own readers, read both forms.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace oxu::formats {

// Longest "%lf" text of a double: 309 digits, the sign, the point and six decimals.
constexpr std::size_t kMaxLf = 320;

namespace digits {

// "00" to "99".
inline constexpr auto kPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) t[2 * i] = static_cast<char>('0' + i / 10), t[2 * i + 1] = static_cast<char>('0' + i % 10);
  return t;
}();

inline char* two_digits(char* dst, std::uint32_t v) {
  std::memcpy(dst, kPairs.data() + 2 * v, 2);
  return dst + 2;
}

// "0" to "999": their digits, then the number of digits in the last byte.
inline constexpr auto kSmallWhole = [] {
  std::array<std::uint32_t, 1000> t{};
  for (unsigned i = 0; i < 1000; ++i) {
    const unsigned n = i >= 100 ? 3 : i >= 10 ? 2 : 1;
    std::uint32_t digits = 0;
    for (unsigned k = 0, v = i; k < n; ++k, v /= 10) digits |= (static_cast<std::uint32_t>('0') + v % 10) << (8 * (n - 1 - k));
    t[i] = digits | n << 24;
  }
  return t;
}();

// v (below 1000) without leading zeros. Four bytes are stored: room for them is needed, and
// the byte after the digits is left for the caller to write.
inline char* small_digits(char* end, std::uint32_t v) {
  const std::uint32_t t = kSmallWhole[v];
  const char bytes[4] = {static_cast<char>(t), static_cast<char>(t >> 8), static_cast<char>(t >> 16), 0};
  std::memcpy(end, bytes, 4);
  return end + (t >> 24);
}

// v (below 1000) as three digits.
inline char* three_digits(char* end, std::uint32_t v) {
  *end = static_cast<char>('0' + v / 100);
  return two_digits(end + 1, v % 100);
}

// v without leading zeros, in groups of three digits below 10^9 (the common sizes of counts,
// numbers and coordinates). Writes up to four bytes past the digits' end below 10^9.
inline __attribute__((always_inline)) char* uint_digits(char* end, std::uint64_t v) {
  if (v < 1000) return small_digits(end, static_cast<std::uint32_t>(v));
  if (v < 1000000) {
    const auto w = static_cast<std::uint32_t>(v);
    return three_digits(small_digits(end, w / 1000), w % 1000);
  }
  if (v < 1000000000) {
    const auto w = static_cast<std::uint32_t>(v);
    end = small_digits(end, w / 1000000);
    end = three_digits(end, w / 1000 % 1000);
    return three_digits(end, w % 1000);
  }
  return std::to_chars(end, end + 24, v).ptr;
}

// v as "%d": the sign where negative, then the digits (the magnitude of the most negative int
// too). Up to fifteen bytes are stored: room for them is needed.
inline __attribute__((always_inline)) char* int_digits(char* end, int v) {
  *end = '-';
  end += v < 0;
  const std::uint32_t magnitude = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  return uint_digits(end, magnitude);
}

// The whole part without leading zeros, the point and six decimals.
inline __attribute__((always_inline)) char* whole_and_decimals(char* end, std::uint64_t whole, std::uint32_t decimals) {
  end = uint_digits(end, whole);
  *end = '.';
  const std::uint32_t lo = decimals % 10000;
  two_digits(end + 1, decimals / 10000);
  two_digits(end + 3, lo / 100);
  two_digits(end + 5, lo % 100);
  return end + 7;
}

}  // namespace digits

// format_lf() for the values outside 4 <= |value| < 2^44.
char* format_lf_other(char* dst, double value);
// format_value() for the values outside 4 <= |value| < 2^44.
char* format_value_other(char* dst, double value);
// Writes value as printf("%e") writes it in the "C" locale into dst (room for kMaxLf bytes), for
// a value that is not zero and below 1 in size; returns the end of the text.
char* format_small_e(char* dst, double value);

namespace digits {

// "%lf" of a value of 4 <= |value| < 2^44, whose bits and biased exponent are given.
inline __attribute__((always_inline)) char* common_lf(char* dst, std::uint64_t bits, int exp) {
  // value = m / 2^shift with 9 <= shift <= 50. The whole part and the fraction split exactly,
  // and the fraction in millionths, f * 10^6 / 2^shift = f * 15625 / 2^(shift - 6), fits 64
  // bits. Rounded to nearest, ties to even, as printf rounds, without a branch: the rounding
  // goes either way as often as not.
  *dst = '-';
  char* end = dst + (bits >> 63);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const int shift = 1075 - exp;
  std::uint64_t whole = m >> shift;
  const std::uint64_t p = (m & ((std::uint64_t{1} << shift) - 1)) * 15625u;
  const int s = shift - 6;
  std::uint64_t decimals = p >> s;
  const std::uint64_t rem = p & ((std::uint64_t{1} << s) - 1), half = std::uint64_t{1} << (s - 1);
  decimals += static_cast<std::uint64_t>(rem > half) | (static_cast<std::uint64_t>(rem == half) & decimals);
  if (decimals == 1000000) ++whole, decimals = 0;
  return whole_and_decimals(end, whole, static_cast<std::uint32_t>(decimals));
}

}  // namespace digits

// Writes value as printf("%lf") writes it in the "C" locale into dst (room for kMaxLf bytes);
// returns the end of the text. For texts that must keep that form whatever the value (names made
// of a time); values in files take format_value().
inline char* format_lf(char* dst, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int exp = static_cast<int>((bits >> 52) & 0x7ff);
  if (exp < 1023 + 2 || exp >= 1023 + 44) return format_lf_other(dst, value);
  return digits::common_lf(dst, bits, exp);
}

// True when a value is written in exponent form: not zero, and below 0.1 in size (NaN is not).
inline bool written_as_e(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // The size's bits, less one: zero (either sign) wraps to the top.
  constexpr std::uint64_t kTenth = 0x3FB999999999999AULL;  // the bits of 0.1
  return (bits & ~(std::uint64_t{1} << 63)) - 1 < kTenth - 1;
}

// Writes the text of a value in a converted file (see above) into dst (room for kMaxLf bytes);
// returns the end of the text.
inline char* format_value(char* dst, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int exp = static_cast<int>((bits >> 52) & 0x7ff);
  if (exp < 1023 + 2 || exp >= 1023 + 44) return format_value_other(dst, value);
  return digits::common_lf(dst, bits, exp);
}

// Writes each of values[0, n) as format_value() does, each followed by the first `tailLength` (1 to
// 4) bytes of `tail`; returns the end of the text. Room is needed for kMaxLfRun bytes a value, or
// kShortLfRun when no value is 10^16 or more in size, infinite or NaN. Runs of values are
// formatted several at a time where the processor can.
constexpr std::size_t kMaxLfRun = kMaxLf + 4, kShortLfRun = 32;
char* format_lf_run(char* dst, const double* values, std::size_t n, const char (&tail)[4], int tailLength);

// Lets format_lf_run() format eight values side by side where the processor can (the default),
// or makes it take the one-by-one path that runs everywhere (allowed false), so that tests can
// compare both on one machine. Answers whether the eight-at-a-time path is taken now.
bool use_lf_run_by_eight(bool allowed);

}  // namespace oxu::formats
