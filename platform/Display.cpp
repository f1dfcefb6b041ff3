#include "platform/Display.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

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

// The folders Qt looks for its platform plugins in.
std::vector<std::string> platform_plugin_folders() {
  std::vector<std::string> folders;
  if (const std::string own = variable("QT_QPA_PLATFORM_PLUGIN_PATH"); !own.empty()) folders.push_back(own);
  const std::string paths = variable("QT_PLUGIN_PATH");
  for (std::size_t at = 0; at <= paths.size();) {
    const std::size_t end = std::min(paths.find(':', at), paths.size());
    if (end > at) folders.push_back(paths.substr(at, end - at) + "/platforms");
    at = end + 1;
  }
  folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
  return folders;
}

// Whether a platform plugin for `name` is installed: its key is read from the plugin's metadata,
// without loading the plugin.
bool platform_plugin_installed(const std::string& name) {
  const QString key = QString::fromStdString(name);
  for (const std::string& folder : platform_plugin_folders()) {
    const QDir dir(QString::fromStdString(folder));
    for (const QString& file : dir.entryList({"*.so"}, QDir::Files)) {
      const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData().value("MetaData").toObject();
      for (const QJsonValue k : meta.value("Keys").toArray())
        if (k.toString().compare(key, Qt::CaseInsensitive) == 0) return true;
    }
  }
  return false;
}

// "" when a Wayland compositor answers at $WAYLAND_DISPLAY (a socket in $XDG_RUNTIME_DIR, or a
// path), else why not.
std::string wayland_fault(const std::string& display) {
  std::string path = display;
  if (path.empty()) return "WAYLAND_DISPLAY is not set";
  if (path[0] != '/') {
    const std::string folder = variable("XDG_RUNTIME_DIR");
    if (folder.empty()) return "XDG_RUNTIME_DIR, where its socket would be, is not set";
    path = folder + "/" + path;
  }
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return "its socket's path is too long";
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool answered = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) close(fd);
  return answered ? std::string() : "no Wayland compositor answers there";
}

// Whether the X display `display` lets this process in.
bool x_answers(const std::string& display) {
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
  const int failed = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  return failed == 0;
}

const char kNoPlugin[] = "Qt's plugin for it is not installed";

// `text` without the blanks around it.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// How to show the player on X instead, for the end of a message: `unset_qpa` when QT_QPA_PLATFORM
// asks for something else. Names DISPLAY as it stands: not set, set to a display that lets no one
// in, or set to one that answers (then only QT_QPA_PLATFORM is in the way).
std::string x_way(bool unset_qpa) {
  const std::string x = variable("DISPLAY");
  const std::string unset = unset_qpa ? "unset QT_QPA_PLATFORM and " : "";
  if (x.empty()) return unset + "set DISPLAY to an X display (for example DISPLAY=:0)";
  if (!x_answers(x))
    return unset + "set DISPLAY to a running X display (no X server at DISPLAY=" + x + " lets this player in)";
  return unset_qpa ? "unset QT_QPA_PLATFORM to show the player on the X display at DISPLAY=" + x : std::string();
}

// "" when the platform `entry` of a list in $QT_QPA_PLATFORM (a plugin's name, with its options
// after a colon) can be used here, else why not.
std::string platform_fault(const std::string& entry) {
  const std::string plugin = entry.substr(0, entry.find(':'));
  if (plugin == "xcb") {
    const std::string x = variable("DISPLAY");
    if (x.empty()) return "DISPLAY is not set";
    return x_answers(x) ? std::string() : "no X server at DISPLAY=" + x + " lets this player in";
  }
  std::string fault = plugin.rfind("wayland", 0) == 0 ? wayland_fault(variable("WAYLAND_DISPLAY")) : std::string();
  if (fault.empty() && !platform_plugin_installed(plugin)) fault = kNoPlugin;
  return fault;
}

