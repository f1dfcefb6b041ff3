/*
 * Builds text in a fixed buffer and hands it to the output file in large blocks. The writers
 * reserve their worst case with room(), write at pos_ and move it on; flush() then passes the
 * block to the file and starts again at 0. Doubles go through format_lf, which rounds the fraction
 * itself below 2^53 and leaves larger values to std::to_chars. A failed write is kept in failed_,
 * not returned by the writers, so failed() is complete once close() has sent the last block.
 */
#include "project/formats/TextOut.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace oxu::formats {

namespace {

__extension__ typedef unsigned __int128 u128;

// The six decimals of f (0 <= f < 1) rounded as printf rounds: to nearest, ties to even, from
// the exact binary value. The result may be 1000000 (carry into the integer part).
std::uint32_t six_decimals(double f) {
  std::uint64_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const int exp = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
  if (exp == 0 && frac == 0) return 0;
  // A normal double has a leading 1 bit that is not stored; a subnormal one has none. For f = 0.5,
  // exp is 1022, so m = 2^52 and shift = 53, and q becomes 500000.
  const std::uint64_t m = exp == 0 ? frac : frac | (std::uint64_t{1} << 52);
  const int shift = exp == 0 ? 1074 : 1075 - exp;  // f = m / 2^shift, shift >= 53 as f < 1
  if (shift >= 127) return 0;  // below 2^-74: far under half a millionth
  const u128 p = static_cast<u128>(m) * 1000000u;  // below 2^73
  std::uint64_t q = static_cast<std::uint64_t>(p >> shift);
  const u128 rem = p & ((static_cast<u128>(1) << shift) - 1);
  const u128 half = static_cast<u128>(1) << (shift - 1);
  // On a tie the even neighbour wins: 0.0078125 gives 7812.5 and stays 7812, while 0.0234375 gives
  // 23437.5 and becomes 23438.
  if (rem > half || (rem == half && (q & 1))) ++q;
  return static_cast<std::uint32_t>(q);
}

}  // namespace

char* format_lf(char* dst, double value) {
  if (!std::isfinite(value)) {
    // printf spells these "nan", "-nan", "inf" and "-inf".
    if (std::signbit(value)) *dst++ = '-';
    std::memcpy(dst, std::isnan(value) ? "nan" : "inf", 3);
    return dst + 3;
  }
  const double a = std::fabs(value);
  if (a < 9007199254740992.0) {
    // Below 2^53 the integer part and the fraction split exactly; only the fraction is rounded.
    std::uint64_t whole = static_cast<std::uint64_t>(a);
    std::uint32_t decimals = six_decimals(a - static_cast<double>(whole));
    // 1.9999999 rounds to a full million, so it must become 2.000000.
    if (decimals == 1000000) ++whole, decimals = 0;
    char* end = dst;
    // The sign bit is tested, not value < 0, so that -0.0 comes out as "-0.000000".
    if (std::signbit(value)) *end++ = '-';
    end = std::to_chars(end, end + 24, whole).ptr;
    *end++ = '.';
    // Filled from the right, so leading zeros are kept: 42 gives "000042".
    for (int i = 5; i >= 0; --i, decimals /= 10) end[i] = static_cast<char>('0' + decimals % 10);
    return end + 6;
  }
  return std::to_chars(dst, dst + kMaxLf, value, std::chars_format::fixed, 6).ptr;
}

void append_lf(std::string& out, double value) {
  char tmp[kMaxLf];
  out.append(tmp, format_lf(tmp, value));
}

void append_d(std::string& out, int value) {
  char tmp[16];
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, value);
  out.append(tmp, res.ptr);
}

TextOut::TextOut() : buf_(new char[kCapacity]) {}

bool TextOut::open(const std::string& path, bool compressed) {
  close();
  pos_ = 0;
  // This clears a failure of the file before, so read failed() before opening the next one.
  failed_ = false;
  return file_.Open(path.c_str(), compressed, false);
}

std::string TextOut::name() const {
  const std::string p = path();
  const auto at = p.find_last_of('/');
  return at == std::string::npos ? p : p.substr(at + 1);
}

void TextOut::flush() {
  std::size_t done = 0;
  // A write may take fewer bytes than it was given, so the loop goes on from done until the block
  // is out.
  while (file_.isOpened() && done < pos_) {
    const int wrote = file_.WriteRawBytes(buf_.get() + done, static_cast<int>(pos_ - done));
    if (wrote <= 0) {
      failed_ = true;
      break;
    }
    done += static_cast<std::size_t>(wrote);
  }
  // Reset after a failure too: the unwritten rest is dropped, and the buffer has room again.
  pos_ = 0;
}

bool TextOut::close() {
  flush();
  return file_.Close();
}

TextOut& TextOut::d(int v) {
  room(16);
  pos_ = static_cast<std::size_t>(std::to_chars(buf_.get() + pos_, buf_.get() + pos_ + 16, v).ptr - buf_.get());
  return *this;
}

TextOut& TextOut::text(std::string_view s) {
  for (char c : s) {
    // Short texts are the rule; a long one simply flushes as it goes.
    room(2);
    if (c == '\n') buf_[pos_++] = '\r';
    buf_[pos_++] = c;
  }
  return *this;
}

TextOut& TextOut::lf_each(std::span<const double> values) {
  for (double v : values) lf(v).blank();
  return *this;
}

TextOut& TextOut::lf_between(std::span<const double> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) blank();
    lf(values[i]);
  }
  return *this;
}

TextOut& TextOut::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The first vsnprintf uses up args, so a second pass for a long text needs its own copy.
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return *this;
  }
  // n leaves out the closing zero: 511 characters still fit in small, 512 do not.
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    return text(std::string_view(small, static_cast<std::size_t>(n)));
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, again);
  va_end(again);
  return text(std::string_view(big.data(), static_cast<std::size_t>(n)));
}

std::string general_ref(std::string_view name, bool prefixed) {
  std::string ref = prefixed ? "..\\GENERAL\\" : "";
  ref += name;
  return ref;
}

}  // namespace oxu::formats
