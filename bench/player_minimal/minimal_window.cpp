// The yardsticks of the player's start-up benchmark: a Qt program that shows one empty window,
// or with the argument "gl" one OpenGL view drawing a triangle, on the same OpenGL stack as the
// player's view.
#include <QApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QWidget>
#include <cstring>
#include <memory>

namespace {

class Triangle : public QOpenGLWidget, protected QOpenGLFunctions {
 protected:
  void initializeGL() override { initializeOpenGLFunctions(); }
  void paintGL() override {
    glClearColor(0.1f, 0.1f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The fixed-function pipeline of a compatibility context, as the player's view draws.
    auto* ctx = context();
    using Begin = void (*)(unsigned);
    using Vertex = void (*)(float, float);
    using Colour = void (*)(float, float, float);
    using End = void (*)();
    auto begin = reinterpret_cast<Begin>(ctx->getProcAddress("glBegin"));
    auto vertex = reinterpret_cast<Vertex>(ctx->getProcAddress("glVertex2f"));
    auto colour = reinterpret_cast<Colour>(ctx->getProcAddress("glColor3f"));
    auto end = reinterpret_cast<End>(ctx->getProcAddress("glEnd"));
    if (begin == nullptr || vertex == nullptr || colour == nullptr || end == nullptr) return;
    begin(GL_TRIANGLES);
    colour(1, 0, 0);
    vertex(-0.6f, -0.5f);
    colour(0, 1, 0);
    vertex(0.6f, -0.5f);
    colour(0, 0, 1);
    vertex(0.0f, 0.6f);
    end();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool gl = argc > 1 && std::strcmp(argv[1], "gl") == 0;
  QApplication app(argc, argv);
  std::unique_ptr<QWidget> window = gl ? std::unique_ptr<QWidget>(new Triangle) : std::make_unique<QWidget>();
  window->setWindowTitle(gl ? "Tavo Model Player minimal GL" : "Tavo Model Player minimal");
  window->resize(1024, 716);
  window->show();
  return app.exec();
}
