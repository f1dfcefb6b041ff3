// Test helpers of the project converter: file bytes, one-member gunzip, line-end checks, a
// temporary folder, and the check that a converted folder is whole.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "converters/GzipMember.h"
#include "foundation/TempDir.h"
#include "converters/formats/TextOut.h"

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when every LF is preceded by CR and no CR stands alone.
inline bool AllCrLf(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
    if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return false;
  }
  return true;
}

// Lines joined with CR LF, each line ended.
inline std::string CrLf(std::initializer_list<std::string> lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// The lines of a text whose lines end in CR LF (a last line without an end included).
inline std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(at));
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The bytes a writer function puts into a fresh file of the folder.
template <typename Fn>
std::string Written(const TempDir& dir, Fn fn, bool compressed = false) {
  oxu::formats::TextOut out;
  const std::string path = dir / "written.txt";
  if (!out.open(path, compressed)) return "(not opened)";
  fn(out);
  out.close();
  return ReadAll(path);
}

// The files that the field files (.eff, .efz) and time-control files (.tcf) below `folder` name
// and that are not there, each as "<naming file> -> <named file>". A field file names a file by
// FILE "<name>" (relative to its own folder, "\\" a separator); a time-control file names one
// field file by each line "<date>, <name>, -1". Converted names stand lower-case on disk.
inline std::vector<std::string> MissingNamedFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> missing;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return missing;
  auto there = [](const fs::path& dir, std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    std::error_code e;
    if (fs::exists(dir / name, e)) return true;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return fs::exists(dir / name, e);
  };
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    const fs::path path = entry.path();
    const std::string ext = path.extension().string();
    if (ext != ".eff" && ext != ".efz" && ext != ".tcf") continue;
    std::string text = ReadAll(path.string());
    if (ext == ".efz") {
      bool ok = false;
      text = Gunzip(text, ok);
      if (!ok) continue;
    }
    std::vector<std::string> named;
    for (const std::string& line : Lines(text)) {
      if (ext == ".tcf") {
        const std::string end = ", -1";
        if (line.size() < end.size() || line.compare(line.size() - end.size(), end.size(), end) != 0) continue;
        const std::string head = line.substr(0, line.size() - end.size());
        const std::size_t comma = head.rfind(", ");
        if (comma != std::string::npos) named.push_back(head.substr(comma + 2));
        continue;
      }
      for (std::size_t at = line.find(" FILE \""); at != std::string::npos; at = line.find(" FILE \"", at + 1)) {
        const std::size_t first = at + 7, last = line.find('"', first);
        if (last != std::string::npos) named.push_back(line.substr(first, last - first));
      }
    }
    for (const std::string& name : named)
      if (!there(path.parent_path(), name)) missing.push_back(path.filename().string() + " -> " + name);
  }
  return missing;
}

// A folder a conversion called a success is whole: every file its field and time-control files
// name stands there.
inline void ExpectWholeFolder(const std::string& folder) {
  EXPECT_EQ(MissingNamedFiles(folder), std::vector<std::string>{}) << "in " << folder;
}
