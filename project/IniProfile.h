// A reader of INI-style settings files: "[Section]" lines open a section, "key=value" lines
// give its values. Section and key names are compared without regard to case, with the blanks
// around them and around the value dropped; the first section of a name and, within it, the
// first key of a name hold. Lines of neither form are passed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace oxu {

// The value of the key in the section of the file; none when the file cannot be read or the
// section or the key is missing.
std::optional<std::string> ReadProfileString(const char* path, std::string_view section, std::string_view key);

}  // namespace oxu
