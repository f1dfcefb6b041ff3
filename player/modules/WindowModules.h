// Modules that act on the windows of the kit's shells through the pointer value handle.window
// (the shell's Qt window): full screen, stay on top, viewer size, and hiding the mouse cursor
// with full screen by mouse position.
#pragma once

#include <QRect>

#include "kit/kernel/om.h"

class QWidget;
class ObjectHandle;

// Switches the shell's window between full screen and a normal framed window; 0 when the shell
// has no window.
int Skfull_screen_window(OMobj_id id, int mask, int seq);
// Keeps a shell's window on top of others (or not) and brings it to the front when `activate`
// is set; 0 when the shell has no window value.
int OXUMakeWindowTopmost(OMobj_id id, int mask, int seq);
// Sizes the main shell so that the view gets the chosen width and the aspect's height.
int OXUupdateViewerShell(OMobj_id id, int mask, int seq);
// Hides the mouse cursor and switches full screen by mouse position.
int Autohide_TAVO(OMobj_id id, int mask, int seq);

// The application's top-level widget that `window` points to; null for a null, stale or foreign
// pointer, or without a Qt application.
QWidget* live_shell_window(void* window);

// Where the window of `shell` (a kit shell's handle) is now: its place as the window system keeps
// it (a window manager may have moved or resized it since the shell's values were written). False,
// and `place` left alone, when the shell has no shown window.
bool ShellPlaceNow(const ObjectHandle& shell, QRect& place);
// The top left corner of a box of width x height centred on the 3-D view of the main window whose
// client area is at `window` (the window less the room the network below `player` gives the left
// panel and the button bar), moved only as far as it must be to lie in the window where the window
// has the room; centred on the window where the network has no view.
QPoint CentredOnView(const ObjectHandle& player, const QRect& window, int width, int height);
// The top left corner of a box of width x height centred on `window` (at its left or top edge
// when the box is the larger).
QPoint CentredOn(const QRect& window, int width, int height);
