// Whether this process has a display to show windows on, checked before anything is made for it.
#pragma once

#include <string>

namespace platform {

// "" when a window can be shown: the Qt platform set in $QT_QPA_PLATFORM needs no display
// (offscreen, minimal, ...), $WAYLAND_DISPLAY is set, or the X display in $DISPLAY answers.
// Otherwise one line for the user that names the missing display and says to set DISPLAY.
std::string missing_display();

}  // namespace platform
