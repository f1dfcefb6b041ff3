#include "kit/gd/gd_track.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_modules.h"
#include "kit/gd/gd_net.h"
#include "kit/kernel/mat4.h"

namespace gd {

namespace {

using namespace gd::net;
using M4 = float[4][4];
M4& as4(float* m) { return *reinterpret_cast<M4*>(m); }

constexpr double kDeg = 180.0 / 3.14159265358979323846;

// The editors a drag goes through: the track editor, its transform editor and what that edits.
struct Editors {
  OMobj_id track = OMnull_obj, edit = OMnull_obj, xform = OMnull_obj;
  bool ok() const { return !OMis_null_obj(edit) && !OMis_null_obj(xform); }
};

Editors editors_of(GDview* view) {
  Editors e;
  e.track = GDview_track_editor(view);
  if (OMis_null_obj(e.track)) return e;
  e.edit = target_of(e.track, "xform_edit");
  if (!OMis_null_obj(e.edit)) e.xform = target_of(e.edit, "xform");
  return e;
}

// World to eye and eye to clip of the view's first camera, as the drawing code makes them.
bool camera_of(GDview* view, int w, int h, float V[16], float P[16]) {
  if (!view || view->ncameras < 1 || !view->cameras[0] || w <= 0 || h <= 0) return false;
  const GDcamera& c = *view->cameras[0];
  std::vector<DrawItem> items;
  if (c.auto_norm) collect_view(view, items);
  camera_view(c, items, w, h, V, P);
  return true;
}

// A point of the window on the trackball: the ball fills the smaller side of the window about its
// middle; outside it the point lies on its rim (z = 0), so drags there roll about the line of
// sight. Eye coordinates: x right, y up, z towards the viewer.
void ball(int x, int y, int w, int h, double out[3]) {
  double r = 0.5 * std::min(w, h);
  double px = (x - 0.5 * w) / r, py = (0.5 * h - y) / r, d2 = px * px + py * py;
  if (d2 > 1.0) {
    double d = std::sqrt(d2);
    out[0] = px / d, out[1] = py / d, out[2] = 0;
  } else {
    out[0] = px, out[1] = py, out[2] = std::sqrt(1.0 - d2);
  }
}

// Row-vector rotation matrix (3 x 3) by `angle` radians about the unit axis `k`.
void rotation(const double k[3], double angle, double R[3][3]) {
  double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  // Column-vector Rodrigues matrix, stored transposed.
  double C[3][3] = {{c + t * k[0] * k[0], t * k[0] * k[1] - s * k[2], t * k[0] * k[2] + s * k[1]},
                    {t * k[1] * k[0] + s * k[2], c + t * k[1] * k[1], t * k[1] * k[2] - s * k[0]},
                    {t * k[2] * k[0] - s * k[1], t * k[2] * k[1] + s * k[0], c + t * k[2] * k[2]}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = C[j][i];
}

// The angles (degrees) of R = Rx(a) . Ry(b) . Rz(c) in the transform editor's convention (the
// order in which it applies x_rot, y_rot and z_rot after the matrix).
void euler_xyz(const double R[3][3], double out[3]) {
  double sb = std::clamp(-R[0][2], -1.0, 1.0), b = std::asin(sb), cb = std::cos(b);
  double a, c;
  if (cb > 1e-6) {
    a = std::atan2(R[1][2], R[2][2]);
    c = std::atan2(R[0][1], R[0][0]);
  } else {
    c = 0;
    a = std::atan2(R[1][0] * sb, R[1][1]);
  }
  out[0] = a * kDeg, out[1] = b * kDeg, out[2] = c * kDeg;
}

// The window point (x, y) at the depth (normalised device z) `ndc_z`, in world coordinates.
bool unproject(const float inv[16], double x, double y, int w, int h, double ndc_z, double out[3]) {
  double n[4] = {2.0 * x / w - 1.0, 1.0 - 2.0 * y / h, ndc_z, 1.0}, p[4] = {0, 0, 0, 0};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) p[j] += n[i] * inv[i * 4 + j];
  if (!(std::fabs(p[3]) > 1e-12)) return false;
  for (int k = 0; k < 3; ++k) out[k] = p[k] / p[3];
  return true;
}

// Writes relative changes into the transform editor in one change context (it runs once, when
// the context closes).
class Edit {
 public:
  explicit Edit(const Editors& e) : e_(e) {
    OMpush_ctx(e_.edit, 0, 0, 0);
    if (int_of(e_.edit, "absolute", 0) != 0) OMset_int_val(sub(e_.edit, "absolute"), 0);
  }
  ~Edit() { OMpop_ctx(e_.edit); }
  void set(const char* name, double v) { OMset_real_val(sub(e_.edit, name), v); }

