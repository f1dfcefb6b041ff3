// The value and "%d" forms of the writers against the C library's printf: values as "%lf", those
// that "%lf" would cut (not zero, below 0.1 in size) as "%e"; names of times as "%lf" alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "converters/formats/NumberText.h"
#include "converters/formats/TextOut.h"
#include "converters/ValueText.h"

using oxu::formats::append_d;
using oxu::formats::append_lf;

namespace {

std::string viaPrintf(double v, const char* form) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, form, v);
  return std::string(buf, static_cast<std::size_t>(n));
}

// The text of a value in a written file, by printf.
std::string viaPrintf(double v) { return ValueText(v); }

std::string viaAppend(double v) {
  std::string s;
  append_lf(s, v);
  return s;
}

// The "%lf" text alone.
std::string viaFormatLf(double v) {
  char buf[oxu::formats::kMaxLf];
  return std::string(buf, oxu::formats::format_lf(buf, v));
}

}  // namespace

TEST(NumberFormat, SpecialValuesMatchPrintf) {
  const double cases[] = {0.0, -0.0, 1.5, -0.25, -0.0000001, 0.0000005, 0.0000015, 0.0000025, 0.0078125, 0.0234375,
                          -0.0078125, 0.9999995, 0.99999949999999, 9007199254740991.5, 9007199254740992.0, 2.5e-7, 1e20,
                          12345678.9,
                          // Either side of 4 and of 2^44, where the integer and fixed-point
                          // paths meet, and whole parts either side of 1000.
                          3.9999995, 3.99999949999999, 4.0, 4.0000005, -4.0000025, 255.9999995, 999.9999995,
                          999.9999994999, 1000.0000005, 999999.9999995, -1000000.25, 123456789.125, 999999999.9999995,
                          1000000000.5, 17592186044415.999, 17592186044416.0, 17592186044416.5,
                          // Below 0.1: each side of a power of ten, halfway between two
                          // seventh digits, and tiny ones either side of 1e-26.
                          0.09999999, 0.0999999951, 0.00099999995, 1.0000005e-3, 1.0000015e-3, 0.0001220703125, -0.0625,
                          1e-7, 3.0517578125e-05, 1.1754943508222875e-38, 1e-26, 9.9999995e-27, 1.234567e-30,
                          std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::min(), std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  for (double v : cases) {
    EXPECT_EQ(viaAppend(v), viaPrintf(v)) << v;
    EXPECT_EQ(viaFormatLf(v), viaPrintf(v, "%lf")) << v;
  }
  EXPECT_EQ(viaAppend(-0.0000001), "-1.000000e-07");
  EXPECT_EQ(viaFormatLf(-0.0000001), "-0.000000");
  EXPECT_EQ(viaAppend(-0.0), "-0.000000");
  EXPECT_EQ(viaAppend(0.1), "0.100000");
  EXPECT_EQ(viaAppend(std::nextafter(0.1, 0.0)), "1.000000e-01");
  EXPECT_EQ(viaAppend(1.234e-5), "1.234000e-05");
  EXPECT_EQ(viaAppend(std::numeric_limits<double>::denorm_min()), "4.940656e-324");
  EXPECT_EQ(viaAppend(1e20), "100000000000000000000.000000");
}

TEST(NumberFormat, MillionRandomDoublesMatchPrintf) {
  std::mt19937_64 rng(20261214);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-12, 22);
  int mismatches = 0;
  for (int i = 0; i < 1000000 && mismatches < 5; ++i) {
    double v;
    if (i % 8 == 2) {
      // Binary fractions that lie exactly halfway between two sixth decimals round to even.
      v = static_cast<double>(static_cast<std::int64_t>(rng() % 100000000) - 50000000) / 128.0;
    } else if (i % 64 == 0) {
      // Any bit pattern: huge, tiny, subnormal, infinite and NaN values.
      const std::uint64_t bits = rng();
      std::memcpy(&v, &bits, sizeof v);
    } else if (i % 8 == 3) {
      // Any value below 0.1, subnormal ones too: every power of ten of the exponent form.
      const std::uint64_t bits = (rng() % (std::uint64_t{1020} << 52)) | (rng() & (std::uint64_t{1} << 63));
      std::memcpy(&v, &bits, sizeof v);
    } else if (i % 8 == 1) {
      // Values on and next to the rounding boundaries of the sixth decimal.
      v = (static_cast<double>(static_cast<std::int64_t>(rng() % 20000000)) + 0.5) / 1e6;
      if (i % 16 == 1) v = std::nextafter(v, 0.0);
    } else {
      v = mantissa(rng) * std::pow(10.0, exponent(rng));
    }
    const std::string a = viaAppend(v), b = viaPrintf(v);
    const std::string lf = viaFormatLf(v), lfWant = viaPrintf(v, "%lf");
    if (a != b || lf != lfWant) {
      ++mismatches;
      ADD_FAILURE() << "bits of " << b << ": " << a << "; " << lfWant << ": " << lf;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(NumberFormat, IntegersMatchPrintf) {
  // Either side of each group of three digits, and the ends of int.
  for (int v : {0, 7, -1, 99, 999, 1000, -1000, 65536, 999999, 1000000, -1000001, 999999999, 1000000000,
                2147483647, -2147483647 - 1}) {
    std::string s;
    append_d(s, v);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", v);
    EXPECT_EQ(s, buf);
    // The streams' own path, in a text kept in memory: the digits and nothing after them.
    oxu::formats::TextOut out(oxu::formats::TextOut::InMemory{});
    out.d(v).blank();
    EXPECT_EQ(std::string(out.kept()), std::string(buf) + " ");
  }
}

TEST(NumberFormat, RowsOfIntegersMatchPrintf) {
  // Rows of node numbers: the ends of int among them, rows shorter and longer than one batch,
  // with and without a blank after the last number.
  const std::vector<int> values = {0,          7,       -1,         99,          999,         1000,
                                   -1000,      65536,   999999,     1000000,     -1000001,    999999999,
                                   1000000000, 5520000, 2147483647, -2147483647 - 1};
  for (std::size_t length : {0, 1, 8, 63, 64, 65, 200}) {
    std::vector<int> row;
    for (std::size_t k = 0; k < length; ++k) row.push_back(values[(k * 7) % values.size()]);
    for (bool blankAfterLast : {false, true}) {
      std::string want;
      for (std::size_t k = 0; k < row.size(); ++k) {
        char buf[32];
        std::snprintf(buf, sizeof buf, k + 1 < row.size() || blankAfterLast ? "%d " : "%d", row[k]);
        want += buf;
      }
      oxu::formats::TextOut out(oxu::formats::TextOut::InMemory{});
      out.text("x").d_between(row, blankAfterLast).end();
      EXPECT_EQ(std::string(out.kept()), "x" + want + "\r\n") << length << " numbers";
    }
  }
}

// The run formatter on each of its paths: eight values side by side (where the processor has
// them) and one by one.
class NumberRuns : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (oxu::formats::use_lf_run_by_eight(GetParam()) != GetParam())
      GTEST_SKIP() << "the processor formats no eight values side by side";
  }
  void TearDown() override { oxu::formats::use_lf_run_by_eight(true); }
};

INSTANTIATE_TEST_SUITE_P(Paths, NumberRuns, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "ByEight" : "OneByOne"; });

