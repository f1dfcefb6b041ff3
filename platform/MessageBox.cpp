#include "platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <string>
#include <utility>

namespace platform {

namespace {
bool unshown = false;
bool unprinted = false;  // the next box is not printed

// The box's text as one line: its lines and paragraphs joined by a blank.
std::string one_line(const char* text) {
  std::string line;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c != '\n' && *c != '\r') {
      line += *c;
    } else if (!line.empty() && line.back() != ' ' && c[1] != '\0' && c[1] != '\n' && c[1] != '\r') {
      line += ' ';
    }
  }
  return line;
}
}  // namespace

void close_message_boxes_unshown(bool on) { unshown = on; }

void unprinted_message_box(const char* text, const char* caption) {
  unprinted = true;
  message_box(text, caption);
}

void message_box(const char* text, const char* caption) {
  // Also on standard error, one line for each box.
  if (!std::exchange(unprinted, false)) std::fprintf(stderr, "%s: %s\n", caption, one_line(text).c_str());
  if (unshown || QApplication::instance() == nullptr) return;
  QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::Ok);
  box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  box.exec();
}

}  // namespace platform
