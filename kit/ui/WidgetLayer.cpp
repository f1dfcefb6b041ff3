// Binding the widget objects of a network: finding them and their parent widgets through the
// object manager, and the keyboard and window handling the layer installs in the application.
#include "kit/ui/WidgetLayer.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "kit/ui/WidgetLayerParts.h"

namespace kitui {

OMobj_id sub(OMobj_id g, const char* name) { return OMfind_subobj(g, OMstr_to_name(name), 0); }

int int_of(OMobj_id g, const char* name, int fallback) {
  int v;
  return OMget_int_val(sub(g, name), &v) == 1 ? v : fallback;
}
double real_of(OMobj_id g, const char* name, double fallback) {
  double v;
  return OMget_real_val(sub(g, name), &v) == 1 ? v : fallback;
}
std::string str_of(OMobj_id g, const char* name) {
  char* p = nullptr;
  if (OMget_str_val(sub(g, name), &p, 0) != 1 || p == nullptr) return std::string();
  std::string s(p);
  std::free(p);
  return s;
}
std::vector<std::string> strings_of(OMobj_id g, const char* name) {
  std::vector<std::string> out;
  OMobj_id a = sub(g, name);
  int n = 0;
  if (OMget_array_size(a, &n) != 1) return out;
  for (int i = 0; i < n && i < 100000; ++i) {
    char* t = OMret_str_array_val(a, i, nullptr, 0);
    out.emplace_back(t ? t : "");
    std::free(t);
  }
  return out;
}

namespace {

const std::unordered_map<std::string, Kind>& kinds() {
  static const std::unordered_map<std::string, Kind> k = {
      {"UIshell", Kind::Shell},   {"UIpanel", Kind::Panel},       {"UIframe", Kind::Frame},   {"UIscrolledWindow", Kind::Scrolled},
      {"UIlabel", Kind::Label},   {"UIbutton", Kind::Button},     {"UItoggle", Kind::Toggle}, {"UIcommand", Kind::Command},
      {"UIoptionMenu", Kind::Option}, {"UIradioBox", Kind::Radio}, {"UIslider", Kind::Slider}, {"UIdial", Kind::Dial},
      {"UItext", Kind::Text},     {"UIfield", Kind::Field},       {"UIlist", Kind::List},     {"UIinfoDialog", Kind::Info}};
  return k;
}

// The kit widget template an object is made from, through the chain of templates it copies.
bool widget_kind(OMobj_id id, Kind& kind) {
  OMobj_id at = id;
  for (int depth = 0; depth < 64; ++depth) {
    if (depth > 0 || OMis_template(at) == 1) {
      // A template of the kit's template area.
      auto it = kinds().find(OMret_obj_name(at));
      if (it != kinds().end() && OMequal_objs(OMret_obj_parent(at), OMtempl_obj)) {
        kind = it->second;
        return true;
      }
    }
    OMobj_id origin;
    if (OMget_obj_origin(at, &origin) != 1 || OMequal_objs(origin, at)) break;
    at = origin;
  }
  return false;
}

// A key of an object id for maps.
std::uint64_t key_of(OMobj_id id) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(id.proc_id)) << 32 | static_cast<std::uint32_t>(id.obj_id);
}

bool exists(OMobj_id id) {
  int cls;
  return OMget_obj_class(id, &cls) == 1;
}

}  // namespace

bool WidgetLayer::OwnKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if ((key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != Qt::NoModifier) return false;
  switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Option menus and lists that run down have no use for them: they stay the window's.
      if (qobject_cast<QComboBox*>(watched) != nullptr) return false;
      if (auto* list = qobject_cast<QListView*>(watched); list != nullptr && list->flow() == QListView::TopToBottom)
        return false;
      key->accept();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      key->accept();
      return true;
    case Qt::Key_Space:
      if (qobject_cast<QAbstractSlider*>(watched) != nullptr || qobject_cast<QComboBox*>(watched) != nullptr) return false;
      key->accept();
      return true;
    default:
      return false;
  }
}

