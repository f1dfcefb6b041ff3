// OpenGL drawing of the primitive kinds. Vertex, normal, colour and index arrays are handed to
// GL as they lie in the records (no copies); cell colours, polygons and per-segment colours,
// which fixed-function arrays cannot express, are drawn vertex by vertex.
#include "kit/gd/gd_gl.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "kit/gd/gd_text.h"
#include "kit/kernel/err.h"
#include "kit/kernel/mat4.h"

namespace gd {

bool GLFuncs::load(void* (*get)(const char*, void*), void* ctx) {
  bool ok = true;
#define GD_GL_LOAD(ret, name, args)                                          \
  name = reinterpret_cast<ret(*) args>(get("gl" #name, ctx));                \
  if (!name) {                                                               \
    ERRverror("GD", ERR_ERROR, "OpenGL entry point gl%s is missing", #name); \
    ok = false;                                                              \
  }
  GD_GL_FUNCS(GD_GL_LOAD)
#undef GD_GL_LOAD
  return ok;
}

namespace {
const GLushort kStipple[4] = {0xFFFF, 0x00FF, 0x3333, 0x27FF};

// out = a . b (4 x 4, row-vector convention).
void multiply(const float* a, const float* b, float* out) {
  MATmat4_multiply(reinterpret_cast<const float(*)[4]>(a), reinterpret_cast<const float(*)[4]>(b),
                   reinterpret_cast<float(*)[4]>(out));
}

// True when model . view (row-vector convention) keeps the lengths of directions: the rows of
// its upper 3 x 3 are orthonormal (within float rounding).
bool keeps_lengths(const float* model, const float* view) {
  float m[16];
  multiply(model, view, m);
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      float d = m[4 * i] * m[4 * j] + m[4 * i + 1] * m[4 * j + 1] + m[4 * i + 2] * m[4 * j + 2];
      if (!(std::fabs(d - (i == j ? 1.0f : 0.0f)) <= 1e-5f)) return false;
    }
  return true;
}

// A unit sphere as a list of triangles (position equals normal).
const std::vector<float>& unit_sphere() {
  static std::vector<float> tris = [] {
    std::vector<float> v;
    const int stacks = 12, slices = 18;
    const float pi = 3.14159265358979f;
    auto pt = [&](int i, int j) {
      float th = pi * float(i) / stacks, ph = 2 * pi * float(j) / slices;
      v.push_back(std::sin(th) * std::cos(ph));
      v.push_back(std::sin(th) * std::sin(ph));
      v.push_back(std::cos(th));
    };
    for (int i = 0; i < stacks; ++i)
      for (int j = 0; j < slices; ++j) {
        pt(i, j), pt(i + 1, j), pt(i + 1, j + 1);
        pt(i, j), pt(i + 1, j + 1), pt(i, j + 1);
      }
    return v;
  }();
  return tris;
}
}  // namespace

GLRenderer::~GLRenderer() = default;

void GLRenderer::release() {
  if (!textures_.empty()) gl_.DeleteTextures(GLsizei(textures_.size()), textures_.data());
  textures_.clear();
}

bool GLRenderer::begin(const FrameSetup& setup) {
  setup_ = setup;
  gl_.Viewport(0, 0, setup.width, setup.height);
  gl_.ClearColor(setup.back_col[0], setup.back_col[1], setup.back_col[2], 1.0f);
  gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl_.Enable(GL_DEPTH_TEST);
  gl_.DepthFunc(GL_LEQUAL);
  gl_.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  gl_.ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_);
  gl_.GetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max_texture_3d_);
  camera(setup);
  return true;
}

void GLRenderer::camera(const FrameSetup& setup) {
  setup_ = setup;
  gl_.MatrixMode(GL_PROJECTION);
  gl_.LoadMatrixf(setup.proj);
  gl_.MatrixMode(GL_MODELVIEW);
  gl_.LoadIdentity();
  gl_.Clear(GL_DEPTH_BUFFER_BIT);
  // A 2-D camera draws in order, without depth.
  if (setup.camera_kind == GD_CAMERA_2D)
    gl_.Disable(GL_DEPTH_TEST);
  else
    gl_.Enable(GL_DEPTH_TEST);
}

void GLRenderer::end() {
  gl_.DepthMask(GL_TRUE);
  gl_.Disable(GL_BLEND);
  gl_.Finish();
  release();
}

void GLRenderer::apply_state(const GDprim& p, const DrawState& st, bool lit) {
  const GDprops& pr = *st.props;
  // Lights: fixed in eye space, their strengths scaled by the material's coefficients.
  gl_.MatrixMode(GL_MODELVIEW);
  gl_.LoadIdentity();
  const float ka = pr.material[0], kd = pr.material[1], ks = pr.material[2];
  float ambient[4] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) {
    const GDlight& l = setup_.lights[i];
    GLenum light = GL_LIGHT0 + i;
    bool on = lit && l.state && l.type != 0;
    if (on && l.type == 3) {
      for (int k = 0; k < 3; ++k) ambient[k] += l.col[k];
      on = false;
    }
    if (!on) {
      gl_.Disable(light);
      continue;
    }
    gl_.Enable(light);
    float pos[4] = {l.dir[0], l.dir[1], l.dir[2], l.type == 2 ? 1.0f : 0.0f};
    float diff[4] = {l.col[0] * kd, l.col[1] * kd, l.col[2] * kd, 1};
    float spec[4] = {l.col[0] * ks, l.col[1] * ks, l.col[2] * ks, 1};
    float zero[4] = {0, 0, 0, 1};
    gl_.Lightfv(light, GL_POSITION, pos);
    gl_.Lightfv(light, GL_DIFFUSE, diff);
    gl_.Lightfv(light, GL_SPECULAR, spec);
    gl_.Lightfv(light, GL_AMBIENT, zero);
  }
  // Without an ambient light the material's ambient coefficient lights the scene faintly.
  float amb[4] = {ka * (0.2f + ambient[0]), ka * (0.2f + ambient[1]), ka * (0.2f + ambient[2]), 1};
  gl_.LightModelfv(GL_LIGHT_MODEL_AMBIENT, amb);
  float spec_col[4] = {pr.spec_col[0], pr.spec_col[1], pr.spec_col[2], 1};
  gl_.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, spec_col);
  float shin = pr.material[3] < 0 ? 0 : (pr.material[3] > 128 ? 128 : pr.material[3]);
  gl_.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, shin);
  if (lit) {
    gl_.Enable(GL_LIGHTING);
    gl_.Enable(GL_COLOR_MATERIAL);
  } else {
    gl_.Disable(GL_LIGHTING);
    gl_.Disable(GL_COLOR_MATERIAL);
  }
  gl_.ShadeModel(st.mode[GD_MODE_SURF] == 2 ? GL_FLAT : GL_SMOOTH);
  gl_.LoadMatrixf(setup_.view);
  gl_.MultMatrixf(st.model);  // GL post-multiplies: p_eye = p . model . view
  // Normals of length 1 keep it through a transform that only turns them: GL need not normalise
  // them (a cost at every vertex). Spheres are scaled to their radii.
  bool unit = lit && p.unit_normals && p.kind != GD_PRIM_SPHERES && keeps_lengths(st.model, setup_.view);
  if (unit)
    gl_.Disable(GL_NORMALIZE);
  else
    gl_.Enable(GL_NORMALIZE);

  // Transparency: one alpha for the primitive, blended with a constant alpha so that colour
  // arrays of three components need no copy.
  float t = prim_transparency(p, pr);
  alpha_ = 1.0f - (t < 0 ? 0 : t > 1 ? 1 : t);
  if (!rgba_.empty() && per_vertex_transparency(p)) {
    // Transparency per vertex: the alpha of the computed colours (the object's included).
    gl_.Enable(GL_BLEND);
    gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl_.DepthMask(GL_FALSE);
  } else if (alpha_ < 1.0f) {
    gl_.Enable(GL_BLEND);
    gl_.BlendColor(0, 0, 0, alpha_);
    gl_.BlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    gl_.DepthMask(GL_FALSE);
  } else {
    gl_.Disable(GL_BLEND);
    gl_.DepthMask(GL_TRUE);
  }
  switch (pr.cull) {
    case 1:
      gl_.Enable(GL_CULL_FACE);
      gl_.CullFace(GL_BACK);
      break;
    case 2:
      gl_.Enable(GL_CULL_FACE);
      gl_.CullFace(GL_FRONT);
      break;
    default:
      gl_.Disable(GL_CULL_FACE);
  }
  gl_.LineWidth(pr.line_width > 1 ? float(pr.line_width) : 1.0f);
  // Antialiased lines blend their edge coverage.
  bool line = p.kind == GD_PRIM_POLYLINE || p.kind == GD_PRIM_DISJOINT_LINES;
  if (line && pr.line_aa) {
    gl_.Enable(GL_LINE_SMOOTH);
    gl_.Enable(GL_BLEND);
    gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    gl_.Disable(GL_LINE_SMOOTH);
  }
  if (pr.line_style > 0 && pr.line_style < 4) {
    gl_.Enable(GL_LINE_STIPPLE);
    gl_.LineStipple(1, kStipple[pr.line_style]);
  } else {
    gl_.Disable(GL_LINE_STIPPLE);
  }
  gl_.PointSize(pr.dir_pt_size > 1 ? pr.dir_pt_size : 1.0f);
  gl_.Color4f(pr.color[0], pr.color[1], pr.color[2], line && pr.line_aa ? alpha_ : 1.0f);
}

