// A project folder with an empty destination folder beside it, for conversions through the C
// interface.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"

struct ProjectSite {
  TempDir dir;
  std::string out = dir / "out";
  ProjectSite() { std::filesystem::create_directory(out); }
  std::string in(const std::string& name) const { return dir / name; }
  void write(const std::string& name, const std::string& bytes) const { WriteBytes(in(name), bytes); }
  // A file of the destination: its bytes, and whether it is there.
  std::string file(const std::string& name) const { return ReadAll(out + "/" + name); }
  bool has(const std::string& name) const { return std::filesystem::exists(out + "/" + name); }
  // The files of the destination, by name, with their bytes.
  std::map<std::string, std::string> written() const {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(out))
      files[e.path().filename().string()] = ReadAll(e.path().string());
    return files;
  }
};

// The name of a conversion's outcome (GMSTOOXU_*), for messages that compare outcomes.
inline const char* StatusName(int status) {
  switch (status) {
    case GMSTOOXU_SUCCEEDED: return "SUCCEEDED";
    case GMSTOOXU_FAILED: return "FAILED";
    case GMSTOOXU_WITH_ERRORS: return "WITH_ERRORS";
    default: return "other";
  }
}
