// The OpenGL drawing of every primitive kind, written once against a table of GL entry points
// that is loaded from whichever context draws: Mesa's software context (EGL, surfaceless) or
// the window's context (Qt). Fixed-function GL 1.x with framebuffer objects.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "kit/gd/gd_draw.h"

namespace gd {

#define GD_GL_FUNCS(X)                                                                  \
  X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                    \
  X(void, ClearColor, (GLfloat, GLfloat, GLfloat, GLfloat))                              \
  X(void, Clear, (GLbitfield))                                                           \
  X(void, Enable, (GLenum))                                                              \
  X(void, Disable, (GLenum))                                                             \
  X(void, MatrixMode, (GLenum))                                                          \
  X(void, LoadMatrixf, (const GLfloat*))                                                 \
  X(void, LoadIdentity, ())                                                              \
  X(void, PushMatrix, ())                                                                \
  X(void, PopMatrix, ())                                                                 \
  X(void, MultMatrixf, (const GLfloat*))                                                 \
  X(void, Translatef, (GLfloat, GLfloat, GLfloat))                                       \
  X(void, Scalef, (GLfloat, GLfloat, GLfloat))                                           \
  X(void, Lightfv, (GLenum, GLenum, const GLfloat*))                                     \
  X(void, LightModelfv, (GLenum, const GLfloat*))                                        \
  X(void, LightModeli, (GLenum, GLint))                                                  \
  X(void, Materialfv, (GLenum, GLenum, const GLfloat*))                                  \
  X(void, Materialf, (GLenum, GLenum, GLfloat))                                          \
  X(void, ColorMaterial, (GLenum, GLenum))                                               \
  X(void, Color4f, (GLfloat, GLfloat, GLfloat, GLfloat))                                 \
  X(void, Color3fv, (const GLfloat*))                                                    \
  X(void, Normal3fv, (const GLfloat*))                                                   \
  X(void, Vertex3fv, (const GLfloat*))                                                   \
  X(void, TexCoord2f, (GLfloat, GLfloat))                                                \
  X(void, Begin, (GLenum))                                                               \
  X(void, End, ())                                                                       \
  X(void, EnableClientState, (GLenum))                                                   \
  X(void, DisableClientState, (GLenum))                                                  \
  X(void, VertexPointer, (GLint, GLenum, GLsizei, const void*))                          \
  X(void, NormalPointer, (GLenum, GLsizei, const void*))                                 \
  X(void, ColorPointer, (GLint, GLenum, GLsizei, const void*))                           \
  X(void, TexCoordPointer, (GLint, GLenum, GLsizei, const void*))                        \
  X(void, DrawArrays, (GLenum, GLint, GLsizei))                                          \
  X(void, DrawElements, (GLenum, GLsizei, GLenum, const void*))                          \
  X(void, PointSize, (GLfloat))                                                          \
  X(void, LineWidth, (GLfloat))                                                          \
  X(void, LineStipple, (GLint, GLushort))                                                \
  X(void, BlendFunc, (GLenum, GLenum))                                                   \
  X(void, BlendColor, (GLfloat, GLfloat, GLfloat, GLfloat))                              \
  X(void, DepthMask, (GLboolean))                                                        \
  X(void, DepthFunc, (GLenum))                                                           \
  X(void, ShadeModel, (GLenum))                                                          \
  X(void, CullFace, (GLenum))                                                            \
  X(void, PolygonMode, (GLenum, GLenum))                                                 \
  X(void, PolygonOffset, (GLfloat, GLfloat))                                             \
  X(void, GenTextures, (GLsizei, GLuint*))                                               \
  X(void, DeleteTextures, (GLsizei, const GLuint*))                                      \
  X(void, BindTexture, (GLenum, GLuint))                                                 \
  X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
  X(void, TexParameteri, (GLenum, GLenum, GLint))                                        \
  X(void, TexImage3D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
  X(void, TexCoord3f, (GLfloat, GLfloat, GLfloat))                                       \
  X(void, TexEnvi, (GLenum, GLenum, GLint))                                              \
  X(void, PixelStorei, (GLenum, GLint))                                                  \
  X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))           \
  X(void, Finish, ())                                                                    \
  X(void, GetIntegerv, (GLenum, GLint*))                                                 \
  X(void, WindowPos3f, (GLfloat, GLfloat, GLfloat))                                      \
  X(void, AlphaFunc, (GLenum, GLfloat))                                                  \
  X(void, DrawPixels, (GLsizei, GLsizei, GLenum, GLenum, const void*))                  \
  X(void, GenFramebuffers, (GLsizei, GLuint*))                                           \
  X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                  \
  X(void, BindFramebuffer, (GLenum, GLuint))                                             \
  X(void, GenRenderbuffers, (GLsizei, GLuint*))                                          \
  X(void, DeleteRenderbuffers, (GLsizei, const GLuint*))                                 \
  X(void, BindRenderbuffer, (GLenum, GLuint))                                            \
  X(void, RenderbufferStorage, (GLenum, GLenum, GLsizei, GLsizei))                       \
  X(void, FramebufferRenderbuffer, (GLenum, GLenum, GLenum, GLuint))                     \
  X(GLenum, CheckFramebufferStatus, (GLenum))

