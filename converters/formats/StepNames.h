// StepNames: the time part of the names of the step files of one conversion. A step is named by
// its time at a number of decimals ("%.*lf", "." made "_"); steps of different times whose texts
// are alike take more decimals, as many as they need to differ (at most nine); steps whose texts
// are still alike (equal times) take "_2", "_3", ... after the time, in step order. So every step
// has a name of its own, and steps that print apart keep the plain text.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

namespace oxu::formats {

// The most decimals a step's time is named with.
constexpr int kMostStepDecimals = 9;

// `time` with `decimals` decimals, "." made "_" (12.5 at 3: "12_500").
std::string step_time_text(double time, int decimals);

// The time texts of every step of a conversion whose times are all known before the first file
// is written, in step order: those alike at `decimals` take more decimals, together.
std::vector<std::string> step_time_texts(std::span<const double> times, int decimals);

// The same rule for steps that come one at a time (their times unknown ahead): a step takes the
// plain text unless an earlier step took it; then more decimals, up to the first text that no
// earlier step took; a step whose text an earlier step of the same time took (or that is still
// taken at nine decimals) takes "_2", "_3", ....
class StepTimeTexts {
 public:
  explicit StepTimeTexts(int decimals) : decimals_(decimals) {}
  std::string next(double time);

 private:
  int decimals_;
  std::map<std::string, double> given_;  // each text given, with the time of its step
};

}  // namespace oxu::formats