void GLRenderer::draw_arrays(const GDprim& p, GLenum mode, bool lit) {
  gl_.EnableClientState(GL_VERTEX_ARRAY);
  gl_.VertexPointer(3, GL_FLOAT, 0, p.verts);
  bool computed = !rgba_.empty();
  bool colors = computed || (p.colors && p.colors_n >= p.nverts);
  bool normals = lit && p.normals && p.normals_n >= p.nverts;
  if (colors) {
    gl_.EnableClientState(GL_COLOR_ARRAY);
    if (computed)
      gl_.ColorPointer(4, GL_FLOAT, 0, rgba_.data());
    else
      gl_.ColorPointer(3, GL_FLOAT, 0, p.colors);
  }
  if (normals) {
    gl_.EnableClientState(GL_NORMAL_ARRAY);
    gl_.NormalPointer(GL_FLOAT, 0, p.normals);
  }
  if (mode == GL_TRIANGLES || mode == GL_QUADS)
    gl_.DrawElements(mode, p.ncells * (mode == GL_TRIANGLES ? 3 : 4), GL_UNSIGNED_INT, p.quad_cells);
  else
    gl_.DrawArrays(mode, 0, p.nverts);
  if (colors) gl_.DisableClientState(GL_COLOR_ARRAY);
  if (normals) gl_.DisableClientState(GL_NORMAL_ARRAY);
  gl_.DisableClientState(GL_VERTEX_ARRAY);
}

