#include "player/modules/CameraControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kit/kernel/err.h"
#include "player/modules/ModulePaths.h"
#include "player/modules/PickSeek.h"

namespace {

const char* const kXformEdit = "Uscene_editor.Track_Editor.GDxform_edit";
const char* const kTrackEdit = "Uscene_editor.Track_Editor.GDtrack_edit";
const char* const kObjSel = "Uscene_editor.View_Editor.GDobj_sel";

// One write in a change context of its own on `ctx`: the methods it triggers (the editors) have
// run when it returns.
void write_int(const ObjectHandle& ctx, const ObjectHandle& owner, const char* name, int value) {
  OMpush_ctx(ctx.object, 0, 0, 0);
  owner.set_int(name, value);
  OMpop_ctx(ctx.object);
}

void write_float(const ObjectHandle& ctx, const ObjectHandle& owner, const char* name, double value) {
  OMpush_ctx(ctx.object, 0, 0, 0);
  owner.set_float(name, value);
  OMpop_ctx(ctx.object);
}

void write_xyz(const ObjectHandle& ctx, const ObjectHandle& owner, const char* const names[3], const double v[3]) {
  OMpush_ctx(ctx.object, 0, 0, 0);
  for (int k = 0; k < 3; ++k) owner.set_float(names[k], v[k]);
  OMpop_ctx(ctx.object);
}

// The translation that brings the centre to the origin: the transform is
// translate(-centre) . mat . translate(centre + xlate), so xlate = -centre puts the centre there
// whatever the scale and turns are.
void centre_to_origin(const double center[3], double out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = -center[k];
}

// Values of the panel group written by `value` (the field's value), skipped where missing.
void set_value(const ObjectHandle& player, const char* path, double v) {
  ObjectHandle field = path_handle(player, path);
  if (!field.is_null()) field.set_float("value", v);
}

constexpr double kDeg = 180.0 / 3.14159265358979323846;

// The top object's placement read as the panel's values: the rotation of its matrix decomposed as
// Rz(180 - azimuth) . Rx(elevation - 90) . Rz(roll) (row vectors, in the order SetTrackXform
// applies them), its uniform scale, and the centre C' whose translation -C' places the object
// where it is. Azimuth and roll are taken in the turns nearest the panel's current values, or, for
// a model just opened (`firstTurn`), in their first turn: azimuth from 0 up to 360, roll about 0;
// seen straight from above or below, the roll stays and the azimuth takes the whole turn.
struct PanelPose {
  bool ok = false;
  double azimuth = 0, elevation = 0, roll = 0, scale = 1, center[3] = {0, 0, 0};
};

double nearest_turn(double degrees, double near) { return degrees + 360.0 * std::round((near - degrees) / 360.0); }

PanelPose top_object_pose(const ObjectHandle& player, bool firstTurn = false) {
  PanelPose p;
  ObjectHandle xf = path_handle(player, "Iscene.Top.Top.xform");
  if (xf.is_null()) return p;
  double M[3][3], c[3], x[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) M[i][j] = xf.get_float_element(4 * i + j, "mat");
    c[i] = xf.get_float_element(i, "center");
    x[i] = xf.get_float_element(i, "xlate");
  }
  double k = 0;
  for (auto& row : M) k += std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]) / 3.0;
  if (!(k > 0) || !std::isfinite(k)) return p;
  double R[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = M[i][j] / k;
  ObjectHandle panel = path_handle(player, "Az_El");
  const double roll_near = firstTurn ? 0.0 : panel.get_float("rollVal");
  double beta = -std::acos(std::clamp(R[2][2], -1.0, 1.0)), sb = std::sin(beta), alpha, gamma;
  if (std::fabs(sb) > 1e-6) {
    alpha = std::atan2(-R[0][2], -R[1][2]);
    gamma = std::atan2(-R[2][0], R[2][1]);
  } else if (R[2][2] > 0) {
    gamma = roll_near / kDeg;
    alpha = std::atan2(R[0][1], R[0][0]) - gamma;
  } else {
    gamma = roll_near / kDeg;
    alpha = gamma + std::atan2(-R[0][1], R[0][0]);
  }
  p.azimuth = firstTurn ? 180.0 - alpha * kDeg : nearest_turn(180.0 - alpha * kDeg, panel.get_float("aziVal"));
  if (firstTurn) p.azimuth -= 360.0 * std::floor(p.azimuth / 360.0);
  p.elevation = 90.0 + beta * kDeg;
  p.roll = nearest_turn(gamma * kDeg, roll_near);
  p.scale = k;
  // C' = C - (C + x) . M^-1, with M^-1 = R^T / k.
  for (int j = 0; j < 3; ++j) {
    double v = 0;
    for (int i = 0; i < 3; ++i) v += (c[i] + x[i]) * R[j][i] / k;
    p.center[j] = c[j] - v;
  }
  p.ok = true;
  return p;
}

