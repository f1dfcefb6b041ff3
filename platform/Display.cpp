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
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The window a window property names (XCB_WINDOW_NONE when it has none).
xcb_window_t window_property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t found = XCB_WINDOW_NONE;
  if (reply != nullptr && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
      xcb_get_property_value_length(reply) >= 4)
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

// How an X display answered this start's connection.
enum class XReply {
  kLetIn,    // connected
  kRefused,  // no server there, or it does not let this process in
  kSilent,   // no answer within kXAnswerLimit (its server is stopped or hangs)
  kStopped,  // the start was asked to stop while it waited
};

// How long an X server has to answer a connection, and when a wait that lasts is told.
constexpr std::chrono::seconds kXAnswerLimit{5};
constexpr std::chrono::seconds kXAnswerNote{1};

// The check's state for this start: the answers had (each display is asked once), the caller's stop
// request, and the connection kept until Qt has its own. An X server that resets when its last
// client leaves (xvfb-run's) would reset between a check that lets go and Qt's own connection,
// which then lands in the reset and fails.
struct XCheck {
  std::map<std::string, XReply> replies;
  std::function<bool()> stopped;
  bool was_stopped = false;
  xcb_connection_t* kept = nullptr;
};
XCheck& x_check() {
  static XCheck check;
  return check;
}

// A connection made on a thread of its own, so that a server that takes the connection and never
// answers (a stopped one) holds the start no longer than the limit, and a stop request ends the
// wait at once. The thread left waiting past the limit drops what it gets later.
struct XAttempt {
  std::mutex lock;
  std::condition_variable done_cv;
  bool done = false, abandoned = false;
  xcb_connection_t* connection = nullptr;
};

XReply connect_x(const std::string& display, xcb_connection_t*& connection) {
  auto attempt = std::make_shared<XAttempt>();
  // The thread takes no signal: the termination handlers run on this thread, which asks `stopped`.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  std::thread([attempt, display] {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
    const std::lock_guard<std::mutex> hold(attempt->lock);
    if (attempt->abandoned) {
      xcb_disconnect(c);
      return;
    }
    attempt->connection = c;
    attempt->done = true;
    attempt->done_cv.notify_all();
  }).detach();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  XCheck& check = x_check();
  const auto started = std::chrono::steady_clock::now();
  bool told = false;
  std::unique_lock<std::mutex> hold(attempt->lock);
  // A stop request sets a flag: it is looked at every few milliseconds.
  while (!attempt->done_cv.wait_for(hold, std::chrono::milliseconds(20), [&] { return attempt->done; })) {
    const auto waited = std::chrono::steady_clock::now() - started;
    XReply gave_up = XReply::kLetIn;
    if (check.stopped && check.stopped()) gave_up = XReply::kStopped;
    else if (waited >= kXAnswerLimit) gave_up = XReply::kSilent;
    if (gave_up != XReply::kLetIn) {
      attempt->abandoned = true;
      return gave_up;
    }
    if (!told && waited >= kXAnswerNote) {
      told = true;
      std::fprintf(stderr,
                   "oxu_ikv: the X display DISPLAY=%s does not answer yet (its X server may be stopped or hang); "
                   "waiting at most %lld seconds for it, Ctrl+C stops the start\n",
                   display.c_str(), static_cast<long long>(kXAnswerLimit.count()));
    }
  }
  connection = attempt->connection;
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    connection = nullptr;
    return XReply::kRefused;
  }
  return XReply::kLetIn;
}

// How the X display `display` answers this start (asked once; a stopped start asks no more). The
// first connection that gets in is kept.
XReply x_reply(const std::string& display) {
  XCheck& check = x_check();
  if (check.was_stopped) return XReply::kStopped;
  if (const auto had = check.replies.find(display); had != check.replies.end()) return had->second;
  xcb_connection_t* connection = nullptr;
  XReply reply = connect_x(display, connection);
  // A server that resets when its last client leaves drops a connection that comes as another
  // client leaves: one refused is tried again, twice, a moment later.
  for (int again = 0; reply == XReply::kRefused && again < 2; ++again) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    reply = check.stopped && check.stopped() ? XReply::kStopped : connect_x(display, connection);
  }
  if (reply == XReply::kStopped) {
    check.was_stopped = true;
    return reply;
  }
  check.replies[display] = reply;
  if (connection != nullptr) {
    if (check.kept == nullptr) check.kept = connection;
    else xcb_disconnect(connection);
  }
  return reply;
}