namespace {
// Texels through a texture's colour map when it has one and one component: R, G, B bytes.
const unsigned char* through_map(const GDtexture* t, int& comps, std::size_t n, std::vector<unsigned char>& out) {
  if (comps != 1 || !t->colormap) return t->pixels;
  out.resize(n * 3);
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) out[3 * i + std::size_t(k)] = t->colormap[4 * t->pixels[i] + 1 + k];
  comps = 3;
  return out.data();
}
const GLenum kFormats[5] = {0, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
}  // namespace

GLuint GLRenderer::upload_3d(const unsigned char* texels, int nx, int ny, int nz, GLenum format, bool linear) {
  if (nx > max_texture_3d_ || ny > max_texture_3d_ || nz > max_texture_3d_) {
    ERRverror("GD", ERR_NOTICE, "3-D texture of %d x %d x %d texels is larger than the renderer's limit %d, not used",
              nx, ny, nz, int(max_texture_3d_));
    return 0;
  }
  GLuint tex = 0;
  gl_.GenTextures(1, &tex);
  textures_.push_back(tex);
  gl_.BindTexture(GL_TEXTURE_3D, tex);
  GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  gl_.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, filter);
  gl_.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, filter);
  for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
    gl_.TexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
  gl_.TexImage3D(GL_TEXTURE_3D, 0, GLint(format), nx, ny, nz, 0, format, GL_UNSIGNED_BYTE, texels);
  gl_.Enable(GL_TEXTURE_3D);
  return tex;
}

