// The player on a virtual X display: its window and title, a screenshot kept as a test artifact,
// a second start handing its file to the first, side-by-side starts with -newwindow, a killed
// first instance that does not stop the next start, the exit code 1 of closing the window, and a
// Wayland desktop whose Wayland the player cannot use (X taken, without a warning).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "xvfb_display.h"

namespace {

using DisplayXvfb = xvfb::Display;
using xvfb::kTitle;
namespace fs = std::filesystem;

TEST_F(DisplayXvfb, StartsWithItsTitleKeepsAScreenshotAndEndsWithOne) {
  Child first = start({"-newwindow"}, "first");
  std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(first.err) << server_state();
  EXPECT_NE(probe({"find", kTitle, "0"}).find(std::string(" ") + kTitle), std::string::npos);
  fs::create_directories(std::string(OXU_BUILD_DIR) + "/tests/artifacts");
  std::string shot = std::string(OXU_BUILD_DIR) + "/tests/artifacts/player_main_window.ppm";
  probe({"shot", window, shot});
  EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 1000u);
  EXPECT_EQ(close_and_wait(first, window), 1) << slurp(first.err);
}

TEST_F(DisplayXvfb, OneInstanceTakesTheFilesOfLaterStartsAndSurvivesNoCrash) {
  // All starts with the fixed instance id are in this one test.
  Child first = start({"-showconsole"}, "first");
  std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(first.err) << server_state();
  Child second = start({"/models/Second.KD"}, "second");
  // Not there: the start ends saying that the player could not open it.
  EXPECT_EQ(wait_exit(second, 60), 2) << "a later start ends";
  EXPECT_NE(slurp(second.err).find("could not open the file /models/Second.KD: "), std::string::npos)
      << slurp(second.err);
  EXPECT_TRUE(wait_for_text(first.out, "Setting KD file to [/models/Second.KD]", 30)) << slurp(first.out);
  Child third = start({}, "third");
  EXPECT_EQ(wait_exit(third, 60), 0);
  // The killed first instance does not stop the next start.
  pid_t dead = first.pid;
  kill(dead, SIGKILL);
  wait_exit(first, 10);
  Child next = start({}, "next");
  std::string next_window = find_window();
  ASSERT_FALSE(next_window.empty()) << slurp(next.err) << server_state();
  EXPECT_EQ(close_and_wait(next, next_window), 1);
}

TEST_F(DisplayXvfb, NewWindowStartsRunSideBySide) {
  Child a = start({"-newwindow"}, "a");
  Child b = start({"-newwindow"}, "b");
  std::string wa = find_window();
  ASSERT_FALSE(wa.empty()) << slurp(a.err) << server_state();
  EXPECT_TRUE(wait_until([&] { return count_windows() >= 2; }, 60)) << slurp(b.err);
  // Orderly ends release the named objects of both ids.
  probe({"close", wa});
  std::string wb;
  wait_until([&] { return !(wb = find_window(0)).empty() && wb != wa; }, 60);
  probe({"close", wb});
  EXPECT_EQ(wait_exit(a, 60), 1);
  EXPECT_EQ(wait_exit(b, 60), 1);
}

// A Wayland desktop with an X server (as Debian's): where Wayland cannot be used (here no compositor
// answers; elsewhere Qt's plugin for it is missing) the player takes X and says nothing of it.
TEST_F(DisplayXvfb, OnAWaylandDesktopThePlayerTakesXWithoutAWarning) {
  std::vector<std::string> environment = env();
  std::erase_if(environment, [](const std::string& e) {
    return e.rfind("QT_QPA_PLATFORM=", 0) == 0 || e.rfind("WAYLAND_DISPLAY=", 0) == 0;
  });
  environment.insert(environment.end(),
                     {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY=wayland-oxu-gone", "XDG_SESSION_TYPE=wayland"});
  Child player = spawn({OXU_PLAYER_EXE, "-newwindow"}, environment, dir_ + "/w.out", dir_ + "/w.err");
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(player.err) << server_state();
  EXPECT_EQ(close_and_wait(player, window), 1);
  const std::string said = slurp(player.err);
  EXPECT_EQ(said.find("wayland"), std::string::npos) << said;
  EXPECT_EQ(said.find("plugin"), std::string::npos) << said;
}

}  // namespace
