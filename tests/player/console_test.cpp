// The player's console: the modules' diagnostics on standard output only while it is on; the
// kernel's reports through it, errors on standard error always and notices in verbose mode only.
#include <gtest/gtest.h>

#include <string>

#include "kit/kernel/err.h"
#include "player/modules/Console.h"

namespace {

struct ConsoleMode {
  ConsoleMode(bool on, bool verbose) { SetConsole(on, verbose); }
  ~ConsoleMode() { SetConsole(true, false); }
};

TEST(Console, DiagnosticsAndNoticesShowOnlyWhereTheModeSays) {
  const struct {
    bool on, verbose;
    const char *out, *err;
  } cases[] = {
      {false, false, "", "Error in OM: broken\n"},
      {true, false, "diagnostic 7\n", "Error in OM: broken\n"},
      {true, true, "diagnostic 7\nNotice in GD: no font\n", "Error in OM: broken\n"},
      {false, true, "diagnostic 7\nNotice in GD: no font\n", "Error in OM: broken\n"},  // verbose is a console
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.on) + std::to_string(c.verbose));
    ConsoleMode mode(c.on, c.verbose);
    ERRhandler previous = ERRset_handler(&ConsoleReport);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ConsolePrintf("diagnostic %d\n", 7);
    ERRverror("GD", ERR_NOTICE, "no font");
    ERRverror("OM", ERR_ERROR, "broken");
    const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    ERRset_handler(previous);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
}

}  // namespace
