#include "player/modules/ScriptCommands.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include "foundation/CNumber.h"
#include "foundation/NumericHelpers.h"
#include "foundation/TextHelpers.h"
#include "kit/gd/gd_draw.h"
#include "platform/MciSound.h"
#include "player/modules/CameraControl.h"
#include "player/modules/Console.h"
#include "player/modules/HoldThread.h"
#include "player/modules/ModelTrailer.h"
#include "player/modules/ModulePaths.h"
#include "player/modules/ViewPose.h"
#include "player/modules/ViewScript.h"
#include "player/shell/Oxu4AVBinding.h"

namespace {

// Whether the user's input ended the last wait early.
bool g_cut = false;

// The network stands still for the wait while the windows go on painting: a picture that is due
// when a step begins (the model's first, before the first step of its script) shows during the
// step's wait rather than after it. The user's input is handled as it comes and ends the wait.
void real_sleep(unsigned ms) { g_cut = !hold_main_thread_for_input(static_cast<int>(std::min<unsigned>(ms, INT_MAX))); }

std::uint32_t (*g_now)() = &platform::milliseconds;
void (*g_sleep)(unsigned) = &real_sleep;

// Seconds x 1000 truncated toward zero, held to the 64-bit range (NaN gives 0).
long long thousandths(double seconds) {
  const double ms = std::trunc(seconds * 1000.0);
  if (!(ms == ms)) return 0;
  if (ms >= 9.0e18) return 9000000000000000000LL;
  if (ms <= -9.0e18) return -9000000000000000000LL;
  return static_cast<long long>(ms);
}

int held(long long v, long long lo, long long hi) { return static_cast<int>(std::clamp(v, lo, hi)); }

// ---- numbers of the view held to the ranges of the controls that show them

// The lines said on the console since the script was loaded: a timed command would say its line
// on every step of its scene.
std::set<std::string>& said() {
  static std::set<std::string> lines;
  return lines;
}

// A line on the console, once for each load of a script.
void note(const char* format, const char* command, double value, double to = 0.0) {
  char line[256];
  std::snprintf(line, sizeof line, format, command, value, to);
  if (said().size() < 64 && said().insert(line).second) ConsolePrintf("%s\n", line);
}

// False (the command is passed over) when a value is not a finite number.
bool all_finite(const char* command, const double* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(v[i])) {
      note("%s: %g is not a finite number; the command is passed over", command, v[i]);
      return false;
    }
  }
  return true;
}

double held_to(const char* command, double v, double lo, double hi) {
  const double h = std::clamp(v, lo, hi);
  if (h != v) note("%s: %g is out of its range; held to %g", command, v, h);
  return h;
}

// A finite value held to lo .. hi (said once when held); false when it is not finite.
bool held_finite(const char* command, double& v, double lo, double hi) {
  if (!all_finite(command, &v, 1)) return false;
  v = held_to(command, v, lo, hi);
  return true;
}

// Window coordinates and sizes beyond any screen, held so that a rectangle of them stays exact.
constexpr long long kMaxWindowPixels = 1 << 24;

// The main window's place as the script's window values give it.
QRect window_rect(const ObjectHandle& setKDV) {
  const auto coordinate = [&](const char* name) { return held(setKDV.get_int(name), -kMaxWindowPixels, kMaxWindowPixels); };
  const auto extent = [&](const char* name) { return held(setKDV.get_int(name), 0, kMaxWindowPixels); };
  return QRect(coordinate("shell_x"), coordinate("shell_y"), extent("shell_width"), extent("shell_height"));
}

// The main window's place as the window layer shows it: its size within the room of the screen it
// lies on (the first screen when it lies on none), moved only as far as it must be to lie on it.
QRect held_window_place(QRect place) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return place;
  QScreen* screen = QGuiApplication::screenAt(place.center());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return place;
  const QRect room = screen->availableGeometry();
  place.setSize(place.size().boundedTo(room.size()).expandedTo(QSize(1, 1)));
  place.moveLeft(std::clamp(place.left(), room.left(), room.right() + 1 - place.width()));
  place.moveTop(std::clamp(place.top(), room.top(), room.bottom() + 1 - place.height()));
  return place;
}

// Azimuth, elevation, scale and roll held to the Az-El panel's ranges; false when one is not
// finite.
bool held_view(const char* command, double v[4]) {
  if (!all_finite(command, v, 4)) return false;
  v[0] = held_to(command, v[0], kAzimuthMin, kAzimuthMax);
  v[1] = held_to(command, v[1], kElevationMin, kElevationMax);
  v[2] = held_to(command, v[2], kScaleMin, kScaleMax);
  v[3] = held_to(command, v[3], kRollMin, kRollMax);
  return true;
}

