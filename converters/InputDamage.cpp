#include "converters/InputDamage.h"

#include <type_traits>
#include <utility>

#include "converters/HostHooks.h"
#include "foundation/CNumber.h"
#include "foundation/SkFileReader.h"

namespace oxu {

InputDamage::InputDamage(std::string file) : file_(std::move(file)) {}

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

void InputDamage::not_a_number(std::string_view word, int line) {
  add("not a number",
      "value '" + std::string(word) + "' at line " + std::to_string(line) + " of " + named() + " read as 0");
}

void InputDamage::tell() {
  for (const auto& k : kinds_) {
    if (k.more > 0)
      report_error("%s (and %lld more like it)\n", k.message.c_str(), k.more);
    else
      report_error("%s\n", k.message.c_str());
  }
  kinds_.clear();
}

bool starts_with_number(const char* text) {
  if (text == nullptr) return false;
  char* end = nullptr;
  (void)strtod_c(text, &end);
  return end != nullptr && end != text;
}

namespace {
template <typename T>
bool read_checked(SkFileReader& in, int i, T& value, InputDamage& damage) {
  bool read = false;
  if constexpr (std::is_same_v<T, int>)
    read = in.WordToInt(i, value);
  else
    read = in.WordToDouble(i, value);
  if (!read) return false;
  const String word = in.GetWord(i);
  if (!starts_with_number(word.c_str())) damage.not_a_number(word.c_str(), in.CurrentLineNumber());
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
