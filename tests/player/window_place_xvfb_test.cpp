// The main window's place on a virtual X display (1280 x 1024) without a window manager: whatever
// place and size the settings file gives, the window opens on the screen with a size that fits
// it; Full Screen (F11) fills the screen and Esc brings the window back where it was. With a
// window manager (openbox, when installed) the window with its frame lies on the screen too, and
// the manager takes it to full screen and back.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model_files.h"
#include "xvfb_display.h"

namespace {

class WindowPlaceXvfb : public xvfb::Display {
 protected:
  // Starts the player with a settings file that places its window at (x, y) with this size.
  Child start_placed(const std::string& place) {
    const std::string folder = dir_ + "/config/Selkora/TAVO Player";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/configuration.xml")
        << "<?xml version=\"1.0\"?>\n<Configuration>\n\t<Settings>\n\t\t<View Renderer=\"Software\" />\n"
           "\t\t<Window ShowInfo=\"false\" Topmost=\"false\" FullScreen=\"false\" SetPosition=\"true\" "
        << place << " />\n\t</Settings>\n</Configuration>\n";
    std::vector<std::string> args = {OXU_PLAYER_EXE, "-newwindow"};
    std::vector<std::string> environment = env();
    environment.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
    environment.push_back("HOME=" + dir_);
    return spawn(args, environment, dir_ + "/player.out", dir_ + "/player.err");
  }
  // The window's place and size as "x y width height" ("" when it is not mapped).
  std::string geometry(const std::string& window) {
    std::string g = probe({"geometry", window});
    while (!g.empty() && g.back() == '\n') g.pop_back();
    return g;
  }
  // Waits until the window stands at `expected`; the last place seen otherwise.
  std::string wait_place(const std::string& window, const std::string& expected) {
    std::string seen;
    wait_until([&] { return (seen = geometry(window)) == expected; }, 60, 50);
    return seen;
  }
};

TEST_F(WindowPlaceXvfb, TheWindowOpensOnTheScreenWhateverTheSettingsSay) {
  const struct {
    const char* settings;
    const char* expected;
  } cases[] = {
      {"X=\"50\" Y=\"60\" Width=\"800\" Height=\"600\"", "50 60 800 600"},        // fits: unchanged
      {"X=\"2200\" Y=\"300\" Width=\"900\" Height=\"700\"", "380 300 900 700"},   // right of the screen
      {"X=\"-500\" Y=\"-500\" Width=\"800\" Height=\"600\"", "0 0 800 600"},      // above and left of it
      {"X=\"5000\" Y=\"4000\" Width=\"20000\" Height=\"-5\"", "0 784 1280 240"},  // too wide, no height
      {"X=\"100\" Y=\"100\" Width=\"1\" Height=\"1\"", "100 100 360 240"},        // the least size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    Child player = start_placed(c.settings);
    const std::string window = find_window();
    ASSERT_FALSE(window.empty()) << slurp(player.err);
    EXPECT_EQ(wait_place(window, c.expected), c.expected);
    EXPECT_EQ(close_and_wait(player, window), 1) << slurp(player.err);
  }
}

TEST_F(WindowPlaceXvfb, FullScreenFillsTheScreenAndEscLeavesIt) {
  Child player = start_placed("X=\"50\" Y=\"60\" Width=\"800\" Height=\"600\"");
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(player.err);
  ASSERT_EQ(wait_place(window, "50 60 800 600"), "50 60 800 600");
  // A click on the bar's state label gives the window the keys.
  probe({"click", window, "200", std::to_string(600 - 23)});
  probe({"key", "F11"});
  EXPECT_EQ(wait_place(window, "0 0 1280 1024"), "0 0 1280 1024") << "F11";
  probe({"key", "Escape"});
  EXPECT_EQ(wait_place(window, "50 60 800 600"), "50 60 800 600") << "Esc";
  // The Full Screen button of the bar (the second from the right) does the same.
  probe({"click", window, std::to_string(800 - 46), std::to_string(600 - 23)});
  EXPECT_EQ(wait_place(window, "0 0 1280 1024"), "0 0 1280 1024") << "Full Screen";
  probe({"key", "Escape"});
  EXPECT_EQ(wait_place(window, "50 60 800 600"), "50 60 800 600") << "Esc";
  EXPECT_EQ(close_and_wait(player, window), 1) << slurp(player.err);
}

TEST_F(WindowPlaceXvfb, WithAWindowManagerTheFramedWindowLiesOnTheScreenAndGoesFullScreen) {
  if (access("/usr/bin/openbox", X_OK) != 0) GTEST_SKIP() << "no openbox";
  Child manager = spawn({"/usr/bin/openbox"}, env(), dir_ + "/wm.out", dir_ + "/wm.err");
  ASSERT_TRUE(wait_until([&] { return probe({"wm"}) == "1\n"; }, 60, 50)) << slurp(dir_ + "/wm.err");
  Child player = start_placed("X=\"2200\" Y=\"300\" Width=\"900\" Height=\"700\"");
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(player.err);
  // The client's place: its size as given, right of it the frame's border at most, on the screen.
  auto on_screen = [&](std::string& seen) {
    seen = geometry(window);
    int x = 0, y = 0, w = 0, h = 0;
    return std::sscanf(seen.c_str(), "%d %d %d %d", &x, &y, &w, &h) == 4 && w == 900 && h == 700 && x >= 0 &&
           y >= 0 && x + w <= 1280 && y + h <= 1024;
  };
  std::string seen;
  EXPECT_TRUE(wait_until([&] { return on_screen(seen); }, 60, 50)) << seen;
  probe({"click", window, "200", std::to_string(700 - 23)});
  probe({"key", "F11"});
  EXPECT_EQ(wait_place(window, "0 0 1280 1024"), "0 0 1280 1024") << "F11";
  probe({"key", "Escape"});
  EXPECT_TRUE(wait_until([&] { return on_screen(seen); }, 60, 50)) << "Esc: " << seen;
  EXPECT_EQ(close_and_wait(player, window), 1) << slurp(player.err);
}

}  // namespace
