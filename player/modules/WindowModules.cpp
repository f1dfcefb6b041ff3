#include "player/modules/WindowModules.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/Display.h"
#include "player/modules/ModulePaths.h"
#include "player/modules/ObjectHandle.h"

QWidget* live_shell_window(void* window) {
  if (window == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w == window) return w;
  return nullptr;
}

bool ShellPlaceNow(const ObjectHandle& shell, QRect& place) {
  const ObjectHandle handle = shell.is_null() ? shell : shell.child("handle", true, false);
  QWidget* w = handle.is_null() ? nullptr : live_shell_window(handle.get_pointer("window"));
  if (w == nullptr || !w->isVisible()) return false;
  place = w->geometry();
  return true;
}

namespace {

// The place of the 3-D view inside the main window whose client area is at `window`: the window
// less the left panel and the button bar as the network places the view in the window's panel.
QRect view_place_in(const ObjectHandle& player, const QRect& window) {
  ObjectHandle view = path_handle(player, "Iscene.View.ViewUI.ViewWindow");
  ObjectHandle panel = path_handle(player, "ViewUI.Panel");
  for (const char* name : {"x", "y", "width", "height"})
    if (!view.has_value(name)) return window;
  if (!panel.has_value("width") || !panel.has_value("clientHeight")) return window;
  const int x = view.get_int("x"), y = view.get_int("y");
  const int right = panel.get_int("width") - (x + view.get_int("width"));
  const int bottom = panel.get_int("clientHeight") - (y + view.get_int("height"));
  const QRect place = window.adjusted(std::max(x, 0), std::max(y, 0), -std::max(right, 0), -std::max(bottom, 0));
  return place.width() > 0 && place.height() > 0 ? place : window;
}

}  // namespace

QPoint CentredOnView(const ObjectHandle& player, const QRect& window, int width, int height) {
  QPoint at = CentredOn(view_place_in(player, window), width, height);
  const auto into = [](int v, long long low, long long size, int extent) {
    return static_cast<int>(std::clamp<long long>(v, low, std::max(low, low + size - extent)));
  };
  at.setX(into(at.x(), window.x(), window.width(), width));
  at.setY(into(at.y(), window.y(), window.height(), height));
  return at;
}

QPoint CentredOn(const QRect& window, int width, int height) {
  const auto start = [](long long at, long long room, long long size) {
    return static_cast<int>(std::clamp<long long>(at + std::max(room - size, 0LL) / 2, INT32_MIN, INT32_MAX));
  };
  return QPoint(start(window.x(), window.width(), width), start(window.y(), window.height(), height));
}

namespace {

int clamp_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Full screen, and the normal form: a framed window, neither full screen nor minimised.
constexpr Qt::WindowStates kNotNormal = Qt::WindowFullScreen | Qt::WindowMinimized;
// Where a window stood before it went full screen.
constexpr const char* kNormalPlace = "oxu_normal_place";

}  // namespace

int Skfull_screen_window(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);
  ObjectHandle shell = h.child("shell", true, false);
  ObjectHandle handle = shell.child("handle", true, false);
  if (handle.is_null()) return 0;
  QWidget* w = live_shell_window(handle.get_pointer("window"));
  if (w == nullptr) return 0;
  // Without a window manager nobody acts on the window's full-screen state: the window takes the
  // whole screen itself and goes back to where it stood before.
  const bool managed = platform::window_manager_running();
  const QVariant before = w->property(kNormalPlace);  // set while in full screen made here
  if (h.get_int("fullscreen") != 0) {
    if (h.get_int("autohide") != 0 && h.has_child("do_fs")) h.set_int("do_fs", 1);
    if (!managed && !before.isValid() && !(w->windowState() & kNotNormal)) w->setProperty(kNormalPlace, w->geometry());
    // (A new place drops the state: the place first.)
    if (!managed && w->screen() != nullptr) w->setGeometry(w->screen()->geometry());
    w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    w->show();
    if (!managed) {
      w->raise();
      w->activateWindow();
    }
  } else if ((w->windowState() & kNotNormal) || before.isValid()) {
    w->setWindowState(w->windowState() & ~kNotNormal);
    if (before.isValid()) {
      w->setProperty(kNormalPlace, QVariant());
      w->setGeometry(before.toRect());
    }
    shell.set_int("iconic", 0);
  }
  return 1;
}

