/*
 * Defines the object templates for views, transform, track and camera editors, transform
 * concatenation and reference selectors, and the update functions behind them. An update reads its
 * object's values by name, uses `changed` with `seq` to tell which of them started it, and writes
 * results into the object or the one it refers to. The track editor works through a transform
 * editor in this way, by writing that editor's values. Changes to a view end in GDview_changed,
 * which calls the registered listeners or waits while redraws are held. GDkit_init must run first,
 * since it registers the functions and then the templates that name them.
 */
#include "kit/gd/gd_modules.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kit/gd/gd_capture.h"
#include "kit/gd/gd_draw.h"
#include "kit/gd/gd_net.h"
#include "kit/kernel/err.h"
#include "kit/kernel/mat4.h"

namespace {

// The method strings here must match the names registered in GDkit_init, and the value names must
// match the strings the update functions pass to `sub`, `int_of` and `changed`. A rename on one
// side alone still compiles.
const char* const kTemplates = R"(
// A transform: matrix (row by row), translation and rotation centre.
group GDxform_templ {
  float mat[16] = {1., 0., 0., 0., 0., 1., 0., 0., 0., 0., 1., 0., 0., 0., 0., 1.};
  float xlate[3] = {0., 0., 0.};
  float center[3] = {0., 0., 0.};
};
// A view: renderer (0 software, 1 OpenGL), background colour, the window's size, capture.
module GDview_templ {
  int renderer = 1;
  int refresh = 1;
  int output_enabled = 0;
  int video = 0;
  int mode = 1;
  float back_col[3] = {0., 0., 0.};
  int width = 0;
  int height = 0;
  int clear = 0;
  group+nonotify output;
  method+notify_val+notify_inst update = "GDview_update";
  method+notify_deinst remove = "GDview_remove";
};
// The transform editor.
module GDxform_edit {
  group+nonotify &xform;
  int absolute = 0;
  int reset = 0;
  int shell_vis = 0;
  float x_rot = 0.; float y_rot = 0.; float z_rot = 0.;
  float scale = 1.;
  float x_trans = 0.; float y_trans = 0.; float z_trans = 0.;
  float x_cent = 0.; float y_cent = 0.; float z_cent = 0.;
  float abs_x_rot = 0.; float abs_y_rot = 0.; float abs_z_rot = 0.;
  float abs_scale = 1.;
  float abs_x_trans = 0.; float abs_y_trans = 0.; float abs_z_trans = 0.;
  float abs_x_cent = 0.; float abs_y_cent = 0.; float abs_z_cent = 0.;
  method+notify_val+notify_inst update = "GDxform_edit_update";
};
// The track editor: resets, normalises and centres the view's scene through a transform editor.
module GDtrack_edit {
  group+nonotify &view;
  group+nonotify &xform_edit;
  int reset = 0;
  int normalize = 0;
  int center = 0;
  float+nonotify norm_size = 6.;
  // The wheel's zoom: a change of this value scales the edited transform about its centre by the
  // ratio of the new value to the one before.
  float wheel_scale = 1.;
  float+nonotify wheel_last = 1.;
  // Counts the ends of the view's track interactor's drags and zooms.
  int+nonotify track_end = 0;
  method+notify_val+notify_inst update = "GDtrack_edit_update";
  method+notify_deinst remove = "GDtrack_edit_remove";
};
// The camera editor.
module GDcamera_edit {
  group+nonotify &view;
  int+nonotify camera_index = 0;
  float from[3] = {0., 0., 12.};
  float from_z = 12.;
  float at[3] = {0., 0., 0.};
  float up[3] = {0., 1., 0.};
  float fov = 45.;
  int perspec = 0;
  float hither = 1.;
  float yon = 100.;
  float front = 1.;
  float back = 100.;
  int auto_norm = 0;
  float norm_scale = 1.;
  group+nonotify &camera;
  method+notify_val+notify_inst update = "GDcamera_edit_update";
};
// Concatenation: out = in1 then in2.
module DVconcat_xform {
  group+nonotify &in1;
  group+nonotify &in2;
  float m1[16] = in1.mat;
  float t1[3] = in1.xlate;
  float c1[3] = in1.center;
  float m2[16] = in2.mat;
  float t2[3] = in2.xlate;
  float c2[3] = in2.center;
  GDxform_templ+nonotify out;
  method+notify_val+notify_inst update = "DVconcat_xform_update";
};
// The switch: out refers to in[index] (counted from 0).
module DVswitch {
  int index = 0;
  group &in[];
  group+nonotify &out;
  method+notify_val+notify_inst update = "DVswitch_update";
};
// The view selector: cur_view refers to views[index] (counted from 0).
module GDview_selector {
  int index = 0;
  group &views[];
  group+nonotify &cur_view;
  method+notify_val+notify_inst update = "GDview_selector_update";
};
)";

