// format_lf_run(): the texts of a run of values (format_value()). On processors with AVX-512 eight
// values are worked out side by side (the split into the whole part and the rounded millionths,
// and their digits), and only their bytes are put in place one value at a time; values outside the
// common range (4 <= |value| < 10^8), the small ones written in exponent form among them, take
// format_value().
#include <atomic>
#include <cstdint>
#include <cstring>

#include "converters/formats/NumberText.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace oxu::formats {

namespace {

char* run_one_by_one(char* dst, const double* values, std::size_t n, std::uint32_t tail, int tailLength) {
  for (std::size_t i = 0; i < n; ++i) {
    dst = format_value(dst, values[i]);
    std::memcpy(dst, &tail, 4);
    dst += tailLength;
  }
  return dst;
}

#if defined(__x86_64__)

#define OXU_AVX512 __attribute__((target("avx512f,avx512dq")))

// The masked AVX-512 intrinsics of GCC 12 take an undefined vector for the lanes left alone,
// which its own flow analysis then reports as "may be used uninitialized" in the functions below.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// x / 100 for x below 10^8: 42949673 = ceil(2^32 / 100) errs by under 0.001 there, and no
// remainder of 100 comes that close to the next whole number.
OXU_AVX512 inline __m512i div100(__m512i x) {
  return _mm512_srli_epi64(_mm512_mul_epu32(x, _mm512_set1_epi64(42949673)), 32);
}

// x below 100 as its two digits, tens in the low byte.
OXU_AVX512 inline __m512i two_digits(__m512i x) {
  const __m512i tens = _mm512_srli_epi64(_mm512_mullo_epi64(x, _mm512_set1_epi64(103)), 10);
  const __m512i ones = _mm512_sub_epi64(x, _mm512_mullo_epi64(tens, _mm512_set1_epi64(10)));
  const __m512i zero = _mm512_set1_epi64('0');
  return _mm512_or_si512(_mm512_add_epi64(tens, zero), _mm512_slli_epi64(_mm512_add_epi64(ones, zero), 8));
}

OXU_AVX512 char* run_by_eight(char* dst, const double* values, std::size_t n, std::uint32_t tail, int tailLength) {
  const __m512i one = _mm512_set1_epi64(1);
  alignas(64) std::uint64_t whole_text[8], decimals_text[8], digits[8], bits[8];
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // As format_lf(): value = m / 2^shift, the whole part m >> shift, the fraction in
    // millionths rounded to nearest, ties to even.
    const __m512i b = _mm512_loadu_si512(values + i);
    const __m512i e = _mm512_and_si512(_mm512_srli_epi64(b, 52), _mm512_set1_epi64(0x7ff));
    __mmask8 common = _mm512_cmpge_epu64_mask(e, _mm512_set1_epi64(1023 + 2)) &
                      _mm512_cmplt_epu64_mask(e, _mm512_set1_epi64(1023 + 44));
    const __m512i m = _mm512_or_si512(_mm512_and_si512(b, _mm512_set1_epi64((std::int64_t{1} << 52) - 1)),
                                      _mm512_set1_epi64(std::int64_t{1} << 52));
    const __m512i shift = _mm512_sub_epi64(_mm512_set1_epi64(1075), e);
    __m512i whole = _mm512_srlv_epi64(m, shift);
    const __m512i fraction = _mm512_and_si512(m, _mm512_sub_epi64(_mm512_sllv_epi64(one, shift), one));
    const __m512i p = _mm512_mullo_epi64(fraction, _mm512_set1_epi64(15625));
    const __m512i s = _mm512_sub_epi64(shift, _mm512_set1_epi64(6));
    __m512i decimals = _mm512_srlv_epi64(p, s);
    const __m512i rem = _mm512_and_si512(p, _mm512_sub_epi64(_mm512_sllv_epi64(one, s), one));
    const __m512i half = _mm512_sllv_epi64(one, _mm512_sub_epi64(s, one));
    const __mmask8 up = _mm512_cmpgt_epu64_mask(rem, half) |
                        (_mm512_cmpeq_epu64_mask(rem, half) & _mm512_test_epi64_mask(decimals, one));
    decimals = _mm512_mask_add_epi64(decimals, up, decimals, one);
    const __mmask8 carry = _mm512_cmpeq_epu64_mask(decimals, _mm512_set1_epi64(1000000));
    whole = _mm512_mask_add_epi64(whole, carry, whole, one);
    decimals = _mm512_mask_mov_epi64(decimals, carry, _mm512_setzero_si512());
    common &= _mm512_cmplt_epu64_mask(whole, _mm512_set1_epi64(100000000));
    if (common == 0) {
      dst = run_one_by_one(dst, values + i, 8, tail, tailLength);
      continue;
    }
    // The point and six decimals, in three pairs of digits.
    const __m512i hundreds = div100(decimals);
    const __m512i d3 = _mm512_sub_epi64(decimals, _mm512_mullo_epi64(hundreds, _mm512_set1_epi64(100)));
    const __m512i d1 = div100(hundreds);
    const __m512i d2 = _mm512_sub_epi64(hundreds, _mm512_mullo_epi64(d1, _mm512_set1_epi64(100)));
    const __m512i point = _mm512_or_si512(
        _mm512_or_si512(_mm512_set1_epi64('.'), _mm512_slli_epi64(two_digits(d1), 8)),
        _mm512_or_si512(_mm512_slli_epi64(two_digits(d2), 24), _mm512_slli_epi64(two_digits(d3), 40)));
    // The whole part as eight digits with leading zeros, in four pairs, then the zeros dropped.
    const __m512i w1 = div100(whole);
    const __m512i w4 = _mm512_sub_epi64(whole, _mm512_mullo_epi64(w1, _mm512_set1_epi64(100)));
    const __m512i w2 = div100(w1);
    const __m512i w3 = _mm512_sub_epi64(w1, _mm512_mullo_epi64(w2, _mm512_set1_epi64(100)));
    const __m512i w0 = div100(w2);
    const __m512i w1d = _mm512_sub_epi64(w2, _mm512_mullo_epi64(w0, _mm512_set1_epi64(100)));
    const __m512i eight = _mm512_or_si512(_mm512_or_si512(two_digits(w0), _mm512_slli_epi64(two_digits(w1d), 16)),
                                          _mm512_or_si512(_mm512_slli_epi64(two_digits(w3), 32),
                                                          _mm512_slli_epi64(two_digits(w4), 48)));
    __m512i count = one;
    for (std::int64_t power = 10; power <= 10000000; power *= 10)
      count = _mm512_mask_add_epi64(count, _mm512_cmpge_epu64_mask(whole, _mm512_set1_epi64(power)), count, one);
    const __m512i text = _mm512_srlv_epi64(eight, _mm512_slli_epi64(_mm512_sub_epi64(_mm512_set1_epi64(8), count), 3));
    _mm512_store_si512(whole_text, text);
    _mm512_store_si512(decimals_text, point);
    _mm512_store_si512(digits, count);
    _mm512_store_si512(bits, b);
    for (int k = 0; k < 8; ++k) {
      if (((common >> k) & 1) == 0) {
        dst = run_one_by_one(dst, values + i + k, 1, tail, tailLength);
        continue;
      }
      // The sign is written at once and taken back when there is none.
      *dst = '-';
      dst += bits[k] >> 63;
      std::memcpy(dst, &whole_text[k], 8);
      dst += digits[k];
      std::memcpy(dst, &decimals_text[k], 8);
      std::memcpy(dst + 7, &tail, 4);
      dst += 7 + tailLength;
    }
  }
  return run_one_by_one(dst, values + i, n - i, tail, tailLength);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool has_run_by_eight() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

#else

bool has_run_by_eight() { return false; }

#endif

using RunFn = char* (*)(char*, const double*, std::size_t, std::uint32_t, int);

// The path of format_lf_run(), chosen once; use_lf_run_by_eight() changes it.
std::atomic<RunFn>& run_path() {
#if defined(__x86_64__)
  static std::atomic<RunFn> run{has_run_by_eight() ? run_by_eight : run_one_by_one};
#else
  static std::atomic<RunFn> run{run_one_by_one};
#endif
  return run;
}

}  // namespace

bool use_lf_run_by_eight(bool allowed) {
#if defined(__x86_64__)
  const bool byEight = allowed && has_run_by_eight();
  run_path().store(byEight ? run_by_eight : run_one_by_one, std::memory_order_relaxed);
  return byEight;
#else
  (void)allowed;
  return false;
#endif
}

char* format_lf_run(char* dst, const double* values, std::size_t n, const char (&tail)[4], int tailLength) {
  std::uint32_t t;
  std::memcpy(&t, tail, 4);
  return run_path().load(std::memory_order_relaxed)(dst, values, n, t, tailLength);
}

}  // namespace oxu::formats
