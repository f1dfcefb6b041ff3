// A list of platforms in QT_QPA_PLATFORM ("wayland;xcb", as some desktops set it, blanks around
// the names allowed) is tried in its order, as Qt tries it: with no Wayland compositor answering,
// the player takes X and shows its window there. A platform that cannot be used while the X
// display answers is told as it is: QT_QPA_PLATFORM is in the way, not DISPLAY.
#include <signal.h>

#include <string>
#include <vector>

#include "xvfb_display.h"

namespace {

class PlatformListXvfb : public xvfb::Display {};

TEST_F(PlatformListXvfb, AListWhoseWaylandCannotBeUsedTakesX) {
  for (const char* list : {"QT_QPA_PLATFORM=wayland;xcb", "QT_QPA_PLATFORM=wayland; xcb "}) {
    SCOPED_TRACE(list);
    std::vector<std::string> environment = env();
    std::erase_if(environment, [](const std::string& e) {
      return e.rfind("QT_QPA_PLATFORM=", 0) == 0 || e.rfind("WAYLAND_DISPLAY=", 0) == 0;
    });
    environment.push_back(list);
    environment.push_back("WAYLAND_DISPLAY=oxu-test-gone");
    Child player = spawn({OXU_PLAYER_PROBE, "-newwindow"}, environment, dir_ + "/p.out", dir_ + "/p.err");
    const std::string window = find_window();
    EXPECT_FALSE(window.empty()) << slurp(player.err);
    kill(player.pid, SIGTERM);
    EXPECT_EQ(wait_exit(player, 60), 1) << slurp(player.err);
    EXPECT_EQ(slurp(player.err).find("wayland"), std::string::npos) << slurp(player.err);
  }
}

TEST_F(PlatformListXvfb, APlatformThatCannotBeUsedBesideAnAnsweringXDisplayIsToldAsItIs) {
  const struct {
    const char* qpa;
    const char* said;
  } cases[] = {
      {"QT_QPA_PLATFORM=nosuch",
       "QT_QPA_PLATFORM=nosuch: Qt's plugin for it is not installed; unset QT_QPA_PLATFORM "
       "to show the player on the X display at DISPLAY="},
      {"QT_QPA_PLATFORM=wayland",
       "(no Wayland compositor answers there); set WAYLAND_DISPLAY to a running Wayland "
       "display, or unset QT_QPA_PLATFORM to show the player on the X display at DISPLAY="},
      {"QT_QPA_PLATFORM=wayland;nosuch",
       "(wayland: no Wayland compositor answers there; nosuch: Qt's plugin for it "
       "is not installed); unset QT_QPA_PLATFORM to show the player on the X display"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qpa);
    std::vector<std::string> environment = env();
    std::erase_if(environment, [](const std::string& e) {
      return e.rfind("QT_QPA_PLATFORM=", 0) == 0 || e.rfind("WAYLAND_DISPLAY=", 0) == 0;
    });
    environment.push_back(c.qpa);
    environment.push_back("WAYLAND_DISPLAY=oxu-test-gone");
    Child player = spawn({OXU_PLAYER_PROBE, "-newwindow"}, environment, dir_ + "/p.out", dir_ + "/p.err");
    EXPECT_EQ(wait_exit(player, 60), 2);
    const std::string err = slurp(player.err);
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(err.find("set DISPLAY"), std::string::npos) << err;
  }
}

}  // namespace