void GLRenderer::unbind_textures() {
  gl_.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl_.Disable(GL_TEXTURE_2D);
  gl_.Disable(GL_TEXTURE_3D);
  gl_.BindTexture(GL_TEXTURE_2D, 0);
  gl_.BindTexture(GL_TEXTURE_3D, 0);
}

bool GLRenderer::bind_texture(const GDprim& p, const GDtexture* t) {
  if (!t || !t->pixels) return false;
  // Texture words: dimensionality, components, three sizes; the sixth asks for linear filtering.
  int dim = t->words[0], comps = t->words[1], w = t->words[2], h = t->words[3], d = t->words[4];
  if (comps < 1 || comps > 4 || w <= 0 || h <= 0) return false;
  std::vector<unsigned char> mapped;
  if (dim == 3) {
    if (d <= 0 || !p.uvw || p.uvw_n < 3LL * p.nverts) return false;
    const unsigned char* texels = through_map(t, comps, std::size_t(w) * std::size_t(h) * std::size_t(d), mapped);
    if (!upload_3d(texels, w, h, d, kFormats[comps], t->words[5] != 0)) return false;
    gl_.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    gl_.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gl_.TexCoordPointer(3, GL_FLOAT, 0, p.uvw);
    return true;
  }
  if (dim != 2 || !p.uv || p.uv_n < 2LL * p.nverts) return false;
  if (w > max_texture_ || h > max_texture_) {
    ERRverror("GD", ERR_NOTICE, "texture of %d x %d texels is larger than the renderer's limit %d, not used", w, h,
              int(max_texture_));
    return false;
  }
  const unsigned char* texels = through_map(t, comps, std::size_t(w) * std::size_t(h), mapped);
  GLuint tex = 0;
  gl_.GenTextures(1, &tex);
  textures_.push_back(tex);
  gl_.BindTexture(GL_TEXTURE_2D, tex);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->words[5] ? GL_LINEAR : GL_NEAREST);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->words[5] ? GL_LINEAR : GL_NEAREST);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GLint(kFormats[comps]), w, h, 0, kFormats[comps], GL_UNSIGNED_BYTE, texels);
  gl_.Enable(GL_TEXTURE_2D);
  gl_.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl_.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl_.TexCoordPointer(2, GL_FLOAT, 0, p.uv);
  return true;
}

void GLRenderer::draw_cells_immediate(const GDprim& p, bool lit) {
  int per = p.kind == GD_PRIM_TRIANGLES ? 3 : 4;
  bool normals = lit && p.normals && p.normals_n >= p.nverts;
  bool cnormals = lit && p.cell_normals && p.cell_normals_n >= p.ncells;
  gl_.Begin(per == 3 ? GL_TRIANGLES : GL_QUADS);
  bool alpha = !rgba_.empty();
  for (int c = 0; c < p.ncells; ++c) {
    const float* cc = p.cell_colors + 3 * c;
    gl_.Color3fv(cc);
    if (cnormals) gl_.Normal3fv(p.cell_normals + 3 * c);
    for (int k = 0; k < per; ++k) {
      int i = p.quad_cells[c * per + k];
      if (alpha) gl_.Color4f(cc[0], cc[1], cc[2], rgba_[4 * std::size_t(i) + 3]);
      if (normals) gl_.Normal3fv(p.normals + 3 * i);
      gl_.Vertex3fv(p.verts + 3 * i);
    }
  }
  gl_.End();
}

void GLRenderer::draw_polygons(const GDprim& p, bool lit) {
  bool colors = p.colors && p.colors_n >= p.nverts;
  bool normals = lit && p.normals && p.normals_n >= p.nverts;
  int cell = 0;
  for (int i = 0; i < p.cells_n && p.cells[i] != 0; i += 1 + p.cells[i], ++cell) {
    gl_.Begin(GL_POLYGON);
    if (p.cell_colors && p.cell_colors_n > cell) gl_.Color3fv(p.cell_colors + 3 * cell);
    for (int k = 0; k < p.cells[i]; ++k) {
      int v = p.cells[i + 1 + k];
      if (!rgba_.empty()) {
        const float* c = &rgba_[4 * std::size_t(v)];
        gl_.Color4f(c[0], c[1], c[2], c[3]);
      } else if (colors) {
        gl_.Color3fv(p.colors + 3 * v);
      }
      if (normals) gl_.Normal3fv(p.normals + 3 * v);
      gl_.Vertex3fv(p.verts + 3 * v);
    }
    gl_.End();
  }
}

