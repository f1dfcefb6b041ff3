// The software renderer: Mesa's software OpenGL in memory, through EGL on Mesa's surfaceless
// platform (no display needed), drawing with the shared OpenGL drawing code into a framebuffer
// object and reading the picture back.
#pragma once

#include <QImage>
#include <memory>
#include <vector>

#include "kit/gd/gd_gl.h"

namespace gd {

class SoftwareRenderer {
 public:
  // The process's renderer (made on first use); null when no EGL surfaceless context can be had
  // (reported once).
  static SoftwareRenderer* shared();
  ~SoftwareRenderer();

  // Draws the view at w x h and gives the pixels as 4 bytes each (A, R, G, B), rows bottom
  // first (the order OpenGL reads them). False for sizes of 0 or beyond the renderer's limit.
  bool render(GDview* view, int w, int h, std::vector<unsigned char>& argb);
  // The same as an upright image.
  QImage render_image(GDview* view, int w, int h);

  // Makes the context current (with the framebuffer for w x h bound) for drawing of one's own,
  // as the benchmarks do; release() ends it.
  bool make_current(int w, int h);
  void release();
  const GLFuncs& gl() const { return gl_; }
  int max_size() const { return max_size_; }

 private:
  SoftwareRenderer() = default;
  bool init();
  bool ensure_fbo(int w, int h);

  void* display_ = nullptr;
  void* context_ = nullptr;
  GLFuncs gl_;
  std::unique_ptr<GLRenderer> renderer_;
  unsigned fbo_ = 0, color_ = 0, depth_ = 0;
  int fbo_w_ = 0, fbo_h_ = 0;
  int max_size_ = 0;
};

// An upright QImage (ARGB32) from bottom-first A, R, G, B pixels.
QImage argb_to_image(const std::vector<unsigned char>& argb, int w, int h);

}  // namespace gd