// Keeps the windows of the application above the main window and gives the keyboard back when
// the window that had it goes away and leaves none active (as without a window manager).
// Every other window the application shows (dialogs of its own, message boxes, file and colour
// dialogs) is made transient for the main window unless it has a transient parent already, so
// that a window manager keeps it above the main window. When a window goes, the window it
// belonged to (its transient parent, else the main window) is made active, and only when no
// window of the application is active then.
class WidgetLayer::KeyboardBack : public QObject {
 public:
  explicit KeyboardBack(const WidgetLayer& layer) : layer_(layer) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Hide && type != QEvent::Show && type != QEvent::WindowActivate) || !watched->isWidgetType())
      return false;
    auto* window = static_cast<QWidget*>(watched);
    if (!window->isWindow()) return false;
    if (type == QEvent::WindowActivate) {
      last_active_ = window;
      return false;
    }
    QWidget* main = layer_.main_window();
    if (type == QEvent::Show) {
      keep_above(window, main);
      std::erase_if(shown_, [window](const QPointer<QWidget>& w) { return w.isNull() || w == window; });
      shown_.emplace_back(window);
      return false;
    }
    // Only a modal dialog or the window of the application that had the keyboard last: one that
    // goes without having had it (a message that closes by itself) takes nothing from another
    // application.
    QWidget* gone = window;
    if (gone != last_active_ && !gone->isModal()) return false;
    if (main == nullptr || gone == main) return false;
    QPointer<QWidget> back = owner_of(gone, main);
    QMetaObject::invokeMethod(
        this,
        [back] {
          if (back.isNull() || !back->isVisible() || back->isMinimized()) return;
          QWidget* active = QApplication::activeWindow();
          if (active != nullptr && active->isVisible()) return;
          if (QApplication::activeModalWidget() != nullptr) return;
          back->activateWindow();
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  // Makes a window about to be shown transient for the main window, unless it is the main window,
  // a popup or a tip, or has a transient parent already.
  static void keep_above(QWidget* window, QWidget* main) {
    if (main == nullptr || window == main) return;
    const Qt::WindowType kind = window->windowType();
    if (kind != Qt::Window && kind != Qt::Dialog && kind != Qt::Tool && kind != Qt::Sheet) return;
    QWindow* handle = window->windowHandle();
    QWindow* above = main->windowHandle();
    if (handle == nullptr || above == nullptr || handle->transientParent() != nullptr || handle == above) return;
    handle->setTransientParent(above);
  }
  // The visible window a window belongs to: its transient parent's, else the main window.
  static QWidget* owner_of(QWidget* gone, QWidget* main) {
    QWindow* parent = gone->windowHandle() != nullptr ? gone->windowHandle()->transientParent() : nullptr;
    for (int hop = 0; parent != nullptr && hop < 16; ++hop) {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top != gone && top->windowHandle() == parent && top->isVisible()) return top;
      parent = parent->transientParent();
    }
    return main;
  }

  const WidgetLayer& layer_;
  QPointer<QWidget> last_active_;
  std::vector<QPointer<QWidget>> shown_;  // the windows of the application, in the order last shown

 public:
  // The dialog window (not modal) of the application shown last that stands open, else null.
  QWidget* last_dialog() const {
    QWidget* main = layer_.main_window();
    for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
      QWidget* w = *it;
      if (w != nullptr && w != main && w->isVisible() && w->windowType() == Qt::Dialog && !w->isModal()) return w;
    }
    return nullptr;
  }
};

QWidget* WidgetLayer::main_window() const { return main_ != nullptr ? main_->widget : nullptr; }

// Notes every event that comes from outside the application (the user's input, the window
// system's moves, resizes, closes and focus changes): what the widgets show may then differ from
// their values in ways the network does not see, and the next sync brings every widget in step.
class WidgetLayer::OutsideEvents : public QObject {
 public:
  explicit OutsideEvents(bool& seen) : seen_(seen) {}

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->spontaneous()) seen_ = true;
    return false;
  }

 private:
  bool& seen_;
};

// Esc while a drop-down list (or another popup) is open closes that popup only: the window's own
// Esc (which closes a dialog or leaves full screen) waits for the next press. (Qt closes a list
// on Esc before it looks for the window's shortcut, which then takes the same key.) Esc in the
// main window closes the player's dialog window shown last that stands open (without a window
// manager the main window may have the keyboard while dialogs stand above it); only with none
// open does the main window's own Esc act.
class WidgetLayer::EscapeFirst : public QObject {
 public:
  explicit EscapeFirst(const WidgetLayer& layer) : layer_(layer) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->matches(QKeySequence::Cancel)) return false;
    QWidget* close = QApplication::activePopupWidget();
    if (close == nullptr && watched->isWidgetType() && layer_.main_window() != nullptr &&
        static_cast<QWidget*>(watched)->window() == layer_.main_window())
      close = layer_.keyboard_back_->last_dialog();
    if (close == nullptr) return false;
    close->close();
    key->accept();
    return true;
  }

 private:
  const WidgetLayer& layer_;
};

