// NonFiniteValues: the one rule for values read from a model file that are no numbers (NaN,
// infinities). Every reader that hands values on (data sets, budget and link terms,
// concentrations, step times) passes them through it: each such value is handed on as 0, and the
// values of one source (a data set, a term, a file) are told once, by the first of them and how
// many more followed:
//   "value 'nan' at [<i>] of <source> read as 0 (and <k> more like it)".
// Heads keep their own rule (a cell without a number is inactive, see modflow/HeadRules.h), and
// so do the step times of binary result files (NonFiniteTimes below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace oxu {

class Reporter;

// How a value that is no number is spelled in messages: "nan" (either sign), "inf" or "-inf".
const char* SpelledNonFinite(double value);

class NonFiniteValues {
 public:
  // Makes every value of `values` that is no number 0; values[0] is value `first` of the source.
  // The first value made 0 stays the one the messages show. Returns how many were made 0.
  std::size_t zero(std::span<float> values, std::uint64_t first = 0);
  std::size_t zero(std::span<double> values, std::uint64_t first = 0);
  // Counts in what another tally of the same source found (parts of a source read apart): the
  // one of lower index becomes the first.
  void merge(const NonFiniteValues& other);

  bool any() const { return count_ > 0; }
  std::uint64_t count() const { return count_; }
  // The index in its source of the first value made 0, and how it was spelled.
  std::uint64_t first() const { return first_; }
  const char* first_spelled() const { return SpelledNonFinite(firstValue_); }

  // "value '<first spelled>' at [<first>] of <source> read as 0 (and <k> more like it)";
  // empty when no value was made 0.
  std::string message(const std::string& source) const;
  // Says message(source) once through the reporter's error channel (after `prefix`, with a line
  // end) when any value was made 0, and starts counting again.
  void tell(const Reporter& report, const std::string& source, const char* prefix = "");
  void clear() { *this = NonFiniteValues(); }

 private:
  template <class T>
  std::size_t zero_values(std::span<T> values, std::uint64_t first);

  std::uint64_t count_ = 0;
  std::uint64_t first_ = 0;
  double firstValue_ = 0.0;
};

// The step times of a binary result file (head, concentration and budget record headers) that
// are no numbers. Such a time places its step nowhere (it equals no time, not even its own), so
// a record whose times are not all numbers is skipped, as if the file did not hold it, and the
// steps so skipped are told once for the file, by the first and how many more followed:
//   "<file>: stress period <p>, time step <s> has no finite time; step skipped (and <k> more like it)"
// (a concentration file's steps with their transport step: "transport step <n> of stress period
// <p>, time step <s>"). Every reader of such files checks its record headers through here.
class NonFiniteTimes {
 public:
  // True when every one of `times` is a number. Otherwise the step is noted (consecutive records
  // of one step count once) and false is returned: the caller skips the record. `ntrans` is the
  // transport step of a concentration record, -1 for other records.
  bool sound(std::initializer_list<double> times, int32_t kper, int32_t kstp, int32_t ntrans = -1);

  bool any() const { return steps_ > 0; }
  std::uint64_t steps() const { return steps_; }
  // The message for the file `file` (as "Head file [<path>]"); empty when no step was skipped.
  std::string message(const std::string& file) const;
  // Says message(file) once through the reporter's error channel, with a line end, when a step
  // was skipped, and starts counting again.
  void tell(const Reporter& report, const std::string& file);

 private:
  std::uint64_t steps_ = 0;
  int32_t kper_ = 0, kstp_ = 0, ntrans_ = -1;              // the first step skipped
  int32_t lastKper_ = 0, lastKstp_ = 0, lastNtrans_ = -1;  // the step noted last
};

// Makes the values of one whole source that are no numbers 0 and tells them once (see above).
// Returns how many were made 0.
std::size_t ZeroNonFinite(std::span<float> values, const std::string& source, const Reporter& report);
std::size_t ZeroNonFinite(std::span<double> values, const std::string& source, const Reporter& report);

}  // namespace oxu
