#include "converters/ShownText.h"

#include <cstdio>

namespace oxu {

namespace {

// The length of the well-formed UTF-8 character of more than one byte at the start of `s`, or 0.
std::size_t utf8_length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) n = 2;
  else if (lead >= 0xe0 && lead <= 0xef) n = 3, low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
  else if (lead >= 0xf0 && lead <= 0xf4) n = 4, low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
  if (n == 0 || s.size() < n || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return n;
}

// The text with every byte that is no text escaped; line ends and tabs kept where `layout` is
// set; at most `most` characters, then "...".
std::string shown_text(std::string_view text, std::size_t most, bool layout) {
  std::string out;
  std::size_t shown = 0, i = 0;
  while (i < text.size() && shown < most) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x20 && c < 0x7f) || (layout && (c == '\t' || c == '\n' || c == '\r'))) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t n = utf8_length(text.substr(i)); n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
      ++i;
    }
    ++shown;
  }
  if (i < text.size()) out += "...";
  return out;
}

}  // namespace

std::string shown_word(std::string_view word, std::size_t most) { return shown_text(word, most, false); }

std::string printable_text(std::string_view text) { return shown_text(text, std::string_view::npos, true); }

std::string number_ranges(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t a = 0; a < numbers.size();) {
    std::size_t b = a;
    while (b + 1 < numbers.size() && numbers[b + 1] == numbers[b] + 1) ++b;
    if (!text.empty()) text += ", ";
    text += std::to_string(numbers[a]);
    if (b > a) text += "-" + std::to_string(numbers[b]);
    a = b + 1;
  }
  return text;
}

}  // namespace oxu
