// Tables of damaged project inputs converted through the C interface: a project folder with a
// destination beside it, and rows of {inputs -> outcome, the one error the damage gives, one
// fact of the files written}.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"

namespace damage_table {

namespace fs = std::filesystem;

// A project folder and a destination beside it.
struct Site {
  TempDir dir;
  std::string out = dir / "out";
  Site() { fs::create_directory(out); }
  std::string in(const std::string& name) const { return dir / name; }
  // Converts site.gpr through the C interface (plain field files, no subfolders, the kinds in the
  // order of GMStoOXU_Object_Types); its outcome.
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
    return status;
  }
  std::string file(const std::string& name) const { return ReadAll(out + "/" + name); }
  bool has(const std::string& name) const { return fs::exists(out + "/" + name); }
};

// A row of a reader family's table: the inputs (they write the project file), the outcome, a part
// of the one error the damage gives (empty: no error), and one fact of the files written.
struct Case {
  const char* what;
  std::function<void(const Site&)> make;
  int status;
  std::string said;
  std::function<void(const Site&)> check;
};

inline const char* Name(int status) {
  switch (status) {
    case GMSTOOXU_SUCCEEDED: return "SUCCEEDED";
    case GMSTOOXU_FAILED: return "FAILED";
    case GMSTOOXU_WITH_ERRORS: return "WITH_ERRORS";
    default: return "other";
  }
}

inline void RunTable(const std::vector<Case>& cases, const std::string& kinds) {
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Site s;
    k.make(s);
    HookCapture hooks;
    EXPECT_STREQ(Name(s.convert(kinds)), Name(k.status)) << ::testing::PrintToString(hooks.errors());
    if (k.said.empty()) {
      EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
    } else {
      // The damage is told once, naming its file.
      const auto n = std::count_if(hooks.errors().begin(), hooks.errors().end(),
                                   [&](const std::string& e) { return e.find(k.said) != std::string::npos; });
      EXPECT_EQ(n, 1) << k.said << " in " << ::testing::PrintToString(hooks.errors());
    }
    // No "nothing to convert" line stands among the messages of a failed or damaged run.
    if (k.status != GMSTOOXU_SUCCEEDED) {
      for (const std::string& line : hooks.statuses()) EXPECT_EQ(line.find("Project contains no"), std::string::npos);
    }
    if (k.check) k.check(s);
    for (const auto& e : fs::directory_iterator(s.out)) EXPECT_NE(e.path().filename().string()[0], '.');
  }
}

inline void Write(const Site& s, const std::string& name, const std::string& bytes) { WriteBytes(s.in(name), bytes); }

inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  return bytes;
}

inline auto NotWritten(const std::string& name) {
  return [name](const Site& s) { EXPECT_FALSE(s.has(name)); };
}

}  // namespace damage_table
