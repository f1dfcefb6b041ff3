// Drives modal dialogs from inside their own event loop: each modal widget that appears is handed
// to the next queued action (which looks at it and answers it). A dialog that no action is left
// for, or that its action left open, is rejected and counted, so that no test waits for a user.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "foundation/DialogHost.h"

// The process's application object, without a display. It goes when the tests have run, before
// the program's exit tears down what the input devices that the tests make rely on.
inline QApplication& OffscreenApp() {
  static QApplication* app = [] {
    static int argc = 1;
    static char name[] = "test_dialogs";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto* a = new QApplication(argc, argv);
    struct Keeper : ::testing::Environment {
      explicit Keeper(QApplication* a) : app(a) {}
      void TearDown() override { delete app; }
      QApplication* app;
    };
    ::testing::AddGlobalTestEnvironment(new Keeper(a));
    return a;
  }();
  oxudialogs::CloseDialogsUnshown(false);
  return *app;
}

class ModalDriver {
 public:
  using Action = std::function<void(QWidget*)>;

  ModalDriver() {
    OffscreenApp();
    watcher_.driver = this;
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  ~ModalDriver() { timer_.stop(); }

  // The next modal widget goes to `action`.
  ModalDriver& then(Action action) {
    actions_.push_back(std::move(action));
    return *this;
  }
  // Titles of the modal widgets seen, in order.
  const std::vector<std::string>& seen() const { return seen_; }
  int unanswered() const { return unanswered_; }

 private:
  // Forgets a dialog once it is hidden (answered): the same dialog may be shown again.
  struct HideWatcher : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Hide && watched == driver->current_) driver->current_ = nullptr;
      return false;
    }
    ModalDriver* driver = nullptr;
  };

  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal == current_) {
      // An action that left its dialog open: closed after a few thousand polls.
      if (++stuck_ > 5000) reject(modal);
      return;
    }
    stuck_ = 0;
    if (modal == nullptr) return;
    current_ = modal;
    modal->installEventFilter(&watcher_);
    seen_.push_back(modal->windowTitle().toStdString());
    if (actions_.empty()) return reject(modal);
    Action action = std::move(actions_.front());
    actions_.pop_front();
    action(modal);
  }

  void reject(QWidget* modal) {
    ++unanswered_;
    if (auto* d = qobject_cast<QDialog*>(modal))
      d->reject();
    else
      modal->close();
  }

  QTimer timer_;
  HideWatcher watcher_;
  QPointer<QWidget> current_;
  int stuck_ = 0;
  std::deque<Action> actions_;
  std::vector<std::string> seen_;
  int unanswered_ = 0;
};

// The widget as one of its classes (null when it is not one).
template <typename T>
T* As(QWidget* w) {
  return dynamic_cast<T*>(w);
}

// The dialog's button of `role` (its OK, Open or Save; its Cancel): the one its button box gives
// that role, else (a dialog of its own buttons) its default button for the accept role.
inline QAbstractButton* ButtonOf(QWidget* w, QDialogButtonBox::ButtonRole role) {
  for (QDialogButtonBox* box : w->findChildren<QDialogButtonBox*>())
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == role && b->isVisible()) return b;
  if (role == QDialogButtonBox::AcceptRole)
    for (QPushButton* b : w->findChildren<QPushButton*>())
      if (b->isDefault() && b->isVisible()) return b;
  return nullptr;
}

// A click of the dialog's OK (Open, Save) button, as the user gives it.
inline void PressOk(QWidget* w) {
  QAbstractButton* ok = ButtonOf(w, QDialogButtonBox::AcceptRole);
  ASSERT_NE(ok, nullptr) << "no OK button in " << w->windowTitle().toStdString();
  QTest::mouseClick(ok, Qt::LeftButton);
}

// Esc pressed in the dialog, where the keyboard is.
inline void PressEscape(QWidget* w) {
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus != nullptr && w->isAncestorOf(focus) ? focus : w, Qt::Key_Escape);
}

// Types `text` into a file dialog's name box (in place of what its views had selected) and
// presses its Open or Save button.
inline void TypeAndAccept(QWidget* w, const QString& text) {
  auto* d = As<QFileDialog>(w);
  ASSERT_NE(d, nullptr);
  auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  for (QAbstractItemView* view : d->findChildren<QAbstractItemView*>()) view->clearSelection();
  edit->setText(text);
  PressOk(d);
}
