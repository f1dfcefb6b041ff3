#include "kit/gd/gd_pick.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_text.h"
#include "kit/kernel/mat4.h"

namespace {

using M4 = float[4][4];
M4& as4(float* m) { return *reinterpret_cast<M4*>(m); }

void mul4(const float* v, const float* m, float* out) {
  for (int c = 0; c < 4; ++c) out[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
}

struct Ray {
  float o[3];
  float d[3];
};

// Möller-Trumbore; t along the ray or -1.
float hit_triangle(const Ray& r, const float* a, const float* b, const float* c) {
  float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float p[3] = {r.d[1] * e2[2] - r.d[2] * e2[1], r.d[2] * e2[0] - r.d[0] * e2[2], r.d[0] * e2[1] - r.d[1] * e2[0]};
  float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  if (std::fabs(det) < 1e-12f) return -1;
  float inv = 1.0f / det;
  float s[3] = {r.o[0] - a[0], r.o[1] - a[1], r.o[2] - a[2]};
  float u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
  if (u < 0 || u > 1) return -1;
  float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
  float v = (r.d[0] * q[0] + r.d[1] * q[1] + r.d[2] * q[2]) * inv;
  if (v < 0 || u + v > 1) return -1;
  float t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
  return t >= 0 ? t : -1;
}

struct Best {
  float t = INFINITY;  // along the ray in normalised device depth terms (0 near .. 1 far)
  const gd::DrawItem* item = nullptr;
  int primi = -1;
  int verts[4] = {-1, -1, -1, -1};
  int nv = 0;
  int verti = -1;  // set for kinds whose vertex is not one of the cell's (volumes, text)
  float point[3];
};

// Keeps the hit when it is nearer than the best so far; true when kept.
bool consider(Best& best, const gd::DrawItem& it, const Ray& r, float t, int primi, const int* vs, int nv) {
  if (!(t >= 0) || t >= best.t) return false;
  best.t = t;
  best.item = &it;
  best.primi = primi;
  best.nv = nv;
  best.verti = -1;
  for (int k = 0; k < nv; ++k) best.verts[k] = vs[k];
  for (int k = 0; k < 3; ++k) best.point[k] = r.o[k] + t * r.d[k];
  return true;
}

// The screen position of object point c (pixels, y down); false behind the eye.
bool project(const float* c, const float* mvp, int w, int h, float& sx, float& sy) {
  float in[4] = {c[0], c[1], c[2], 1}, clip[4];
  mul4(in, mvp, clip);
  if (clip[3] <= 0) return false;
  sx = (clip[0] / clip[3] * 0.5f + 0.5f) * float(w);
  sy = (0.5f - clip[1] / clip[3] * 0.5f) * float(h);
  return true;
}

// The ray parameter of the ray point nearest c.
float nearest_t(const Ray& r, const float* c) {
  float a = r.d[0] * r.d[0] + r.d[1] * r.d[1] + r.d[2] * r.d[2];
  if (!(a > 0)) return -1;
  return ((c[0] - r.o[0]) * r.d[0] + (c[1] - r.o[1]) * r.d[1] + (c[2] - r.o[2]) * r.d[2]) / a;
}

// A volume is hit where the ray enters the box between its corners; the cell and the vertex are
// the voxel there (i + nx (j + ny k), voxel 0 at the first corner).
void pick_volume(Best& best, const gd::DrawItem& it, const Ray& r) {
  const GDprim& p = *it.prim;
  const float* lo = p.verts;
  const float* hi = p.verts + 3;
  float t0 = 0, t1 = INFINITY;
  for (int a = 0; a < 3; ++a) {
    float mn = std::fmin(lo[a], hi[a]), mx = std::fmax(lo[a], hi[a]);
    if (std::fabs(r.d[a]) < 1e-20f) {
      if (r.o[a] < mn || r.o[a] > mx) return;
      continue;
    }
    float ta = (mn - r.o[a]) / r.d[a], tb = (mx - r.o[a]) / r.d[a];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::fmax(t0, ta);
    t1 = std::fmin(t1, tb);
    if (t0 > t1) return;
  }
  long long index = 0, stride = 1;
  for (int a = 0; a < 3; ++a) {
    float q = r.o[a] + t0 * r.d[a], span = hi[a] - lo[a];
    int n = p.dims[a];
    long long i = span != 0 ? (long long)std::floor((q - lo[a]) / span * float(n)) : 0;
    i = std::clamp<long long>(i, 0, n - 1);
    index += i * stride;
    stride *= n;
  }
  int voxel = index <= INT_MAX ? int(index) : -1;
  if (consider(best, it, r, t0, voxel, nullptr, 0)) best.verti = voxel;
}

// Text is hit inside the rectangle its string covers on the screen (12 pixels high, its lower
// left corner at the position plus the label offset, placed as the renderers place it), or within
// 3 pixels of that corner when it is drawn as a point; its depth is the corner's.
void pick_text(Best& best, const gd::DrawItem& it, const Ray& r, const float* mvp, float px, float py, int w, int h) {
  const GDprim& p = *it.prim;
  float pos[3] = {p.verts[0] + p.label_offset[0], p.verts[1] + p.label_offset[1], p.verts[2] + p.label_offset[2]};
  float win[3];
  if (!gd::text_corner(p, mvp, w, h, win)) return;
  float sx = win[0], sy = float(h) - win[1];
  // Left of or below the corner (beyond the point's 3 pixels) nothing of the text lies.
  if (px < sx - 3 || py > sy + 3) return;
  std::string text(static_cast<const char*>(p.data), strnlen(static_cast<const char*>(p.data), size_t(p.data_n)));
  const float white[3] = {1, 1, 1};
  gd::TextImage img;
  bool inside;
  if (gd::rasterise_text(text, it.state.props->font, 12, white, img))
    inside = px >= sx && px <= sx + float(img.width) && py <= sy && py >= sy - float(img.height);
  else
    inside = std::fabs(sx - px) <= 3 && std::fabs(sy - py) <= 3;
  if (!inside) return;
  float t = nearest_t(r, pos);
  int zero = 0;
  if (consider(best, it, r, t, 0, &zero, 1)) std::memcpy(best.point, pos, sizeof best.point);
}

void pick_item(Best& best, const gd::DrawItem& it, const Ray& r, const float* mvp, float px, float py, int w, int h) {
  const GDprim& p = *it.prim;
  const float* v = p.verts;
  auto tri = [&](int primi, int a, int b, int c) {
    int vs[3] = {a, b, c};
    consider(best, it, r, hit_triangle(r, v + 3 * a, v + 3 * b, v + 3 * c), primi, vs, 3);
  };
  switch (p.kind) {
    case GD_PRIM_TRISTRIP:
      for (int i = 0; i + 2 < p.nverts; ++i) tri(i, i, i + 1, i + 2);
      break;
    case GD_PRIM_TRIANGLES:
      for (int c = 0; c < p.ncells; ++c) tri(c, p.quad_cells[3 * c], p.quad_cells[3 * c + 1], p.quad_cells[3 * c + 2]);
      break;
    case GD_PRIM_QUADS:
      for (int c = 0; c < p.ncells; ++c) {
        const int* q = p.quad_cells + 4 * c;
        float t1 = hit_triangle(r, v + 3 * q[0], v + 3 * q[1], v + 3 * q[2]);
        float t2 = hit_triangle(r, v + 3 * q[0], v + 3 * q[2], v + 3 * q[3]);
        float t = t1 >= 0 && (t2 < 0 || t1 <= t2) ? t1 : t2;
        consider(best, it, r, t, c, q, 4);
      }
      break;
    case GD_PRIM_POLYGONS: {
      int cell = 0;
      for (int i = 0; i < p.cells_n && p.cells[i] != 0; i += 1 + p.cells[i], ++cell) {
        const int* q = p.cells + i + 1;
        for (int k = 1; k + 1 < p.cells[i]; ++k) {
          int vs[3] = {q[0], q[k], q[k + 1]};
          consider(best, it, r, hit_triangle(r, v + 3 * q[0], v + 3 * q[k], v + 3 * q[k + 1]), cell, vs, 3);
        }
      }
      break;
    }
    case GD_PRIM_SPHERES:
      for (int i = 0; i < p.nverts; ++i) {
        float rad = p.radii && p.radii_n > i ? p.radii[i] : it.state.props->dir_pt_size * 0.05f;
        const float* c = v + 3 * i;
        float oc[3] = {r.o[0] - c[0], r.o[1] - c[1], r.o[2] - c[2]};
        float a = r.d[0] * r.d[0] + r.d[1] * r.d[1] + r.d[2] * r.d[2];
        float b = 2 * (oc[0] * r.d[0] + oc[1] * r.d[1] + oc[2] * r.d[2]);
        float cc = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2] - rad * rad;
        float disc = b * b - 4 * a * cc;
        if (disc < 0 || a <= 0) continue;
        float t = (-b - std::sqrt(disc)) / (2 * a);
        if (t < 0) t = (-b + std::sqrt(disc)) / (2 * a);
        consider(best, it, r, t, i, &i, 1);
      }
      break;
    case GD_PRIM_POINTS:
      // A point within 3 pixels of the position counts; its depth orders it.
      for (int i = 0; i < p.nverts; ++i) {
        float sx, sy;
        if (!project(v + 3 * i, mvp, w, h, sx, sy)) continue;
        if (std::fabs(sx - px) > 3 || std::fabs(sy - py) > 3) continue;
        consider(best, it, r, nearest_t(r, v + 3 * i), i, &i, 1);
      }
      break;
    case GD_PRIM_VOLUME:
      pick_volume(best, it, r);
      break;
    case GD_PRIM_TEXT:
      pick_text(best, it, r, mvp, px, py, w, h);
      break;
    default:
      break;
  }
}

OMobj_id sub(OMobj_id id, const char* name) { return OMfind_str_subobj(id, name, 0); }

}  // namespace

