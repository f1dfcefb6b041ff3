#include "oxu4av/oxu4av.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#define OXU4AV_EXPORT __attribute__((visibility("default")))

namespace {

bool have_gui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The message window of ShowMessage: a text and an optional progress bar.
struct MessageWindow {
  QPointer<QWidget> window;
  QLabel* label = nullptr;
  QProgressBar* bar = nullptr;
};

MessageWindow& message_window() {
  static MessageWindow w;
  return w;
}

// Days from 30 December 1899 (day 0) to the given civil date.
long days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 25569;
}

void civil_from_days(long z, int& y, int& m, int& d) {
  z += 719468 - 25569;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The application's main window (marked with the property "oxu_main_window") when its place on
// the screen holds `point`, else null.
QWidget* main_window_at(const QPoint& point) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->property("oxu_main_window").toBool() && w->geometry().contains(point)) return w;
  return nullptr;
}

// The flash window: a text that goes by itself when its time is up, or at once by a click on it
// or by Esc (the keyboard stays with the window that has it; Esc goes on to do its own work there).
// Over the application's main window it is shown inside that window, so that it moves with it and
// stays under the dialogs that stand above it; elsewhere it is a window of its own, above all.
class FlashWindow : public QLabel {
 public:
  FlashWindow(const QString& text, QWidget* inside) : QLabel(text, inside) {
    if (inside == nullptr) {
      setWindowFlags(Qt::ToolTip | Qt::WindowStaysOnTopHint);
    } else {
      setFrameShape(QFrame::Box);
      setAutoFillBackground(true);
      setBackgroundRole(QPalette::ToolTipBase);
      setForegroundRole(QPalette::ToolTipText);
    }
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_DeleteOnClose);
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { close(); }
  bool eventFilter(QObject*, QEvent* event) override {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && isVisible())
      close();
    return false;
  }
};

// The longest a flash shows by itself: an hour.
constexpr int kLongestFlashMs = 3600 * 1000;

}  // namespace

// The player binds all 20 entry points at start-up and does not start when one is missing, but
// it calls only the message windows (ShowMessage, HideMessage, FlashMessage), PrintBitmapFile
// and the date functions DatePartsToNumber and NumberToTimeStrFormat. The others exist so that
// the binding succeeds; those marked "not called" below do no work: they answer 0 (failure) and
// leave their outputs empty or zero.
extern "C" {

OXU4AV_EXPORT void* GetApplication() { return QCoreApplication::instance(); }
// Not called: captures nothing.
OXU4AV_EXPORT int CaptureDCToFile(void*, const char*) { return 0; }

OXU4AV_EXPORT int PrintBitmapFile(const char* path, int) {
  if (path == nullptr || !have_gui()) return 0;
  QImage image(QString::fromLocal8Bit(path));
  if (image.isNull()) return 0;
  QPrinter printer;
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  QRect page = painter.viewport();
  QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.drawImage(QRect(page.topLeft(), size), image);
  return painter.end() ? 1 : 0;
}

// Not called: reads no time text.
OXU4AV_EXPORT int TimeStrToNumber(const char*, double* number) {
  if (number) *number = 0.0;
  return 0;
}
OXU4AV_EXPORT int NumberToTimeStr(char* out, double number) { return NumberToTimeStrFormat(out, number, "c", nullptr); }

OXU4AV_EXPORT int NumberToTimeStrFormat(char* out, double number, const char*, char*) {
  if (out == nullptr) return 0;
  if (!std::isfinite(number) || std::fabs(number) > 3.0e6) {
    out[0] = '\0';
    return 0;
  }
  int y, m, d;
  civil_from_days(static_cast<long>(std::floor(number)), y, m, d);
  std::snprintf(out, 64, "%d/%d/%d", m, d, y);
  return 1;
}

OXU4AV_EXPORT int DatePartsToNumber(double* number, int month, int day, int year) {
  if (number == nullptr || month < 1 || month > 12 || day < 1 || day > 31 || year < 1 || year > 9999) return 0;
  *number = static_cast<double>(days_from_civil(year, month, day));
  return 1;
}

// Not called: no number lists, number texts or seasons.
OXU4AV_EXPORT int NumbersToString(char* out, const double*, int) {
  if (out) out[0] = '\0';
  return 0;
}
OXU4AV_EXPORT int StringToNumber(const char*, double* number) {
  if (number) *number = 0.0;
  return 0;
}
OXU4AV_EXPORT int TimeToSeason(double) { return 0; }

OXU4AV_EXPORT double CurrentDate() {
  std::time_t now = std::time(nullptr);
  return static_cast<double>(now) / 86400.0 + 25569.0;
}

// Not called: no settings files, splash window, caption or menu height.
OXU4AV_EXPORT int ReadFromINI(const char*, const char*, const char*, char* out, int size) {
  if (out && size > 0) out[0] = '\0';
  return 0;
}
OXU4AV_EXPORT int WriteToINI(const char*, const char*, const char*, const char*) { return 0; }
OXU4AV_EXPORT int ShowSplash(const char*) { return 0; }
OXU4AV_EXPORT int HideSplash() { return 0; }
OXU4AV_EXPORT int SetCaption(const char*) { return 0; }
OXU4AV_EXPORT int GetMenuedWindowHeight() { return 0; }

OXU4AV_EXPORT int FlashMessage(int x, int y, int width, int height, int milliseconds, const char* text) {
  if (!have_gui()) return 0;
  // One flash at a time: a new one takes the place of the one still shown.
  static QPointer<FlashWindow> shown;
  if (!shown.isNull()) shown->close();
  const QRect place(x, y, width, height);
  QWidget* inside = main_window_at(place.center());
  auto* label = new FlashWindow(QString::fromUtf8(text ? text : ""), inside);
  shown = label;
  label->setGeometry(inside != nullptr ? place.translated(-inside->geometry().topLeft()) : place);
  label->show();
  label->raise();
  QTimer::singleShot(std::clamp(milliseconds, 0, kLongestFlashMs), label, &QWidget::close);
  return 1;
}

OXU4AV_EXPORT int ShowMessage(int x, int y, int width, int height, int progress, int percent, const char* text) {
  if (!have_gui()) return 0;
  MessageWindow& w = message_window();
  if (w.window.isNull()) {
    w.window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(w.window);
    w.label = new QLabel(w.window);
    w.label->setAlignment(Qt::AlignCenter);
    w.label->setWordWrap(true);
    w.bar = new QProgressBar(w.window);
    w.bar->setRange(0, 100);
    layout->addWidget(w.label);
    layout->addWidget(w.bar);
  }
  w.label->setText(QString::fromUtf8(text ? text : ""));
  w.bar->setVisible(progress == 1);
  w.bar->setValue(percent < 0 ? 0 : percent > 100 ? 100 : percent);
  w.window->setGeometry(x, y, width, height);
  w.window->show();
  return 1;
}

#ifndef OXU4AV_WITHOUT_HIDEMESSAGE
OXU4AV_EXPORT int HideMessage() {
  MessageWindow& w = message_window();
  if (!w.window.isNull()) w.window->hide();
  return 1;
}
#endif
}