// The pair of func and data identifies a registration. The same pair added twice is called twice,
// and one removal drops both entries.
struct Listener {
  GDview_changed_func func;
  void* data;
};
std::vector<Listener>& listeners() {
  static std::vector<Listener> l;
  return l;
}

using M4 = float[4][4];
// Views 16 contiguous floats as four rows of four, so element [r][c] is m[4 * r + c] and the
// translation lies in m[12] to m[14].
M4& as4(float* m) { return *reinterpret_cast<M4*>(m); }

using namespace gd::net;

GDview* view_of(OMobj_id module, const char* name) {
  OMobj_id v = target_of(module, name);
  return OMis_null_obj(v) ? nullptr : static_cast<GDview*>(GDget_local(v, GDview_init));
}

// Builds a rotation for row vectors (point times matrix). The two other axes follow in cyclic
// order, which keeps the direction of turn the same for all three. For axis 2 and 90 degrees, i =
// 0 and j = 1, so m[1] = 1 and m[4] = -1: the x axis turns onto the y axis.
void rot(float m[16], int axis, float degrees) {
  float a = degrees * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
  std::memset(m, 0, 16 * sizeof(float));
  m[15] = 1;
  int i = (axis + 1) % 3, j = (axis + 2) % 3;
  m[axis * 4 + axis] = 1;
  m[i * 4 + i] = c;
  m[i * 4 + j] = s;
  m[j * 4 + i] = -s;
  m[j * 4 + j] = c;
}

// ---- view

int view_update(OMobj_id id, int mask, int seq) {
  auto* v = static_cast<GDview*>(GDget_local(id, GDview_init));
  if (!v) return 0;
  v->renderer = int_of(id, "renderer", v->renderer) != 0 ? GD_RENDERER_OPENGL : GD_RENDERER_SOFTWARE;
  read_floats(sub(id, "back_col"), v->back_col, 3);
  // Mode 0 holds the redraws; back at 1 the view redraws once.
  v->redraw_held = int_of(id, "mode", 1) == 0;
  // Clearing comes before capturing, so a round that asks for both ends with the new image in the
  // output.
  if (changed(id, "clear", seq) && int_of(id, "clear", 0)) GDview_capture_clear(sub(id, "output"));
  // A capture needs output_enabled to be on and either a refresh or the switching on itself. A
  // change of another value alone, such as back_col, redraws the view without capturing.
  bool capture = int_of(id, "output_enabled", 0) && (changed(id, "refresh", seq) || changed(id, "output_enabled", seq));
  if (capture) GDview_capture(v, int_of(id, "width", 0), int_of(id, "height", 0), sub(id, "output"));
  ++v->nredraws;
  GDview_changed(v);
  return 1;
}

// The output is cleared while the view still exists, and the view is deleted last. The local data
// is asked for without an init function, and a null result is accepted.
int view_remove(OMobj_id id, int, int) {
  auto* v = static_cast<GDview*>(GDget_local(id, nullptr));
  GDview_capture_clear(sub(id, "output"));
  if (v) GDview_delete(v);
  return 1;
}

// ---- transform editor

struct XformEdit {
  OMobj_id id;
  OMobj_id target;
  float mat[16], xlate[3], center[3];

