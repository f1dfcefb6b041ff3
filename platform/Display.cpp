#include "platform/Display.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::string missing_display() {
  const std::string qpa = variable("QT_QPA_PLATFORM");
  const std::string plugin = qpa.substr(0, qpa.find_first_of(":;"));
  const std::string x = variable("DISPLAY"), wayland = variable("WAYLAND_DISPLAY");
  // A platform of its own (offscreen, minimal, a frame buffer, ...) needs no display.
  if (!plugin.empty() && plugin != "xcb" && plugin.rfind("wayland", 0) != 0) return std::string();
  if (plugin.rfind("wayland", 0) == 0) {
    if (!wayland.empty()) return std::string();
    return "oxu_ikv: no display: QT_QPA_PLATFORM asks for Wayland but WAYLAND_DISPLAY is not set; set WAYLAND_DISPLAY, "
           "or set DISPLAY to an X display and unset QT_QPA_PLATFORM";
  }
  if (plugin.empty() && !wayland.empty()) return std::string();
  if (x.empty())
    return "oxu_ikv: no display: DISPLAY is not set; set DISPLAY to the X display to show the player on (for example "
           "DISPLAY=:0)";
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(x.c_str(), &screen);
  const int failed = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (failed == 0) return std::string();
  return "oxu_ikv: cannot open the display DISPLAY=" + x +
         ": no X server there lets this player in; set DISPLAY to a running X display";
}

}  // namespace platform