void GLRenderer::draw_segment_lines(const GDprim& p, const DrawState& st) {
  // One colour per segment (polylines) or per line (disjoint lines): its cell colour, else the
  // colour of its first vertex (through the colour map when the data is mapped). The alpha of
  // each end is its vertex's, so transparency per vertex fades along a segment.
  bool strip = p.kind == GD_PRIM_POLYLINE;
  bool computed = !rgba_.empty();
  bool colors = p.colors && p.colors_n >= p.nverts;
  // Antialiased lines blend by their alpha, the others by the primitive's constant alpha.
  float plain_alpha = st.props->line_aa ? alpha_ : 1.0f;
  gl_.Begin(GL_LINES);
  int nseg = strip ? p.nverts - 1 : p.nverts / 2;
  for (int s = 0; s < nseg; ++s) {
    int a = strip ? s : 2 * s;
    const float* c = st.props->color;
    if (p.cell_colors && s < p.cell_colors_n)
      c = p.cell_colors + 3 * s;
    else if (computed)
      c = &rgba_[4 * std::size_t(a)];
    else if (colors)
      c = p.colors + 3 * a;
    for (int end = a; end <= a + 1; ++end) {
      gl_.Color4f(c[0], c[1], c[2], computed ? rgba_[4 * std::size_t(end) + 3] : plain_alpha);
      gl_.Vertex3fv(p.verts + 3 * end);
    }
  }
  gl_.End();
}

void GLRenderer::draw_spheres(const GDprim& p, const DrawState& st) {
  const std::vector<float>& s = unit_sphere();
  gl_.EnableClientState(GL_VERTEX_ARRAY);
  gl_.EnableClientState(GL_NORMAL_ARRAY);
  gl_.VertexPointer(3, GL_FLOAT, 0, s.data());
  gl_.NormalPointer(GL_FLOAT, 0, s.data());
  bool colors = p.colors && p.colors_n >= p.nverts;
  for (int i = 0; i < p.nverts; ++i) {
    float r = p.radii && p.radii_n > i ? p.radii[i] : st.props->dir_pt_size * 0.05f;
    if (!std::isfinite(r) || r <= 0) continue;
    if (!rgba_.empty())
      gl_.Color4f(rgba_[4 * std::size_t(i)], rgba_[4 * std::size_t(i) + 1], rgba_[4 * std::size_t(i) + 2],
                  rgba_[4 * std::size_t(i) + 3]);
    else if (colors)
      gl_.Color4f(p.colors[3 * i], p.colors[3 * i + 1], p.colors[3 * i + 2], 1);
    gl_.PushMatrix();
    gl_.Translatef(p.verts[3 * i], p.verts[3 * i + 1], p.verts[3 * i + 2]);
    gl_.Scalef(r, r, r);
    gl_.DrawArrays(GL_TRIANGLES, 0, GLsizei(s.size() / 3));
    gl_.PopMatrix();
  }
  gl_.DisableClientState(GL_NORMAL_ARRAY);
  gl_.DisableClientState(GL_VERTEX_ARRAY);
}

