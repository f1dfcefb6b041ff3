// A small X client for the player's window tests:
//   player_xprobe find <title> <timeout-ms>   prints the id of a top-level window whose title
//                                             starts with <title> (exit 1 when none appears)
//   player_xprobe count <title>                prints how many such windows there are
//   player_xprobe shot <window> <file.ppm>     writes the window's picture
//   player_xprobe close <window>               asks the window to close (WM_DELETE_WINDOW)
//   player_xprobe drag <window> <button> <x0> <y0> <x1> <y1>
//                                             real pointer events (XTest): press at (x0, y0) of
//                                             the window, move in steps to (x1, y1), release
//   player_xprobe click <window> <x> <y>      a left click at (x, y) of the window
//   player_xprobe drawn <title> <timeout-ms> <bottom>
//                                             waits until a window whose title starts with <title>,
//                                             less <bottom> rows at its foot, shows more than one
//                                             colour (exit 1 when not); the window is looked up
//                                             anew each time, as it may be made again
//   player_xprobe tops                         prints the mapped top-level windows: id, size and
//                                             title, one a line
//   player_xprobe popups                       prints how many mapped override-redirect top-level
//                                             windows there are (open lists and menus)
//   player_xprobe geometry <window>            prints the window's place on the screen and its
//                                             size: "<x> <y> <width> <height>" (exit 1 when it
//                                             is not mapped)
//   player_xprobe wm                           prints 1 when a window manager runs (the root
//                                             window names its check window), else 0
//   player_xprobe key <keysym> [ctrl]          a real key press and release (XTest), with Control
//                                             held when asked; it goes where the X server sends
//                                             keys (the focused window)
//   player_xprobe type <text>                 types the printable ASCII text with real key presses
//                                             (XTest), Shift held for the characters that need
//                                             it (exit 1 when the keyboard has no key for one)
//   player_xprobe focus                        prints the title of the window that has the
//                                             keyboard (the focused window or the nearest window
//                                             above it with a title); an empty line when none has
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Windows come and go while they are looked at: errors about vanished windows are ignored.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::string title_of(Display* d, Window w) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom net = XInternAtom(d, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string t;
  if (XGetWindowProperty(d, w, net, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
    t.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
    return t;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    t = name;
    XFree(name);
  }
  return t;
}

void collect(Display* d, Window w, const std::string& prefix, std::vector<Window>& out) {
  XWindowAttributes a;
  a.map_state = IsUnmapped;
  if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && title_of(d, w).rfind(prefix, 0) == 0) out.push_back(w);
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n; ++i) collect(d, kids[i], prefix, out);
    if (kids) XFree(kids);
  }
}

std::vector<Window> find(Display* d, const std::string& prefix) {
  std::vector<Window> out;
  collect(d, DefaultRootWindow(d), prefix, out);
  return out;
}

