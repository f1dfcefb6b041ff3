// The player on a virtual X display shows no window but its own: no stray untitled window
// beside the main window, also once a model is drawn; and the main window first shown is the one
// the model is drawn in (not made again when the view's renderer comes).
#include <sstream>
#include <string>
#include <vector>

#include "tools/gfa/gfa_flipbook.h"
#include "xvfb_display.h"

namespace {

class OwnWindowsXvfb : public xvfb::Display {
 protected:
  // The mapped top-level windows that are not the player's own.
  std::vector<std::string> strays() {
    std::istringstream tops(probe({"tops"}));
    std::vector<std::string> others;
    for (std::string line; std::getline(tops, line);) {
      const std::string title = line.substr(line.find(' ', line.find(' ') + 1) + 1);
      if (title.rfind(xvfb::kTitle, 0) != 0 && title.rfind("Qt Selection Owner", 0) != 0) others.push_back(line);
    }
    return others;
  }
};

TEST_F(OwnWindowsXvfb, OnlyThePlayersOwnWindowIsMapped) {
  const std::string model = dir_ + "/example.kd";
  ASSERT_TRUE(gfafix::write_file(model, gfafix::example_model()));
  // The player program that says when its event loop first waits with nothing to do after the
  // view has drawn the model: every window of the start-up and the first frame is made by then.
  std::vector<std::string> environment = env();
  environment.push_back("OXU_REPORT_IDLE=1");
  Child player =
      spawn({OXU_PLAYER_CAPTURE, "-newwindow", model}, environment, dir_ + "/player.out", dir_ + "/player.err");
  ASSERT_TRUE(wait_for_text(player.out, "idle after the first frame", 120)) << slurp(player.err);
  const std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(player.err);
  std::vector<std::string> others = strays();
  EXPECT_TRUE(others.empty()) << others.front();
  // Nor does one come a little later.
  EXPECT_FALSE(wait_until([&] { return !(others = strays()).empty(); }, 2, 100)) << others.front();
  EXPECT_EQ(close_and_wait(player, window), 1) << slurp(player.err);
}

TEST_F(OwnWindowsXvfb, TheModelIsDrawnInTheWindowFirstShown) {
  const std::string model = dir_ + "/example.kd";
  ASSERT_TRUE(gfafix::write_file(model, gfafix::example_model()));
  Child player = start({"-newwindow", model}, "player");
  std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(player.err);
  // The view above the 39-row bar shows more than its background once the model is drawn.
  int drawn = -1;
  probe({"drawn", xvfb::kTitle, "60000", "39"}, &drawn);
  ASSERT_EQ(drawn, 0) << slurp(player.err);
  EXPECT_EQ(find_window(), window) << "the main window was made again";
  EXPECT_EQ(close_and_wait(player, find_window()), 1) << slurp(player.err);
}

}  // namespace