  // Identity and zeros go in first as the defaults for the reads that follow. Relative edits build
  // on what is loaded here, while rebuild() discards it.
  void load() {
    MATmat4_identity(as4(mat));
    std::memset(xlate, 0, sizeof xlate);
    std::memset(center, 0, sizeof center);
    read_floats(sub(target, "mat"), mat, 16);
    read_floats(sub(target, "xlate"), xlate, 3);
    read_floats(sub(target, "center"), center, 3);
  }
  void store() {
    write_floats(sub(target, "mat"), mat, 16);
    write_floats(sub(target, "xlate"), xlate, 3);
    write_floats(sub(target, "center"), center, 3);
  }
  float get(const char* n, float f) { return float(real_of(id, n, f)); }
  void set(const char* n, float v) { OMset_real_val(sub(id, n), v); }
  // mat = S(abs_scale) . Rx . Ry . Rz of the absolute angles; translation and centre absolute.
  void rebuild() {
    // Everything comes from the abs_ values: the matrix, translation and centre held before are
    // replaced in full. New abs_ values must therefore be written before this is called.
    float s = get("abs_scale", 1), r[16];
    MATmat4_identity(as4(mat));
    mat[0] = mat[5] = mat[10] = s;
    const char* names[3] = {"abs_x_rot", "abs_y_rot", "abs_z_rot"};
    for (int a = 0; a < 3; ++a) {
      rot(r, a, get(names[a], 0));
      // The product goes back into its left operand, so MATmat4_multiply has to accept an output
      // that is also an input. Multiplying on the right applies each turn after the ones before
      // it.
      MATmat4_multiply(as4(mat), as4(r), as4(mat));
    }
    xlate[0] = get("abs_x_trans", 0), xlate[1] = get("abs_y_trans", 0), xlate[2] = get("abs_z_trans", 0);
    center[0] = get("abs_x_cent", 0), center[1] = get("abs_y_cent", 0), center[2] = get("abs_z_cent", 0);
  }
};