// The view's top object placed by azimuth, elevation, scale and roll, as the Az-El panel does.
void set_view(const ObjectHandle& setKDV, double azimuth, double elevation, double scale, double roll) {
  ObjectHandle viewer = setKDV.child("viewer_macro", true, true);
  if (viewer.is_null()) return;
  const int previous = SelectTopObject(viewer);
  double center[3] = {0, 0, 0}, translation[3] = {0, 0, 0};
  ResetTrackXform(viewer, center, translation);
  SetTrackXform(viewer, viewer, center, translation, azimuth, elevation, scale, roll);
  SetAzElValues(viewer, center, translation, azimuth, elevation, scale, roll);
  ObjectHandle camera = path_handle(viewer, "Uscene_editor.Camera_Editor.GDcamera_edit");
  OMpush_ctx(viewer.object, 0, 0, 0);
  camera.set_float("from_z", 12.0);
  OMpop_ctx(viewer.object);
  RestoreSelectedObject(viewer, previous);
}

// The pose of 11 words; false when one of its numbers is not finite as a float.
bool pose_of(const char* command, Sk1DArray<String>& words, int first, ViewPose& pose) {
  double d[11];
  for (int i = 0; i < 11; ++i) {
    d[i] = KDVReal(words[first + i]);
    if (std::fabs(d[i]) > FLT_MAX) d[i] = d[i] * HUGE_VAL;  // infinite as a float
  }
  if (!all_finite(command, d, 11)) return false;
  float v[11];
  for (int i = 0; i < 11; ++i) v[i] = static_cast<float>(d[i]);
  for (int k = 0; k < 3; ++k) {
    pose.xlate[k] = v[k];
    pose.center[k] = v[3 + k];
  }
  for (int k = 0; k < 4; ++k) pose.rot[k] = v[6 + k];
  pose.scale = v[10];
  return true;
}

void apply_pose(const ObjectHandle& setKDV, const ViewPose& pose) {
  ObjectHandle viewer = setKDV.child("viewer_macro", true, true);
  ObjectHandle xform = path_handle(viewer, "Iscene.Top.Top.xform");
  if (!xform.is_null()) ApplyViewPose(pose, xform);
}

void move_step(int& step, bool backwards) {
  if (backwards)
    step = step > INT_MIN ? step - 1 : step;
  else
    step = step < INT_MAX ? step + 1 : step;
}

void next_scene(int& scene, int& step) {
  if (scene < INT_MAX) ++scene;
  step = 0;
}

// The one frame command of the step that acts: the first present of the five.
void frame_command(const ObjectHandle& setKDV, const String& block, int step, double t, bool backwards,
                   int runOption) {
  static const char* const kFrameKeys[] = {"STEP_THROUGH_EVERY_FRAME", "STEP_BACK_THROUGH_EVERY_FRAME", "STEP_EVERY",
                                           "STEP_BACK_EVERY", "CHANGE_FRAME"};
  String value;
  int which = -1;
  for (int i = 0; i < 5 && which < 0; ++i)
    if (FindKeyValue(block, kFrameKeys[i], value)) which = i;
  if (which < 0) return;
  const int tot = setKDV.get_int("tot_frames");
  // A model without frames has no frame to set.
  if (tot <= 0) return;
  const long long last = tot - 1;
  long long frame = setKDV.get_int("cur_frame");
  bool set = false;
  value.Trim("\n\r\t ");
  switch (which) {
    case 0:
      frame = held(static_cast<long long>(std::clamp(std::ceil(last * t), -1.0e18, 1.0e18)), 0, last);
      set = true;
      break;
    case 1:
      frame = held(static_cast<long long>(std::clamp(std::ceil(last * (1.0 - t)), -1.0e18, 1.0e18)), 0, last);
      set = true;
      break;
    case 2:
    case 3: {
      // Every n steps; n of 0 never steps.
      const long long n = KDVInt(value);
      const bool due = n != 0 && (static_cast<long long>(step) + 1) % n == 0;
      const bool forward = (which == 2) != backwards;
      if (due) {
        frame = forward ? std::min(frame + 1, last) : std::max(frame - 1, 0LL);
        set = true;
      }
      if (which == 3 && frame == 0 && runOption == 1 && step == 0) {
        frame = last;
        set = true;
      }
      break;
    }
    case 4: {
      Sk1DArray<String> words;
      if (KDVWords(value, words) != 2) break;
      const long long a = std::clamp<long long>(static_cast<long long>(KDVInt(words[0])) - 1, 0, last);
      const long long b = std::clamp<long long>(static_cast<long long>(KDVInt(words[1])) - 1, 0, last);
      frame = a == b ? a : held(a + static_cast<long long>(std::clamp(std::ceil((b - a) * t), -1.0e18, 1.0e18)), 0, last);
      set = true;
      break;
    }
  }
  if (set) setKDV.set_int("cur_frame", static_cast<int>(frame));
}