void GLRenderer::draw_image(const GDprim& p) {
  int w = p.dims[0], h = p.dims[1];
  if (w > max_texture_ || h > max_texture_) {
    ERRverror("GD", ERR_NOTICE, "image of %d x %d pixels is larger than the renderer's limit %d, not drawn", w, h,
              int(max_texture_));
    return;
  }
  GLuint tex = 0;
  gl_.GenTextures(1, &tex);
  textures_.push_back(tex);
  gl_.BindTexture(GL_TEXTURE_2D, tex);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A tiled image repeats `tiling[0]` x `tiling[1]` times over its rectangle.
  bool tiled = p.kind == GD_PRIM_IMAGE_TILED;
  float tx = tiled && p.tiling[0] > 1 ? float(std::min(p.tiling[0], 4096)) : 1.0f;
  float ty = tiled && p.tiling[1] > 1 ? float(std::min(p.tiling[1], 4096)) : 1.0f;
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, tiled ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, tiled ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  // Four-byte pixels are A, R, G, B in memory; three-byte pixels R, G, B. Row 0 lies at the
  // first corner's y.
  if (p.pixels4 && p.pixels4_n / 4 >= (long long)w * h)
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, p.pixels4);
  else
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, p.pixels3);
  gl_.Disable(GL_LIGHTING);
  gl_.Enable(GL_TEXTURE_2D);
  gl_.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // The tiling matrix turns the tile coordinates (u, v, 0, 1) before the image is sampled.
  bool turned = tiled && tiling_matrix_used(p);
  if (turned) {
    gl_.MatrixMode(GL_TEXTURE);
    gl_.LoadMatrixf(p.tiling_matrix);
    gl_.MatrixMode(GL_MODELVIEW);
  }
  const float* a = p.verts;
  const float* b = p.verts + 3;
  float c00[3] = {a[0], a[1], a[2]}, c10[3] = {b[0], a[1], a[2]}, c11[3] = {b[0], b[1], b[2]}, c01[3] = {a[0], b[1], b[2]};
  gl_.Begin(GL_QUADS);
  gl_.TexCoord2f(0, 0), gl_.Vertex3fv(c00);
  gl_.TexCoord2f(tx, 0), gl_.Vertex3fv(c10);
  gl_.TexCoord2f(tx, ty), gl_.Vertex3fv(c11);
  gl_.TexCoord2f(0, ty), gl_.Vertex3fv(c01);
  gl_.End();
  if (turned) {
    gl_.MatrixMode(GL_TEXTURE);
    gl_.LoadIdentity();
    gl_.MatrixMode(GL_MODELVIEW);
  }
  gl_.Disable(GL_TEXTURE_2D);
  gl_.BindTexture(GL_TEXTURE_2D, 0);
}

void GLRenderer::draw_volume(const GDprim& p, const DrawState& st) {
  // The voxels as a 3-D texture of colour and opacity, drawn as slices across the axis nearest
  // the view direction, from back to front. A voxel's colour is its byte value through the
  // object's colour map (grey without one); its opacity is the value / 255 times the object's.
  int nx = p.dims[0], ny = p.dims[1], nz = p.dims[2];
  const auto* v = static_cast<const unsigned char*>(p.data);
  std::size_t n = std::size_t(nx) * std::size_t(ny) * std::size_t(nz);
  std::vector<unsigned char> rgba(n * 4);
  const unsigned char* map = st.texture ? st.texture->colormap : nullptr;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char* o = &rgba[4 * i];
    for (int k = 0; k < 3; ++k) o[k] = map ? map[4 * v[i] + 1 + k] : v[i];
    o[3] = v[i];
  }
  if (!upload_3d(rgba.data(), nx, ny, nz, GL_RGBA, true)) return;
  gl_.Disable(GL_LIGHTING);
  gl_.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl_.Color4f(1, 1, 1, alpha_);
  gl_.Enable(GL_BLEND);
  gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl_.DepthMask(GL_FALSE);
  // The object axis along which eye depth changes most; slices are drawn towards the viewer.
  float mv[16];
  multiply(st.model, setup_.view, mv);
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (std::fabs(mv[a * 4 + 2]) > std::fabs(mv[axis * 4 + 2])) axis = a;
  bool forward = mv[axis * 4 + 2] > 0;  // eye z grows (towards the viewer) with the coordinate
  const float* lo = p.verts;
  const float* hi = p.verts + 3;
  int dims[3] = {nx, ny, nz};
  int ns = dims[axis], a1 = (axis + 1) % 3, a2 = (axis + 2) % 3;
  gl_.Begin(GL_QUADS);
  for (int k = 0; k < ns; ++k) {
    int s = forward ? k : ns - 1 - k;
    float t = (float(s) + 0.5f) / float(ns);
    static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : kCorners) {
      float tc[3], q[3];
      tc[axis] = t, tc[a1] = c[0], tc[a2] = c[1];
      for (int e = 0; e < 3; ++e) q[e] = lo[e] + (hi[e] - lo[e]) * tc[e];
      gl_.TexCoord3f(tc[0], tc[1], tc[2]);
      gl_.Vertex3fv(q);
    }
  }
  gl_.End();
  unbind_textures();
}

