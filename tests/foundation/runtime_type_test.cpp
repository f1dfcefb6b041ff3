/*
 * Checks how a command line text selects the edition of the program. SetRuntimeType stores the
 * choice in state shared by the process, and the code, title and Runs predicates are then read
 * from it. That state outlives a call, so the untouched defaults can be seen only before the first
 * SetRuntimeType.
 */
#include "foundation/RuntimeType.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EditionCase {
  const char* text;
  int code;
  const char* title;
  int dodiza, tbk, ikv, quillon, oxu4av;
};

TEST(RuntimeType, PredicatesAnswerZeroBeforeAnyEditionIsSet) {
  // Each test runs in its own process, so nothing has set the type yet.
  EXPECT_EQ(GetCurrentVersion(), 0);
  EXPECT_STREQ(GetTypeString(), "");
  EXPECT_EQ(RunsDODIZA() + RunsTBK() + RunsIKV() + RunsQuillon() + RunsOXU4AV(), 0);
}

// Position in the text does not matter: -ikv wins over the earlier -oxupro. Without a known
// switch, or with a null text, the edition is code 4, not the unset 0.
TEST(RuntimeType, FirstSwitchInTableOrderDecides) {
  const EditionCase cases[] = {
      {"prog.exe -TAVO file.kd", 8, "TAVO Player", 0, 0, 0, 0, 0},
      {"x -oxupro -ikv", 1, "IKV", 1, 0, 1, 0, 0},
      {"", 4, "OXU", 0, 0, 0, 0, 0},
      {nullptr, 4, "OXU", 0, 0, 0, 0, 0},
      {"-quillon", 7, "IKV Quillon", 1, 0, 1, 1, 0},
      {"-oxupro", 2, "OXU-Pro", 1, 0, 0, 0, 0},
      {"-tbk", 3, "TBK", 1, 1, 0, 0, 0},
      {"-oxu4av", 5, "OXU for ArcView", 0, 0, 0, 0, 1},
      {"-rhls", 6, "RHLS", 0, 0, 0, 0, 0},
      {"a-ikvx", 1, "IKV", 1, 0, 1, 0, 0},  // a switch inside a longer word counts
  };
  for (const auto& c : cases) {
    // The trace needs a real string, so the null case is given a printable name.
    SCOPED_TRACE(c.text ? c.text : "(null)");
    SetRuntimeType(c.text);
    EXPECT_EQ(GetCurrentVersion(), c.code);
    EXPECT_STREQ(GetTypeString(), c.title);
    EXPECT_EQ(RunsDODIZA(), c.dodiza);
    EXPECT_EQ(RunsTBK(), c.tbk);
    EXPECT_EQ(RunsIKV(), c.ikv);
    EXPECT_EQ(RunsQuillon(), c.quillon);
    EXPECT_EQ(RunsOXU4AV(), c.oxu4av);
  }
}

}  // namespace
