#include "player/modules/ScriptCommands.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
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
#include "player/modules/ModelView.h"
#include "player/modules/ModulePaths.h"
#include "player/modules/ScriptHolds.h"
#include "player/modules/SettingsFile.h"
#include "player/modules/ViewPose.h"
#include "player/modules/ViewScript.h"
#include "player/modules/WindowModules.h"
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

// The number of a word (or of a command's whole value); false (the command is passed over, said
// once) when it is no number: a word, "nan", "inf".
bool number(const char* command, const String& word, double& out) {
  if (KDVNumber(word, out)) return true;
  SayScriptLine(std::string(command) + ": \"" + KDVShownValue(word).c_str() + "\" is no number; the command is passed over");
  return false;
}

// The words of the value of command `key` when it has `n` of them; a command of another count
// is passed over, said once.
bool value_words(const char* key, String value, int n, Sk1DArray<String>& words) {
  const int count = KDVWords(value, words);
  if (count == n) return true;
  SayScriptLine(std::string(key) + ": \"" + KDVShownValue(value).c_str() + "\" " + KDVValueCountText(count, n) +
                "; the command is passed over");
  return false;
}

// The words of command `key` in the block, as for value_words.
bool command_words(const String& block, const char* key, int n, Sk1DArray<String>& words) {
  String value;
  return FindKDVKey(block, key, value) && value_words(key, value, n, words);
}

// The number of a command of one value (a comment after it dropped, as after the values of any
// command); false when the command is absent, or is passed over (said once) for a value that is
// no number or for another count of values.
bool command_number(const String& block, const char* key, double& out) {
  Sk1DArray<String> words;
  return command_words(block, key, 1, words) && number(key, words[0], out);
}

