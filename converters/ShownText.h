// Words taken from an input file, made fit to stand in a message: printable text and whole
// UTF-8 characters as they are, every other byte as "\xNN", and a long word cut with "...", so
// that a file of random bytes cannot put raw bytes or a page of text into the host's messages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace oxu {

// At most `most` characters of the word are shown (an escaped byte counts as one).
std::string shown_word(std::string_view word, std::size_t most = 40);

// A whole message as the hooks and the console show it: tabs, line ends, printable text and whole
// UTF-8 characters as they are, every other byte (a control character, bytes of a binary file)
// as "\xNN".
std::string printable_text(std::string_view text);

// Numbers in increasing order as ranges, for messages: "3", "3-5", "2, 4-6".
std::string number_ranges(const std::vector<int>& numbers);

}  // namespace oxu