// Applies the changes of one round in a fixed order: reset, switch to absolute mode, abs_ values,
// centre and translation, then scale and rotations. They gather in a local copy of the transform,
// which is stored once at the end.
int xform_edit_update(OMobj_id id, int mask, int seq) {
  XformEdit e{id, target_of(id, "xform"), {}, {}, {}};
  bool inst = (mask & OM_EVENT_INST) != 0;
  // Nothing counts as changed at instancing, so a new relative editor leaves its target as it is.
  // A new absolute one takes over scale and the three rotations, but keeps its abs_ translation
  // and centre.
  auto ch = [&](const char* n) { return !inst && changed(id, n, seq); };
  bool absolute = int_of(id, "absolute", 0) != 0;
  e.load();
  bool dirty = inst && absolute;
  if (ch("reset") && int_of(id, "reset", 0)) {
    for (const char* n : {"abs_x_rot", "abs_y_rot", "abs_z_rot", "abs_x_trans", "abs_y_trans", "abs_z_trans",
                          "abs_x_cent", "abs_y_cent", "abs_z_cent"})
      e.set(n, 0);
    e.set("abs_scale", 1);
    dirty = true;
  }
  if (ch("absolute") && absolute) {
    // A new absolute transform starts without rotation.
    for (const char* n : {"abs_x_rot", "abs_y_rot", "abs_z_rot"}) e.set(n, 0);
    dirty = true;
  }
  // An abs_ value written directly forces a rebuild even in relative mode. The track editor's
  // reset and normalise rely on this.
  for (const char* n : {"abs_x_rot", "abs_y_rot", "abs_z_rot", "abs_scale", "abs_x_trans", "abs_y_trans",
                        "abs_z_trans", "abs_x_cent", "abs_y_cent", "abs_z_cent"})
    if (ch(n)) dirty = true;
  static const char* const kRel[3][2] = {{"x", "abs_x"}, {"y", "abs_y"}, {"z", "abs_z"}};
  // Centre and translation: set in absolute mode (the transform is rebuilt), centre set and
  // translation added otherwise (to the transform as it is: its turns stay).
  bool moved = false;
  for (int a = 0; a < 3; ++a) {
    std::string cent = std::string(kRel[a][0]) + "_cent", trans = std::string(kRel[a][0]) + "_trans";
    if (ch(cent.c_str())) {
      float c = e.get(cent.c_str(), 0);
      e.set((std::string(kRel[a][1]) + "_cent").c_str(), c);
      e.center[a] = c;
      (absolute ? dirty : moved) = true;
    }
    if (ch(trans.c_str())) {
      std::string abs = std::string(kRel[a][1]) + "_trans";
      float t = e.get(trans.c_str(), 0);
      // With abs_x_trans at 3 and x_trans set to 2, absolute mode gives 2 and relative mode gives
      // 5.
      e.set(abs.c_str(), absolute ? t : e.get(abs.c_str(), 0) + t);
      if (absolute) {
        dirty = true;
      } else {
        // Both the abs_ value and the loaded translation receive t, so the move survives if
        // another change in this round causes a rebuild.
        e.xlate[a] += t;
        moved = true;
      }
    }
  }
  // A relative move alone must not rebuild, because that would replace the matrix with one made
  // from the abs_ angles. The two flags are joined only after this decision.
  if (dirty) e.rebuild();
  dirty = dirty || moved;
  // Scale and rotations: absolute values in absolute mode, applied after the current transform
  // otherwise.
  if (ch("scale") || (inst && absolute)) {
    float s = e.get("scale", 1);
    if (absolute) {
      e.set("abs_scale", s);
      e.rebuild();
    } else if (std::isfinite(s) && s != 0) {
      float m[16];
      MATmat4_identity(as4(m));
      m[0] = m[5] = m[10] = s;
      // The scale multiplies the present matrix, and abs_scale keeps the running product: 2
      // followed by a scale of 1.5 gives 3. Zero is refused above because no later factor could
      // bring the matrix back from it.
      MATmat4_multiply(as4(e.mat), as4(m), as4(e.mat));
      e.set("abs_scale", e.get("abs_scale", 1) * s);
    }
    dirty = true;
  }
  const char* rots[3] = {"x_rot", "y_rot", "z_rot"};
  for (int a = 0; a < 3; ++a) {
    if (!ch(rots[a]) && !(inst && absolute)) continue;
    float deg = e.get(rots[a], 0);
    std::string abs = std::string("abs_") + rots[a];
    if (absolute) {
      e.set(abs.c_str(), deg);
      e.rebuild();
    } else {
      float r[16];
      rot(r, a, deg);
      MATmat4_multiply(as4(e.mat), as4(r), as4(e.mat));
      // The abs_ angles are plain sums per axis and do not record the order of turns. After 90
      // degrees about y and then 90 about x, the matrix holds Ry . Rx, while a later rebuild
      // produces Rx . Ry.
      e.set(abs.c_str(), e.get(abs.c_str(), 0) + deg);
    }
    dirty = true;
  }
  // Rounds that change nothing leave the target unwritten. Without a target, the editor's own abs_
  // values have still been updated.
  if (dirty && !OMis_null_obj(e.target)) e.store();
  return 1;
}

// ---- track editor

// Extent of what the view draws, in the coordinates of each item's top object.
bool scene_extent(GDview* v, float* mn, float* mx) {
  std::vector<gd::DrawItem> items;
  gd::collect_view(v, items);
  // The box starts inverted, so the first point sets both ends. When the function returns false,
  // the bounds still hold these start values and must not be used as an extent.
  for (int k = 0; k < 3; ++k) mn[k] = FLT_MAX, mx[k] = -FLT_MAX;
  bool any = false;
  for (const gd::DrawItem& it : items) {
    float top[16], inv[16], local[16];
    GDxform_get_full(it.state.top ? it.state.top->xform : nullptr, top);
    // A top transform without an inverse offers no way back to the top object's coordinates, so
    // its items are left out of the extent.
    if (!MATmat4_inverse(as4(inv), as4(top))) continue;
    // Points are row vectors, so this applies the item's model matrix and then undoes the top
    // transform. The top object's own scale and position thus do not affect the extent.
    MATmat4_multiply(as4(const_cast<float*>(it.state.model)), as4(inv), as4(local));
    const GDprim& p = *it.prim;
    // For images and volumes just the first two vertices are read, whatever nverts says.
    int n = p.kind == GD_PRIM_IMAGE || p.kind == GD_PRIM_IMAGE_TILED || p.kind == GD_PRIM_VOLUME ? 2 : p.nverts;
    for (int i = 0; i < n; ++i) {
      float q[3] = {p.verts[3 * i], p.verts[3 * i + 1], p.verts[3 * i + 2]};
      MATvec3_mat4_multiply(q, as4(local));
      for (int k = 0; k < 3; ++k) mn[k] = std::min(mn[k], q[k]), mx[k] = std::max(mx[k], q[k]);
      any = true;
    }
  }
  return any;
}

