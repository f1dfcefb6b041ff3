/*
 * Cleans path texts and finds files whose names differ in case from the text given. NormalizePath
 * works on the characters alone and does not touch the disk. FindOnDisk first tries the path as
 * written, then walks it, using find_in_dir where a component is missing in that spelling.
 */
#include "foundation/DiskPath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace oxu {

std::string NormalizePath(std::string_view text) {
  std::size_t i = 0;
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  std::string prefix;
  if (!text.empty() && is_sep(text[0])) {
    // Exactly two leading separators stay "//"; three or more shrink to "/".
    prefix = (text.size() > 1 && is_sep(text[1]) && (text.size() == 2 || !is_sep(text[2]))) ? "//" : "/";
  }
  std::vector<std::string_view> parts;
  while (i < text.size()) {
    while (i < text.size() && is_sep(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_sep(text[i])) ++i;
    const std::string_view part = text.substr(start, i - start);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Only a real name can be cancelled: "a/../b" gives "b", but "../../a" keeps both "..".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (!prefix.empty()) continue;  // nothing above the root
    }
    parts.push_back(part);
  }
  std::string out = prefix;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (p > 0) out += '/';
    out.append(parts[p]);
  }
  return out;
}

namespace {

bool exists(const std::string& p) {
  struct stat st;
  // lstat does not follow a final link, so a link whose target is missing counts as existing.
  return ::lstat(p.c_str(), &st) == 0;
}

// The first entry of `dir` equal to `name` ignoring case (in sorted order, so that the choice
// does not depend on the directory's order).
bool find_in_dir(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    // Keeps the smallest name in byte order: of "a.txt" and "A.TXT" the second wins.
    if (::strcasecmp(e->d_name, name.c_str()) == 0 && (!any || found.compare(e->d_name) > 0)) {
      found = e->d_name;
      any = true;
    }
  }
  ::closedir(d);
  return any;
}

}  // namespace

DiskEntry FindOnDisk(const std::string& path) {
  if (path.empty()) return {path, false};
  if (exists(path)) return {path, true};
  // Component by component from the first one that does not exist as written.
  std::string current;
  std::size_t i = 0;
  if (path[0] == '/') {
    while (i < path.size() && path[i] == '/') ++i;
    current = path.substr(0, i);
  }
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(i, end - i);
    const std::string dir = current;
    std::string candidate = current;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    candidate += part;
    if (!part.empty() && !exists(candidate)) {
      std::string match;
      if (part == "." || part == ".." || !find_in_dir(dir, part, match)) {
        // `end` is at the '/' after the part, so the rest keeps its separator: with only /data on
        // disk, "/DATA/Img/x" gives "/data/Img/x".
        return {candidate + path.substr(end), false};
      }
      candidate = current;
      if (!candidate.empty() && candidate.back() != '/') candidate += '/';
      candidate += match;
    }
    // The choice is final: later components are looked up below this directory, with no return to
    // another match.
    current = candidate;
    i = end;
    while (i < path.size() && path[i] == '/') ++i;
  }
  return {current, exists(current)};
}

}  // namespace oxu
