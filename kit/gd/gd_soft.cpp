/*
 * Draws a view without a window: one lazily made object owns an EGL context and a framebuffer
 * object, and GLRenderer draws into it. A render steps aside from Qt's current context, makes its
 * own current, sizes the framebuffer, draws, reads the pixels back, lets go and then restores Qt's
 * context. The GL function table, the renderer and the size limit are filled in once by init() and
 * shared by later calls, so GL work here needs the context current first.
 */
#include "kit/gd/gd_soft.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <QOpenGLContext>
#include <cstring>

#include "kit/kernel/err.h"

namespace gd {
namespace {
void* egl_get(const char* name, void*) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// Hands the thread's current Qt context back when the software context is done.
struct QtContextGuard {
  QOpenGLContext* prev = nullptr;
  QSurface* surface = nullptr;
  // Qt keeps its own record of the current context, which direct EGL calls don't update, so Qt has
  // to let go through its own call first.
  QtContextGuard() {
    prev = QOpenGLContext::currentContext();
    if (prev) {
      surface = prev->surface();
      prev->doneCurrent();
    }
  }
  ~QtContextGuard() {
    if (prev && surface) prev->makeCurrent(surface);
  }
};
}  // namespace

SoftwareRenderer* SoftwareRenderer::shared() {
  // The initialiser runs once, so a failed init() leaves null for the rest of the process and is
  // not tried again.
  static SoftwareRenderer* instance = [] {
    auto* r = new SoftwareRenderer();
    if (!r->init()) {
      delete r;
      return static_cast<SoftwareRenderer*>(nullptr);
    }
    return r;
  }();
  return instance;
}

bool SoftwareRenderer::init() {
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_display) {
    ERRverror("GD", ERR_ERROR, "Software renderer: EGL has no platform displays");
    return false;
  }
  EGLDisplay d = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
    ERRverror("GD", ERR_ERROR, "Software renderer: no surfaceless EGL display");
    return false;
  }
  display_ = d;
  // EGL's default API is OpenGL ES; without this the next call would ask for an ES context.
  eglBindAPI(EGL_OPENGL_API);
  // No config is needed because no EGL surface is used; the renderbuffers set the pixel formats.
  EGLContext c = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
  if (c == EGL_NO_CONTEXT) {
    ERRverror("GD", ERR_ERROR, "Software renderer: cannot create an OpenGL context (EGL error 0x%x)", eglGetError());
    return false;
  }
  context_ = c;
  // Destroyed on return, after the EGL context has been let go, so Qt's context comes back last.
  QtContextGuard guard;
  if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) {
    ERRverror("GD", ERR_ERROR, "Software renderer: cannot use its OpenGL context");
    return false;
  }
  bool ok = gl_.load(egl_get, nullptr);
  if (ok) {
    GLint rb = 0;
    gl_.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    GLint vp[2] = {0, 0};
    gl_.GetIntegerv(GL_MAX_VIEWPORT_DIMS, vp);
    max_size_ = rb < vp[0] ? rb : vp[0];
    renderer_ = std::make_unique<GLRenderer>(gl_);
  }
  eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  return ok;
}

SoftwareRenderer::~SoftwareRenderer() {
  if (context_) {
    // GL names can only be deleted with their context current.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_));
    if (fbo_) {
      gl_.DeleteFramebuffers(1, &fbo_);
      gl_.DeleteRenderbuffers(1, &color_);
      gl_.DeleteRenderbuffers(1, &depth_);
    }
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, static_cast<EGLContext>(context_));
  }
}

bool SoftwareRenderer::ensure_fbo(int w, int h) {
  if (fbo_ && w == fbo_w_ && h == fbo_h_) return true;
  if (!fbo_) {
    gl_.GenFramebuffers(1, &fbo_);
    gl_.GenRenderbuffers(1, &color_);
    gl_.GenRenderbuffers(1, &depth_);
  }
  gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl_.BindRenderbuffer(GL_RENDERBUFFER, color_);
  // New storage replaces the old under the same name, so a resize keeps the three objects.
  gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
  gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  gl_.BindRenderbuffer(GL_RENDERBUFFER, depth_);
  gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    ERRverror("GD", ERR_ERROR, "Software renderer: cannot make a %d x %d framebuffer", w, h);
    // Callers pass sizes above 0, so a zero size never matches and the next call allocates again.
    fbo_w_ = fbo_h_ = 0;
    return false;
  }
  fbo_w_ = w;
  fbo_h_ = h;
  return true;
}

bool SoftwareRenderer::make_current(int w, int h) {
  if (w <= 0 || h <= 0 || w > max_size_ || h > max_size_) return false;
  if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_))) return false;
  if (!ensure_fbo(w, h)) {
    release();
    return false;
  }
  // ensure_fbo() returns early without binding when the size is unchanged.
  gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  return true;
}

void SoftwareRenderer::release() { eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

bool SoftwareRenderer::render(GDview* view, int w, int h, std::vector<unsigned char>& argb) {
  // Checked before the guard, so a refused size is reported and leaves Qt's context untouched.
  if (w <= 0 || h <= 0 || w > max_size_ || h > max_size_) {
    ERRverror("GD", ERR_NOTICE, "Software renderer: a picture of %d x %d pixels cannot be drawn", w, h);
    return false;
  }
  QtContextGuard guard;
  if (!make_current(w, h)) return false;
  draw_view(view, w, h, *renderer_);
  argb.resize(std::size_t(w) * std::size_t(h) * 4);
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // The packed type puts B in the highest byte and A in the lowest, which on a little-endian
  // machine lies in memory as A, R, G, B.
  gl_.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, argb.data());
  release();
  return true;
}

QImage argb_to_image(const std::vector<unsigned char>& argb, int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; ++y) {
    // Flips the rows: with h = 3, image row 0 reads source row 2.
    const unsigned char* src = argb.data() + std::size_t(h - 1 - y) * w * 4;
    auto* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x, src += 4) dst[x] = qRgba(src[1], src[2], src[3], src[0]);
  }
  return img;
}

QImage SoftwareRenderer::render_image(GDview* view, int w, int h) {
  std::vector<unsigned char> argb;
  if (!render(view, w, h, argb)) return QImage();
  return argb_to_image(argb, w, h);
}

}  // namespace gd
