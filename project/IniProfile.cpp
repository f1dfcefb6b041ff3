/*
 * Looks up one key in one section of an INI-style text file, reading the file afresh on each call
 * and keeping nothing between calls. The bytes are gathered whole, cut into lines at LF or CR, and
 * scanned until the key is found or its section ends. No result means the file did not open or the
 * key was not met; a key with nothing after its equals sign gives an empty string instead.
 */
#include "project/IniProfile.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "foundation/RegularFile.h"

namespace oxu {

namespace {

std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

bool same_name(std::string_view a, std::string_view b) {
  // The views need not end in a zero, so the comparison is bounded by the length, checked equal
  // first.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::optional<std::string> ReadProfileString(const char* path, std::string_view section, std::string_view key) {
  if (path == nullptr) return std::nullopt;
  // A regular file only, never waiting on a pipe in its place.
  const InputOpen input = OpenInput(path);
  if (!input.opened()) return std::nullopt;
  std::string bytes;
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(input.fd, block, sizeof block);
    // A read interrupted by a signal is repeated, not taken for the end.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(input.fd);
  std::istringstream in(bytes);
  section = trimmed(section);
  key = trimmed(key);
  bool inSection = false;
  bool seenSection = false;
  std::string raw;
  bool first = true;
  while (std::getline(in, raw)) {
    // A UTF-8 byte-order mark before the first line is no part of it.
    if (first && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    first = false;
    // A lone CR ends a line as well.
    std::string_view rest(raw);
    while (!rest.empty()) {
      const auto cr = rest.find('\r');
      const std::string_view line = trimmed(rest.substr(0, cr));
      rest = cr == std::string_view::npos ? std::string_view() : rest.substr(cr + 1);
      if (!line.empty() && line.front() == '[') {
        const auto close = line.find(']');
        // For "[Units]" the bracket is at 6, so 5 characters are taken from 1; without a closing
        // bracket the rest of the line is the name.
        const std::string_view name = trimmed(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        if (inSection) return std::nullopt;  // the first section of the name has ended
        inSection = !seenSection && same_name(name, section);
        seenSection = seenSection || inSection;
        continue;
      }
      if (!inSection) continue;
      const auto eq = line.find('=');
      if (eq == std::string_view::npos) continue;
      // The first match wins, and only the first equals sign splits: "a=b=c" gives "b=c".
      if (same_name(trimmed(line.substr(0, eq)), key)) return std::string(trimmed(line.substr(eq + 1)));
    }
  }
  return std::nullopt;
}

}  // namespace oxu