 private:
  Editors e_;
};

}  // namespace

void TrackInteractor::press(int x, int y, int button, int modifiers) {
  press_x_ = last_x_ = x;
  press_y_ = last_y_ = y;
  started_ = false;
  switch (button) {
    case TRACK_LEFT:
      mode_ = (modifiers & TRACK_SHIFT) ? Mode::Move : (modifiers & TRACK_CTRL) ? Mode::Scale : Mode::Turn;
      break;
    case TRACK_MIDDLE:
      mode_ = Mode::Move;
      break;
    case TRACK_RIGHT:
      mode_ = Mode::Scale;
      break;
    default:
      mode_ = Mode::None;
  }
}

bool TrackInteractor::move(int x, int y, int w, int h) {
  if (mode_ == Mode::None) return false;
  if (!started_) {
    if (std::abs(x - press_x_) < kClickDistance && std::abs(y - press_y_) < kClickDistance) return false;
    started_ = true;
  }
  bool done = apply(x, y, w, h);
  last_x_ = x, last_y_ = y;
  return done;
}

bool TrackInteractor::release(int x, int y, int w, int h) {
  if (mode_ == Mode::None) return false;
  move(x, y, w, h);
  bool click = !started_;
  if (started_) {
    Editors e = editors_of(view_);
    if (!OMis_null_obj(e.track)) OMset_int_val(sub(e.track, "track_end"), int_of(e.track, "track_end", 0) + 1);
  }
  mode_ = Mode::None;
  started_ = false;
  return click;
}

bool TrackInteractor::apply(int x, int y, int w, int h) {
  if (x == last_x_ && y == last_y_) return false;
  Editors e = editors_of(view_);
  float V[16], P[16];
  if (!e.ok() || !camera_of(view_, w, h, V, P)) return false;
  float xlate[3] = {0, 0, 0}, center[3] = {0, 0, 0};
  read_floats(sub(e.xform, "xlate"), xlate, 3);
  read_floats(sub(e.xform, "center"), center, 3);
  // Where the transform puts its centre (its objects are placed in the world as they are).
  const float world_centre[3] = {center[0] + xlate[0], center[1] + xlate[1], center[2] + xlate[2]};

  // One redraw for the change, after the editor has run.
  int held = view_->redraw_held;
  view_->redraw_held = 1;
  bool done = false;
  switch (mode_) {
    case Mode::Turn: {
      double a[3], b[3], axis[3];
      ball(last_x_, last_y_, w, h, a);
      ball(x, y, w, h, b);
      axis[0] = a[1] * b[2] - a[2] * b[1];
      axis[1] = a[2] * b[0] - a[0] * b[2];
      axis[2] = a[0] * b[1] - a[1] * b[0];
      double s = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
      double angle = std::atan2(s, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
      if (!(s > 1e-12)) break;
      // The eye's axis in world coordinates: p_eye = p_world . V, so the world axis is V's
      // rotation applied as columns (the view's scale drops out in the normalisation).
      double k[3] = {0, 0, 0};
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) k[i] += V[i * 4 + j] * axis[j] / s;
      double l = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
      if (!(l > 1e-12)) break;
      for (double& v : k) v /= l;
      double R[3][3], angles[3];
      rotation(k, angle, R);
      euler_xyz(R, angles);
      Edit edit(e);
      edit.set("x_rot", angles[0]);
      edit.set("y_rot", angles[1]);
      edit.set("z_rot", angles[2]);
      done = true;
      break;
    }
    case Mode::Move: {
      // The pointer's motion at the depth of the centre.
      float VP[16], inv[16];
      MATmat4_multiply(as4(V), as4(P), as4(VP));
      if (!MATmat4_inverse(as4(inv), as4(VP))) break;
      double clip[4] = {0, 0, 0, 0};
      for (int j = 0; j < 4; ++j)
        clip[j] = world_centre[0] * VP[j] + world_centre[1] * VP[4 + j] + world_centre[2] * VP[8 + j] + VP[12 + j];
      if (!(std::fabs(clip[3]) > 1e-12)) break;
      double z = clip[2] / clip[3], p0[3], p1[3];
      if (!unproject(inv, last_x_, last_y_, w, h, z, p0) || !unproject(inv, x, y, w, h, z, p1)) break;
      Edit edit(e);
      edit.set("x_trans", p1[0] - p0[0]);
      edit.set("y_trans", p1[1] - p0[1]);
      edit.set("z_trans", p1[2] - p0[2]);
      done = true;
      break;
    }
    case Mode::Scale: {
      // Up is larger: a quarter of the window's height doubles.
      double f = std::pow(2.0, 4.0 * double(last_y_ - y) / double(h));
      Edit edit(e);
      edit.set("scale", f);
      done = true;
      break;
    }
    case Mode::None:
      break;
  }
  view_->redraw_held = held;
  if (done || view_->redraw_pending) {
    view_->redraw_pending = 0;
    GDview_changed(view_);
  }
  return done;
}

}  // namespace gd
