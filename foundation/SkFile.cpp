/*
 * Cuts a path text into lower-case pieces and records what the disk holds for it. Both ways of
 * setting an SkFile end in SetFile, which resolves and normalises the text, derives the pieces
 * from a lowered copy and then looks the file up with the unlowered one. Existence, size and the
 * read-only flag are a snapshot from that call. SkDirectory works on text alone and never asks the
 * disk.
 */
#include "foundation/SkFile.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "foundation/DiskPath.h"
#include "foundation/PathVariables.h"

namespace {

// Lowers ASCII letters only, so the bytes of multi-byte characters pass unchanged whatever the
// locale.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The last character always stays, so "/" survives as the root while "a//" becomes "a".
void strip_trailing_separators(std::string& s) {
  while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
}

}  // namespace

// ---- SkDirectory ----

SkDirectory::SkDirectory() { SetDirectory(nullptr, false); }
SkDirectory::SkDirectory(const char* text, bool isFilePath) { SetDirectory(text, isFilePath); }
SkDirectory::SkDirectory(String text, bool isFilePath) { SetDirectory(text.c_str(), isFilePath); }
SkDirectory::SkDirectory(const SkDirectory& other) = default;
SkDirectory& SkDirectory::operator=(const SkDirectory& other) {
  path = other.path;
  return *this;
}
SkDirectory::~SkDirectory() = default;

void SkDirectory::SetDirectory(const char* text, bool isFilePath) {
  if (text == nullptr || *text == '\0') {
    path = "/";
    return;
  }
  std::string p(text);
  for (char& c : p)
    if (c == '\\') c = '/';
  if (isFilePath) {
    // "/a.txt" keeps its slash and gives "/"; "a.txt" has no folder part and gives an empty path,
    // not the root.
    const auto slash = p.rfind('/');
    if (slash == std::string::npos)
      p.clear();
    else
      p.erase(slash == 0 ? 1 : slash);
  }
  strip_trailing_separators(p);
  path = p.c_str();
}

void SkDirectory::SetDirectory(SkDirectory other) { path = other.path; }

String SkDirectory::GetDirectory(bool withSeparator) const {
  // A separator here would turn "/" into "//" and an empty relative path into the root.
  if (!withSeparator || path.GetLength() == 0 || path == "/") return path;
  return path + "/";
}

SkDirectory::operator String() const { return GetDirectory(true); }

// From "/a/b", one level gives "/a" and two or more give "/"; "a/b" stops at "a".
SkDirectory SkDirectory::GetParentDirectory(int levels) const {
  std::string p = path.c_str();
  for (int l = 0; l < levels; ++l) {
    const auto slash = p.rfind('/');
    if (p == "/" || slash == std::string::npos) break;
    p.erase(slash == 0 ? 1 : slash);
    strip_trailing_separators(p);
  }
  return SkDirectory(p.c_str(), false);
}

// ---- SkFile ----

SkFile::SkFile(const char* p) { SetFile(p); }

SkFile::SkFile(String dir, String fileName) { SetFileAndPath(dir, fileName); }

SkFile::SkFile(const SkFile& other) = default;

SkFile& SkFile::operator=(const SkFile& other) {
  if (this == &other || path == other.path) return *this;
  exists = other.exists;
  readOnly = other.readOnly;
  size = other.size;
  path = other.path;
  name = other.name;
  title = other.title;
  extension = other.extension;
  directory = other.directory;
  drive = other.drive;
  diskPath = other.diskPath;
  return *this;
}

SkFile::~SkFile() = default;

void SkFile::SetFileAndPath(String dir, String fileName) {
  String joined = dir;
  const int n = dir.GetLength();
  // An empty directory adds no separator, so the name stays relative instead of landing in the
  // root.
  if (n > 0 && dir[n - 1] != '\\' && dir[n - 1] != '/') joined += "/";
  joined += fileName;
  SetFile(joined.c_str());
}

void SkFile::SetFile(const char* p) {
  if (p == nullptr || *p == '\0') {
    path = name = title = extension = drive = diskPath = "";
    directory.SetDirectory(nullptr, false);
    size = 0;
    exists = readOnly = false;
    return;
  }
  // Path variables first, then one normal form; the case of the caller's text is kept for the
  // disk and lowered for the texts.
  const std::string resolved = oxu::NormalizePath(ResolveFilename(p));
  const std::string low = lower(resolved);
  path = low.c_str();

  const auto slash = low.rfind('/');
  const std::string base = slash == std::string::npos ? low : low.substr(slash + 1);
  name = base.c_str();
  // The last dot splits the name: "a.tar.gz" has title "a.tar" and extension "gz", ".cfg" an empty
  // title and extension "cfg".
  const auto dot = base.rfind('.');
  extension = dot == std::string::npos ? "" : base.substr(dot + 1).c_str();
  title = dot == std::string::npos ? base.c_str() : base.substr(0, dot).c_str();
  directory.SetDirectory(low.c_str(), true);
  drive = (!low.empty() && low[0] == '/') ? "/" : "";

  // Takes the unlowered text, since case can matter on disk.
  const oxu::DiskEntry entry = oxu::FindOnDisk(resolved);
  diskPath = entry.path.c_str();
  struct stat st;
  if (entry.found && ::stat(entry.path.c_str(), &st) == 0) {
    exists = true;
    size = static_cast<int>(static_cast<unsigned long long>(st.st_size) & 0xffffffffu);
    // Read-only means no write bit for owner, group or others; whether this process may write is
    // not tested.
    readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  } else {
    exists = false;
    readOnly = false;
    size = 0;
  }
}
