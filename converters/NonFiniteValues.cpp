/*
 * Replaces NaN and infinite array values with 0 in place and tallies them, and rejects records
 * whose times are not finite. A tally keeps the first find and a running count across calls, until
 * telling it reports one line and resets it. The free functions at the end run that whole cycle on
 * a local tally for a source held in one array.
 */
#include "converters/NonFiniteValues.h"

#include <bit>
#include <cmath>

#include "converters/Reporter.h"

namespace oxu {

namespace {

// True when the value is NaN or infinite: its exponent bits are all set. Written on the bits so
// that the scan over a whole array vectorises.
inline bool nonfinite(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) == 0x7f800000u; }
inline bool nonfinite(double v) {
  return (std::bit_cast<std::uint64_t>(v) & 0x7ff0000000000000ull) == 0x7ff0000000000000ull;
}

}  // namespace

const char* SpelledNonFinite(double value) {
  // NaN must be tested first: it compares false with 0 and would otherwise come out as "-inf".
  if (std::isnan(value)) return "nan";
  return value > 0 ? "inf" : "-inf";
}

template <class T>
std::size_t NonFiniteValues::zero_values(std::span<T> values, std::uint64_t first) {
  // Most arrays hold none: one branch-free pass tells whether there is anything to do.
  bool some = false;
  for (const T v : values) some |= nonfinite(v);
  if (!some) return 0;
  std::size_t made = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!nonfinite(values[i])) continue;
    // count_ grows only after the loop, so made guards the first find within this pass and count_
    // guards it across earlier calls. With first = 100 and values {1, NaN, inf}, first_ becomes
    // 101 and count_ 2.
    if (made == 0 && count_ == 0) {
      first_ = first + i;
      firstValue_ = static_cast<double>(values[i]);
    }
    values[i] = T(0);
    ++made;
  }
  count_ += made;
  return made;
}

std::size_t NonFiniteValues::zero(std::span<float> values, std::uint64_t first) { return zero_values(values, first); }
std::size_t NonFiniteValues::zero(std::span<double> values, std::uint64_t first) { return zero_values(values, first); }

void NonFiniteValues::merge(const NonFiniteValues& other) {
  if (other.count_ == 0) return;
  // An empty tally still has first_ at 0, so its index must not be compared; the count_ test takes
  // the other's first outright.
  if (count_ == 0 || other.first_ < first_) {
    first_ = other.first_;
    firstValue_ = other.firstValue_;
  }
  count_ += other.count_;
}

std::string NonFiniteValues::message(const std::string& source) const {
  if (count_ == 0) return {};
  return "value '" + std::string(first_spelled()) + "' at [" + std::to_string(first_) + "] of " + source +
         " read as 0" + (count_ > 1 ? " (and " + std::to_string(count_ - 1) + " more like it)" : "");
}

void NonFiniteValues::tell(const Reporter& report, const std::string& source, const char* prefix) {
  if (count_ == 0) return;
  report.error("%s%s\n", prefix, message(source).c_str());
  clear();
}

bool NonFiniteTimes::sound(std::initializer_list<double> times, int32_t kper, int32_t kstp, int32_t ntrans) {
  bool numbers = true;
  for (const double t : times) numbers = numbers && !nonfinite(t);
  if (numbers) return true;
  if (steps_ == 0) {
    kper_ = kper, kstp_ = kstp, ntrans_ = ntrans;
    ++steps_;
  } else if (kper != lastKper_ || kstp != lastKstp_ || ntrans != lastNtrans_) {
    ++steps_;
  }
  lastKper_ = kper, lastKstp_ = kstp, lastNtrans_ = ntrans;
  return false;
}

std::string NonFiniteTimes::message(const std::string& file) const {
  if (steps_ == 0) return {};
  std::string step = "stress period " + std::to_string(kper_) + ", time step " + std::to_string(kstp_);
  // Transport step 0 is still named; only a negative ntrans_ leaves the wording out.
  if (ntrans_ >= 0) step = "transport step " + std::to_string(ntrans_) + " of " + step;
  return file + ": " + step + " has no finite time; step skipped" +
         (steps_ > 1 ? " (and " + std::to_string(steps_ - 1) + " more like it)" : "");
}

void NonFiniteTimes::tell(const Reporter& report, const std::string& file) {
  if (steps_ == 0) return;
  report.error("%s\n", message(file).c_str());
  *this = NonFiniteTimes();
}

std::size_t ZeroNonFinite(std::span<float> values, const std::string& source, const Reporter& report) {
  NonFiniteValues tally;
  const std::size_t made = tally.zero(values);
  tally.tell(report, source);
  return made;
}

std::size_t ZeroNonFinite(std::span<double> values, const std::string& source, const Reporter& report) {
  NonFiniteValues tally;
  const std::size_t made = tally.zero(values);
  tally.tell(report, source);
  return made;
}

}  // namespace oxu