// A list of platforms ("wayland;xcb", blanks around each allowed): the first that can be used is
// taken, in the list's order as Qt tries them, and $QT_QPA_PLATFORM is set to it.
std::string missing_listed_display(const std::string& qpa) {
  std::string faults;
  bool lists_x = false;
  for (std::size_t at = 0; at <= qpa.size();) {
    const std::size_t end = std::min(qpa.find(';', at), qpa.size());
    const std::string entry = trimmed(qpa.substr(at, end - at));
    at = end + 1;
    if (entry.empty()) continue;
    lists_x = lists_x || entry.substr(0, entry.find(':')) == "xcb";
    const std::string fault = platform_fault(entry);
    if (fault.empty()) {
      setenv("QT_QPA_PLATFORM", entry.c_str(), 1);
      return std::string();
    }
    faults += (faults.empty() ? "" : "; ") + entry + ": " + fault;
  }
  if (faults.empty())
    return "oxu_ikv: QT_QPA_PLATFORM=" + qpa +
           " names no platform: unset it, or name the platform to use (xcb for X, wayland for Wayland)";
  const std::string x = x_way(!lists_x);
  return "oxu_ikv: no platform that QT_QPA_PLATFORM=" + qpa + " lists can be used here (" + faults + "); " +
         (x.empty() ? std::string() : x + ", or ") + "set WAYLAND_DISPLAY to a running Wayland display";
}

}  // namespace

std::string missing_display() {
  std::string qpa = variable("QT_QPA_PLATFORM");
  if (qpa.find(';') != std::string::npos) return missing_listed_display(qpa);
  // Blanks around the name are no part of it (Qt is given the name alone).
  if (const std::string name = trimmed(qpa); name != qpa) {
    qpa = name;
    setenv("QT_QPA_PLATFORM", qpa.c_str(), 1);
  }
  const std::string plugin = trimmed(qpa.substr(0, qpa.find_first_of(":;")));
  const std::string x = variable("DISPLAY"), wayland = variable("WAYLAND_DISPLAY");
  const bool asks_wayland = plugin.rfind("wayland", 0) == 0;
  // A platform of its own (offscreen, minimal, a frame buffer, ...) needs no display, only its plugin.
  if (!plugin.empty() && plugin != "xcb" && !asks_wayland) {
    if (platform_plugin_installed(plugin)) return std::string();
    return "oxu_ikv: cannot use the platform QT_QPA_PLATFORM=" + qpa + ": " + kNoPlugin + "; " + x_way(true);
  }
  if (asks_wayland) {
    std::string fault = wayland_fault(wayland);
    if (fault.empty() && !platform_plugin_installed(plugin)) fault = kNoPlugin;
    if (fault.empty()) return std::string();
    return "oxu_ikv: no display: QT_QPA_PLATFORM asks for Wayland, which cannot be used here (" + fault +
           "); set WAYLAND_DISPLAY to a running Wayland display, or " + x_way(true);
  }
  // Left open: X where its display answers (also the X server of a Wayland desktop), else Wayland.
  // The choice is made here, so that Qt tries no platform that cannot be had.
  if (!x.empty() && x_answers(x)) {
    if (plugin.empty()) setenv("QT_QPA_PLATFORM", "xcb", 1);
    return std::string();
  }
  if (plugin.empty() && !wayland.empty()) {
    std::string fault = wayland_fault(wayland);
    if (fault.empty() && !platform_plugin_installed("wayland")) fault = kNoPlugin;
    if (fault.empty()) {
      setenv("QT_QPA_PLATFORM", "wayland", 1);
      return std::string();
    }
    return "oxu_ikv: cannot use the Wayland display WAYLAND_DISPLAY=" + wayland + " (" + fault + ")" +
           (x.empty() ? std::string("; set DISPLAY to an X display (for example DISPLAY=:0)")
                      : "; nor the X display DISPLAY=" + x + ": no X server there lets this player in; set DISPLAY to "
                                                             "a running X display");
  }
  if (x.empty())
    return "oxu_ikv: no display: DISPLAY is not set; set DISPLAY to the X display to show the player on (for example "
           "DISPLAY=:0)";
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

void raise_window(QWidget* main) {
  if (main == nullptr || !main->isVisible()) return;
  main->raise();
  QWidget* modal = QApplication::activeModalWidget();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top == main || top == modal || !top->isVisible() || top->windowHandle() == nullptr) continue;
    for (QWindow* parent = top->windowHandle()->transientParent(); parent != nullptr;
         parent = parent->transientParent())
      if (parent == main->windowHandle()) {
        top->raise();
        break;
      }
  }
  if (modal != nullptr && modal != main && modal->isVisible()) {
    modal->raise();
    modal->activateWindow();
  } else {
    main->activateWindow();
  }
}

}  // namespace platform
