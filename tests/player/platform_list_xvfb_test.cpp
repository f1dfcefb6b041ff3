// A list of platforms in QT_QPA_PLATFORM ("wayland;xcb", as some desktops set it) is tried in its
// order, as Qt tries it: with no Wayland compositor answering, the player takes X and shows its
// window there.
#include <signal.h>

#include <string>
#include <vector>

#include "xvfb_display.h"

namespace {

class PlatformListXvfb : public xvfb::Display {};

TEST_F(PlatformListXvfb, AListWhoseWaylandCannotBeUsedTakesX) {
  std::vector<std::string> environment = env();
  std::erase_if(environment, [](const std::string& e) {
    return e.rfind("QT_QPA_PLATFORM=", 0) == 0 || e.rfind("WAYLAND_DISPLAY=", 0) == 0;
  });
  environment.push_back("QT_QPA_PLATFORM=wayland;xcb");
  environment.push_back("WAYLAND_DISPLAY=oxu-test-gone");
  Child player = spawn({OXU_PLAYER_PROBE, "-newwindow"}, environment, dir_ + "/p.out", dir_ + "/p.err");
  const std::string window = find_window();
  EXPECT_FALSE(window.empty()) << slurp(player.err);
  kill(player.pid, SIGTERM);
  EXPECT_EQ(wait_exit(player, 60), 1) << slurp(player.err);
  EXPECT_EQ(slurp(player.err).find("wayland"), std::string::npos) << slurp(player.err);
}

}  // namespace