// `v` moved by whole turns into [lo, hi] (a span of at least one turn).
double into_turns(double v, double lo, double hi) {
  if (v > hi) v -= 360.0 * std::ceil((v - hi) / 360.0);
  if (v < lo) v += 360.0 * std::ceil((lo - v) / 360.0);
  return std::clamp(v, lo, hi);
}

// A value read back from the view's matrix (float) that differs from the panel's by less than
// this is the panel's own: a zoom or a drag along one axis leaves the other angles where they
// stand, and their turns with them (no azimuth a hair below 0 in the turn before).
constexpr double kReadBackNoise = 1e-3;

double kept(double readBack, double panel) { return std::fabs(readBack - panel) < kReadBackNoise ? panel : readBack; }

// True when the track editor edits the top object's transform (what the panel places).
bool tracking_top_object(const ObjectHandle& player) {
  OMobj_id target = OMnull_obj;
  ObjectHandle ref = path_handle(player, "Uscene_editor.Track_Editor.GDxform_edit.xform");
  ObjectHandle top = path_handle(player, "Iscene.Top.Top.xform");
  return !ref.is_null() && !top.is_null() && OMget_obj_val(ref.object, &target) == 1 &&
         OMequal_objs(target, top.object);
}

}  // namespace

bool HoldPanelValues(double& azimuth, double& elevation, double& scale, double& roll) {
  const double before[4] = {azimuth, elevation, scale, roll};
  azimuth = std::isfinite(azimuth) ? into_turns(azimuth, kAzimuthMin, kAzimuthMax) : 180.0;
  elevation = std::isfinite(elevation) ? std::clamp(elevation, kElevationMin, kElevationMax) : 90.0;
  scale = std::isfinite(scale) ? std::clamp(scale, kScaleMin, kScaleMax) : 1.0;
  roll = std::isfinite(roll) ? into_turns(roll, kRollMin, kRollMax) : 0.0;
  return azimuth != before[0] || elevation != before[1] || scale != before[2] || roll != before[3];
}

void TakeTopObjectPose(const ObjectHandle& player, const ObjectHandle& module) {
  PanelPose p = top_object_pose(player);
  if (!p.ok) return;
  ObjectHandle panel = path_handle(player, "Az_El");
  p.azimuth = kept(p.azimuth, panel.get_float("aziVal"));
  p.elevation = kept(p.elevation, panel.get_float("elevVal"));
  p.roll = kept(p.roll, panel.get_float("rollVal"));
  // The panel's scale counts from the track editor's normalisation.
  write_int(module, path_handle(player, "Uscene_editor.Track_Editor.Do_RNC"), "trigger", 1);
  double s = path_handle(player, kXformEdit).get_float("abs_scale");
  double scale = kept(s > 0 ? p.scale / s : 1.0, panel.get_float("scaleVal"));
  HoldPanelValues(p.azimuth, p.elevation, scale, p.roll);
  SetTrackXform(player, module, p.center, nullptr, p.azimuth, p.elevation, scale, p.roll);
  SetAzElValues(player, p.center, nullptr, p.azimuth, p.elevation, scale, p.roll);
}

void TakeTrackedPose(const ObjectHandle& player, const ObjectHandle& module) {
  if (!tracking_top_object(player)) return;
  int previous = SelectTopObject(player);
  TakeTopObjectPose(player, module);
  RestoreSelectedObject(player, previous);
}

void ShowModelPose(const ObjectHandle& player) {
  PanelPose p = top_object_pose(player, true);
  if (!p.ok) return;
  double c[3] = {0, 0, 0};
  int previous = SelectTopObject(player);
  write_float(player, path_handle(player, "Uscene_editor.Camera_Editor.GDcamera_edit"), "from_z", 12.0);
  ResetTrackXform(player, c, nullptr);
  SetTrackXform(player, player, c, nullptr, p.azimuth, p.elevation, 1.0, p.roll);
  SetAzElValues(player, c, nullptr, p.azimuth, p.elevation, 1.0, p.roll);
  RestoreSelectedObject(player, previous);
}

int SelectTopObject(const ObjectHandle& player) {
  ObjectHandle sel = path_handle(player, kObjSel);
  int previous = sel.get_int("curobj_index");
  write_int(player, path_handle(player, "Iscene.View.View"), "mode", 0);
  write_int(player, sel, "curobj_index", 0);
  return previous;
}