// The numbers of `n` words from `first`; false as for `number`.
bool numbers(const char* command, Sk1DArray<String>& words, int first, int n, double* out) {
  for (int i = 0; i < n; ++i)
    if (!number(command, words[first + i], out[i])) return false;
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

// Whether the scale of a panel's view (SET_VIEW, ROTATE) shows the model: at 0 or below it shows
// nothing at all, and the command is passed over, said once.
bool scale_shows(const char* command, const std::string& which, double scale) {
  if (scale > 0.0) return true;
  char value[32];
  std::snprintf(value, sizeof value, "%g", scale);
  SayScriptLine(std::string(command) + ": the " + which + "scale " + value +
                " shows nothing of the model; the command is passed over");
  return false;
}

// The pose of 11 numbers, its rotation made a unit quaternion; false (said once) when one is no
// number or the rotation is none (a quaternion of length 0 or beyond any number). (A pose's scale
// is held to the model's room as its placement is: HoldScriptPose.)
bool pose_of(const char* command, Sk1DArray<String>& words, int first, ViewPose& pose) {
  double d[11];
  if (!numbers(command, words, first, 11, d)) return false;
  const double length = std::sqrt(d[6] * d[6] + d[7] * d[7] + d[8] * d[8] + d[9] * d[9]);
  if (!(length > 0.0) || !std::isfinite(length)) {
    SayScriptLine(std::string(command) + ": the rotation's quaternion has no length that turns; the command is passed over");
    return false;
  }
  for (int k = 0; k < 3; ++k) {
    pose.xlate[k] = static_cast<float>(std::clamp(d[k], -kPathPointMax, kPathPointMax));
    pose.center[k] = static_cast<float>(std::clamp(d[3 + k], -kPathPointMax, kPathPointMax));
  }
  for (int k = 0; k < 4; ++k) pose.rot[k] = static_cast<float>(d[6 + k] / length);
  pose.scale = static_cast<float>(std::clamp(d[10], -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
  return true;
}

// The view's top object placed by a pose. The transform tells the view nothing of its change:
// the view is redrawn as it is for a placement by the panel's values (its redraws held while the
// top object is selected, then let go). With `shown`, the Az-El panel then shows the pose (its
// next change turns from there); the editors that do that must run as they are written to, so
// this is done outside any change context of the caller's.
void apply_pose(const ObjectHandle& setKDV, const ViewPose& pose, bool shown) {
  ObjectHandle viewer = setKDV.child("viewer_macro", true, true);
  ObjectHandle xform = path_handle(viewer, "Iscene.Top.Top.xform");
  if (xform.is_null()) return;
  const int previous = SelectTopObject(viewer);
  ApplyViewPose(pose, xform);
  if (shown) TakeTopObjectPose(viewer, viewer);
  RestoreSelectedObject(viewer, previous);
}

// The Az-El panel shows the pose of the view's top object (after apply_pose without it).
void show_pose(const ObjectHandle& setKDV) {
  ObjectHandle viewer = setKDV.child("viewer_macro", true, true);
  if (path_handle(viewer, "Iscene.Top.Top.xform").is_null()) return;
  const int previous = SelectTopObject(viewer);
  TakeTopObjectPose(viewer, viewer);
  RestoreSelectedObject(viewer, previous);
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
    if (FindKDVKey(block, kFrameKeys[i], value)) which = i;
  if (which < 0) return;
  const int tot = setKDV.get_int("tot_frames");
  // A model without frames has no frame to set.
  if (tot <= 0) return;
  const long long last = tot - 1;
  long long frame = setKDV.get_int("cur_frame");
  bool set = false;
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
      // Every n steps; n of 0 (or no number) never steps.
      double every = 0.0;
      Sk1DArray<String> words;
      const long long n =
          value_words(kFrameKeys[which], value, 1, words) && number(kFrameKeys[which], words[0], every) ? KDVIntOf(every) : 0;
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
      double ends[2];
      if (!value_words("CHANGE_FRAME", value, 2, words) || !numbers("CHANGE_FRAME", words, 0, 2, ends)) break;
      const long long a = std::clamp<long long>(static_cast<long long>(KDVIntOf(ends[0])) - 1, 0, last);
      const long long b = std::clamp<long long>(static_cast<long long>(KDVIntOf(ends[1])) - 1, 0, last);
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
  if (!FindKDVTaggedBlock(block, "FLYTHROUGH", fly)) return true;
  Sk1DArray<String> words;
  double header[5];
  if (!value_words("FLYTHROUGH", StripLineFromString(fly, false), 5, words) || !numbers("FLYTHROUGH", words, 0, 5, header))
    return true;
  const int points = KDVIntOf(header[0]);
  const int spline = KDVIntOf(header[1]);
  const double tilt = HoldScriptValue("FLYTHROUGH", "tilt", header[2], kRollMin, kRollMax);
  const double scale = HoldScriptValue("FLYTHROUGH", "scale", header[3], kScaleMin, kScaleMax);
  SetFlyThroughEye(setKDV, HoldFlyThroughEye(setKDV, header[4], scale));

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
  ObjectHandle player = setKDV.parent().parent().parent();
  FlyPath*& slot = paths[scene];
  if (slot == nullptr) {
    // The path's points lie in the model's room: a path far beyond it shows nothing of the model.
    HeldPathPoints held(player);
    auto* path = new FlyPath(250);
    for (int i = 0; i < points && fly.length() > 0; ++i) {
      double point[3];
      if (!value_words("FLYTHROUGH", StripLineFromString(fly, false), 3, words) ||
          !numbers("FLYTHROUGH", words, 0, 3, point))
        continue;
      held.hold(i + 1, point);
      path->add_point(point[0], point[1], point[2]);
    }
    held.say();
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

// Where a message of this block goes: centred on the view of the main window where the block's
// POSITION and SIZE put it, else where the window is now (a window manager may have moved or
// resized it), held to the screen as the window layer holds it.
static QPoint message_place(const ObjectHandle& setKDV, bool placed) {
  const ObjectHandle player = setKDV.child("viewer_macro", true, true);
  QRect place = window_rect(setKDV);
  if (!placed) ShellPlaceNow(path_handle(player, "ViewUI.Shell"), place);
  return CentredOnView(player, held_window_place(place), 400, 100);
}

void TellIfModelOutOfView(const ObjectHandle& setKDV) {
  if (ModelInView(setKDV.child("viewer_macro", true, true))) return;
  static const char* const kLine = "The model is out of view: Top View brings it back.";
  ConsolePrintf("%s\n", kLine);
  const QPoint at = message_place(setKDV, false);
  if (pFlashMessage != nullptr) pFlashMessage(at.x(), at.y(), 400, 100, 5000, kLine);
}

void ApplyKDVInstantCommands(ObjectHandle& setKDV, const String& text, int scene, bool applyAll) {
  if (scene == 0) ClearScriptLines();  // a script loaded (its INIT block): its lines are said anew
  String block;
  if (scene < 0 || !FindKDVBlock(text, scene, block)) return;
  Sk1DArray<String> w;
  double v[11];

  OMpush_ctx(setKDV.object, 0, 0, 0);
  bool placed = false;
  if (applyAll && command_words(block, "POSITION", 2, w) && numbers("POSITION", w, 0, 2, v)) {
    setKDV.set_int("shell_x", KDVIntOf(v[0]));
    setKDV.set_int("shell_y", KDVIntOf(v[1]));
    placed = true;
  }
  if (applyAll && command_words(block, "SIZE", 2, w) && numbers("SIZE", w, 0, 2, v)) {
    setKDV.set_int("shell_width", KDVIntOf(v[0]));
    setKDV.set_int("shell_height", KDVIntOf(v[1]));
    placed = true;
  }
  OMpop_ctx(setKDV.object);
  // What the script set for its play is no default of the user's (the settings dialog's Write).
  if (placed)
    NoteScriptSetting(ScriptSetting::kWindowPlace, {setKDV.get_float("shell_x"), setKDV.get_float("shell_y"),
                                                    setKDV.get_float("shell_width"), setKDV.get_float("shell_height")});
  OMpush_ctx(setKDV.object, 0, 0, 0);
  const QPoint message = message_place(setKDV, placed);

  if (applyAll && command_words(block, "SET_BGCOL", 3, w) && numbers("SET_BGCOL", w, 0, 3, v)) {
    // Each part of the colour from 0 to 1.
    setKDV.set_float("bg_red", HoldScriptValue("SET_BGCOL", "red", v[0], 0.0, 1.0));
    setKDV.set_float("bg_green", HoldScriptValue("SET_BGCOL", "green", v[1], 0.0, 1.0));
    setKDV.set_float("bg_blue", HoldScriptValue("SET_BGCOL", "blue", v[2], 0.0, 1.0));
    NoteScriptSetting(ScriptSetting::kBackground,
                      {setKDV.get_float("bg_red"), setKDV.get_float("bg_green"), setKDV.get_float("bg_blue")});
  }
  if (applyAll && command_number(block, "FULLSCREEN", v[0]))
    setKDV.set_int("window_fullscreen", KDVIntOf(v[0]));
  if (command_number(block, "SET_FRAME", v[0])) {
    // A state of the model (1 .. its state count); without a model there is none to show.
    const int states = setKDV.get_int("tot_frames");
    if (states <= 0)
      NoteScriptLine("%s: %g: the model has no states; the command is passed over", "SET_FRAME", v[0]);
    else
      setKDV.set_int("cur_frame", KDVIntOf(HoldScriptValue("SET_FRAME", std::trunc(v[0]), 1.0, states)) - 1);
  }
  if (command_number(block, "SET_DELAY", v[0])) {
    setKDV.set_float("delay", HoldScriptValue("SET_DELAY", v[0], kDelayMin, kDelayMax));
    NoteScriptSetting(ScriptSetting::kDelay, {setKDV.get_float("delay")});
  }
  if (applyAll && command_number(block, "AUTOHIDE", v[0]))
    setKDV.set_int("autohide", KDVIntOf(v[0]));
  if (command_words(block, "SET_VIEW", 4, w) && numbers("SET_VIEW", w, 0, 4, v) && scale_shows("SET_VIEW", "", v[2])) {
    HoldScriptView("SET_VIEW", "", v);
    set_view(setKDV, v[0], v[1], v[2], v[3]);
  }
  ViewPose pose;
  const bool posed = command_words(block, "SET_VIEW_Q", 11, w) && pose_of("SET_VIEW_Q", w, 0, pose);
  if (posed) {
    HoldScriptPose("SET_VIEW_Q", "", setKDV, pose);
    apply_pose(setKDV, pose, false);
  }
  if (applyAll) {
    const int n = KDVCommand(block, "PERSPECTIVE", w);
    if (n >= 0) {
      ObjectHandle camera = path_handle(setKDV, "editor.Camera_Editor.GDcamera_edit");
      // Without an angle (or with one that is no angle at all) the camera keeps its own.
      double fov = 0.0;
      if (n > 0 && !(KDVNumber(w[0], fov) && fov > 0.0 && std::isfinite(fov)))
        SayScriptLine(std::string("PERSPECTIVE: \"") + w[0].c_str() + "\" is no angle of view; the camera keeps its own");
      else if (n > 0)
        camera.set_float("fov", HoldScriptValue("PERSPECTIVE", fov, gd::kGDFovMin, gd::kGDFovMax));
      camera.set_int("perspec", 1);
    }
  }
  OMpop_ctx(setKDV.object);
  if (posed) show_pose(setKDV);

  if (applyAll && command_words(block, "SHOW_MESSAGE", 2, w) && pFlashMessage != nullptr &&
      number("SHOW_MESSAGE", w[1], v[0]))
    pFlashMessage(message.x(), message.y(), 400, 100,
                  static_cast<int>(thousandths(HoldScriptValue("SHOW_MESSAGE", v[0], 0.0, kMaxScriptSeconds))), w[0].c_str());
  // A pause in the past (a negative one) ends at the next run, as one of no time does.
  if (command_number(block, "PAUSE", v[0])) {
    const std::uint32_t until = ScriptClockAfter(ScriptClockNow(), HoldScriptValue("PAUSE", v[0], -kMaxScriptSeconds, kMaxScriptSeconds));
    if (OMset_name_real_val(setKDV.object, OMstr_to_name("pause_until"), static_cast<double>(until)) != 1 && !setKDV.quiet)
      ConsolePrintf("[%s] Error setting integer value: %s\n", setKDV.name.c_str(), "pause_until");
  }
  if (applyAll && command_words(block, "PLAY_AUDIO", 3, w) && numbers("PLAY_AUDIO", w, 0, 3, v)) {
    // The sound starts from now on, within the longest wait a script has; its positions lie
    // within what the sound device counts in milliseconds.
    const double delay = HoldScriptValue("PLAY_AUDIO", "delay", v[0], 0.0, kMaxScriptSeconds);
    const double begin = HoldScriptValue("PLAY_AUDIO", "start", v[1], 0.0, kMaxSoundSeconds);
    const double end = HoldScriptValue("PLAY_AUDIO", "end", v[2], 0.0, kMaxSoundSeconds);
    setKDV.quiet = true;
    const std::uint32_t start = ScriptClockAfter(ScriptClockNow(), delay);
    if (setKDV.get_string("soundtrack").length() > 0) {
      setKDV.set_float("audio_start", static_cast<double>(start));
      setKDV.set_float("audio_begin", begin);
      setKDV.set_float("audio_end", end);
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
  double v[23];
  int frames = command_number(block, "NUMBER_OF_FRAMES", v[0]) ? KDVIntOf(v[0]) : 1;
  if (FindKDVKey(block, "STEP_THROUGH_EVERY_FRAME", value) || FindKDVKey(block, "STEP_BACK_THROUGH_EVERY_FRAME", value))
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
  if (command_words(block, "ROTATE", 9, w) && numbers("ROTATE", w, 0, 9, v) && scale_shows("ROTATE", "start ", v[2]) &&
      scale_shows("ROTATE", "end ", v[6])) {
    const bool cosine = KDVIntOf(v[8]) != 0;
    HoldScriptView("ROTATE", "start ", v);
    HoldScriptView("ROTATE", "end ", v + 4);
    double now[4];
    for (int i = 0; i < 4; ++i) now[i] = blend_vals(v[i], v[i + 4], t, false, cosine);
    set_view(setKDV, now[0], now[1], now[2], now[3]);
  }
  ViewPose from, to;
  if (command_words(block, "ROTATE_Q", 23, w) && pose_of("ROTATE_Q", w, 0, from) && pose_of("ROTATE_Q", w, 11, to) &&
      number("ROTATE_Q", w[22], v[22])) {
    HoldScriptPose("ROTATE_Q", "start pose's ", setKDV, from);
    HoldScriptPose("ROTATE_Q", "end pose's ", setKDV, to);
    const bool cosine = KDVIntOf(v[22]) != 0;
    const float s = static_cast<float>(blend_vals(0.0, 1.0, t, false, cosine));
    apply_pose(setKDV, InterpolateViewPose(from, s, to), true);
  }
  if (!fly_through(setKDV, block, scene, step, backwards, frames, paths)) return true;
  move_step(step, backwards);
  return true;
}
