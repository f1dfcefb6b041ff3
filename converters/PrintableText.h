// Messages show the input's words as text: bytes that are no text never reach a hook or the
// console raw.
#pragma once

#include <string>
#include <string_view>

// The text as a message shows it: tabs, line ends, printable ASCII and whole UTF-8 sequences as
// they are, every other byte (a control character, bytes of a binary file) as "\xNN".
std::string printable_text(std::string_view text);
