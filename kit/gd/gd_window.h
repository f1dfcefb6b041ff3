// The view window: shows a view with the renderer its `renderer` index names, OpenGL in a
// QOpenGLWidget (index 1) or the software renderer's picture (index 0), switchable while
// running. Where no OpenGL context can be made for a window (an offscreen platform, a display
// without OpenGL) index 1 draws through the software renderer as well. It follows the view's
// changes (GDview_changed), drawing once per paint whatever the number of changes, and tells the
// kernel's event loop when a picture is due and when it was drawn; destroy it before its view.
#pragma once

#include <QImage>
#include <QWidget>

#include "kit/gd/gd.h"
#include "kit/gd/gd_track.h"

namespace gd {

class GLViewWidget;

class ViewWindow : public QWidget {
 public:
  explicit ViewWindow(GDview* view, QWidget* parent = nullptr);
  ~ViewWindow() override;

  // Whether windows can have an OpenGL context here (tried once; needs the Qt application).
  static bool window_opengl_available();
  // Whether a view window can draw at all: OpenGL in the window or the software renderer.
  static bool can_draw();

  GDview* view() const { return view_; }
  // Follows the view's renderer index and redraws.
  void refresh();
  // The picture as shown: the OpenGL framebuffer or the software picture, upright.
  QImage picture();
  // The mouse moves what the view's track editor edits (gd_track.h); a click (a press released
  // within a few pixels) picks what lies under the pointer and writes it into this pick_info group
  // (GDpick_write); with a null id (the default) into the picked network object's own
  // (GDview_pick_select).
  void set_pick_info(OMobj_id pick_info) { pick_info_ = pick_info; }
  // Picks at window position (x, y) and writes the result; 1 when something was hit.
  int pick_at(int x, int y);
  // 0 software, 1 OpenGL.
  int renderer_in_use() const { return gl_visible_ ? GD_RENDERER_OPENGL : GD_RENDERER_SOFTWARE; }
  // The pictures drawn on screen so far.
  int draws() const { return draws_; }
  // Counts a picture drawn on screen and tells the kernel's event loop (gd_window.cpp).
  void drew();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void render_software();

  GDview* view_;
  GLViewWidget* gl_ = nullptr;
  bool gl_visible_ = false;
  QImage software_;
  bool stale_ = true;  // the view changed since the software picture was made
  int draws_ = 0;
  OMobj_id pick_info_ = OMnull_obj;
  TrackInteractor track_;
  Qt::MouseButton track_press_button_ = Qt::NoButton;
};

}  // namespace gd
