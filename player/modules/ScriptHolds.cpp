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

namespace {

// The lines said on the console since the script was loaded: a timed command would say its line
// on every step of its scene.
std::set<std::string>& said() {
  static std::set<std::string> lines;
  return lines;
}

// A number as the lines show it: "%g".
std::string shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

const char* const kAxes[3] = {"x", "y", "z"};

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

double HoldScriptValue(const char* command, const std::string& what, double v, double lo, double hi) {
  const double h = std::clamp(v, lo, hi);
  if (h != v)
    SayScriptLine(std::string(command) + ": " + (what.empty() ? "" : "the " + what + " ") + shown(v) +
                  " is out of its range; held to " + shown(h));
  return h;
}

double HoldScriptValue(const char* command, double v, double lo, double hi) {
  return HoldScriptValue(command, std::string(), v, lo, hi);
}

void HoldScriptView(const char* command, const std::string& which, double v[4]) {
  v[0] = HoldScriptValue(command, which + "azimuth", v[0], kAzimuthMin, kAzimuthMax);
  v[1] = HoldScriptValue(command, which + "elevation", v[1], kElevationMin, kElevationMax);
  v[2] = HoldScriptValue(command, which + "scale", v[2], kScaleMin, kScaleMax);
  v[3] = HoldScriptValue(command, which + "roll", v[3], kRollMin, kRollMax);
}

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

// A point as the lines show it: "(x, y, z)".
std::string shown(const double v[3]) { return "(" + shown(v[0]) + ", " + shown(v[1]) + ", " + shown(v[2]) + ")"; }

// The panel puts the model's middle on the view's centre: a pose may move it from there by half
// the model's size on show. The centre and the translation are each said in one line.
void HoldScriptPose(const char* command, const std::string& which, const ObjectHandle& setKDV, ViewPose& pose) {
  const ModelRoom room = ModelRoomOf(setKDV.child("viewer_macro", true, true));
  const double fit = room.fitted / room.side;
  const double scale = HoldScriptValue(command, which + "scale", pose.scale, kScaleMin * fit, kScaleMax * fit);
  pose.scale = static_cast<float>(scale);
  double asked[3], held[3];
  bool moved = false;
  for (int k = 0; k < 3; ++k) {
    asked[k] = pose.center[k];
    held[k] = std::clamp(asked[k], room.lo[k], room.hi[k]);
    moved = moved || held[k] != asked[k];
    pose.center[k] = static_cast<float>(held[k]);
  }
  if (moved)
    SayScriptLine(std::string(command) + ": the " + which + "centre " + shown(asked) +
                  " lies beyond the model's room; held to " + shown(held));
  if (!room.known) return;
  // Where the model's middle lands: scale . R . (middle - centre) + centre + translation.
  const glm::dvec3 middle(room.middle[0], room.middle[1], room.middle[2]);
  const glm::dvec3 centre(pose.center[0], pose.center[1], pose.center[2]);
  const glm::dvec3 xlate(pose.xlate[0], pose.xlate[1], pose.xlate[2]);
  const glm::dquat q(pose.rot[3], pose.rot[0], pose.rot[1], pose.rot[2]);
  const glm::dvec3 lands = scale * (q * (middle - centre)) + centre + xlate;
  const double reach = 0.5 * scale * room.side;
  moved = false;
  for (int k = 0; k < 3; ++k) {
    asked[k] = lands[k];
    held[k] = std::clamp(lands[k], -reach, reach);
    // The pose's own single precision is no move.
    moved = moved || std::abs(held[k] - lands[k]) > 1e-6 * std::max(std::abs(lands[k]), reach);
    pose.xlate[k] = static_cast<float>(xlate[k] + (held[k] - lands[k]));
  }
  if (moved)
    SayScriptLine(std::string(command) + ": the " + which + "translation would put the model's middle at " +
                  shown(asked) + " from the view's centre; held to " + shown(held));
}

HeldPathPoints::HeldPathPoints(const ObjectHandle& player) : room_(ModelRoomOf(player)) {}

void HeldPathPoints::hold(int number, double point[3]) {
  std::string axes;
  for (int k = 0; k < 3; ++k) {
    const double held = std::clamp(point[k], room_.lo[k], room_.hi[k]);
    if (held == point[k]) continue;
    axes += (axes.empty() ? "" : ", ") + std::string(kAxes[k]) + " " + shown(point[k]) + " to " + shown(held);
    point[k] = held;
  }
  if (axes.empty()) return;
  // The line names the first points held; the rest are counted.
  if (++held_ <= 4) held_text_ += (held_text_.empty() ? "" : "; ") + ("point " + std::to_string(number) + " " + axes);
}

void HeldPathPoints::say() const {
  if (held_ == 0) return;
  std::string line = "FLYTHROUGH: points beyond the model's room are held to it: " + held_text_;
  if (held_ > 4) line += "; and " + std::to_string(held_ - 4) + " more points";
  SayScriptLine(line);
}

// From an eighth of the model's size on show, close in, to eight times it, and never so far that
// the camera's depth leaves the model behind.
double HoldFlyThroughEye(const ObjectHandle& setKDV, double eye, double scale) {
  const double shownSize = FittedModelSize(setKDV.parent().parent().parent()) * scale;
  const double near = shownSize / 8.0;
  double far = shownSize * 8.0;
  const double depth = path_handle(setKDV, "editor.Camera_Editor.GDcamera_edit").get_float("yon");
  if (depth > 0.0 && std::isfinite(depth)) far = std::max(near, std::min(far, depth - shownSize));
  return HoldScriptValue("FLYTHROUGH", "eye distance", eye, near, far);
}

void SetFlyThroughEye(const ObjectHandle& setKDV, double eye) {
  ObjectHandle camera = path_handle(setKDV, "editor.Camera_Editor.GDcamera_edit");
  if (!(setKDV.get_float("eye_before") > 0.0)) {
    const double before = camera.get_float("from_z");
    setKDV.set_float("eye_before", before > 0.0 && std::isfinite(before) ? before : 12.0);
  }
  camera.set_float("from_z", eye);
  setKDV.set_float("eye_left", camera.get_float("from_z"));
}

void RestoreScriptCamera(const ObjectHandle& setKDV) {
  const double eye = setKDV.get_float("eye_before");
  if (!(eye > 0.0)) return;
  setKDV.set_float("eye_before", 0.0);
  ObjectHandle camera = path_handle(setKDV, "editor.Camera_Editor.GDcamera_edit");
  // An eye distance set since (by the user) stands.
  if (camera.get_float("from_z") != setKDV.get_float("eye_left")) return;
  ObjectHandle viewer = setKDV.child("viewer_macro", true, true);
  OMpush_ctx(viewer.object, 0, 0, 0);
  camera.set_float("from_z", eye);
  OMpop_ctx(viewer.object);
}
