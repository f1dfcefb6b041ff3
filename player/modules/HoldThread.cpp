#include "player/modules/HoldThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <utility>
#include <thread>

#include "kit/kernel/event_loop.h"

namespace {

std::function<void()>& show_network() {
  static std::function<void()> show;
  return show;
}

bool on_qt_thread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Input of the user that ends a hold: presses and releases, the wheel, a drag, the shortcuts a
// key brings, and a window's close (not a flash or tip closing by its own timer).
bool user_acts(const QObject* target, const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
      return true;
    case QEvent::MouseMove:
      return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    case QEvent::Close: {
      const auto* w = qobject_cast<const QWidget*>(target);
      return w != nullptr && w->isWindow() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup;
    }
    default:
      return false;
  }
}

// Ends a local loop at the user's first input, after that input has been delivered.
class InputWatch : public QObject {
 public:
  explicit InputWatch(QEventLoop& loop) : loop_(loop) { QCoreApplication::instance()->installEventFilter(this); }
  ~InputWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool came() const { return came_; }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!came_ && user_acts(target, event)) {
      came_ = true;
      loop_.quit();
    }
    return false;
  }

 private:
  QEventLoop& loop_;
  bool came_ = false;
};

// Runs a local Qt loop for `ms` with the kernel's loop held; false when the user's input ended it.
bool hold(int ms, bool input) {
  auto& kernel = uruzuzu::EventLoop::get();
  kernel.hold();
  bool whole = true;
  {
    QEventLoop wait;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &wait, &QEventLoop::quit);
    end.start(ms);
    if (input) {
      // (Not again from a hold that the showing itself brought about.)
      static bool showing = false;
      if (show_network() && !showing) {
        showing = true;
        show_network()();
        showing = false;
      }
      InputWatch watch(wait);
      wait.exec(QEventLoop::AllEvents);
      whole = !watch.came();
    } else {
      wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
  }
  kernel.release();
  return whole;
}

}  // namespace

void set_hold_show_network(std::function<void()> show) { show_network() = std::move(show); }

void hold_main_thread(int ms) {
  if (ms <= 0) return;
  if (!on_qt_thread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  hold(ms, false);
}

bool hold_main_thread_for_input(int ms) {
  if (ms <= 0) return true;
  if (!on_qt_thread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }
  return hold(ms, true);
}
