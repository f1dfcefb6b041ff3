// Tables of damaged project inputs converted through the C interface at a project site: rows of
// {inputs -> outcome, the one error the damage gives, one fact of the files written}.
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
#include "project/ProjectSite.h"
#include "project/ProjectTestUtil.h"

namespace damage_table {

namespace fs = std::filesystem;

using Site = ProjectSite;

// A row of a reader family's table: the inputs (they write the project file), the outcome, a part
// of the one error the damage gives (empty: no error), and one fact of the files written.
struct Case {
  const char* what;
  std::function<void(const Site&)> make;
  int status;
  std::string said;
  std::function<void(const Site&)> check;
};

inline void RunTable(const std::vector<Case>& cases, const std::string& kinds) {
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Site s;
    k.make(s);
    HookCapture hooks;
    EXPECT_STREQ(StatusName(s.convert(kinds)), StatusName(k.status)) << ::testing::PrintToString(hooks.errors());
    if (k.said.empty()) {
      EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
    } else {
      // The damage is told once, naming its file, and nothing else is told.
      const auto n = std::count_if(hooks.errors().begin(), hooks.errors().end(),
                                   [&](const std::string& e) { return e.find(k.said) != std::string::npos; });
      EXPECT_EQ(n, 1) << k.said << " in " << ::testing::PrintToString(hooks.errors());
      EXPECT_EQ(hooks.errors().size(), 1u) << ::testing::PrintToString(hooks.errors());
    }
    // No "nothing to convert" line stands among the messages of a failed or damaged run.
    if (k.status != GMSTOOXU_SUCCEEDED) {
      for (const std::string& line : hooks.statuses()) EXPECT_EQ(line.find("Project contains no"), std::string::npos);
    }
    if (k.check) k.check(s);
    for (const auto& e : fs::directory_iterator(s.out)) EXPECT_NE(e.path().filename().string()[0], '.');
  }
}

inline void Write(const Site& s, const std::string& name, const std::string& bytes) { s.write(name, bytes); }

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