// Why the X display `display` cannot be used ("" when it can).
std::string x_fault(const std::string& display) {
  switch (x_reply(display)) {
    case XReply::kLetIn: return std::string();
    case XReply::kSilent:
      return "the X server at DISPLAY=" + display + " does not answer (none within " +
             std::to_string(kXAnswerLimit.count()) + " seconds: it is stopped or hangs)";
    case XReply::kRefused:
    case XReply::kStopped: break;
  }
  return "no X server at DISPLAY=" + display + " lets this player in";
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
  if (const std::string fault = x_fault(x); !fault.empty())
    return unset + "set DISPLAY to a running X display (" + fault + ")";
  return unset_qpa ? "unset QT_QPA_PLATFORM to show the player on the X display at DISPLAY=" + x : std::string();
}

// "" when the platform `entry` of a list in $QT_QPA_PLATFORM (a plugin's name, with its options
// after a colon) can be used here, else why not.
std::string platform_fault(const std::string& entry) {
  const std::string plugin = entry.substr(0, entry.find(':'));
  if (plugin == "xcb") {
    const std::string x = variable("DISPLAY");
    if (x.empty()) return "DISPLAY is not set";
    return x_fault(x);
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

// The check itself; $QT_QPA_PLATFORM is set to the platform chosen.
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
  const XReply x_said = x.empty() ? XReply::kRefused : x_reply(x);
  if (x_said == XReply::kLetIn) {
    if (plugin.empty()) setenv("QT_QPA_PLATFORM", "xcb", 1);
    return std::string();
  }
  const std::string x_silent = "it does not answer (none within " + std::to_string(kXAnswerLimit.count()) +
                               " seconds: its X server is stopped or hangs)";
  if (plugin.empty() && !wayland.empty()) {
    std::string fault = wayland_fault(wayland);
    if (fault.empty() && !platform_plugin_installed("wayland")) fault = kNoPlugin;
    if (fault.empty()) {
      setenv("QT_QPA_PLATFORM", "wayland", 1);
      return std::string();
    }
    return "oxu_ikv: cannot use the Wayland display WAYLAND_DISPLAY=" + wayland + " (" + fault + ")" +
           (x.empty() ? std::string("; set DISPLAY to an X display (for example DISPLAY=:0)")
                      : "; nor the X display DISPLAY=" + x + ": " +
                            (x_said == XReply::kSilent ? x_silent : "no X server there lets this player in") +
                            "; set DISPLAY to a running X display");
  }
  if (x.empty())
    return "oxu_ikv: no display: DISPLAY is not set; set DISPLAY to the X display to show the player on (for example "
           "DISPLAY=:0)";
  if (x_said == XReply::kSilent)
    return "oxu_ikv: cannot open the display DISPLAY=" + x + ": " + x_silent +
           "; start the player again once it answers, or set DISPLAY to a running X display";
  return "oxu_ikv: cannot open the display DISPLAY=" + x +
         ": no X server there lets this player in; set DISPLAY to a running X display";
}

}  // namespace

DisplayCheck check_display(const std::function<bool()>& stopped) {
  XCheck& check = x_check();
  check.stopped = stopped;
  DisplayCheck result{missing_display(), check.was_stopped};
  check.stopped = nullptr;
  if (result.stopped)
    result.missing = "oxu_ikv: stopped while waiting for the X display DISPLAY=" + variable("DISPLAY") +
                     " to answer: nothing was opened";
  return result;
}

void release_display_check() {
  XCheck& check = x_check();
  if (check.kept != nullptr) xcb_disconnect(check.kept);
  check.kept = nullptr;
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
