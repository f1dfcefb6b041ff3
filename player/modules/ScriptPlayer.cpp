#include "player/modules/ScriptPlayer.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "foundation/TextHelpers.h"
#include "platform/MessageBox.h"
#include "player/modules/ModelCheck.h"
#include "player/modules/ModulePaths.h"
#include "player/modules/ObjectArray.h"
#include "player/modules/ObjectHandle.h"
#include "player/modules/ScriptCommands.h"
#include "player/modules/ScriptHolds.h"
#include "player/modules/ScriptStorage.h"
#include "player/modules/Soundtrack.h"
#include "player/modules/ViewScript.h"
#include "player/shell/Startup.h"

namespace {

enum RunOption { kOnce = 0, kCycle = 1, kBounce = 2 };

// The scene count of a script: SCENE_COUNT, held to 0 .. kMaxScenes, 0 without one; -1 when its
// value is no number or not one value, with what is wrong in `wrong`.
int scene_count(const String& text, std::string& wrong) {
  Sk1DArray<String> words;
  const int n = KDVCommand(text, "SCENE_COUNT", words);
  if (n < 0) return 0;
  double count = 0.0;
  if (n == 1 && KDVNumber(words[0], count)) return std::clamp(KDVIntOf(count), 0, kMaxScenes);
  String value;
  FindKDVKey(text, "SCENE_COUNT", value);
  wrong = std::string("its SCENE_COUNT \"") + KDVShownValue(n == 1 ? words[0] : value).c_str() +
          (n == 1 ? std::string("\" is no number") : "\" " + KDVValueCountText(n, 1));
  return -1;
}

// The normalised text of a script handed to the player, or false with the reason it cannot be
// played: a file that cannot be opened or read, or one that holds nothing to play (neither an
// INIT block nor a SCENE_COUNT, a SCENE_COUNT that is refused, or no scenes and no INIT block).
// An empty name is an empty script.
bool read_script(const String& file, String& text, std::string& reason) {
  text = String();
  if (file.length() == 0) return true;
  const int fd = OpenRegularFile(file.c_str(), "view script", reason);
  if (fd < 0) return false;
  ::close(fd);
  text = NormaliseKDVText(ReadStringFromFile(file.c_str()));
  String value;
  const bool init = FindKDVBlock(text, 0, value);
  const bool counted = FindKDVKey(text, "SCENE_COUNT", value);
  if (!init && !counted) {
    reason = "It holds no view script: neither an INIT block nor a SCENE_COUNT.";
    return false;
  }
  std::string wrong;
  const int count = scene_count(text, wrong);
  if (count < 0) {
    reason = "It holds no scenes to play: " + wrong + ".";
    return false;
  }
  if (count == 0 && !init) {
    reason = "It holds nothing to play: its SCENE_COUNT is 0 and it has no INIT block.";
    return false;
  }
  return true;
}

// A step whose wait the user's input ended: the next run takes it up again (the input has had its
// turn), without the instant commands that its scene's start has applied already.
struct CutStep {
  OMobj_id group{};
  int scene = 0, step = 0;
  bool back = false, set = false;
};

CutStep& cut_step() {
  static CutStep cut;
  return cut;
}

// Whether this run takes up the step that was cut; the mark is used once.
bool takes_up_cut_step(OMobj_id group, int scene, int step, bool back) {
  CutStep& cut = cut_step();
  const bool same = cut.set && OMequal_objs(cut.group, group) && cut.scene == scene && cut.step == step && cut.back == back;
  cut.set = false;
  return same;
}

// Whether the user's input, given while a run waited, asked the player for a stop, a new script or
// a pause. The kernel counts what the input wrote as the run's own writes, which bring no run of
// their own: another run takes them up at once.
bool asked_of_player(ObjectHandle& h) { return h.changed("doStop") || h.changed("filename") || h.changed("doPause"); }

// Tells the user, as the model loader tells of a model file it cannot open; whatever plays goes on.
void refuse_script(const ObjectHandle& setKDV, const String& file, const std::string& reason) {
  const ObjectHandle viewer = setKDV.child("viewer_macro", true, true);
  const bool model = path_handle(viewer, "geom_player.georepParam").get_string("filename").length() > 0;
  const std::string text = std::string("The view script \"") + file.c_str() + "\" could not be opened.\n\n" + reason +
                           (model ? "\n\nThe model on show stays open." : "");
  FileRefused(file.c_str(), reason);
  platform::message_box(text.c_str(), "Tavo Model Player");
}

// One run of the script player; true when the user's input, given while it waited (a step's delay
// or a PAUSE), asked something of the player itself that a second run is to do.
bool play_run(OMobj_id id, int mask, int seq) {
  ObjectHandle h(id, mask, seq);
  ObjectHandle kdv = h.child("Set_KDV", true, false);
  const String file = h.get_filename("filename");
  const int option = h.get_int("cycle");
  bool back = h.get_int("backwards") != 0;
  ObjectArray<int> lengths(h.child("scene_lengths"));
  const bool newFile = h.changed("filename") != 0;

  if (h.changed("doStop")) {
    // A script stopped where the view shows nothing of the model is said as one that ended there.
    const bool wasPlaying = h.get_int("isPlaying") != 0;
    cut_step().set = false;
    h.set_int("isPlaying", 0);
    StopSoundtrack();
    FreeKDVPaths(h);
    FreeKDVText(h);
    if (wasPlaying && !newFile) TellIfModelOutOfView(kdv);
    // A new file seen in the same run (at a group's first run every linked value counts as
    // changed) still loads.
    if (!newFile) return false;
  }

  int scene = h.get_int("cur_scene");
  int step = h.get_int("cur_frame");

  if (newFile) {
    String loaded;
    std::string reason;
    if (!read_script(file, loaded, reason)) {
      refuse_script(kdv, file, reason);
      return false;
    }
    cut_step().set = false;
    h.set_int("cur_scene", 1);
    h.set_int("cur_frame", 0);
    h.set_int("isPlaying", 1);
    h.set_int("playControl", 1);
    lengths.resize(0);
    FreeKDVPaths(h);
    StoreKDVText(h, loaded);
    const String text = GetKDVText(h);
    kdv.set_float("pause_until", 0.0);
    kdv.set_float("audio_start", 0.0);
    RestoreScriptCamera(kdv);
    ApplyKDVInstantCommands(kdv, text, 0, true);
    h.set_float("trigger", 0.0);
    return false;
  }

  if (h.get_int("isPlaying") == 0) return false;
  if (h.changed("doPause")) {
    h.set_int("playControl", 0);
    StopSoundtrack();
    return false;
  }
  if (h.changed("rePlay")) h.set_int("playControl", 1);
  if (h.get_int("playControl") == 0) return false;

  const std::uint32_t now = ScriptClockNow();
  const std::uint32_t audioStart = ScriptClockValue(kdv.get_float("audio_start"));
  if (audioStart != 0 && kdv.get_int("enable_audio") != 0 && kdv.get_float("volume") != 0.0 && now >= audioStart) {
    kdv.set_float("audio_start", 0.0);
    const String track = kdv.get_filename("soundtrack");
    // Without a sound output the audio is off for this session, and its toggle shows it; the
    // settings file keeps the user's choice.
    if (!PlaySoundtrack(track.c_str(), kdv.get_float("audio_begin"), kdv.get_float("audio_end"),
                        kdv.get_float("volume"), "PLAY_AUDIO")) {
      OMpush_ctx(kdv.object, 0, 0, 0);
      kdv.set_int("no_sound_output", 1);
      kdv.set_int("enable_audio", 0);
      OMpop_ctx(kdv.object);
    }
  }

  const std::uint32_t pauseUntil = ScriptClockValue(kdv.get_float("pause_until"));
  if (pauseUntil != 0) {
    if (now < pauseUntil) return !ScriptSleep(100) && asked_of_player(h);
    kdv.set_float("pause_until", 0.0);
  }

  const String text = GetKDVText(h);
  FlyPathList* paths = nullptr;
  int count;
  if (lengths.size() == 0) {
    std::string wrong;  // a refused count does not get this far: the script is refused at its load
    count = std::max(scene_count(text, wrong), 0);
    lengths.resize(count);
    paths = new FlyPathList(count, nullptr);
    SetKDVPaths(h, paths);
  } else {
    count = lengths.size();
    paths = GetKDVPaths(h);
    if (paths == nullptr) {
      paths = new FlyPathList(count, nullptr);
      SetKDVPaths(h, paths);
    }
  }

  bool applyAll = true;
  if (scene > count) {
    // Bounce needs a scene to turn in; without one it starts over like Cycle.
    if (option == kBounce && count > 1) {
      scene = count - 1;
      back = true;
      step = lengths[scene];
    } else if (option == kCycle || option == kBounce) {
      scene = 1;
      step = 0;
      back = false;
    } else {
      // Once, and any run option that names none of the three.
      h.set_int("cur_scene", 1);
      h.set_int("cur_frame", 0);
      h.set_int("isPlaying", 0);
      TellIfModelOutOfView(kdv);
      return false;
    }
  }
  if (option == kBounce) {
    if (scene == 0)
      back = false;
    else if (back)
      applyAll = false;
  } else {
    back = false;
  }
  const CutStep taken{id, scene, step, back, true};
  if (!takes_up_cut_step(id, scene, step, back) && step == 0) ApplyKDVInstantCommands(kdv, text, scene, applyAll);
  if (back && step < 0) {
    if (scene <= 1) {
      back = false;
      step = 0;
    } else {
      --scene;
      step = lengths[scene];
    }
  }
  if (!StepKDVTimedCommands(kdv, text, scene, step, back, lengths, option, *paths)) {
    // Nothing moved: the counters stay, and the next run takes the step up again.
    cut_step() = taken;
    return asked_of_player(h);
  }
  h.set_int("cur_scene", scene);
  h.set_int("cur_frame", step);
  h.set_int("backwards", back ? 1 : 0);
  if (h.get_float("trigger") > 1000000.0) h.set_float("trigger", 0.0);
  return false;
}

}  // namespace

int OXUloadKDV(OMobj_id id, int mask, int seq) {
  if (play_run(id, mask, seq)) play_run(id, mask, seq);
  return 1;
}
