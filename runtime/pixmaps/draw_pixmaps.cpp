// Draws the player's button pictures into Windows bitmaps: draw_pixmaps <folder>.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using Draw = std::function<void(QPainter&, int)>;

const QColor kInk(40, 40, 40);

// The outline is drawn with the painter's current pen. drawPath also fills with the current brush,
// so the caller must leave the brush unset, as in a new painter, or it would cover the fill.
void triangle(QPainter& p, QPointF a, QPointF b, QPointF c, QColor fill) {
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  p.fillPath(path, fill);
  p.drawPath(path);
}

// Sizes are fractions of s, so one function serves the 30 and the 12 pixel picture. The tab is
// drawn second and reaches slightly into the body (0.32 against 0.3 of the height).
void folder(QPainter& p, int s) {
  p.setBrush(QColor(230, 190, 80));
  p.drawRect(QRectF(s * 0.12, s * 0.3, s * 0.76, s * 0.5));
  p.drawRect(QRectF(s * 0.12, s * 0.22, s * 0.3, s * 0.1));
}

bool save(const std::string& folder_path, const char* name, int size, const Draw& draw) {
  QImage image(size, size, QImage::Format_RGB888);
  // The pictures cover just part of the square and the format has no alpha, so the grey background
  // is painted first.
  image.fill(QColor(0xD1, 0xD1, 0xD1));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, size > 16 ? 1.5 : 1.0));
  draw(p, size);
  // The painter must be finished before the image it draws on is saved.
  p.end();
  return image.save(QString::fromStdString(folder_path + "/" + name), "BMP");
}

}  // namespace

// Returns 2 for wrong arguments, 1 when a picture cannot be written, and 0 when the whole set is
// on disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_pixmaps <folder>\n");
    return 2;
  }
  // Qt picks its platform while the application object is built, so this must be set before that;
  // with it no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string out = argv[1];
  // Without a run-time folder Qt makes one of its own in /tmp; a build leaves nothing there, so
  // the drawing gets a private one in the output folder, removed when it is done.
  std::string runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    std::string name = out + "/.runtime-XXXXXX";
    // mkdtemp replaces the six X in place, hence the writable string. If it fails, runtime stays
    // empty and the variable stays unset.
    if (mkdtemp(name.data()) != nullptr) {
      runtime = name;
      qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
  }
  // Declared before app, so it is destroyed after it: the folder goes once Qt has shut down, on
  // the error return too. An empty path means no folder was made here, and nothing is removed.
  struct RemoveRuntime {
    const std::string& path;
    ~RemoveRuntime() {
      if (!path.empty()) std::filesystem::remove_all(path);
    }
  } remove_runtime{runtime};
  QGuiApplication app(argc, argv);
  struct Picture {
    const char* name;
    int size;
    Draw draw;
  } pictures[] = {
      {"AltAzButton.bmp", 30, [](QPainter& p, int s) {
         p.setBrush(QColor(250, 250, 250));
         p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
         // The point size is a whole number: 30 / 2 = 15.
         p.setFont(QFont("Sans", s / 2, QFont::Bold));
         p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, "i");
       }},
      {"OpenButton.bmp", 30, folder},
      {"OpenButton12x12.bmp", 12, folder},
      {"AboutButton12x12.bmp", 12, [](QPainter& p, int s) {
         // A fixed 8 points, as half of the 12 pixel side would give just 6.
         p.setFont(QFont("Sans", 8, QFont::Bold));
         p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, "?");
       }},
      {"ScreenCaptureButton.bmp", 30, [](QPainter& p, int s) {
         p.setBrush(QColor(90, 90, 100));
         // The corner radius of 3 is in pixels and does not scale with s.
         p.drawRoundedRect(QRectF(s * 0.12, s * 0.3, s * 0.76, s * 0.5), 3, 3);
         p.setBrush(QColor(200, 220, 255));
         p.drawEllipse(QPointF(s * 0.5, s * 0.55), s * 0.15, s * 0.15);
       }},
      {"StopButton.bmp", 30, [](QPainter& p, int s) {
         p.setBrush(QColor(200, 40, 40));
         p.drawRect(QRectF(s * 0.25, s * 0.25, s * 0.5, s * 0.5));
       }},
      {"PlayButton_Gray.bmp", 30, [](QPainter& p, int s) {
         triangle(p, {s * 0.3, s * 0.2}, {s * 0.8, s * 0.5}, {s * 0.3, s * 0.8}, QColor(150, 150, 150));
       }},
      {"PlayButton_Green.bmp", 30, [](QPainter& p, int s) {
         // The same corners as the grey button, so the two differ in colour alone. At 30 pixels
         // the tip is at (24, 15) and the base runs from (9, 6) to (9, 24).
         triangle(p, {s * 0.3, s * 0.2}, {s * 0.8, s * 0.5}, {s * 0.3, s * 0.8}, QColor(40, 170, 60));
       }},
      {"TopViewButton.bmp", 30, [](QPainter& p, int s) {
         triangle(p, {s * 0.5, s * 0.15}, {s * 0.8, s * 0.5}, {s * 0.2, s * 0.5}, QColor(70, 120, 200));
         p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.85));
       }},
      {"FullScreenButton.bmp", 30, [](QPainter& p, int s) {
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(s * 0.15, s * 0.2, s * 0.7, s * 0.6));
         // Two strokes from one point make a corner mark, at the top left here and at the bottom
         // right below.
         p.drawLine(QPointF(s * 0.25, s * 0.3), QPointF(s * 0.4, s * 0.3));
         p.drawLine(QPointF(s * 0.25, s * 0.3), QPointF(s * 0.25, s * 0.42));
         p.drawLine(QPointF(s * 0.75, s * 0.7), QPointF(s * 0.6, s * 0.7));
         p.drawLine(QPointF(s * 0.75, s * 0.7), QPointF(s * 0.75, s * 0.58));
       }},
      {"HelpButton.bmp", 30, [](QPainter& p, int s) {
         p.setBrush(QColor(250, 250, 250));
         p.drawEllipse(QRectF(s * 0.15, s * 0.15, s * 0.7, s * 0.7));
         p.setFont(QFont("Sans", s / 2, QFont::Bold));
         p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, "?");
       }},
      {"CenterButton.bmp", 30, [](QPainter& p, int s) {
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.3, s * 0.3);
         // The cross reaches past the circle: at 30 pixels the lines run from 3 to 27, the circle
         // from 6 to 24.
         p.drawLine(QPointF(s * 0.5, s * 0.1), QPointF(s * 0.5, s * 0.9));
         p.drawLine(QPointF(s * 0.1, s * 0.5), QPointF(s * 0.9, s * 0.5));
       }},
  };
  // Stops at the first picture that cannot be written; those saved before it stay in the folder.
  for (const Picture& pic : pictures) {
    if (!save(out, pic.name, pic.size, pic.draw)) {
      std::fprintf(stderr, "draw_pixmaps: cannot write %s\n", pic.name);
      return 1;
    }
  }
  return 0;
}
