#include "foundation/DialogHost.h"

#include "kit/kernel/event_loop.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace oxudialogs {

namespace {

bool set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// Whether making an application object can reach a window system (Qt ends the process when it
// cannot).
bool window_system_reachable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') {
    if (std::strncmp(platform, "xcb", 3) == 0) return set("DISPLAY");
    if (std::strncmp(platform, "wayland", 7) == 0) return set("WAYLAND_DISPLAY");
    return true;  // offscreen, minimal, vnc, ...
  }
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

bool CanShowDialogs(const char* what) {
  QCoreApplication* core = QCoreApplication::instance();
  if (core == nullptr) {
    if (!window_system_reachable()) {
      std::fprintf(stderr, "%s: no window system to show the dialog on\n", what);
      return false;
    }
    static int argc = 1;
    static char name[] = "OxuUtils";
    static char* argv[] = {name, nullptr};
    static QApplication* own = new QApplication(argc, argv);  // lives as long as the process
    core = own;
  }
  if (qobject_cast<QApplication*>(core) == nullptr) {
    std::fprintf(stderr, "%s: the program's application object cannot show dialogs\n", what);
    return false;
  }
  if (QThread::currentThread() != core->thread()) {
    std::fprintf(stderr, "%s: dialogs are shown only on the user-interface thread\n", what);
    return false;
  }
  return true;
}

namespace {

int open_dialogs = 0;
bool unshown = false;

// While a dialog runs, a window of its own that closes (the question before a file is replaced,
// a message) gives the keyboard back to the dialog, unless another window has taken it. Without
// a window manager nothing else would: the keyboard would stay with the screen until a click.
class KeyboardBack : public QObject {
 public:
  explicit KeyboardBack(QDialog& dialog) : dialog_(&dialog) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Hide || !watched->isWidgetType()) return false;
    auto* gone = static_cast<QWidget*>(watched);
    if (!gone->isWindow() || gone == dialog_ || !owned(gone)) return false;
    QMetaObject::invokeMethod(
        this,
        [back = dialog_] {
          if (back.isNull() || !back->isVisible()) return;
          QWidget* active = QApplication::activeWindow();
          if (active != nullptr && active != back && active->isVisible()) return;
          QWidget* modal = QApplication::activeModalWidget();
          if (modal != nullptr && modal != back) return;
          back->activateWindow();
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  bool owned(const QWidget* window) const {
    for (const QWidget* up = window->parentWidget(); up != nullptr; up = up->parentWidget())
      if (up == dialog_) return true;
    return false;
  }

  QPointer<QDialog> dialog_;
};

}  // namespace

int OpenModalDialogs() { return open_dialogs; }

void CloseDialogsUnshown(bool on) { unshown = on; }

int RunModal(QDialog& dialog) {
  if (unshown) {
    std::fprintf(stderr, "%s: closed at once\n", dialog.windowTitle().toUtf8().constData());
    return QDialog::Rejected;
  }
  dialog.setModal(true);
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  KeyboardBack keyboard(dialog);
  QCoreApplication::instance()->installEventFilter(&keyboard);
  // The kernel's loop is held while the dialog is up: the dialog's own loop runs none of its work
  // and plans no wake-up for it, and closing the dialog wakes the outer loop again.
  uruzuzu::EventLoop& loop = uruzuzu::EventLoop::get();
  loop.hold();
  ++open_dialogs;
  const int result = dialog.exec();
  --open_dialogs;
  loop.release();
  QCoreApplication::instance()->removeEventFilter(&keyboard);
  return result;
}

QStringList NameFilters(const char* filter) {
  QStringList parts = QString::fromUtf8(filter != nullptr ? filter : "").split(QLatin1Char('|'));
  while (!parts.isEmpty() && parts.last().trimmed().isEmpty()) parts.removeLast();
  QStringList filters;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    const QString patternText = i + 1 < parts.size() ? parts[i + 1] : description;
    QStringList patterns;
    for (QString p : patternText.split(QLatin1Char(';'))) {
      p = p.trimmed();
      if (p.isEmpty()) continue;
      patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
    }
    if (description.isEmpty() && patterns.isEmpty()) continue;
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return filters;
}

QString DefaultSuffix(const char* extension) {
  QString s = QString::fromUtf8(extension != nullptr ? extension : "").trimmed();
  while (s.startsWith(QLatin1Char('*')) || s.startsWith(QLatin1Char('.'))) s.remove(0, 1);
  if (s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'))) return QString();
  return s;
}

}  // namespace oxudialogs
