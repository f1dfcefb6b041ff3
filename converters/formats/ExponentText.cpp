// The exponent form of the values below 0.1 (format_small_e()), and format_value() for the values
// its inline path leaves.
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "converters/formats/NumberText.h"

namespace oxu::formats {

namespace {

__extension__ typedef unsigned __int128 u128;

// 5^p for p <= 32 (below 2^75: times a 53-bit mantissa it fits 128 bits).
constexpr auto kFives = [] {
  std::array<u128, 33> t{};
  t[0] = 1;
  for (std::size_t p = 1; p < t.size(); ++p) t[p] = t[p - 1] * 5;
  return t;
}();

// m * 10^p / 2^shift (shift > p) rounded to nearest, ties to even: m * 5^p / 2^(shift - p), exact
// in 128 bits.
std::uint64_t scaled(std::uint64_t m, int p, int shift) {
  const u128 x = static_cast<u128>(m) * kFives[static_cast<std::size_t>(p)];
  const int t = shift - p;
  if (t >= 128) return 0;
  const u128 q = x >> t;
  const u128 rem = x & ((static_cast<u128>(1) << t) - 1), half = static_cast<u128>(1) << (t - 1);
  return static_cast<std::uint64_t>(q) + (static_cast<std::uint64_t>(rem > half) |
                                          (static_cast<std::uint64_t>(rem == half) & static_cast<std::uint64_t>(q)));
}

}  // namespace

char* format_small_e(char* dst, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int exp = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
  // value = m / 2^shift; 2^e2 <= |value| < 2^(e2 + 1).
  const std::uint64_t m = exp == 0 ? frac : frac | (std::uint64_t{1} << 52);
  const int shift = exp == 0 ? 1074 : 1075 - exp;
  const int e2 = 63 - __builtin_clzll(m) - shift;
  // The power of ten k of the first digit is floor(e2 log10 2) or one more; the estimate below
  // is that or one less (78914 / 2^18 is just above log10 2, and e2 < 0). The seven digits are
  // |value| * 10^(6 - k), rounded: seven digits and more mean k is still short. A value that
  // rounds up to the next power of ten (9.9999996e-03) gives 10^7 with its own k, and 10^6 with
  // one more: 1.000000e-02, as printf writes it. The products are exact down to about 1e-26;
  // smaller values take the library's conversion.
  int k = (e2 * 78914) >> 18;
  if (6 - k > 32) return std::to_chars(dst, dst + kMaxLf, value, std::chars_format::scientific, 6).ptr;
  std::uint64_t q = scaled(m, 6 - k, shift);
  while (q >= 10000000) {
    ++k;
    q = scaled(m, 6 - k, shift);
  }
  *dst = '-';
  char* end = dst + (bits >> 63);
  const auto first = static_cast<std::uint32_t>(q / 1000000), rest = static_cast<std::uint32_t>(q % 1000000);
  end[0] = static_cast<char>('0' + first);
  end[1] = '.';
  const std::uint32_t lo = rest % 10000;
  digits::two_digits(end + 2, rest / 10000);
  digits::two_digits(end + 4, lo / 100);
  digits::two_digits(end + 6, lo % 100);
  end[8] = 'e';
  end[9] = k < 0 ? '-' : '+';
  const auto power = static_cast<std::uint32_t>(k < 0 ? -k : k);  // two digits at least, as printf
  if (power >= 100) return digits::three_digits(end + 10, power);
  return digits::two_digits(end + 10, power);
}

char* format_value_other(char* dst, double value) {
  if (!written_as_e(value)) return format_lf_other(dst, value);
  return format_small_e(dst, value);
}

}  // namespace oxu::formats