// Moves the pointer to (x, y) of window `w` and waits until the server has done it.
void pointer_to(Display* d, Window w, int x, int y) {
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  XSync(d, False);
  timespec pause{0, 15 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

void button(Display* d, unsigned b, bool down) {
  XTestFakeButtonEvent(d, b, down ? True : False, CurrentTime);
  XSync(d, False);
  timespec pause{0, 30 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 3;
  XSetErrorHandler(&ignore_errors);
  std::string cmd = argv[1];
  int rc = 0;
  if (cmd == "find" && argc == 4) {
    long limit = std::atol(argv[3]);
    timespec step{0, 20 * 1000 * 1000};
    rc = 1;
    for (long waited = 0; waited <= limit; waited += 20) {
      auto found = find(d, argv[2]);
      if (!found.empty()) {
        std::printf("%lu %s\n", static_cast<unsigned long>(found[0]), title_of(d, found[0]).c_str());
        rc = 0;
        break;
      }
      nanosleep(&step, nullptr);
    }
  } else if (cmd == "count" && argc == 3) {
    std::printf("%zu\n", find(d, argv[2]).size());
  } else if (cmd == "shot" && argc == 4) {
    Window w = std::strtoul(argv[2], nullptr, 10);
    XWindowAttributes a{};
    XGetWindowAttributes(d, w, &a);
    XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    FILE* f = img ? std::fopen(argv[3], "wb") : nullptr;
    if (!f) {
      rc = 1;
    } else {
      std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
      for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
          unsigned long p = XGetPixel(img, x, y);
          unsigned char rgb[3] = {static_cast<unsigned char>((p >> 16) & 255), static_cast<unsigned char>((p >> 8) & 255),
                                  static_cast<unsigned char>(p & 255)};
          std::fwrite(rgb, 1, 3, f);
        }
      std::fclose(f);
      XDestroyImage(img);
    }
  } else if (cmd == "drawn" && argc == 5) {
    long limit = std::atol(argv[3]);
    int bottom = std::atoi(argv[4]);
    timespec step{0, 10 * 1000 * 1000};
    rc = 1;
    for (long waited = 0; waited <= limit && rc != 0; waited += 10) {
      auto found = find(d, argv[2]);
      XWindowAttributes a{};
      Window w = found.empty() ? 0 : found[0];
      if (w != 0 && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.height > bottom) {
        XImage* img = XGetImage(d, w, 0, 0, a.width, a.height - bottom, AllPlanes, ZPixmap);
        if (img) {
          unsigned long first = XGetPixel(img, 0, 0);
          for (int y = 0; y < a.height - bottom && rc != 0; y += 2)
            for (int x = 0; x < a.width; x += 2)
              if (XGetPixel(img, x, y) != first) {
                rc = 0;
                break;
              }
          XDestroyImage(img);
        }
      }
      if (rc != 0) nanosleep(&step, nullptr);
    }
  } else if (cmd == "tops") {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
      for (unsigned i = 0; i < n; ++i) {
        // With a window manager the client is a child of its frame: look one level down too.
        std::vector<Window> tops = {kids[i]};
        Window r2, p2, *inner = nullptr;
        unsigned m = 0;
        if (XQueryTree(d, kids[i], &r2, &p2, &inner, &m)) {
          for (unsigned j = 0; j < m; ++j) tops.push_back(inner[j]);
          if (inner) XFree(inner);
        }
        for (Window t : tops) {
          XWindowAttributes a{};
          if (!XGetWindowAttributes(d, t, &a) || a.map_state != IsViewable || a.c_class == InputOnly) continue;
          std::string title = title_of(d, t);
          if (title.empty()) continue;
          std::printf("%lu %dx%d %s\n", static_cast<unsigned long>(t), a.width, a.height, title.c_str());
        }
      }
      if (kids) XFree(kids);
    }
  } else if (cmd == "popups") {
    Window root, parent, *kids = nullptr;
    unsigned n = 0, popups = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
      for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && a.override_redirect &&
            a.c_class == InputOutput)
          ++popups;
      }
      if (kids) XFree(kids);
    }
    std::printf("%u\n", popups);
  } else if (cmd == "geometry" && argc == 3) {
    Window w = std::strtoul(argv[2], nullptr, 10);
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child;
    if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
      std::printf("%d %d %d %d\n", x, y, a.width, a.height);
    else
      rc = 1;
  } else if (cmd == "wm") {
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool running = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                      &after, &data) == Success &&
                   data != nullptr && n == 1;
    if (data) XFree(data);
    std::printf("%d\n", running ? 1 : 0);
  } else if (cmd == "close" && argc == 3) {
    Window w = std::strtoul(argv[2], nullptr, 10);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
  } else if (cmd == "drag" && argc == 8) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
      rc = 4;
    } else {
      Window w = std::strtoul(argv[2], nullptr, 10);
      unsigned b = static_cast<unsigned>(std::atoi(argv[3]));
      int x0 = std::atoi(argv[4]), y0 = std::atoi(argv[5]), x1 = std::atoi(argv[6]), y1 = std::atoi(argv[7]);
      pointer_to(d, w, x0, y0);
      button(d, b, true);
      const int steps = 10;
      for (int i = 1; i <= steps; ++i) pointer_to(d, w, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
      button(d, b, false);
    }
  } else if (cmd == "key" && (argc == 3 || (argc == 4 && std::strcmp(argv[3], "ctrl") == 0))) {
    const KeySym sym = XStringToKeysym(argv[2]);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    if (code == 0) {
      rc = 1;
    } else {
      if (argc == 4) XTestFakeKeyEvent(d, control, True, CurrentTime);
      XTestFakeKeyEvent(d, code, True, CurrentTime);
      XTestFakeKeyEvent(d, code, False, CurrentTime);
      if (argc == 4) XTestFakeKeyEvent(d, control, False, CurrentTime);
      XSync(d, False);
      timespec pause{0, 50 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  } else if (cmd == "type" && argc == 3) {
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    for (const char* c = argv[2]; *c != '\0' && rc == 0; ++c) {
      // A printable ASCII character is its own keysym.
      const KeySym sym = static_cast<unsigned char>(*c);
      const KeyCode code = sym < 0x20 || sym > 0x7e ? 0 : XKeysymToKeycode(d, sym);
      if (code == 0) {
        rc = 1;
        break;
      }
      const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
      if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
      XTestFakeKeyEvent(d, code, True, CurrentTime);
      XTestFakeKeyEvent(d, code, False, CurrentTime);
      if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
      XSync(d, False);
    }
    timespec pause{0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  } else if (cmd == "focus") {
    Window w = None;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    std::string title;
    for (int hop = 0; hop < 32 && w != None && w != PointerRoot && w != DefaultRootWindow(d); ++hop) {
      if (!(title = title_of(d, w)).empty()) break;
      Window root, parent = None, *kids = nullptr;
      unsigned n = 0;
      if (!XQueryTree(d, w, &root, &parent, &kids, &n)) break;
      if (kids) XFree(kids);
      w = parent;
    }
    std::printf("%s\n", title.c_str());
  } else if (cmd == "click" && argc == 5) {
    Window w = std::strtoul(argv[2], nullptr, 10);
    pointer_to(d, w, std::atoi(argv[3]), std::atoi(argv[4]));
    button(d, 1, true);
    button(d, 1, false);
  } else {
    rc = 2;
  }
  XCloseDisplay(d);
  return rc;
}