TEST_P(NumberRuns, MatchPrintfInEveryLane) {
  // Runs of values formatted several at a time: every kind of value in every place of a run,
  // runs shorter and longer than the processor's batch, and tails of one to three bytes.
  std::mt19937_64 rng(20261215);
  std::vector<double> values = {4.0,
                                -4.0,
                                3.9999995,
                                4.0000005,
                                255.9999995,
                                999.9999995,
                                1000.0000005,
                                4.0078125,
                                4.0234375,
                                -4.0078125,
                                99999999.9999995,
                                99999999.0000005,
                                100000000.5,
                                17592186044415.999,
                                17592186044416.0,
                                0.0,
                                -0.0,
                                0.5,
                                1e-7,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                1e300,
                                12345678.25,
                                -7654321.875};
  for (int i = 0; i < 24000; ++i) {
    switch (i % 6) {
      case 4:  // concentrations and flows below 0.1, written in exponent form
        values.push_back(
            std::ldexp(static_cast<double>(rng() % (std::uint64_t{1} << 53)), -60 - static_cast<int>(rng() % 60)) *
            (rng() % 2 ? 1.0 : -1.0));
        break;
      case 0:  // heads and coordinates: a few digits before the point
        values.push_back(std::ldexp(static_cast<double>(rng() % (std::uint64_t{1} << 40)), -static_cast<int>(rng() % 40)));
        break;
      case 1:  // halfway between two sixth decimals, and next to it
        values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000000000) - 1000000000) / 128.0);
        break;
      case 2:
        values.push_back(std::nextafter((static_cast<double>(rng() % 1000000000) + 0.5) / 1e6, 0.0));
        break;
      case 3: {  // any bit pattern
        const std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        break;
      }
      default:  // whole parts either side of a power of ten
        values.push_back(std::pow(10.0, static_cast<double>(rng() % 9)) - 0.5 + static_cast<double>(rng() % 1000) / 1000.0);
    }
  }
  const std::string tails[] = {" ", "\r\n", " \r\n"};
  std::size_t at = 0;
  for (std::size_t length : {1, 7, 8, 9, 16, 63, 64, 65, 200, 1000}) {
    for (const std::string& tail : tails) {
      const std::size_t n = std::min(length, values.size() - at);
      std::string want;
      for (std::size_t k = 0; k < n; ++k) want += viaPrintf(values[at + k]) + tail;
      oxu::formats::TextOut out(oxu::formats::TextOut::InMemory{});
      out.lf_run({values.data() + at, n}, tail);
      EXPECT_EQ(std::string(out.kept()), want) << "run of " << n << " from " << at;
      at = (at + n) % values.size();
    }
  }
  // Every value once, in one long run.
  std::string want;
  for (double v : values) want += viaPrintf(v) + " ";
  oxu::formats::TextOut out(oxu::formats::TextOut::InMemory{});
  out.lf_run(values, " ");
  EXPECT_EQ(std::string(out.kept()), want);
}
