// The place of the 3-D view in the main window. While the view's scene holds nothing to draw it
// only shows the view's background colour; the renderer's window (and with it an OpenGL context
// or the software renderer) is made when the scene first has something to draw.
#pragma once

#include <QWidget>

#include "kit/gd/gd.h"

namespace gd {
class ViewWindow;
}

class ViewPlace : public QWidget {
 public:
  ViewPlace(GDview* view, QWidget* parent);
  ~ViewPlace() override;

  // The renderer's window, null until the scene first had something to draw.
  gd::ViewWindow* view_window() const { return window_; }
  // Makes the renderer's window now (also when the scene is empty).
  void realise();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static void changed(GDview* view, void* data);
  void stop_listening();

  GDview* view_;
  gd::ViewWindow* window_ = nullptr;
  bool listening_ = false;
  bool realise_queued_ = false;
};
