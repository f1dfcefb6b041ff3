// NonFiniteValues: the one rule for values read from a model file that are no numbers (NaN,
// infinities). Every reader that hands values on (data sets, budget and link terms,
// concentrations, step times) passes them through it: each such value is handed on as 0, and the
// values of one source (a data set, a term, a file) are told once, by the first of them and how
// many more followed:
//   "value 'nan' at [<i>] of <source> read as 0 (and <k> more like it)".
// Heads keep their own rule (a cell without a number is inactive, see modflow/HeadRules.h).
#pragma once

#include <cstddef>
#include <cstdint>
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

// Makes the values of one whole source that are no numbers 0 and tells them once (see above).
// Returns how many were made 0.
std::size_t ZeroNonFinite(std::span<float> values, const std::string& source, const Reporter& report);
std::size_t ZeroNonFinite(std::span<double> values, const std::string& source, const Reporter& report);

}  // namespace oxu