// The fly-through of the scene; false when the step ends here (a header of fewer than two
// points, or more than a path may hold).
bool fly_through(const ObjectHandle& setKDV, const String& block, int scene, int& step, bool backwards, int frames,
                 FlyPathList& paths) {
  String fly;
  if (!FindTaggedBlock(block, "FLYTHROUGH", "FLYTHROUGH_END", fly, 0, false)) return true;
  Sk1DArray<String> words;
  if (KDVWords(StripLineFromString(fly, false), words) != 5) return true;
  const int points = KDVInt(words[0]);
  const int spline = KDVInt(words[1]);
  const double header[3] = {KDVReal(words[2]), KDVReal(words[3]), KDVReal(words[4])};
  if (!all_finite("FLYTHROUGH", header, 3)) return true;
  const double tilt = held_to("FLYTHROUGH", header[0], kRollMin, kRollMax);
  const double scale = held_to("FLYTHROUGH", header[1], kScaleMin, kScaleMax);
  path_handle(setKDV, "editor.Camera_Editor.GDcamera_edit")
      .set_float("from_z", held_to("FLYTHROUGH", header[2], kEyeDistanceMin, kEyeDistanceMax));

  if (points < 2) {
    ConsolePrintf("Error processing fly through, not enough points in line\n");
    move_step(step, backwards);
    return false;
  }
  if (points > kMaxFlyPathPoints || static_cast<long long>(frames) + 1 > kMaxFlyPathPoints) {
    ConsolePrintf("Error processing fly through, too many points or frames in scene\n");
    move_step(step, backwards);
    return false;
  }
  FlyPath*& slot = paths[scene];
  if (slot == nullptr) {
    auto* path = new FlyPath(250);
    for (int i = 0; i < points && fly.length() > 0; ++i) {
      if (KDVWords(StripLineFromString(fly, false), words) != 3) continue;
      double point[3] = {KDVReal(words[0]), KDVReal(words[1]), KDVReal(words[2])};
      if (!all_finite("FLYTHROUGH", point, 3)) continue;
      for (double& v : point) v = held_to("FLYTHROUGH", v, -kPathPointMax, kPathPointMax);
      path->add_point(point[0], point[1], point[2]);
    }
    slot = path;
    if (spline != 0) FitFlyPathSpline(paths, scene, static_cast<double>(frames), 0.01);
    ResampleFlyPath(paths, scene, frames + 1);
  }
  const FlyPath* path = paths[scene];
  if (path == nullptr || path->count < 2) return true;

  // The view centre and the direction of travel A -> B; held to the path's points.
  const int last = path->count - 1;
  const int c = std::clamp(step, 0, last);
  int a, b;
  if (!backwards) {
    a = c < last ? c : last - 1;
    b = a + 1;
  } else {
    a = c > 0 ? c : 1;
    b = a - 1;
  }
  double from[3] = {path->x.data[a], path->y.data[a], path->z.data[a]};
  const double to[3] = {path->x.data[b], path->y.data[b], path->z.data[b]};
  const double center[3] = {path->x.data[c], path->y.data[c], path->z.data[c]};
  double azimuth = 0.0, elevation = 0.0;
  RotatePointAboutCenter(from, to, -tilt, azimuth, elevation);

  ObjectHandle player = setKDV.parent().parent().parent();
  const int previous = SelectTopObject(player);
  ObjectHandle xe = path_handle(player, "Uscene_editor.Track_Editor.GDxform_edit");
  if (!xe.has_value("abs_scale")) xe.set_int("shell_vis", 1);
  SetTrackXform(player, setKDV, center, nullptr, azimuth, elevation, scale, 0.0);
  SetAzElValues(player, center, nullptr, azimuth, elevation, scale, 0.0);
  RestoreSelectedObject(player, previous);
  return true;
}

}  // namespace

void SetScriptClock(std::uint32_t (*now)(), void (*sleep)(unsigned ms)) {
  g_now = now != nullptr ? now : &platform::milliseconds;
  g_sleep = sleep != nullptr ? sleep : &real_sleep;
}

std::uint32_t ScriptClockNow() { return g_now(); }

bool ScriptSleep(unsigned ms) {
  g_cut = false;
  g_sleep(ms);
  return !g_cut;
}

