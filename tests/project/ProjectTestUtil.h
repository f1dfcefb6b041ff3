// Test helpers of the project converter: file bytes, one-member gunzip, line-end checks and a
// temporary folder.
#pragma once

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
