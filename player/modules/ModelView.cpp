/*
 * Tells how large the drawn model is and whether the camera sees any of it. Both functions start
 * from the view object below the player's main group; without one the extent stays unknown and the
 * model counts as visible. ModelInView collects the view's draw items, turns the vertices of each
 * into a world box and tests it with box_in_view against the combined view and projection matrix,
 * stopping at the first hit.
 */
#include "player/modules/ModelView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "kit/gd/gd.h"
#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_modules.h"
#include "kit/kernel/mat4.h"
#include "player/modules/ModulePaths.h"

namespace {

GDview* view_of(const ObjectHandle& player) {
  const ObjectHandle view = path_handle(player, "Iscene.View.View");
  if (view.is_null()) return nullptr;
  return static_cast<GDview*>(GDget_local(view.object, nullptr));
}

using Mat = float (*)[4];

// p (row vector, w = 1) times m.
void times(const float p[4], const float* m, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c];
}

// Whether the box (world coordinates) reaches into the clip volume of view . proj.
bool box_in_view(const float mn[3], const float mx[3], const float* viewProj) {
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  int ahead = 0;
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit of corner picks the upper bound on one axis: corner 5 is max x, min y, max z.
    const float p[4] = {(corner & 1) ? mx[0] : mn[0], (corner & 2) ? mx[1] : mn[1], (corner & 4) ? mx[2] : mn[2], 1.0f};
    float q[4];
    times(p, viewProj, q);
    if (!(q[3] > 0.0f)) continue;  // behind the eye (or not a number)
    ++ahead;
    for (int k = 0; k < 3; ++k) {
      const float v = q[k] / q[3];
      if (!std::isfinite(v)) return false;
      lo[k] = std::min(lo[k], v);
      hi[k] = std::max(hi[k], v);
    }
  }
  if (ahead == 0) return false;
  // Corners behind the eye of a box that reaches before it: the box may cover the view.
  if (ahead < 8) return true;
  // Rejects the box only when its whole projected range lies beyond one side, for example when the
  // largest x is -1.2. A box just past a corner of the view can still pass.
  for (int k = 0; k < 3; ++k)
    if (hi[k] < -1.0f || lo[k] > 1.0f) return false;
  return true;
}

}  // namespace

ModelExtent ModelExtentOf(const ObjectHandle& player) {
  ModelExtent e;
  GDview* view = view_of(player);
  float mn[3], mx[3];
  if (view == nullptr || GDview_model_extent(view, mn, mx) == 0) return e;
  for (int k = 0; k < 3; ++k) {
    // A bad axis ends the loop with known still false, though earlier axes may already be filled
    // in, so test known before using the numbers.
    if (!std::isfinite(mn[k]) || !std::isfinite(mx[k]) || mn[k] > mx[k]) return e;
    e.min[k] = mn[k];
    e.max[k] = mx[k];
    e.side = std::max(e.side, e.max[k] - e.min[k]);
  }
  e.known = true;
  return e;
}

bool ModelInView(const ObjectHandle& player) {
  GDview* view = view_of(player);
  if (view == nullptr || view->ncameras < 1 || view->cameras[0] == nullptr) return true;
  std::vector<gd::DrawItem> items;
  gd::collect_view(view, items);
  if (items.empty()) return true;
  const ObjectHandle v = path_handle(player, "Iscene.View.View");
  // Keeps the size handed to the camera at 1 or more, even when the view reports 0.
  const int w = std::max(1, v.get_int("width")), h = std::max(1, v.get_int("height"));
  float world[16], proj[16], viewProj[16];
  gd::camera_view(*view->cameras[0], items, w, h, world, proj);
  // Points are row vectors standing left of the matrix, so the view comes first in the product and
  // the projection second.
  MATmat4_multiply(reinterpret_cast<Mat>(world), reinterpret_cast<Mat>(proj), reinterpret_cast<Mat>(viewProj));
  for (const gd::DrawItem& item : items) {
    const GDprim& p = *item.prim;
    // Without vertices the box below would stay inside out, with its minimum above its maximum.
    if (p.verts == nullptr || p.nverts <= 0) continue;
    float mn[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, mx[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int i = 0; i < p.nverts; ++i) {
      float q[3] = {p.verts[3 * i], p.verts[3 * i + 1], p.verts[3 * i + 2]};
      MATvec3_mat4_multiply(q, reinterpret_cast<Mat>(const_cast<float*>(item.state.model)));
      for (int k = 0; k < 3; ++k) {
        mn[k] = std::min(mn[k], q[k]);
        mx[k] = std::max(mx[k], q[k]);
      }
    }
    if (box_in_view(mn, mx, viewProj)) return true;
  }
  return false;
}