void RestoreSelectedObject(const ObjectHandle& player, int index) {
  write_int(player, path_handle(player, kObjSel), "curobj_index", index);
  write_int(player, path_handle(player, "Iscene.View.View"), "mode", 1);
}

void ResetTrackXform(const ObjectHandle& player, double* center, double* translation) {
  ObjectHandle editor = path_handle(player, "Uscene_editor.Track_Editor");
  ObjectHandle xe = path_handle(player, kXformEdit);
  ObjectHandle te = path_handle(player, kTrackEdit);
  write_int(editor, xe, "reset", 1);
  write_int(editor, te, "reset", 1);
  write_int(editor, te, "normalize", 1);
  write_int(editor, te, "center", 1);
  write_int(editor, xe, "shell_vis", 1);
  write_int(editor, xe, "absolute", 1);
  if (center != nullptr) {
    center[0] = xe.get_float("x_cent");
    center[1] = xe.get_float("y_cent");
    center[2] = xe.get_float("z_cent");
    if (translation != nullptr) centre_to_origin(center, translation);
  }
  write_int(editor, xe, "shell_vis", 0);
}

void SetTrackXform(const ObjectHandle& player, const ObjectHandle& module, const double center[3],
                   const double* translation, double azimuth, double elevation, double scale, double roll) {
  static const char* const kCent[3] = {"x_cent", "y_cent", "z_cent"};
  static const char* const kTrans[3] = {"x_trans", "y_trans", "z_trans"};
  ObjectHandle xe = path_handle(player, kXformEdit);
  write_int(module, path_handle(player, "Uscene_editor.Track_Editor.Do_RNC"), "trigger", 1);
  double s = xe.get_float("abs_scale");
  OMpush_ctx(module.object, 0, 0, 0);
  xe.set_int("absolute", 1);
  xe.set_int("shell_vis", 1);
  OMpop_ctx(module.object);
  write_xyz(module, xe, kCent, center);
  double t[3];
  if (translation != nullptr)
    for (int k = 0; k < 3; ++k) t[k] = translation[k];
  else
    centre_to_origin(center, t);
  write_xyz(module, xe, kTrans, t);
  write_float(module, xe, "scale", s);
  write_int(module, xe, "absolute", 0);
  // Relative now: each applies after what is there.
  write_float(module, xe, "scale", scale);
  write_float(module, xe, "z_rot", 180.0 - azimuth);
  write_float(module, xe, "x_rot", elevation - 90.0);
  write_float(module, xe, "z_rot", roll);
  write_int(module, xe, "shell_vis", 0);
}

void SetAzElValues(const ObjectHandle& player, const double center[3], const double* translation,
                   double azimuth, double elevation, double scale, double roll) {
  double s = path_handle(player, kXformEdit).get_float("abs_scale");
  ObjectHandle panel = path_handle(player, "Az_El");
  ObjectHandle module = path_handle(player, "Az_El.Handle_AzEl");
  module.set_int("suppress_draw", 1);
  OMpush_ctx(player.object, 0, 0, 0);
  panel.set_float("aziVal", azimuth);
  panel.set_float("elevVal", elevation);
  panel.set_float("scaleVal", scale);
  panel.set_float("rollVal", roll);
  OMpop_ctx(player.object);
  module.set_int("suppress_draw", 0);
  double t[3];
  if (translation != nullptr)
    for (int k = 0; k < 3; ++k) t[k] = translation[k];
  else
    centre_to_origin(center, t);
  static const char* const kCen[3] = {"Az_El.xcen", "Az_El.ycen", "Az_El.zcen"};
  static const char* const kOff[3] = {"Az_El.xoff", "Az_El.yoff", "Az_El.zoff"};
  for (int k = 0; k < 3; ++k) set_value(player, kCen[k], center[k]);
  for (int k = 0; k < 3; ++k) set_value(player, kOff[k], t[k]);
  player.set_float("scale_true", s);
}