std::uint32_t ScriptClockAfter(std::uint32_t now, double seconds) {
  return now + static_cast<std::uint32_t>(static_cast<unsigned long long>(thousandths(seconds)));
}

std::uint32_t ScriptClockValue(double stored) {
  if (!(stored == stored)) return 0;
  return static_cast<std::uint32_t>(static_cast<unsigned long long>(static_cast<long long>(std::clamp(stored, -9.0e18, 9.0e18))));
}

void ApplyKDVInstantCommands(ObjectHandle& setKDV, const String& text, int scene, bool applyAll) {
  if (scene == 0) said().clear();  // a script loaded (its INIT block): its lines are said anew
  String block;
  if (scene < 0 || !FindKDVBlock(text, scene, block)) return;
  Sk1DArray<String> w;
  String value;

  OMpush_ctx(setKDV.object, 0, 0, 0);
  if (applyAll && KDVCommand(block, "POSITION", w) == 2) {
    setKDV.set_int("shell_x", KDVInt(w[0]));
    setKDV.set_int("shell_y", KDVInt(w[1]));
  }
  if (applyAll && KDVCommand(block, "SIZE", w) == 2) {
    setKDV.set_int("shell_width", KDVInt(w[0]));
    setKDV.set_int("shell_height", KDVInt(w[1]));
  }
  OMpop_ctx(setKDV.object);
  OMpush_ctx(setKDV.object, 0, 0, 0);
  const QRect window = held_window_place(window_rect(setKDV));
  const long long width = window.width(), x = window.x();
  const long long height = window.height(), y = window.y();
  const int messageX = held(x + std::max(width - 400, 0LL) / 2, INT_MIN, INT_MAX);
  const int messageY = held(y + std::max(height - 100, 0LL) / 2, INT_MIN, INT_MAX);

  if (applyAll && KDVCommand(block, "SET_BGCOL", w) == 3) {
    // Each part of the colour from 0 to 1.
    double rgb[3] = {KDVReal(w[0]), KDVReal(w[1]), KDVReal(w[2])};
    if (all_finite("SET_BGCOL", rgb, 3)) {
      setKDV.set_float("bg_red", held_to("SET_BGCOL", rgb[0], 0.0, 1.0));
      setKDV.set_float("bg_green", held_to("SET_BGCOL", rgb[1], 0.0, 1.0));
      setKDV.set_float("bg_blue", held_to("SET_BGCOL", rgb[2], 0.0, 1.0));
    }
  }
  if (applyAll && KDVTrimmedValue(block, "FULLSCREEN", value)) setKDV.set_int("window_fullscreen", KDVInt(value));
  if (KDVTrimmedValue(block, "SET_FRAME", value)) {
    // A state of the model (1 .. its state count); without a model there is none to show.
    const int states = setKDV.get_int("tot_frames");
    if (states <= 0)
      note("%s: %g: the model has no states; the command is passed over", "SET_FRAME", KDVInt(value));
    else
      setKDV.set_int("cur_frame", static_cast<int>(held_to("SET_FRAME", KDVInt(value), 1.0, states)) - 1);
  }
  if (KDVTrimmedValue(block, "SET_DELAY", value)) {
    const double delay = KDVReal(value);
    if (all_finite("SET_DELAY", &delay, 1)) setKDV.set_float("delay", held_to("SET_DELAY", delay, kDelayMin, kDelayMax));
  }
  if (applyAll && KDVTrimmedValue(block, "AUTOHIDE", value)) setKDV.set_int("autohide", KDVInt(value));
  if (KDVCommand(block, "SET_VIEW", w) == 4) {
    double v[4] = {KDVReal(w[0]), KDVReal(w[1]), KDVReal(w[2]), KDVReal(w[3])};
    if (held_view("SET_VIEW", v)) set_view(setKDV, v[0], v[1], v[2], v[3]);
  }
  ViewPose pose;
  if (KDVCommand(block, "SET_VIEW_Q", w) == 11 && pose_of("SET_VIEW_Q", w, 0, pose)) apply_pose(setKDV, pose);
  if (applyAll) {
    const int n = KDVCommand(block, "PERSPECTIVE", w);
    if (n >= 0) {
      ObjectHandle camera = path_handle(setKDV, "editor.Camera_Editor.GDcamera_edit");
      // Without an angle (or with one that is no angle at all) the camera keeps its own.
      const double fov = n > 0 ? KDVReal(w[0]) : 0.0;
      if (n > 0 && !(fov > 0.0 && std::isfinite(fov)))
        note("%s: %g is no angle of view; the camera keeps its own", "PERSPECTIVE", fov);
      else if (n > 0)
        camera.set_float("fov", held_to("PERSPECTIVE", fov, gd::kGDFovMin, gd::kGDFovMax));
      camera.set_int("perspec", 1);
    }
  }
  OMpop_ctx(setKDV.object);

  double seconds = 0.0;
  if (applyAll && KDVCommand(block, "SHOW_MESSAGE", w) == 2 && pFlashMessage != nullptr &&
      held_finite("SHOW_MESSAGE", seconds = KDVReal(w[1]), 0.0, kMaxScriptSeconds))
    pFlashMessage(messageX, messageY, 400, 100, static_cast<int>(thousandths(seconds)), w[0].c_str());
  // A pause in the past (a negative one) ends at the next run, as one of no time does.
  if (FindKeyValue(block, "PAUSE", value) && held_finite("PAUSE", seconds = KDVReal(value), -kMaxScriptSeconds, kMaxScriptSeconds)) {
    const std::uint32_t until = ScriptClockAfter(ScriptClockNow(), seconds);
    if (OMset_name_real_val(setKDV.object, OMstr_to_name("pause_until"), static_cast<double>(until)) != 1 && !setKDV.quiet)
      ConsolePrintf("[%s] Error setting integer value: %s\n", setKDV.name.c_str(), "pause_until");
  }
  if (applyAll && KDVCommand(block, "PLAY_AUDIO", w) == 3) {
    setKDV.quiet = true;
    const std::uint32_t start = ScriptClockAfter(ScriptClockNow(), KDVReal(w[0]));
    if (setKDV.get_string("soundtrack").length() > 0) {
      setKDV.set_float("audio_start", static_cast<double>(start));
      setKDV.set_float("audio_begin", KDVReal(w[1]));
      setKDV.set_float("audio_end", KDVReal(w[2]));
    }
    setKDV.quiet = false;
  }
}