struct GLFuncs {
#define GD_GL_MEMBER(ret, name, args) ret(*name) args = nullptr;
  GD_GL_FUNCS(GD_GL_MEMBER)
#undef GD_GL_MEMBER
  // Loads every entry point with `get` ("glViewport" ...); false when one is missing.
  bool load(void* (*get)(const char* name, void* ctx), void* ctx);
};

// Draws with the current context of `gl`. The caller makes the context current and binds the
// framebuffer to draw into; begin() sets the viewport, clears and sets the camera up.
class GLRenderer : public Renderer {
 public:
  explicit GLRenderer(const GLFuncs& gl) : gl_(gl) {}
  ~GLRenderer() override;
  bool begin(const FrameSetup& setup) override;
  void camera(const FrameSetup& setup) override;
  void draw(const GDprim& prim, const DrawState& state) override;
  void end() override;
  // Drops the textures made for images (call with the context current).
  void release();

 private:
  void apply_state(const GDprim& prim, const DrawState& st, bool lit);
  void draw_arrays(const GDprim& p, GLenum mode, bool lit);
  // Binds the object's texture for a surface: a 2-D texture with u-v coordinates or a 3-D
  // texture with u-v-w coordinates; false when it has none that fits.
  bool bind_texture(const GDprim& p, const GDtexture* texture);
  void draw_cells_immediate(const GDprim& p, bool lit);
  void draw_polygons(const GDprim& p, bool lit);
  void draw_segment_lines(const GDprim& p, const DrawState& st);
  void draw_spheres(const GDprim& p, const DrawState& st);
  void draw_image(const GDprim& p);
  void draw_volume(const GDprim& p, const DrawState& st);
  // Uploads a 3-D texture of RGBA texels (nx x ny x nz), bound and enabled; 0 when too large.
  GLuint upload_3d(const unsigned char* rgba, int nx, int ny, int nz, GLenum format, bool linear);
  void unbind_textures();
  void draw_text(const GDprim& p, const DrawState& st);
  // The edges of a surface's cells as lines (outline mode).
  void draw_outline(const GDprim& p, const DrawState& st);
  // The box around a primitive's vertices (bounds mode).
  void draw_bounds(const GDprim& p, const DrawState& st);

  const GLFuncs& gl_;
  FrameSetup setup_{};
  float alpha_ = 1.0f;
  GLint max_texture_ = 0;
  GLint max_texture_3d_ = 0;
  std::vector<GLuint> textures_;
  std::vector<float> rgba_;  // computed vertex colours of the primitive being drawn (or empty)
};

}  // namespace gd