int OXUMakeWindowTopmost(OMobj_id id, int, int) {
  OMobj_id window = OMfind_str_subobj(id, "WindowIn.handle.window", 1);
  void* pointer = nullptr;
  if (OMis_null_obj(window) || OMget_ptr_val(window, &pointer, 0) != 1) return 0;
  int topmost = 0, activate = 0;
  OMget_int_val(OMfind_str_subobj(id, "topmost", 1), &topmost);
  OMget_int_val(OMfind_str_subobj(id, "activate", 1), &activate);
  QWidget* w = live_shell_window(pointer);
  if (w == nullptr) return 1;
  const bool on = topmost != 0;
  if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != on) {
    // Changing a window's flags hides it: a shown window is shown again.
    const bool shown = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) w->show();
  }
  // An open modal box, and the windows made for this one, stay above it.
  if (activate != 0) platform::raise_window(w);
  return 1;
}

int OXUupdateViewerShell(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);
  const int64_t width = h.get_int("width");
  const int64_t height = h.get_int("height");
  const int64_t shiftHeight = h.get_int("borderShiftHeight");
  const int64_t shiftWidth = h.get_int("borderShiftWidth");
  int64_t view;
  switch (h.get_int("option")) {
    case 1: view = width * 9 / 16; break;
    case 2: view = width * 3 / 4; break;
    case 3: view = width; break;
    case 4: view = width * 2 / 3; break;
    case 5: view = width * 4 / 5; break;
    default: view = height; break;  // Custom
  }
  h.set_int("height", clamp_int(view));
  OMpush_ctx(id, 0, 0, 0);
  ObjectHandle shell = h.child("shell", true, false);
  shell.set_int("width", clamp_int(width + shiftWidth));
  shell.set_int("height", clamp_int(view + shiftHeight));
  OMpop_ctx(id);
  return 1;
}

namespace {

void show_cursor(bool show) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  if (show)
    QGuiApplication::restoreOverrideCursor();
  else
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

}  // namespace

int Autohide_TAVO(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);
  ObjectHandle info = h.child("hide_info", true, false);
  const int64_t width = h.get_int("width"), height = h.get_int("height");
  const int64_t x = h.get_int("mouse_x"), y = h.get_int("mouse_y");
  auto show_again = [&] {
    show_cursor(true);
    info.set_int("hidden", 0);
    h.set_int("show_cursor", 1);
  };

  if (h.changed("show_cursor")) {
    const bool wanted = h.get_int("show_cursor") != 0;
    const bool hidden = info.get_int("hidden") != 0;
    if (wanted && hidden) {
      show_again();
    } else if (!wanted && !hidden) {
      show_cursor(false);
      info.set_int("hidden", 1);
      h.set_int("show_cursor", 0);
      info.set_int("hide_x", static_cast<int>(x));
      info.set_int("hide_y", static_cast<int>(y));
    }
  }

  // A hidden cursor comes back when the mouse moved far from where it was hidden, or reached the
  // view's 10-pixel border.
  const bool inside = x >= 10 && x <= width - 10 && y >= 10 && y <= height - 10;
  if (info.get_int("hidden") != 0) {
    const int64_t moved = std::llabs(x - info.get_int("hide_x")) + std::llabs(y - info.get_int("hide_y"));
    if (!inside || moved > 50) show_again();
  }

  const bool fullScreen = h.get_int("do_fullscreen") == 1;
  if (h.get_int("autohide") == 0) {
    if (h.get_int("do_fullscreen") != 0 && h.has_child("fullscreen_off")) h.set_int("fullscreen_off", 1);
    return 1;
  }
  if (!h.has_value("mouse_y") || h.get_int("mouse_button") != 0 || y == -1 || x < 10 || x > width - 10) return 1;
  if (fullScreen) {
    // The strips that leave full screen: the top left and the bottom bar's height.
    if ((y < 20 && x < width / 2) || y > height - h.get_int("bottom_height")) {
      if (h.has_child("fullscreen_off") && h.get_int("do_fullscreen") != 0) h.set_int("fullscreen_off", 1);
      h.set_int("mouse_y", -1);
    }
  } else if (y >= 20 && y <= height - h.get_int("bottom_height")) {
    // Full screen comes on only below the top strip and above the bottom bar's height, where
    // the mouse would not switch it off again at once.
    if (h.has_child("fullscreen_on") && h.get_int("do_fullscreen") == 0) h.set_int("fullscreen_on", 1);
    h.set_int("mouse_y", -1);
  }
  return 1;
}