bool StepKDVTimedCommands(const ObjectHandle& setKDV, const String& text, int& scene, int& step, bool backwards,
                          ObjectArray<int>& sceneLengths, int runOption, FlyPathList& paths) {
  const double delay = setKDV.get_float("delay");
  const long long ms = thousandths(delay);
  if (!ScriptSleep(static_cast<unsigned>(std::clamp<long long>(ms, 0, kMaxStepDelayMs)))) return false;

  String block;
  if (scene < 0 || !FindKDVBlock(text, scene, block)) {
    // Going backwards, the player turns to the scene before at its next run.
    if (backwards)
      step = -1;
    else
      next_scene(scene, step);
    return true;
  }

  String value;
  int frames = KDVTrimmedValue(block, "NUMBER_OF_FRAMES", value) ? KDVInt(value) : 1;
  if (FindKeyValue(block, "STEP_THROUGH_EVERY_FRAME", value) || FindKeyValue(block, "STEP_BACK_THROUGH_EVERY_FRAME", value))
    frames = std::max(frames, setKDV.get_int("tot_frames"));
  if (sceneLengths[scene] == 0) sceneLengths[scene] = frames > INT_MIN ? frames - 1 : frames;
  if (!backwards && step >= frames) {
    next_scene(scene, step);
    return true;
  }
  // A scene of one step shows its end state.
  const double t = frames == 1 ? 1.0 : static_cast<double>(step) / (static_cast<double>(frames) - 1.0);

  frame_command(setKDV, block, step, t, backwards, runOption);

  Sk1DArray<String> w;
  if (KDVCommand(block, "ROTATE", w) == 9) {
    const bool cosine = KDVInt(w[8]) != 0;
    double from[4], to[4];
    for (int i = 0; i < 4; ++i) {
      from[i] = KDVReal(w[i]);
      to[i] = KDVReal(w[i + 4]);
    }
    if (held_view("ROTATE", from) && held_view("ROTATE", to)) {
      double v[4];
      for (int i = 0; i < 4; ++i) v[i] = blend_vals(from[i], to[i], t, false, cosine);
      set_view(setKDV, v[0], v[1], v[2], v[3]);
    }
  }
  ViewPose from, to;
  if (KDVCommand(block, "ROTATE_Q", w) == 23 && pose_of("ROTATE_Q", w, 0, from) && pose_of("ROTATE_Q", w, 11, to)) {
    const bool cosine = KDVInt(w[22]) != 0;
    const float s = static_cast<float>(blend_vals(0.0, 1.0, t, false, cosine));
    apply_pose(setKDV, InterpolateViewPose(from, s, to));
  }
  if (!fly_through(setKDV, block, scene, step, backwards, frames, paths)) return true;
  move_step(step, backwards);
  return true;
}
