// The yardstick of the player's start-up benchmark: a Qt program that shows one empty window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Tavo Model Player minimal");
  window.resize(1024, 716);
  window.show();
  return app.exec();
}
