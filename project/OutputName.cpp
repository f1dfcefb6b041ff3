/*
 * Swaps unfit bytes one for one, so a name that is kept has the length it came with.
 */
#include "project/OutputName.h"

namespace oxu {

std::string clean_output_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Unsigned, so that UTF-8 bytes are not taken for control characters.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) c = '_';
  }
  if (out.empty() || out == "." || out == "..") return {};
  return out;
}

}  // namespace oxu
