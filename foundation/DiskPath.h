// Internal helpers for paths on disk: normalising a path text and finding a file whose name
// differs only in case (projects written on Windows name their files in any case).
#pragma once

#include <string>
#include <string_view>

namespace oxu {

// Normalises a path text part by part: "\" and "/" are separators, empty and "." parts vanish,
// ".." cancels the part before it (a leading ".." of a relative path stays; ".." at the root
// vanishes). An absolute path keeps its leading "/" (a leading "//" stays "//"). No case change.
std::string NormalizePath(std::string_view text);

struct DiskEntry {
  std::string path;  // the path to use on disk
  bool found = false;
};

// Finds `path` on disk: the path itself when it exists, otherwise the first entry that matches
// it case-insensitively, one component at a time. When nothing matches, `path` holds the
// components found so far (in their disk case) followed by the rest as given.
DiskEntry FindOnDisk(const std::string& path);

}  // namespace oxu
