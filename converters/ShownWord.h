// ShownWord: a word of an input file as a message shows it. Printable ASCII stays as it is;
// any other byte is written as \xNN, and a long word is cut, so that a binary file read as
// text puts no raw bytes and no flood of them into a message.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace oxu {

inline std::string ShownWord(std::string_view word, std::size_t longest = 40) {
  std::string shown;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (i == longest) return shown + "...";
    const auto c = static_cast<unsigned char>(word[i]);
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown;
}

}  // namespace oxu
