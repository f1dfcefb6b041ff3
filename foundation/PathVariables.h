// Path variables and file tags. A file name may hold "$XP_PATH<n>" (the kit's n-th search path;
// n = 0 is the installation folder) and project tags ("$NAME>", mapped to folders by the tag
// file "$XP_PATH<0>/data/special/file_tags.txt" and by SetFileTag). Resolving a name replaces
// these tokens and turns every "\" into "/", the separator on disk.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

extern "C" {
// Resolves the name in place in the caller's buffer, which holds at least 1024 bytes; at most
// 1023 characters are kept.
void FixFilenameString(char* name);
// The same for a buffer of `size` bytes.
void FixFilenameString_n(char* name, std::size_t size);
// Adds the tag or changes its folder.
void SetFileTag(const char* tag, const char* directory);
// The lower-cased extension of the resolved name into `out` (at least 1024 bytes).
void SetExtension(const char* name, char* out);
void SetExtension_n(const char* name, char* out, std::size_t size);
}

// The resolved name, whole.
std::string ResolveFilename(std::string_view name);
// Reads the tag table again from `tagFile` (the installation's tag file when null), dropping the
// tags read or set before.
void ReloadFileTags(const char* tagFile = nullptr);
