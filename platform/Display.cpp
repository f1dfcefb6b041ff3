#include "platform/Display.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

// The window a window property names (XCB_WINDOW_NONE when it has none).
xcb_window_t window_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t found = XCB_WINDOW_NONE;
  if (reply != nullptr && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
    found = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return found;
}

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

bool window_manager_running() {
#if QT_CONFIG(xcb)
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return true;  // not X: the window system places the windows
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
  const xcb_atom_t check = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom);
  if (check == XCB_ATOM_NONE) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // A running manager names a window of its own that names itself again.
  const xcb_window_t child = window_property(c, root, check);
  return child != XCB_WINDOW_NONE && window_property(c, child, check) == child;
#else
  return true;
#endif
}

}  // namespace platform
