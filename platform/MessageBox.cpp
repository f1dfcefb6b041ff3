/*
 * Puts text into Qt message boxes in two ways: message_box blocks in a nested event loop until its
 * box closes, while notice_box leaves a self-deleting box behind and returns. Both skip the
 * display when there is no application object or the shared unshown flag is set.
 */
#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <cstdio>
#include <string>

namespace platform {

namespace {
bool unshown = false;

// The box's text as one line: its lines and paragraphs joined by a blank.
std::string one_line(const char* text) {
  std::string line;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c != '\n' && *c != '\r') {
      line += *c;
    } else if (!line.empty() && line.back() != ' ' && c[1] != '\0' && c[1] != '\n' && c[1] != '\r') {
      // Reached only when text follows the break directly, so "a\r\n\nb" gives "a b" and breaks at
      // either end add nothing.
      line += ' ';
    }
  }
  return line;
}
}  // namespace

void close_message_boxes_unshown(bool on) { unshown = on; }

void notice_box(const char* text, const char* caption) {
  if (unshown || qobject_cast<QApplication*>(QApplication::instance()) == nullptr) return;
  // Becomes null once the box deletes itself on close, so a notice the user already dismissed is
  // not closed through a stale pointer.
  static QPointer<QMessageBox> shown;
  if (shown) shown->close();
  auto* box = new QMessageBox(QMessageBox::NoIcon, QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
  box->show();
  box->raise();
  box->activateWindow();
  shown = box;
}

void message_box(const char* text, const char* caption) {
  // Also on standard error, one line for each box.
  std::fprintf(stderr, "%s: %s\n", caption, one_line(text).c_str());
  if (unshown || QApplication::instance() == nullptr) return;
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::Ok);
  box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  box.exec();
}

}  // namespace platform
