#include "converters/formats/StepNames.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace oxu::formats {

std::string step_time_text(double time, int decimals) {
  // Written in the "C" locale's form whatever the process's locale.
  char text[400];
  const auto made = std::to_chars(text, text + sizeof text, time, std::chars_format::fixed, decimals);
  std::string s(text, made.ec == std::errc() ? made.ptr : text);
  std::replace(s.begin(), s.end(), '.', '_');
  return s;
}

namespace {

// Texts of the same time after the first take "_2", "_3", ... in step order. A time text holds
// one "_" (none where there are no decimals): a suffixed text is never a plain one.
std::string with_suffix(const std::string& text, int k) { return text + "_" + std::to_string(k); }

}  // namespace

std::vector<std::string> step_time_texts(std::span<const double> times, int decimals) {
  std::vector<std::string> texts;
  texts.reserve(times.size());
  for (double t : times) texts.push_back(step_time_text(t, decimals));
  // The steps whose text another step of another time shares.
  auto alike = [&] {
    std::map<std::string, std::vector<std::size_t>> steps;
    for (std::size_t i = 0; i < texts.size(); ++i) steps[texts[i]].push_back(i);
    std::vector<std::size_t> out;
    for (const auto& entry : steps) {
      const std::vector<std::size_t>& of = entry.second;
      if (std::any_of(of.begin(), of.end(), [&](std::size_t i) { return times[i] != times[of.front()]; }))
        out.insert(out.end(), of.begin(), of.end());
    }
    return out;
  };
  // Texts of other decimal counts never meet: the "_" stands elsewhere or the lengths differ.
  for (int d = decimals + 1; d <= kMostStepDecimals; ++d) {
    const std::vector<std::size_t> clash = alike();
    if (clash.empty()) break;
    for (std::size_t i : clash) texts[i] = step_time_text(times[i], d);
  }
  std::map<std::string, int> seen;
  for (std::string& text : texts)
    if (const int k = ++seen[text]; k > 1) text = with_suffix(text, k);
  return texts;
}

std::string StepTimeTexts::next(double time) {
  std::string text = step_time_text(time, decimals_);
  for (int d = decimals_ + 1; d <= kMostStepDecimals; ++d) {
    const auto at = given_.find(text);
    if (at == given_.end() || at->second == time) break;
    text = step_time_text(time, d);
  }
  if (given_.count(text) > 0) {
    int k = 2;
    while (given_.count(with_suffix(text, k)) > 0) ++k;
    text = with_suffix(text, k);
  }
  given_.emplace(text, time);
  return text;
}

}  // namespace oxu::formats
