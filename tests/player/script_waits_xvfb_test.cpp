// The player on a virtual X display while the view script of its model waits out slow steps: the
// window manager's close of its window ends it at once, as it does when nothing plays.
#include <string>

#include "model_files.h"
#include "xvfb_display.h"

namespace {

using ScriptWaitsXvfb = xvfb::Display;

TEST_F(ScriptWaitsXvfb, TheWindowsCloseEndsThePlayerWhileAScriptWaits) {
  modelfiles::TempDir dir;
  // The model's own script starts by itself: steps of 3 seconds (the delay asked for is held to
  // 3, which the console says) and an hour's pause in its scene.
  const std::string model = dir.file(
      "slow.kd", modelfiles::model("KDV_START\nNAME Slow\nDEFAULT\nINIT\nSET_DELAY 7\nINIT_END\nSCENE_COUNT 1\nSCENE_1\n"
                                   "NUMBER_OF_FRAMES 100000\nPAUSE 3600\nSCENE_1_END\nKDV_END\n"));
  Child player = start({"-newwindow", "-showconsole", model}, "player");
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(player.err);
  ASSERT_TRUE(wait_for_text(player.out, "SET_DELAY: 7 is out of its range; held to 3", 60)) << slurp(player.out);
  EXPECT_EQ(close_and_wait(player, window), 1) << slurp(player.err);
}

}  // namespace
