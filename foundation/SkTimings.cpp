/*
 * Reads the monotonic clock and turns a number of seconds into minutes, hours and a short phrase.
 * Readings are nanosecond counts in int64_t: SkTimer subtracts its single start reading from the
 * current one, while SkDebugTimer adds up start-to-stop intervals. SkTimer::timings passes its
 * seconds to SkTimings, whose setSeconds derives the other units and then rebuilds the text. Code
 * that writes one of the public numbers directly has to call UpdateText itself, or the text stays
 * stale.
 */
#include "foundation/SkTimings.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/String.h"

namespace {

constexpr int64_t kTicksPerSecond = 1000000000;

int64_t now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec;
}

const char* plural(int n) { return n == 1 ? "" : "s"; }

// "%.<places>lf" in the "C" locale, whatever the program's locale is.
struct Fixed {
  // Large enough for the longest finite double in fixed notation: 309 integer digits, a sign, a
  // point and the few decimals used here. to_chars writes no terminator, so one byte is held back
  // for it.
  char text[400];
  Fixed(double value, int places) {
    const auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, places);
    *(r.ec == std::errc() ? r.ptr : text) = '\0';
  }
};

}  // namespace

SkTimings::SkTimings(double s) { setSeconds(s); }

SkTimings::SkTimings(double t0, double t1) { setSeconds(t1 - t0); }

SkTimings::SkTimings(const SkTimings& other)
    : seconds(other.seconds), minutes(other.minutes), hours(other.hours) {
  std::snprintf(text, sizeof text, "%s", other.text);
}

SkTimings& SkTimings::operator=(const SkTimings& other) {
  seconds = other.seconds;
  minutes = other.minutes;
  hours = other.hours;
  std::memmove(text, other.text, sizeof text);
  return *this;
}

void SkTimings::setSeconds(double s) {
  seconds = s;
  minutes = s / 60.0;
  hours = minutes / 60.0;
  UpdateText();
}

void SkTimings::UpdateText() {
  String out;
  // Tested from the largest unit down. 14400 s is exactly 4.0 hours and still reads "4 hours, 0
  // minutes"; 5340 s is 89 minutes and reads "89 minutes, 0 seconds".
  if (hours > 4.0) {
    out.Format("%s hours", Fixed(hours, 2).text);
  } else if (minutes >= 90.0) {
    const int h = static_cast<int>(hours);
    const int m = static_cast<int>(minutes) - 60 * h;
    out.Format("%d hour%s, %d minute%s", h, plural(h), m, plural(m));
  } else if (minutes >= 1.0) {
    const int m = static_cast<int>(minutes);
    const int s = static_cast<int>(seconds) - 60 * m;
    out.Format("%d minute%s, %d second%s", m, plural(m), s, plural(s));
  } else if (seconds >= 1.0) {
    const int s = static_cast<int>(seconds);
    out.Format("%d second%s", s, plural(s));
  } else if (seconds < 0.05) {
    // Negative durations land here too: -3 gives "-3.000 seconds".
    out.Format("%s seconds", Fixed(seconds, 3).text);
  } else if (seconds < 0.5) {
    out.Format("%s seconds", Fixed(seconds, 2).text);
  } else {
    out.Format("%s seconds", Fixed(seconds, 1).text);
  }
  std::snprintf(text, sizeof text, "%s", out.c_str());
}

SkTimer::SkTimer() : frequency(kTicksPerSecond), start(now()) {}

void SkTimer::reset() { start = now(); }

double SkTimer::seconds() const {
  return static_cast<double>(now() - start) / static_cast<double>(frequency);
}

SkTimings SkTimer::timings() const { return SkTimings(seconds()); }

void SkTimer::print() const { std::printf("[%lf secs]\n", seconds()); }

SkDebugTimer::SkDebugTimer() { frequency = kTicksPerSecond; }

SkDebugTimer& SkDebugTimer::operator=(const SkDebugTimer& other) {
  startCount = other.startCount;
  frequency = other.frequency;
  accumulated = other.accumulated;
  return *this;
}

void SkDebugTimer::start() { startCount = now(); }

// Needs a fresh start() each time, since startCount is not cleared here.
void SkDebugTimer::stop() { accumulated += now() - startCount; }

double SkDebugTimer::seconds() const {
  // The integer division comes before the cast, so only the total loses its fraction: two
  // intervals of 0.6 s give 1.
  return frequency == 0 ? 0.0 : static_cast<double>(accumulated / frequency);
}

void SkDebugTimer::reset() {
  accumulated = 0;
  startCount = 0;
}
