// Inputs of the fuzz targets whose parsers read several files at once (a project and the files
// it names): one byte choosing the road, then files, each "@@ <name>" on a line of its own
// followed by its bytes up to the next such line. Names keep only letters, digits, '.', '_' and
// '-' and never leave the private folder they are written into.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzzbundle {

using Files = std::vector<std::pair<std::string, std::string>>;

constexpr std::size_t kMaxFiles = 16;
constexpr std::size_t kMaxName = 40;

// A private folder (mode 0700) of a lower-case name, removed with everything in it at exit.
struct Scratch {
  std::string dir;
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir.empty(); ++attempt) {
      std::string name = std::string(base && *base ? base : "/tmp") + "/oxu-fuzz-";
      for (int i = 0; i < 12; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
      if (::mkdir(name.c_str(), 0700) == 0) dir = name;
    }
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  // Empties the folder.
  void clear() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
  }
  std::string operator/(const std::string& name) const { return dir + "/" + name; }
};

inline std::string SafeName(std::string_view raw, std::size_t index) {
  std::string name;
  for (char c : raw) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    if (keep && name.size() < kMaxName) name += c;
  }
  if (name.find_first_not_of('.') == std::string::npos) name = 'f' + std::to_string(index) + name;
  return name;
}

// The files of the input after its first byte (a later file of the same name replaces an
// earlier one when written).
inline Files Split(std::string_view body) {
  Files files;
  static constexpr std::string_view kMark = "@@ ";
  std::size_t at = body.substr(0, kMark.size()) == kMark ? 0 : body.find("\n@@ ");
  if (at == std::string_view::npos) return files;
  if (at != 0) ++at;
  while (at != std::string_view::npos && files.size() < kMaxFiles) {
    const std::size_t nameStart = at + kMark.size();
    const std::size_t nameEnd = std::min(body.find('\n', nameStart), body.size());
    const std::size_t next = nameEnd >= body.size() ? std::string_view::npos : body.find("\n@@ ", nameEnd);
    const std::size_t contentStart = std::min(nameEnd + 1, body.size());
    const std::size_t contentEnd = next == std::string_view::npos ? body.size() : next;
    files.emplace_back(SafeName(body.substr(nameStart, nameEnd - nameStart), files.size()),
                       std::string(body.substr(contentStart, contentEnd - contentStart)));
    at = next == std::string_view::npos ? next : next + 1;
  }
  return files;
}

inline std::string Pack(unsigned char road, const Files& files) {
  std::string out(1, static_cast<char>(road));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i) out += '\n';
    out += "@@ " + files[i].first + "\n" + files[i].second;
  }
  return out;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteFile(const std::string& path, std::string_view bytes) {
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  return std::fclose(fp) == 0 && ok;
}

// The regular files of a folder (not its subfolders), by name.
inline Files ReadFolder(const std::string& dir) {
  Files files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.emplace_back(e.path().filename().string(), ReadFile(e.path().string()));
  std::sort(files.begin(), files.end());
  return files;
}

// Empties the folder and writes the files into it.
inline void Unpack(const Scratch& scratch, const Files& files) {
  scratch.clear();
  for (const auto& [name, bytes] : files) WriteFile(scratch / name, bytes);
}

// The files of a fuzz input (its first byte is the road) written into the emptied folder; none
// when the input holds no file or the folder could not be made.
inline Files Prepare(const Scratch& scratch, const std::uint8_t* data, std::size_t size) {
  if (scratch.dir.empty() || size == 0) return {};
  Files files = Split(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (!files.empty()) Unpack(scratch, files);
  return files;
}

// The programs under test report on standard output; libFuzzer reports on standard error. 0 when
// standard output now goes nowhere.
inline int QuietStdout() { return std::freopen("/dev/null", "w", stdout) ? 0 : 1; }

// The private folder into which a bundle target writes its inputs (defined by the targets that
// have one), where the seed program looks for the effects of their roads.
const Scratch& TargetFolder();

// A road of a target with a sound seed of it and the effect that seed must have: `effect`,
// called right after the seed has run, answers "" when the effect is there and else what is
// missing.
struct Road {
  std::string name;
  std::string input;
  std::function<std::string()> effect;
};

// Runs each road's seed through the target and looks for its effect; false, after saying which
// roads are dead, when one is (the form of a target's FuzzRoadsAlive).
inline bool RoadsAlive(const std::vector<Road>& roads, int (*target)(const std::uint8_t*, std::size_t)) {
  bool alive = true;
  for (const Road& road : roads) {
    target(reinterpret_cast<const std::uint8_t*>(road.input.data()), road.input.size());
    const std::string missing = road.effect();
    if (!missing.empty()) {
      std::fprintf(stderr, "dead road: %s: %s\n", road.name.c_str(), missing.c_str());
      alive = false;
    }
  }
  return alive;
}

// "" when the folder holds a regular file of that name (below it, with subfolders) with at least
// `min_size` bytes, else what is missing.
inline std::string HasFile(const std::string& dir, const std::string& name, std::size_t min_size = 1) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().filename() == name && it->file_size() >= min_size) return "";
  return "no file " + name + " of at least " + std::to_string(min_size) + " bytes";
}

// "" when a regular file of that name below the folder holds `text`, else what it holds.
inline std::string FileHolds(const std::string& dir, const std::string& name, std::string_view text) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file() || it->path().filename() != name) continue;
    const std::string bytes = ReadFile(it->path().string());
    if (bytes.find(text) != std::string::npos) return "";
    return name + " does not hold [" + std::string(text) + "]: " + bytes.substr(0, 400);
  }
  return "no file " + name;
}

// The names of the regular files below the folder, relative to it, for messages.
inline std::string FileNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) names.push_back(std::filesystem::relative(it->path(), dir, ec).string());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// "" when the target's folder holds each of the files (below it, with subfolders), else the first
// that is missing and the files that are there.
inline std::string TargetWrote(const std::vector<std::string>& names) {
  const std::string& dir = TargetFolder().dir;
  for (const std::string& name : names) {
    const std::string missing = HasFile(dir, name);
    if (!missing.empty()) return missing + " (written: " + FileNames(dir) + ")";
  }
  return "";
}

}  // namespace fuzzbundle