int Handle_AzEl(OMobj_id id, int mask, int seq) {
  ObjectHandle module(id, mask, seq);
  // The view's group three levels up is the player's main group.
  ObjectHandle view = module.child("view_in", true, true);
  ObjectHandle player = view.parent().parent().parent();
  player.quiet = true;
  int toTop = module.changed("set_to_top_view") ? module.get_int("set_to_top_view") : 0;
  int recentre = module.changed("do_RNC") ? module.get_int("do_RNC") : 0;
  int seek = module.changed("do_seek") ? module.get_int("do_seek") : 0;
  bool tracked = module.changed("track_end");
  bool suppress = module.get_bool("suppress_draw");
  double azimuth = module.get_float("azimuth");
  double elevation = module.get_float("elevation");
  double roll = module.get_float("roll");
  double scale = module.get_float("scale");
  double c[3] = {0, 0, 0}, t[3] = {0, 0, 0};
  ObjectHandle camera = path_handle(player, "Uscene_editor.Camera_Editor.GDcamera_edit");
  // The panel shows what the view uses: a value out of its range goes back held to it.
  if (!toTop && !tracked && HoldPanelValues(azimuth, elevation, scale, roll)) {
    ObjectHandle panel = path_handle(player, "Az_El");
    OMpush_ctx(player.object, 0, 0, 0);
    const char* const names[4] = {"aziVal", "elevVal", "scaleVal", "rollVal"};
    const double held[4] = {azimuth, elevation, scale, roll};
    for (int k = 0; k < 4; ++k)
      if (panel.get_float(names[k]) != held[k]) panel.set_float(names[k], held[k]);
    OMpop_ctx(player.object);
  }

  if (toTop == 1) {
    SelectTopObject(player);
    write_float(player, camera, "from_z", 12.0);
    ResetTrackXform(player, c, t);
    SetTrackXform(player, module, c, t, 180.0, 90.0, 1.0, 0.0);
    SetAzElValues(player, c, t, 180.0, 90.0, 1.0, 0.0);
    RestoreSelectedObject(player, 0);
  } else if (recentre == 1) {
    int previous = SelectTopObject(player);
    write_float(player, camera, "from_z", 12.0);
    ResetTrackXform(player, c, t);
    SetTrackXform(player, module, c, nullptr, azimuth, elevation, scale, roll);
    SetAzElValues(player, c, nullptr, azimuth, elevation, scale, roll);
    RestoreSelectedObject(player, previous);
  } else if (seek != 0) {
    PickSeekPoint(player, t);
    int previous = SelectTopObject(player);
    ResetTrackXform(player, c, nullptr);
    scale *= path_handle(player, "Az_El.zoom_inc").get_float("value");
    SetTrackXform(player, module, t, nullptr, azimuth, elevation, scale, roll);
    SetAzElValues(player, t, nullptr, azimuth, elevation, scale, roll);
    RestoreSelectedObject(player, previous);
  } else if (tracked) {
    TakeTrackedPose(player, module);
  } else {
    int previous = SelectTopObject(player);
    ObjectHandle xe = path_handle(player, kXformEdit);
    write_int(player, xe, "shell_vis", 1);
    c[0] = xe.get_float("abs_x_cent");
    c[1] = xe.get_float("abs_y_cent");
    c[2] = xe.get_float("abs_z_cent");
    SetTrackXform(player, module, c, nullptr, azimuth, elevation, scale, roll);
    if (!suppress) RestoreSelectedObject(player, previous);
    write_int(player, xe, "shell_vis", 0);
  }
  return 1;
}

int UIwdgtPalFltMUX(OMobj_id id, int mask, int seq) {
  ObjectHandle module(id, mask, seq);
  if (!module.get_bool("active")) return 0;
  int index = 0;
  char name[16];
  for (int i = 0; i < 24; ++i) {
    std::snprintf(name, sizeof name, "input_%d", i);
    if (module.changed(name)) {
      index = i;
      break;
    }
  }
  OMpush_ctx(id, 2, 0, 0);
  module.set_int("output", index);
  OMpop_ctx(id);
  return 1;
}

int OXUcopy_if_different(OMobj_id id, int mask, int seq) {
  ObjectHandle module(id, mask, seq);
  int active = 0;
  if (OMget_name_int_val(id, OMstr_to_name("active"), &active) != 1 || active == 0) return 0;
  String owner(OMret_obj_name(OMret_obj_parent(id)));
  int type = 0;
  if (OMget_data_type(module.child("input").object, &type) != 1) {
    ERRerror(owner.c_str(), 1, 2, "Unable to get input data type.");
    return 0;
  }
  switch (type) {
    case OM_TYPE_SHORT:
    case OM_TYPE_INT: {
      int in = module.get_int("input"), out = module.get_int("output");
      if (!module.has_value("output") || out != in) module.set_int("output", in);
      break;
    }
    case OM_TYPE_FLOAT:
    case OM_TYPE_DOUBLE: {
      double in = module.get_float("input"), out = module.get_float("output");
      if (!module.has_value("output") || out != in) module.set_float("output", in);
      break;
    }
    case 13:
      break;
    default:
      ERRerror(owner.c_str(), 1, 2, "Unknown data type");
      return 0;
  }
  return 1;
}
