// The one Qt application of a test process, on the offscreen platform (no display needed).
#pragma once

#include <QApplication>
#include <cstdlib>

inline QApplication& offscreen_app() {
  static int argc = 1;
  static char name[] = "test_player";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication a(argc, argv);
  return a;
}