WidgetLayer::WidgetLayer()
    : own_keys_(std::make_unique<OwnKeys>()),
      keyboard_back_(std::make_unique<KeyboardBack>(*this)),
      outside_events_(std::make_unique<OutsideEvents>(all_due_)),
      escape_first_(std::make_unique<EscapeFirst>(*this)) {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->installEventFilter(keyboard_back_.get());
    QCoreApplication::instance()->installEventFilter(outside_events_.get());
    QCoreApplication::instance()->installEventFilter(escape_first_.get());
  }
}
WidgetLayer::~WidgetLayer() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeEventFilter(escape_first_.get());
    QCoreApplication::instance()->removeEventFilter(outside_events_.get());
    QCoreApplication::instance()->removeEventFilter(keyboard_back_.get());
  }
  // Top-level widgets own their children; a shell's handle no longer names its window.
  for (auto& b : bound_) {
    if (b->widget == nullptr || b->parent != nullptr) continue;
    if (b->kind == Kind::Shell) OMset_ptr_val(OMfind_str_subobj(b->id, "handle.window", 0), nullptr, 0);
    delete b->widget;
  }
}

QWidget* WidgetLayer::widget_of(OMobj_id id) const {
  for (auto& b : bound_)
    if (OMequal_objs(b->id, id)) return b->widget;
  return nullptr;
}

QWidget* WidgetLayer::widget_of(const char* path) const { return widget_of(OMfind_str_subobj(OMinst_obj, path, 0)); }

void WidgetLayer::raise(OMobj_id shell) {
  if (QWidget* w = widget_of(shell)) {
    w->raise();
    w->activateWindow();
  }
}

void WidgetLayer::build(OMobj_id root, const std::string& pixmaps) {
  pixmaps_ = pixmaps;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    OMobj_id display = OMfind_str_subobj(OMinst_obj, "UIdisplay", 0);
    QRect g = screen->geometry();
    OMset_name_int_val(display, OMstr_to_name("width"), g.width());
    OMset_name_int_val(display, OMstr_to_name("height"), g.height());
  }
  if (!exists(root)) return;
  // Every widget object, in network order: templates and libraries hold none.
  std::vector<OMobj_id> stack{root};
  std::unordered_map<std::uint64_t, Bound*> by_id;
  while (!stack.empty()) {
    const OMobj_id id = stack.back();
    stack.pop_back();
    int cls = OM_CLASS_GROUP, n = 0;
    if (OMget_obj_class(id, &cls) != 1 || cls == OM_CLASS_LIBRARY || OMis_template(id) == 1) continue;
    Kind kind;
    if (cls != OM_CLASS_VALUE && widget_kind(id, kind)) {
      auto b = std::make_unique<Bound>();
      b->id = id;
      b->kind = kind;
      by_id[key_of(id)] = b.get();
      OMwatch_changes(id);
      bound_.push_back(std::move(b));
    }
    if (OMget_num_subobjs(id, &n) != 1) continue;
    for (int i = n - 1; i >= 0; --i)
      if (OMobj_id c; OMget_array_subobj(id, i, &c, 0) == 1) stack.push_back(c);
  }
  const auto bound_at = [&by_id](OMobj_id id) {
    auto it = by_id.find(key_of(id));
    return it != by_id.end() ? it->second : nullptr;
  };
  // Parents: the object that `parent` refers to, else the nearest widget above.
  for (auto& b : bound_) {
    if (b->kind == Kind::Shell || b->kind == Kind::Info) continue;
    OMobj_id target, found = OMnull_obj;
    // A parent given through a macro's own parent reference is followed to the widget.
    OMobj_id ref = sub(b->id, "parent");
    for (int hop = 0; hop < 16 && OMget_obj_val(ref, &target) == 1 && !OMis_null_obj(target) && !OMequal_objs(target, ref);
         ++hop) {
      if (exists(target)) {
        found = target;
        if (bound_at(found) != nullptr) break;
      }
      ref = target;
    }
    if (bound_at(found) == nullptr) {
      found = OMnull_obj;
      for (OMobj_id up = OMret_obj_parent(b->id); !OMis_null_obj(up); up = OMret_obj_parent(up))
        if (bound_at(up) != nullptr) {
          found = up;
          break;
        }
    }
    if (bound_at(found) != nullptr) b->parent_id = found;
  }
  // Each widget's parent widget object, and an order with parents first (a widget whose parents
  // refer to each other in a ring is never made).
  for (auto& b : bound_)
    if (!OMis_null_obj(b->parent_id)) b->up = bound_at(b->parent_id);
  std::vector<std::pair<int, Bound*>> by_depth;
  for (auto& b : bound_) {
    int depth = 0;
    const Bound* at = b.get();
    while (at->up != nullptr && depth <= static_cast<int>(bound_.size())) {
      at = at->up;
      ++depth;
    }
    if (depth <= static_cast<int>(bound_.size())) by_depth.emplace_back(depth, b.get());
  }
  std::stable_sort(by_depth.begin(), by_depth.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [depth, b] : by_depth) order_.push_back(b);
  pending_ = order_;
  all_due_ = true;
  for (auto& b : bound_)
    if (b->kind == Kind::Shell) {
      main_ = b.get();
      break;
    }
  sync();
}

bool WidgetLayer::made(OMobj_id id) const { return widget_of(id) != nullptr; }

}  // namespace kitui
