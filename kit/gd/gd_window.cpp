/*
 * Keeps a widget's picture in step with a view and turns mouse events into drags and picks. A
 * change of the view reaches refresh through a listener; refresh chooses the renderer, marks the
 * software picture stale and asks Qt for a paint. The paint happens either in the OpenGL child
 * widget or in paintEvent from a cached image, and both report a new picture through drew, which
 * lets the event loop's waiting work go on. Mouse events pass through the track interactor, and
 * only a left click ends in a pick.
 */
#include "kit/gd/gd_window.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWindow>
#include <memory>

#include "kit/gd/gd_gl.h"
#include "kit/gd/gd_modules.h"
#include "kit/gd/gd_pick.h"
#include "kit/gd/gd_soft.h"
#include "kit/kernel/event_loop.h"

namespace gd {

namespace {
// Looks functions up in the current context and gives null when there is none, so it is of use
// only where Qt has made one current, as in initializeGL.
void* qt_get(const char* name, void*) {
  QOpenGLContext* c = QOpenGLContext::currentContext();
  return c ? reinterpret_cast<void*>(c->getProcAddress(name)) : nullptr;
}
}  // namespace

// The OpenGL child that covers its ViewWindow. The renderer exists only once the functions have
// loaded; until then paintGL draws nothing and reports no picture.
class GLViewWidget : public QOpenGLWidget {
 public:
  GLViewWidget(GDview* view, ViewWindow* owner) : QOpenGLWidget(owner), view_(view), owner_(owner) {}
  ~GLViewWidget() override {
    if (renderer_) {
      // The renderer's OpenGL objects can only be released with their context current, and Qt does
      // not make it current for a destructor.
      makeCurrent();
      renderer_->release();
      doneCurrent();
    }
  }
  bool usable() const { return usable_; }

 protected:
  void initializeGL() override {
    usable_ = gl_.load(qt_get, nullptr);
    if (usable_) renderer_ = std::make_unique<GLRenderer>(gl_);
  }
  void paintGL() override {
    if (!renderer_) return;
    qreal r = devicePixelRatioF();
    // Widget sizes are in logical pixels and the framebuffer is in device pixels: a width of 800
    // at a ratio of 1.5 is drawn 1200 wide.
    draw_view(view_, int(width() * r), int(height() * r), *renderer_);
    owner_->drew();
  }