void GLRenderer::draw_text(const GDprim& p, const DrawState& st) {
  // The string rasterised by FreeType (12 pixels high, in the object's font), its lower left
  // corner at the label's position; without a font the position is marked by a point.
  gl_.Disable(GL_LIGHTING);
  float pos[3] = {p.verts[0] + p.label_offset[0], p.verts[1] + p.label_offset[1], p.verts[2] + p.label_offset[2]};
  std::string text(static_cast<const char*>(p.data), strnlen(static_cast<const char*>(p.data), size_t(p.data_n)));
  const float* col = p.colors && p.colors_n >= 1 ? p.colors : st.props->color;
  TextImage img;
  if (!rasterise_text(text, st.props->font, 12, col, img)) {
    gl_.Begin(GL_POINTS);
    gl_.Vertex3fv(pos);
    gl_.End();
    return;
  }
  // The corner is placed in window coordinates: a raster position set through the matrices is
  // refused whole when the corner lies beside the view, and the string would vanish although
  // part of it reaches into the view. Pixels beyond the view's edges are cut there.
  float mv[16], mvp[16], win[3];
  multiply(st.model, setup_.view, mv);
  multiply(mv, setup_.proj, mvp);
  if (!text_corner(p, mvp, setup_.width, setup_.height, win)) return;
  if (win[0] >= float(setup_.width) || win[1] >= float(setup_.height) || win[0] + float(img.width) <= 0 ||
      win[1] + float(img.height) <= 0)
    return;
  gl_.WindowPos3f(win[0], win[1], win[2]);
  // Only the glyphs' pixels are drawn: the rest of the string's rectangle keeps what lies behind
  // it and writes no depth that would hide what is drawn after it.
  gl_.Enable(GL_ALPHA_TEST);
  gl_.AlphaFunc(GL_GREATER, 0.0f);
  gl_.Enable(GL_BLEND);
  gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl_.DrawPixels(img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  gl_.Disable(GL_BLEND);
  gl_.Disable(GL_ALPHA_TEST);
}

void GLRenderer::draw(const GDprim& p, const DrawState& st) {
  bool surface = p.kind == GD_PRIM_TRISTRIP || p.kind == GD_PRIM_TRIANGLES || p.kind == GD_PRIM_QUADS ||
                 p.kind == GD_PRIM_POLYGONS || p.kind == GD_PRIM_SPHERES;
  bool has_normals = (p.normals && p.normals_n >= p.nverts) || (p.cell_normals && p.cell_normals_n >= p.ncells);
  bool lit = surface && (has_normals || p.kind == GD_PRIM_SPHERES) && st.normals_mode != 1 &&
             setup_.camera_kind != GD_CAMERA_2D;
  vertex_rgba(p, st, rgba_);
  apply_state(p, st, lit);
  switch (p.kind) {
    case GD_PRIM_POINTS:
      draw_arrays(p, GL_POINTS, false);
      break;
    case GD_PRIM_POLYLINE:
    case GD_PRIM_DISJOINT_LINES:
      if ((p.cell_colors && p.cell_colors_n > 0) || p.segment_colors == 1)
        draw_segment_lines(p, st);
      else
        draw_arrays(p, p.kind == GD_PRIM_POLYLINE ? GL_LINE_STRIP : GL_LINES, false);
      break;
    case GD_PRIM_TRISTRIP: {
      bool textured = bind_texture(p, st.texture);
      draw_arrays(p, GL_TRIANGLE_STRIP, lit);
      if (textured) unbind_textures();
      break;
    }
    case GD_PRIM_TRIANGLES:
    case GD_PRIM_QUADS:
      if (p.cell_colors && p.cell_colors_n >= p.ncells) {
        draw_cells_immediate(p, lit);
      } else {
        bool textured = bind_texture(p, st.texture);
        draw_arrays(p, p.kind == GD_PRIM_TRIANGLES ? GL_TRIANGLES : GL_QUADS, lit);
        if (textured) unbind_textures();
      }
      break;
    case GD_PRIM_POLYGONS:
      draw_polygons(p, lit);
      break;
    case GD_PRIM_SPHERES:
      draw_spheres(p, st);
      break;
    case GD_PRIM_IMAGE:
    case GD_PRIM_IMAGE_TILED:
      draw_image(p);
      break;
    case GD_PRIM_VOLUME:
      draw_volume(p, st);
      break;
    case GD_PRIM_TEXT:
      draw_text(p, st);
      break;
    default:
      break;
  }
  if (st.outline == 2) draw_outline(p, st);
  if (st.mode[GD_MODE_BOUNDS] == 2) draw_bounds(p, st);
}

void GLRenderer::draw_outline(const GDprim& p, const DrawState& st) {
  if (p.kind != GD_PRIM_TRISTRIP && p.kind != GD_PRIM_TRIANGLES && p.kind != GD_PRIM_QUADS &&
      p.kind != GD_PRIM_POLYGONS)
    return;
  // Cell edges in the first highlight colour, drawn a little in front of the cells.
  gl_.Disable(GL_LIGHTING);
  gl_.Disable(GL_LINE_STIPPLE);
  gl_.Color4f(st.props->hi1_col[0], st.props->hi1_col[1], st.props->hi1_col[2], alpha_);
  gl_.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  gl_.Enable(GL_POLYGON_OFFSET_LINE);
  gl_.PolygonOffset(-1.0f, -1.0f);
  if (p.kind == GD_PRIM_POLYGONS) {
    for (int i = 0; i < p.cells_n && p.cells[i] != 0; i += 1 + p.cells[i]) {
      gl_.Begin(GL_POLYGON);
      for (int k = 0; k < p.cells[i]; ++k) gl_.Vertex3fv(p.verts + 3 * p.cells[i + 1 + k]);
      gl_.End();
    }
  } else {
    gl_.EnableClientState(GL_VERTEX_ARRAY);
    gl_.VertexPointer(3, GL_FLOAT, 0, p.verts);
    if (p.kind == GD_PRIM_TRISTRIP)
      gl_.DrawArrays(GL_TRIANGLE_STRIP, 0, p.nverts);
    else
      gl_.DrawElements(p.kind == GD_PRIM_TRIANGLES ? GL_TRIANGLES : GL_QUADS,
                       p.ncells * (p.kind == GD_PRIM_TRIANGLES ? 3 : 4), GL_UNSIGNED_INT, p.quad_cells);
    gl_.DisableClientState(GL_VERTEX_ARRAY);
  }
  gl_.Disable(GL_POLYGON_OFFSET_LINE);
  gl_.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void GLRenderer::draw_bounds(const GDprim& p, const DrawState& st) {
  bool box = p.kind == GD_PRIM_IMAGE || p.kind == GD_PRIM_IMAGE_TILED || p.kind == GD_PRIM_VOLUME;
  int n = box ? 2 : p.kind == GD_PRIM_TEXT ? 1 : p.nverts;
  float mn[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, mx[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      float r = p.kind == GD_PRIM_SPHERES && p.radii && p.radii_n > i && std::isfinite(p.radii[i]) ? p.radii[i] : 0;
      mn[k] = std::min(mn[k], p.verts[3 * i + k] - r);
      mx[k] = std::max(mx[k], p.verts[3 * i + k] + r);
    }
  if (n <= 0) return;
  // The twelve edges of the box, unlit, in the object's colour.
  gl_.Disable(GL_LIGHTING);
  gl_.Disable(GL_LINE_STIPPLE);
  gl_.Color4f(st.props->color[0], st.props->color[1], st.props->color[2], alpha_);
  gl_.Begin(GL_LINES);
  for (int e = 0; e < 12; ++e) {
    int axis = e / 4, a = (axis + 1) % 3, b = (axis + 2) % 3;
    float q[3];
    q[a] = (e & 1) ? mx[a] : mn[a];
    q[b] = (e & 2) ? mx[b] : mn[b];
    q[axis] = mn[axis];
    gl_.Vertex3fv(q);
    q[axis] = mx[axis];
    gl_.Vertex3fv(q);
  }
  gl_.End();
}

}  // namespace gd