// The track editors made (the view interactor finds its view's editor among them).
std::vector<OMobj_id>& track_editors() {
  // Filled when an editor is instanced and emptied by track_edit_remove, so the ids in it belong
  // to editors that have not been removed.
  static std::vector<OMobj_id> list;
  return list;
}

int track_edit_remove(OMobj_id id, int, int) {
  auto& l = track_editors();
  l.erase(std::remove_if(l.begin(), l.end(), [&](OMobj_id x) { return OMequal_objs(x, id); }), l.end());
  return 1;
}

int track_edit_update(OMobj_id id, int mask, int seq) {
  if (mask & OM_EVENT_INST) {
    track_editors().push_back(id);
    // The starting wheel value becomes the reference, so the first wheel change is measured from
    // it and instancing itself does not zoom.
    OMset_real_val(sub(id, "wheel_last"), real_of(id, "wheel_scale", 1.0));
    return 1;
  }
  OMobj_id xe = target_of(id, "xform_edit");
  GDview* v = view_of(id, "view");
  if (changed(id, "wheel_scale", seq)) {
    double now = real_of(id, "wheel_scale", 1.0), last = real_of(id, "wheel_last", 1.0);
    // The reference moves on even when the ratio is then refused. After a wheel value of 0, the
    // next one divides by zero and is skipped, but the one after that works again. Going from 1.0
    // to 1.1 and then 1.21 applies 1.1 twice.
    OMset_real_val(sub(id, "wheel_last"), now);
    double ratio = now / last;
    if (std::isfinite(ratio) && ratio > 0 && ratio != 1.0 && !OMis_null_obj(xe)) {
      // Relative: the scale applies after the transform, about its centre.
      OMpush_ctx(id, 0, 0, 0);
      // Absolute mode has to be off, or the editor would take the ratio as the whole scale instead
      // of multiplying by it.
      if (int_of(xe, "absolute", 0) != 0) OMset_int_val(sub(xe, "absolute"), 0);
      OMset_real_val(sub(xe, "scale"), ratio);
      OMpop_ctx(id);
      OMset_int_val(sub(id, "track_end"), int_of(id, "track_end", 0) + 1);
      if (v) GDview_changed(v);
    }
  }
  // Reset: the editor's absolute values become the identity (what its own reset does), written
  // as values so that a normalise and a centre of the same round come after it.
  if (changed(id, "reset", seq) && int_of(id, "reset", 0) && !OMis_null_obj(xe)) {
    for (const char* n : {"abs_x_rot", "abs_y_rot", "abs_z_rot", "abs_x_trans", "abs_y_trans", "abs_z_trans",
                          "abs_x_cent", "abs_y_cent", "abs_z_cent"})
      OMset_real_val(sub(xe, n), 0.0);
    OMset_real_val(sub(xe, "abs_scale"), 1.0);
  }
  float mn[3], mx[3];
  bool have = v && scene_extent(v, mn, mx);
  if (changed(id, "normalize", seq) && int_of(id, "normalize", 0) && have && !OMis_null_obj(xe)) {
    float side = std::max({mx[0] - mn[0], mx[1] - mn[1], mx[2] - mn[2]});
    // With norm_size 6 and a longest side of 3, abs_scale becomes 2. The extent leaves out the top
    // object's transform, so where that is the transform being edited, normalising again gives the
    // same scale. A single point has side 0 and is skipped.
    if (side > 0 && std::isfinite(side)) OMset_real_val(sub(xe, "abs_scale"), real_of(id, "norm_size", 6.0) / side);
  }
  if (changed(id, "center", seq) && int_of(id, "center", 0) && have && !OMis_null_obj(xe)) {
    const char* names[3] = {"x_cent", "y_cent", "z_cent"};
    // The middle of the box goes to the relative names, which the transform editor takes as the
    // new centre in both modes. Bounds of -1 and 3 give 1.
    for (int k = 0; k < 3; ++k) OMset_real_val(sub(xe, names[k]), 0.5 * (mn[k] + mx[k]));
  }
  return 1;
}