 private:
  GDview* view_;
  ViewWindow* owner_;
  GLFuncs gl_;
  std::unique_ptr<GLRenderer> renderer_;
  bool usable_ = false;
};

namespace {
void view_changed(GDview* view, void* data) {
  auto* w = static_cast<ViewWindow*>(data);
  // The listener is registered for the window, not for one view, so changes of other views are
  // filtered out here.
  if (w->view() == view) w->refresh();
}
}  // namespace

ViewWindow::ViewWindow(GDview* view, QWidget* parent) : QWidget(parent), view_(view), track_(view) {
  // Qt then does not clear the background, so paintEvent has to cover the whole widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  GDview_add_changed_listener(view_changed, this);
  refresh();
}

ViewWindow::~ViewWindow() {
  // The listener holds a bare pointer to this window and must be gone before the window is.
  GDview_remove_changed_listener(view_changed, this);
  // Takes the window off the event loop's list of due pictures, so that waiting work is not held
  // up by a window that can no longer draw.
  uruzuzu::EventLoop::get().drawn(this);
}

void ViewWindow::drew() {
  ++draws_;
  uruzuzu::EventLoop::get().drawn(this);
}

bool ViewWindow::window_opengl_available() {
  // The static is set on the first call only, so later calls cost nothing and the answer stays the
  // same for the whole run.
  static const bool available = [] {
    QOpenGLContext probe;
    return probe.create();
  }();
  return available;
}

bool ViewWindow::can_draw() { return window_opengl_available() || SoftwareRenderer::shared() != nullptr; }

void ViewWindow::refresh() {
  bool want_gl = view_ && view_->renderer == GD_RENDERER_OPENGL && window_opengl_available();
  if (want_gl && !gl_) {
    // Made when first needed and then kept: a switch to the software renderer only hides it. The
    // window is its Qt parent and deletes it.
    gl_ = new GLViewWidget(view_, this);
    gl_->setGeometry(rect());
  }
  // Needed for showing too, since a child added to a window already on screen starts out hidden.
  if (gl_) gl_->setVisible(want_gl);
  gl_visible_ = want_gl;
  // The picture is made when the window paints: many changes in one pass give one picture.
  stale_ = true;
  if (want_gl) gl_->update();
  update();
  // Work that waits for the windows (a loop's next step) waits for this picture while it is on
  // screen.
  if (isVisible() && window()->windowHandle() != nullptr && window()->windowHandle()->isExposed())
    uruzuzu::EventLoop::get().draw_due(this);
}

void ViewWindow::render_software() {
  SoftwareRenderer* r = SoftwareRenderer::shared();
  // Without a renderer, or with an empty window, the picture is a null image. Its size of 0 x 0
  // differs from that of any window with an area, so the next paint tries again.
  software_ = r && width() > 0 && height() > 0 ? r->render_image(view_, width(), height()) : QImage();
  stale_ = false;
}

QImage ViewWindow::picture() {
  if (gl_visible_ && gl_) return gl_->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
  if (stale_ || software_.size() != size()) render_software();
  return software_;
}

void ViewWindow::paintEvent(QPaintEvent*) {
  // The OpenGL child paints itself and calls drew from paintGL.
  if (gl_visible_) return;
  QPainter p(this);
  if (stale_ || software_.size() != size()) {
    render_software();
    // Counted only when a new picture was made; a repaint of an uncovered window reuses the image.
    drew();
  }
  if (software_.isNull()) {
    QColor bg = view_ ? QColor::fromRgbF(view_->back_col[0], view_->back_col[1], view_->back_col[2]) : Qt::black;
    p.fillRect(rect(), bg);
  } else {
    p.drawImage(0, 0, software_);
  }
}

int ViewWindow::pick_at(int x, int y) {
  GDpick_result r;
  // Picked in the pixels the picture was drawn in: the window's OpenGL draws in the screen's
  // device pixels, the software renderer in the window's own.
  const qreal ratio = gl_visible_ && gl_ ? gl_->devicePixelRatioF() : 1.0;
  int hit = GDview_pick_at_ratio(view_, width(), height(), ratio, x, y, &r);
  if (!OMis_null_obj(pick_info_))
    GDpick_write(pick_info_, &r);
  else
    GDview_pick_select(view_, &r);
  return hit;
}

namespace {
int track_button(Qt::MouseButton b) {
  return b == Qt::LeftButton ? TRACK_LEFT : b == Qt::MiddleButton ? TRACK_MIDDLE : b == Qt::RightButton ? TRACK_RIGHT : 0;
}
}  // namespace

// A press starts a drag or a click; a pick waits for the release of a click, so that a drag
// moves what was selected when it began.
void ViewWindow::mousePressEvent(QMouseEvent* e) {
  int mods = (e->modifiers() & Qt::ShiftModifier ? TRACK_SHIFT : 0) | (e->modifiers() & Qt::ControlModifier ? TRACK_CTRL : 0);
  track_press_button_ = e->button();
  track_.press(int(e->position().x()), int(e->position().y()), track_button(e->button()), mods);
  e->accept();
}

void ViewWindow::mouseMoveEvent(QMouseEvent* e) {
  track_.move(int(e->position().x()), int(e->position().y()), width(), height());
  e->accept();
}

void ViewWindow::mouseReleaseEvent(QMouseEvent* e) {
  // Only the button of the latest press ends the drag; the release of another one is ignored.
  if (e->button() != track_press_button_) return;
  int x = int(e->position().x()), y = int(e->position().y());
  // Called for every button, because it also ends the drag; the pick that follows is for the left
  // button alone.
  bool click = track_.release(x, y, width(), height());
  if (click && e->button() == Qt::LeftButton) pick_at(x, y);
  e->accept();
}

void ViewWindow::resizeEvent(QResizeEvent* e) {
  // The child is in no layout, so it has to be resized by hand.
  if (gl_) gl_->setGeometry(QRect(QPoint(0, 0), e->size()));
  stale_ = true;
}

}  // namespace gd
