// Timers on the monotonic clock and a duration in seconds, minutes and hours with a short
// readable text ("2 minutes, 5 seconds") for progress and log output.
#pragma once

#include <cstdint>

class SkTimings {
 public:
  explicit SkTimings(double seconds);
  SkTimings(double t0, double t1);  // the duration t1 - t0
  SkTimings(const SkTimings& other);
  SkTimings& operator=(const SkTimings& other);

  void setSeconds(double s);
  // Regenerates `text` from the three numbers.
  void UpdateText();

  double seconds = 0.0;
  double minutes = 0.0;
  double hours = 0.0;
  char text[1024] = {};
};

// Elapsed time since construction or the last reset.
class SkTimer {
 public:
  SkTimer();
  void reset();
  double seconds() const;
  SkTimings timings() const;
  void print() const;  // "[%lf secs]"

 protected:
  int64_t frequency;  // ticks per second (the clock counts nanoseconds)
  int64_t start;
};

// Sums separate start-to-stop intervals; `seconds` gives whole seconds.
class SkDebugTimer {
 public:
  SkDebugTimer();
  SkDebugTimer& operator=(const SkDebugTimer& other);
  void start();
  void stop();
  // The accumulated time in whole seconds, truncated toward zero.
  double seconds() const;
  void reset();

 protected:
  int64_t startCount = 0;
  int64_t frequency = 0;
  int64_t accumulated = 0;
};
