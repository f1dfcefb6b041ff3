/*
 * Reads numbers from text input and collects what was wrong with them. read_number takes a word,
 * stores the value its number prefix gives and adds a case when the word is not wholly a number;
 * cases are grouped by kind until tell() or the destructor sends them out. Messages go to the
 * given Reporter, or to the error hook without one.
 */
#include "converters/InputDamage.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "converters/HostHooks.h"
#include "converters/Reporter.h"
#include "converters/ShownText.h"
#include "foundation/CNumber.h"
#include "foundation/SkFileReader.h"

namespace oxu {

InputDamage::InputDamage(std::string file) : file_(std::move(file)) {}

// Only the address is kept and the destructor may still report through it, so the Reporter must
// outlive this object.
InputDamage::InputDamage(std::string file, const Reporter& report) : file_(std::move(file)), report_(&report) {}

InputDamage::~InputDamage() { tell(); }

void InputDamage::add(std::string_view kind, std::string message) {
  any_ = true;
  for (auto& k : kinds_) {
    if (k.kind == kind) {
      ++k.more;
      return;
    }
  }
  kinds_.push_back(Kind{std::string(kind), std::move(message), 0});
}

void InputDamage::not_a_number(std::string_view word, int line) { not_a_number(word, line, 0.0); }

void InputDamage::not_a_number(std::string_view word, int line, double readAs) {
  add("not a number", "value '" + shown_word(word) + "' at line " + std::to_string(line) + " of " + named() +
                          " read as " + shown_number(readAs));
}

// Three bad words give the first message followed by (and 2 more like it). A kind added after this
// starts afresh, while any() stays true.
void InputDamage::tell() {
  for (const auto& k : kinds_) {
    const std::string line = k.more > 0 ? k.message + " (and " + std::to_string(k.more) + " more like it)" : k.message;
    if (report_ != nullptr)
      report_->error("%s\n", line.c_str());
    else
      report_error("%s\n", line.c_str());
  }
  kinds_.clear();
}

std::string shown_number(double number) {
  char text[40];
  std::snprintf(text, sizeof text, "%.15g", number);
  // As the file spells numbers, whatever the host's locale.
  std::string shown = text;
  // snprintf uses the locale's decimal point, which may be longer than one byte: 0,5 becomes 0.5.
  const char* point = std::localeconv()->decimal_point;
  const std::size_t at = point != nullptr && *point != '\0' ? shown.find(point) : std::string::npos;
  if (at != std::string::npos) shown.replace(at, std::strlen(point), ".");
  return shown;
}

bool starts_with_number(const char* text) {
  double number = 0.0;
  return read_number_word(text, number) != NumberWord::kNone;
}

bool is_number(const char* word) {
  double number = 0.0;
  return read_number_word(word, number) == NumberWord::kWhole;
}

namespace {
template <typename T>
bool read_checked(SkFileReader& in, int i, T& value, InputDamage& damage) {
  const String word = in.GetWord(i);
  // A missing word leaves value untouched and adds no damage.
  if (word.GetLength() == 0) return false;
  double number = 0.0;
  const bool whole = read_number_word(word.c_str(), number) == NumberWord::kWhole;
  if constexpr (std::is_same_v<T, int>)
    value = truncate_to_int(number);
  else
    value = number;
  // Reports the stored value, so 2.7abc read into an int is told as 2.
  if (!whole) damage.not_a_number(word.c_str(), in.CurrentLineNumber(), value);
  return true;
}
}  // namespace

bool read_number(SkFileReader& in, int i, double& value, InputDamage& damage) {
  return read_checked(in, i, value, damage);
}

bool read_number(SkFileReader& in, int i, int& value, InputDamage& damage) {
  return read_checked(in, i, value, damage);
}

}  // namespace oxu