// ---- camera editor

int camera_edit_update(OMobj_id id, int mask, int seq) {
  // The angle shown is the angle used: one out of range is brought to its nearest limit.
  if (changed(id, "fov", seq)) {
    const double fov = real_of(id, "fov", 45.0), held = gd::GDheld_fov(fov);
    if (held != fov) OMset_real_val(sub(id, "fov"), held);
  }
  // Replaces only the z of `from`: {1, 2, 5} with from_z 20 becomes {1, 2, 20}. At instancing
  // `from` wins, since from_z would otherwise overwrite its z.
  if (changed(id, "from_z", seq) && !(mask & OM_EVENT_INST)) {
    float from[3];
    if (read_floats(sub(id, "from"), from, 3)) {
      from[2] = float(real_of(id, "from_z", from[2]));
      write_floats(sub(id, "from"), from, 3);
    }
  }
  // `front` and `back` become the editor's own `hither` and `yon`.
  if (changed(id, "front", seq)) OMset_real_val(sub(id, "hither"), real_of(id, "front", 1));
  // Both distances must be copied before the values are handed on below, where only `hither` and
  // `yon` are read.
  if (changed(id, "back", seq)) OMset_real_val(sub(id, "yon"), real_of(id, "back", 100));
  OMobj_id cam = target_of(id, "camera");
  if (!OMis_null_obj(cam)) {
    // A camera module takes the values; it hands them to its camera.
    OMpush_ctx(id, 0, 0, 0);
    for (const char* n : {"from", "at", "up"}) {
      float v3[3];
      if (read_floats(sub(id, n), v3, 3)) write_floats(sub(cam, n), v3, 3);
    }
    for (const char* n : {"fov", "hither", "yon", "norm_scale"}) OMset_real_val(sub(cam, n), real_of(id, n, 0));
    for (const char* n : {"perspec", "auto_norm"}) OMset_int_val(sub(cam, n), int_of(id, n, 0));
    OMpop_ctx(id);
    return 1;
  }
  // Without a camera module, the values go straight into the view's camera at camera_index. An
  // index outside the view's cameras, or an empty slot, changes nothing.
  GDview* v = view_of(id, "view");
  int ci = int_of(id, "camera_index", 0);
  if (!v || ci < 0 || ci >= v->ncameras || !v->cameras[ci]) return 1;
  GDcamera& c = *v->cameras[ci];
  read_camera(id, c);
  GDview_changed(v);
  return 1;
}

// ---- concatenation, switch, selector

void full_of(OMobj_id id, const char* m, const char* t, const char* c, float out[16]) {
  // Folds matrix, translation and centre into one 4 x 4 matrix. The identity is set first because
  // the zeroed struct would otherwise start with an all-zero matrix.
  GDxform x{};
  MATmat4_identity(as4(x.mat));
  read_floats(sub(id, m), x.mat, 16);
  read_floats(sub(id, t), x.xlate, 3);
  read_floats(sub(id, c), x.center, 3);
  GDxform_get_full(&x, out);
}

int concat_update(OMobj_id id, int, int) {
  float a[16], b[16], m[16];
  MATmat4_identity(as4(a));
  MATmat4_identity(as4(b));
  full_of(id, "m1", "t1", "c1", a);
  full_of(id, "m2", "t2", "c2", b);
  // The left factor applies first. If in1 moves by (1, 0, 0) and in2 scales by 2, the origin goes
  // to 1 and then to 2, so the product carries the translation (2, 0, 0).
  MATmat4_multiply(as4(a), as4(b), as4(m));
  // The product as one matrix: the translation moves to xlate, the centre is 0.
  float t[3] = {m[12], m[13], m[14]}, zero[3] = {0, 0, 0};
  m[12] = m[13] = m[14] = 0;
  OMobj_id out = sub(id, "out");
  OMpush_ctx(id, 0, 0, 0);
  write_floats(sub(out, "mat"), m, 16);
  write_floats(sub(out, "xlate"), t, 3);
  write_floats(sub(out, "center"), zero, 3);
  OMpop_ctx(id);
  return 1;
}