extern "C" {

int GDview_pick_at_ratio(GDview* view, int w, int h, double ratio, int x, int y, GDpick_result* out) {
  if (!(ratio > 0) || !std::isfinite(ratio) || ratio > 64) ratio = 1;
  const int dw = int(w * ratio), dh = int(h * ratio);
  // The drawn pixel under the middle of the window's pixel.
  const auto drawn = [ratio](int at, int size) {
    return std::clamp(int(std::floor((double(at) + 0.5) * ratio)), std::min(0, at), std::max(size - 1, at));
  };
  return GDview_pick(view, dw, dh, drawn(x, dw), drawn(y, dh), out);
}

int GDview_pick(GDview* view, int w, int h, int x, int y, GDpick_result* out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  out->verti = out->primi = -1;
  if (!view || w <= 0 || h <= 0 || view->ncameras <= 0) return 0;
  std::vector<gd::DrawItem> items;
  gd::collect_view(view, items);
  float px = float(x) + 0.5f, py = float(y) + 0.5f;
  float nx = 2 * px / float(w) - 1, ny = 1 - 2 * py / float(h);
  Best best;
  std::vector<float> ts;
  // Each camera's matrices, with its normalisation of what it draws.
  std::vector<std::vector<float>> cams(std::size_t(view->ncameras));
  for (int ci = 0; ci < view->ncameras; ++ci) {
    if (!view->cameras[ci]) continue;
    std::vector<gd::DrawItem> mine;
    for (const gd::DrawItem& it : items)
      if (it.state.camera == ci) mine.push_back(it);
    cams[std::size_t(ci)].resize(32);
    gd::camera_view(*view->cameras[ci], mine, w, h, cams[std::size_t(ci)].data(), cams[std::size_t(ci)].data() + 16);
  }
  for (const gd::DrawItem& it : items) {
    GDcamera* cam = view->cameras[it.state.camera];
    if (!cam) continue;
    float vw[16], pr[16], mv[16], mvp[16], inv[16];
    std::memcpy(vw, cams[std::size_t(it.state.camera)].data(), sizeof vw);
    std::memcpy(pr, cams[std::size_t(it.state.camera)].data() + 16, sizeof pr);
    MATmat4_multiply(as4(const_cast<float*>(it.state.model)), as4(vw), as4(mv));
    MATmat4_multiply(as4(mv), as4(pr), as4(mvp));
    if (!MATmat4_inverse(as4(inv), as4(mvp))) continue;
    // The ray in object space from the near plane (t = 0) to the far plane (t = 1): t orders
    // hits by depth across objects.
    float n4[4] = {nx, ny, -1, 1}, f4[4] = {nx, ny, 1, 1}, a[4], b[4];
    mul4(n4, inv, a);
    mul4(f4, inv, b);
    if (a[3] == 0 || b[3] == 0) continue;
    Ray r;
    for (int k = 0; k < 3; ++k) {
      r.o[k] = a[k] / a[3];
      r.d[k] = b[k] / b[3] - r.o[k];
    }
    pick_item(best, it, r, mvp, px, py, w, h);
  }
  if (!best.item) return 0;
  const gd::DrawItem& it = *best.item;
  out->npicked = 1;
  out->object = it.state.object;
  out->top = it.state.top;
  out->kind = it.prim->kind;
  out->primi = best.primi;
  std::memcpy(out->point, best.point, sizeof out->point);
  out->verti = best.verti;
  float d2best = INFINITY;
  for (int k = 0; k < best.nv; ++k) {
    const float* v = it.prim->verts + 3 * best.verts[k];
    float d2 = (v[0] - best.point[0]) * (v[0] - best.point[0]) + (v[1] - best.point[1]) * (v[1] - best.point[1]) +
               (v[2] - best.point[2]) * (v[2] - best.point[2]);
    if (d2 < d2best) d2best = d2, out->verti = best.verts[k];
  }
  std::memcpy(out->objxform, it.state.model, sizeof out->objxform);
  // The top object's transform: its own, below nothing.
  GDxform_get_full(it.state.top ? it.state.top->xform : nullptr, out->topxform);
  std::memcpy(out->world, out->point, sizeof out->world);
  MATvec3_mat4_multiply(out->world, as4(out->objxform));
  return 1;
}

int GDpick_write(OMobj_id info, const GDpick_result* r) {
  if (OMis_null_obj(info) || !r) return 0;
  OMpush_ctx(info, 0, 0, 0);
  int ok = OMset_int_val(sub(info, "npicked"), r->npicked);
  OMobj_id data = sub(info, "pick_data"), rec = OMnull_obj;
  if (!OMis_null_obj(data) && OMget_array_val(data, 0, &rec, 0) && !OMis_null_obj(rec) && r->npicked) {
    OMset_int_val(sub(rec, "verti"), r->verti);
    OMset_int_val(sub(rec, "primi"), r->primi);
    OMset_array(sub(rec, "point"), OM_TYPE_FLOAT, r->point, 3, 0);
    OMset_array(sub(rec, "objxform"), OM_TYPE_FLOAT, r->objxform, 16, 0);
    OMset_array(sub(rec, "topxform"), OM_TYPE_FLOAT, r->topxform, 16, 0);
    OMobj_id field = sub(rec, "field_id");
    if (!OMis_null_obj(field) && r->object) OMset_obj_val(field, r->object->obj_id, 0);
  }
  OMpop_ctx(info);
  return ok;
}
}
