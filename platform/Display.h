// Whether this process has a display to show windows on, checked before anything is made for it.
#pragma once

#include <string>

namespace platform {

// "" when a window can be shown: the Qt platform set in $QT_QPA_PLATFORM needs no display
// (offscreen, minimal, ...), $WAYLAND_DISPLAY is set, or the X display in $DISPLAY answers.
// Otherwise one line for the user that names the missing display and says to set DISPLAY.
std::string missing_display();

// Whether a window manager places this application's windows: false only on an X display where
// none runs (no _NET_SUPPORTING_WM_CHECK on the root window), where the application must put a
// window in full screen and back itself. Needs the application object.
bool window_manager_running();

}  // namespace platform