// Points `out` at the chosen element. An index below 0 or past the end stores a null reference, so
// the earlier choice does not linger: with three elements, index 3 clears it.
int select_ref(OMobj_id id, const char* list, const char* out) {
  int index = int_of(id, "index", 0);
  OMobj_id arr = sub(id, list), element = OMnull_obj;
  int n = 0;
  OMget_array_size(arr, &n);
  if (index >= 0 && index < n) OMget_array_val(arr, index, &element, 0);
  OMset_obj_val(sub(id, out), element, 0);
  return 1;
}
int switch_update(OMobj_id id, int, int) { return select_ref(id, "in", "out"); }
int selector_update(OMobj_id id, int, int) { return select_ref(id, "views", "cur_view"); }

}  // namespace

extern "C" {

// Functions are registered before the templates whose methods name them. Finding GDview_templ
// counts as proof that the whole template text is loaded, so a repeated call does not restore it
// again. Returns 0 when the templates fail to load, otherwise the result of GDscene_init.
int GDkit_init(void) {
  OMadd_named_func(&view_update, OMstr_to_name("GDview_update"));
  OMadd_named_func(&view_remove, OMstr_to_name("GDview_remove"));
  OMadd_named_func(&xform_edit_update, OMstr_to_name("GDxform_edit_update"));
  OMadd_named_func(&track_edit_update, OMstr_to_name("GDtrack_edit_update"));
  OMadd_named_func(&track_edit_remove, OMstr_to_name("GDtrack_edit_remove"));
  OMadd_named_func(&camera_edit_update, OMstr_to_name("GDcamera_edit_update"));
  OMadd_named_func(&concat_update, OMstr_to_name("DVconcat_xform_update"));
  OMadd_named_func(&switch_update, OMstr_to_name("DVswitch_update"));
  OMadd_named_func(&selector_update, OMstr_to_name("GDview_selector_update"));
  if (OMis_null_obj(OMfind_subobj(OMtempl_obj, OMstr_to_name("GDview_templ"), 0)) &&
      !OMbrestore_mem(OMtempl_obj, kTemplates, 0))
    return 0;
  return GDscene_init();
}

void GDview_add_changed_listener(GDview_changed_func func, void* data) {
  if (func) listeners().push_back({func, data});
}

void GDview_remove_changed_listener(GDview_changed_func func, void* data) {
  auto& l = listeners();
  l.erase(std::remove_if(l.begin(), l.end(), [&](const Listener& x) { return x.func == func && x.data == data; }),
          l.end());
}

// While redraws are held, any number of changes leaves just the pending flag. Setting the view's
// mode back to 1 runs view_update, which releases the hold and calls this again, so listeners hear
// once.
void GDview_changed(GDview* view) {
  if (!view) return;
  if (view->redraw_held) {
    view->redraw_pending = 1;
    return;
  }
  view->redraw_pending = 0;
  // Removal during the round affects only the real list. A listener removed by an earlier one is
  // still called this time, so its data must stay valid until the round ends.
  std::vector<Listener> copy = listeners();  // a listener may remove itself
  for (const Listener& x : copy) x.func(view, x.data);
}

// Compares the view each editor refers to at the moment of the call, so a changed reference is
// followed. If several editors share the view, the one instanced first is returned.
OMobj_id GDview_track_editor(GDview* view) {
  if (!view) return OMnull_obj;
  for (OMobj_id te : track_editors())
    if (view_of(te, "view") == view) return te;
  return OMnull_obj;
}

// Copies from the object into the struct only and notifies nobody. A transform without an object
// keeps the values it has.
void GDxform_update_from_obj(GDxform* x) {
  if (!x || OMis_null_obj(x->obj_id)) return;
  read_floats(sub(x->obj_id, "mat"), x->mat, 16);
  read_floats(sub(x->obj_id, "xlate"), x->xlate, 3);
  read_floats(sub(x->obj_id, "center"), x->center, 3);
}
}

// Returns 1 only when at least one vertex was measured. For a view with nothing to measure it
// returns 0 but has already overwritten min and max with the inverted start box; a null argument
// leaves them untouched.
int GDview_model_extent(GDview* view, float* min, float* max) {
  return view != nullptr && min != nullptr && max != nullptr && scene_extent(view, min, max) ? 1 : 0;
}
