#include "player/modules/ScriptHolds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/gtc/quaternion.hpp>
#include <set>

#include "player/modules/CameraControl.h"
#include "player/modules/Console.h"
#include "player/modules/ModelView.h"
#include "player/modules/ModulePaths.h"
#include "player/modules/FlyPath.h"

namespace {

// The lines said on the console since the script was loaded: a timed command would say its line
// on every step of its scene.
std::set<std::string>& said() {
  static std::set<std::string> lines;
  return lines;
}

// A line on the console, once for each load of a script.

}  // namespace

void ClearScriptLines() { said().clear(); }

void SayScriptLine(const std::string& line) {
  if (said().size() < 64 && said().insert(line).second) ConsolePrintf("%s\n", line.c_str());
}

void NoteScriptLine(const char* format, const char* command, double value, double to) {
  char line[256];
  std::snprintf(line, sizeof line, format, command, value, to);
  SayScriptLine(line);
}

double HoldScriptValue(const char* command, double v, double lo, double hi) {
  const double h = std::clamp(v, lo, hi);
  if (h != v) NoteScriptLine("%s: %g is out of its range; held to %g", command, v, h);
  return h;
}

// Azimuth, elevation, scale and roll held to the Az-El panel's ranges.
void HoldScriptView(const char* command, double v[4]) {
  v[0] = HoldScriptValue(command, v[0], kAzimuthMin, kAzimuthMax);
  v[1] = HoldScriptValue(command, v[1], kElevationMin, kElevationMax);
  v[2] = HoldScriptValue(command, v[2], kScaleMin, kScaleMax);
  v[3] = HoldScriptValue(command, v[3], kRollMin, kRollMax);
}


// The size the track editor fits the model's longest side to, in the view's units.
double FittedModelSize(const ObjectHandle& player) {
  const double fitted = path_handle(player, "Uscene_editor.Track_Editor.GDtrack_edit").get_float("norm_size");
  return fitted > 0.0 && std::isfinite(fitted) ? fitted : 6.0;
}

ModelRoom ModelRoomOf(const ObjectHandle& player) {
  ModelRoom room;
  room.fitted = FittedModelSize(player);
  const ModelExtent e = ModelExtentOf(player);
  room.known = e.known && e.side > 0.0;
  room.side = room.known ? e.side : room.fitted;
  for (int k = 0; k < 3; ++k) {
    room.lo[k] = room.known ? e.min[k] - e.side : -kPathPointMax;
    room.hi[k] = room.known ? e.max[k] + e.side : kPathPointMax;
    room.middle[k] = room.known ? 0.5 * (e.min[k] + e.max[k]) : 0.0;
  }
  return room;
}

// A pose held as the panel's placement is: the scale to the panel's range of the model fitted to
// the view, the rotation centre to the model's room, and the translation so that the model's middle
// lands no further from the view's centre than half the model's size on show (the panel puts it on
// the centre).
void HoldScriptPose(const char* command, const ObjectHandle& setKDV, ViewPose& pose) {
  const ModelRoom room = ModelRoomOf(setKDV.child("viewer_macro", true, true));
  const double fit = room.fitted / room.side;
  const double scale = HoldScriptValue(command, pose.scale, kScaleMin * fit, kScaleMax * fit);
  pose.scale = static_cast<float>(scale);
  for (int k = 0; k < 3; ++k) pose.center[k] = static_cast<float>(HoldScriptValue(command, pose.center[k], room.lo[k], room.hi[k]));
  if (!room.known) return;
  // Where the model's middle lands: scale . R . (middle - centre) + centre + translation.
  const glm::dvec3 middle(room.middle[0], room.middle[1], room.middle[2]);
  const glm::dvec3 centre(pose.center[0], pose.center[1], pose.center[2]);
  const glm::dvec3 xlate(pose.xlate[0], pose.xlate[1], pose.xlate[2]);
  const glm::dquat q(pose.rot[3], pose.rot[0], pose.rot[1], pose.rot[2]);
  const glm::dvec3 lands = scale * (q * (middle - centre)) + centre + xlate;
  const double reach = 0.5 * scale * room.side;
  for (int k = 0; k < 3; ++k) {
    const double held = std::clamp(lands[k], -reach, reach);
    if (held != lands[k])
      NoteScriptLine("%s: the translation would put the model's middle %g from the view's centre; held to %g", command, lands[k], held);
    pose.xlate[k] = static_cast<float>(xlate[k] + (held - lands[k]));
  }
}

// The fly-through's eye distance held to the model's size on show (the model fitted to the view,
// times the fly-through's scale): from an eighth of it, close in, to eight times it, and never so
// far that the camera's depth leaves the model behind.
double HoldFlyThroughEye(const ObjectHandle& setKDV, double eye, double scale) {
  const double shown = FittedModelSize(setKDV.parent().parent().parent()) * scale;
  const double near = shown / 8.0;
  double far = shown * 8.0;
  const double depth = path_handle(setKDV, "editor.Camera_Editor.GDcamera_edit").get_float("yon");
  if (depth > 0.0 && std::isfinite(depth)) far = std::max(near, std::min(far, depth - shown));
  return HoldScriptValue("FLYTHROUGH", eye, near, far);
}

// Remembers, once for the script, the eye distance before a fly-through first moves it: the next
// script starts from it.
void KeepScriptEye(const ObjectHandle& setKDV, const ObjectHandle& camera) {
  if (setKDV.get_float("eye_before") > 0.0) return;
  const double eye = camera.get_float("from_z");
  setKDV.set_float("eye_before", eye > 0.0 && std::isfinite(eye) ? eye : 12.0);
}

void RestoreScriptCamera(const ObjectHandle& setKDV) {
  const double eye = setKDV.get_float("eye_before");
  if (!(eye > 0.0)) return;
  setKDV.set_float("eye_before", 0.0);
  ObjectHandle viewer = setKDV.child("viewer_macro", true, true);
  OMpush_ctx(viewer.object, 0, 0, 0);
  path_handle(setKDV, "editor.Camera_Editor.GDcamera_edit").set_float("from_z", eye);
  OMpop_ctx(viewer.object);
}
