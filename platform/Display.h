// Whether this process has a display to show windows on, checked before anything is made for it.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform {

// What the display check found; `missing` is "" when a window can be shown.
struct DisplayCheck {
  std::string missing;
  // The start was asked to stop while it waited for an X display to answer.
  bool stopped = false;
};

// `missing` is "" when a window can be shown: the Qt platform set in $QT_QPA_PLATFORM needs no
// display (offscreen, minimal, ...) and its plugin is installed, or the display of the platform
// asked for answers. When $QT_QPA_PLATFORM leaves the choice open, X is taken where the X display in
// $DISPLAY answers (also the X server of a Wayland desktop), else Wayland where a compositor answers
// at $WAYLAND_DISPLAY and Qt's plugin for it is installed; $QT_QPA_PLATFORM is set to the choice, so
// that Qt tries nothing else. A list in $QT_QPA_PLATFORM ("wayland;xcb", blanks around the names
// allowed) is tried in its order, as Qt tries it, and set to the first platform that can be used.
// Otherwise one line for the user that says what cannot be used and what to change, as things
// stand: DISPLAY when it is not set, leads nowhere or does not answer, QT_QPA_PLATFORM when an X
// display answers.
// An X server has a few seconds to answer (a stopped one takes the connection and says nothing);
// a wait that lasts is told on standard error. `stopped` is asked every few milliseconds meanwhile:
// when it says so the check ends at once, and says that the start was stopped.
// The X connection that got in is kept until release_display_check(), so that an X server that
// resets when its last client leaves does not reset before Qt has connected. Run before anything
// is made for the player.
DisplayCheck check_display(const std::function<bool()>& stopped);

// Qt has its own connection to the display: the check's goes.
void release_display_check();

// Whether a window manager places this application's windows: false only on an X display where
// none runs (no _NET_SUPPORTING_WM_CHECK on the root window), where the application must put a
// window in full screen and back itself. Needs the application object.
bool window_manager_running();

// Raises `main` (a main window) and gives it the keyboard, and keeps what belongs above it there:
// the visible windows made for it (About, settings) and, on top, an open modal dialog or message
// box, which keeps the keyboard. A window manager does this itself; without one, a raised main
// window would cover them (a modal box behind it leaves a window that ignores every click).
void raise_window(QWidget* main);

}  // namespace platform
