// A project folder with an empty destination folder beside it, converted through the C
// interface, and the name of a conversion's outcome.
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
  // Converts site.gpr (plain field files, no subfolders, the kinds switched on as in the order
  // of GMStoOXU_Object_Types); its outcome.
  int convert(const std::string& kinds = "111111111") const {
    GMStoOXU* h = GMStoOXU_new();
    GMStoOXU_Set_Project(h, in("site.gpr").c_str());
    GMStoOXU_Set_Destination(h, out.c_str());
    GMStoOXU_Compress(h, 0);
    auto on = [&](int i) { return kinds.at(static_cast<std::size_t>(i)) != '0' ? 1 : 0; };
    GMStoOXU_Object_Types(h, on(0), on(1), on(2), on(3), on(4), on(5), on(6), on(7), on(8));
    GMStoOXU_parse_project(h);
    const int status = GMStoOXU_Last_Status(h);
    GMStoOXU_delete(h);
    if (status == GMSTOOXU_SUCCEEDED) ExpectWholeFolder(out);
    return status;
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
