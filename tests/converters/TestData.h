// Test helper: paths of the real outside model files.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/TempDir.h"

inline std::string ModflowData(const std::string& name) { return std::string(OXU_TESTDATA_DIR) + "/modflow/" + name; }

// Copies the MODFLOW-96 example into `dir` under the names its readers expect: the heads file
// "p7.ufh" becomes "p7.hds", and the name file is changed to match.
inline void CopyModflow96Example(const TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(ModflowData("mf96-mt3d-p07/"))) {
    std::string name = e.path().filename().string();
    if (name == "p7.ufh") name = "p7.hds";
    std::filesystem::copy_file(e.path(), dir / name);
  }
  std::string nam = ReadBytes(dir / "p7mf.nam");
  nam.replace(nam.find("p7.UFH"), 6, "p7.hds");
  WriteBytes(dir / "p7mf.nam", nam);
}

// Replaces the first `from` in the file at `path` with `to` (a test failure when there is none).
inline void Replace(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadBytes(path);
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  WriteBytes(path, text);
}

// The lines of a text file without their CR LF ends.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::istringstream in(ReadBytes(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Value `column` of each line after CELL_DATA_START of a field file.
inline std::vector<double> CellValues(const std::string& path, int column = 0) {
  const auto lines = ReadLines(path);
  std::vector<double> out;
  auto at = std::find(lines.begin(), lines.end(), "CELL_DATA_START");
  if (at == lines.end()) return out;
  for (++at; at != lines.end(); ++at) {
    std::istringstream row(*at);
    double v = 0.0;
    for (int c = 0; c <= column; ++c) row >> v;
    out.push_back(v);
  }
  return out;
}

// Whether a host asks for the MT3D output of `project`: for a MODFLOW name file (`nameFile`) only
// where MT3D ran beside it (a concentration file ".ucn" of any case is there); always for other
// projects.
inline int Mt3dAsked(const std::string& project, bool nameFile) {
  if (!nameFile) return 1;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(project).parent_path(), ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".ucn") return 1;
  }
  return 0;
}
