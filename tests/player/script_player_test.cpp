// View scripts played by the player's network: the script player's runs through scenes in the run
// options Once, Cycle and Bounce, stop, pause and resume, the instant commands of a block (window,
// background, frame, delay, message, pause, soundtrack) and the timed commands of a scene's steps
// (model frame, camera turns, fly-through), and the script text and paths it keeps between runs.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <cstdlib>
#include <string>
#include <vector>

#include "model_files.h"
#include "platform/MciSound.h"
#include "player/modules/ScriptCommands.h"
#include "player/modules/ScriptPlayer.h"
#include "player/modules/ScriptStorage.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player_fixture.h"
#include "unshown_dialogs.h"
#include "triangle_book.h"
#include "kit/gd/gd_draw.h"

namespace {

const std::string P = "Application.Playback_TAVO.";
const std::string K = P + "Animator.PlayKDV.";
const std::string S = K + "Set_KDV.";
const std::string XE = P + "Uscene_editor.Track_Editor.GDxform_edit.";
const std::string kFrame = P + "geom_player.GeomRep.CCurrentFrame";
const std::string kTotal = P + "geom_player.GeomRep.CTotalFrames";

std::uint32_t g_clock = 5000;
std::vector<unsigned> g_sleeps;
std::uint32_t fake_now() { return g_clock; }
void fake_sleep(unsigned ms) { g_sleeps.push_back(ms); }

std::vector<std::string> g_flashes;
int flash(int x, int y, int w, int h, int ms, const char* text) {
  g_flashes.push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h) +
                      " " + std::to_string(ms) + " " + text);
  return 1;
}

std::vector<std::string> g_mci;
void listen(const char* command) { g_mci.push_back(command); }

class Scripts : public PlayerNet {
 protected:
  void SetUp() override {
    g_clock = 5000;
    g_sleeps.clear();
    g_flashes.clear();
    g_mci.clear();
    SetScriptClock(&fake_now, &fake_sleep);
    pFlashMessage = &flash;
    platform::set_mci_listener(&listen);
    PlayerNet::SetUp();
    setr(S + "delay", 0.0);
    seti(kTotal, 11);
  }
  void TearDown() override {
    PlayerNet::TearDown();
    SetScriptClock(nullptr, nullptr);
    pFlashMessage = nullptr;
    platform::set_mci_listener(nullptr);
  }
  // Writes the script and hands it to the player, as the script list does.
  void play(const std::string& text, const std::string& name = "s.kdv") {
    sets(P + "Animator.filename", dir.file(name, text));
  }
  // One run of the player, as a count of its pacing loop brings it.
  // One pass of the event loop: the pacing loop counts once, and the player runs once. (The load
  // itself starts the loop, whose first count brings the first run at once.)
  void tick() { uruzuzu::EventLoop::get().process(); }
  // (scene, step) as the last run left them; a 'b' marks a run that ended going backwards.
  std::string state() {
    return std::to_string(geti(K + "cur_scene")) + "." + std::to_string(geti(K + "cur_frame")) +
           (geti(K + "backwards") ? "b" : "");
  }
  std::vector<std::string> ticks(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      tick();
      out.push_back(state());
    }
    return out;
  }
  static double element(const std::string& path, int i) {
    double v = -999.0;
    OMget_rarray_val(at(path), i, &v);
    return v;
  }
  // Where the top object's transform puts point p: (p - centre) . mat + centre + xlate (rows).
  static std::vector<double> placed(const std::vector<double>& p) {
    const std::string xform = P + "Iscene.Top.Top.xform.";
    std::vector<double> out(3);
    for (int j = 0; j < 3; ++j) {
      out[j] = element(xform + "center", j) + element(xform + "xlate", j);
      for (int i = 0; i < 3; ++i) out[j] += (p[i] - element(xform + "center", i)) * element(xform + "mat", 4 * i + j);
    }
    return out;
  }
  // The turn of the top object's transform: its matrix's 3 x 3 part without its scale.
  static std::vector<double> turn() {
    std::vector<double> m(9);
    double k = 0.0;
    for (int i = 0; i < 9; ++i) {
      m[i] = element(P + "Iscene.Top.Top.xform.mat", 4 * (i / 3) + i % 3);
      k += m[i] * m[i];
    }
    for (double& v : m) v /= std::sqrt(k / 3.0);
    return m;
  }
  static void expect_near(const std::vector<double>& got, const std::vector<double>& want, double within,
                          const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], within) << what << " [" << i << "]";
  }
  modelfiles::TempDir dir{"kdv"};
};

using V = std::vector<std::string>;

TEST_F(Scripts, OncePlaysEveryStepOfEveryScenePassesTheMissingOneAndStops) {
  play("SCENE_COUNT 2\nSCENE_1\nNUMBER_OF_FRAMES 2\nCHANGE_FRAME 1 5\nSCENE_1_END\n"
       "SCENE_2\nNUMBER_OF_FRAMES 2\nCHANGE_FRAME 9 7\nSCENE_2_END\n");
  std::vector<int> frames = {geti(kFrame)};
  for (int i = 1; i < 8; ++i) {
    ASSERT_EQ(geti(K + "isPlaying"), 1) << i;
    tick();
    frames.push_back(geti(kFrame));
  }
  EXPECT_EQ(geti(K + "isPlaying"), 0);
  EXPECT_EQ(geti(K + "cur_scene"), 1);
  EXPECT_EQ(geti(K + "cur_frame"), 0);
  EXPECT_EQ(frames, (std::vector<int>{0, 4, 4, 8, 6, 6, 6, 6}));
  // Every run but the end of the pass waits one step delay.
  EXPECT_EQ(g_sleeps.size(), 7u);
}

TEST_F(Scripts, CycleStartsOverWithTheFirstScenesInstantCommands) {
  seti(P + "control_panelUI.RunOption_KDV.selectedItem", 1);
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 2\nSIZE 300 200\nSCENE_1_END\n");
  EXPECT_EQ(state(), "1.1");
  EXPECT_EQ(ticks(3), (V{"1.2", "2.0", "3.0"}));
  seti(P + "ViewUI.Shell.width", 10);
  EXPECT_EQ(ticks(2), (V{"1.1", "1.2"}));
  EXPECT_EQ(geti(P + "ViewUI.Shell.width"), 300);
  EXPECT_EQ(geti(K + "isPlaying"), 1);
}

TEST_F(Scripts, BounceRunsTheScenesBackwardsWithOnlyTheAlwaysCommandsAndTurnsAtTheFirst) {
  seti(P + "control_panelUI.RunOption_KDV.selectedItem", 2);
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nSIZE 300 200\nSET_DELAY 0\nSCENE_1_END\n");
  std::vector<std::string> seen;
  for (int i = 0; i < 10; ++i) {
    if (i == 0) {
      seen.push_back(state() + (geti(P + "ViewUI.Shell.width") == 300 ? " entering" : "") +
                     (getr(S + "delay") == 0.0 ? " always" : ""));
      continue;
    }
    seti(P + "ViewUI.Shell.width", 10);
    setr(S + "delay", 0.001);
    std::string st = ticks(1)[0];
    seen.push_back(st + (geti(P + "ViewUI.Shell.width") == 300 ? " entering" : "") +
                   (getr(S + "delay") == 0.0 ? " always" : ""));
  }
  EXPECT_EQ(seen, (V{"1.1 entering always", "1.2", "1.3", "2.0", "3.0", "1.1b", "1.0b", "1.-1b always", "1.1", "1.2"}));
}

TEST_F(Scripts, BounceWalksBackPastAMissingScene) {
  seti(P + "control_panelUI.RunOption_KDV.selectedItem", 2);
  play("SCENE_COUNT 3\nSCENE_1\nNUMBER_OF_FRAMES 2\nSCENE_1_END\nSCENE_3\nNUMBER_OF_FRAMES 2\nSCENE_3_END\n");
  EXPECT_EQ(state(), "1.1");
  EXPECT_EQ(ticks(13), (V{"1.2", "2.0", "3.0", "3.1", "3.2", "4.0", "5.0", "3.0b", "3.-1b", "2.-1b", "1.0b",
                          "1.-1b", "1.1"}));
}

// A script that cannot be opened or holds nothing to play is refused with a message box (printed
// on standard error in tests), once; the script that plays goes on. An empty name (a selection
// of -1) is no error: it is an empty script, which ends the playing at its first run.
TEST_F(Scripts, AScriptThatCannotBePlayedIsRefusedAndWhatPlaysGoesOn) {
  close_dialogs_unshown();
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 50\nSCENE_1_END\n", "good.kdv");
  ticks(2);
  const struct {
    const char* what;
    std::string file, reason;
  } cases[] = {
      {"missing", dir.path() + "/missing.kdv", "No such file or directory."},
      {"a folder", dir.path(), "It is a folder, not a view script."},
      {"empty", dir.file("empty.kdv", ""), "The file is empty."},
      {"junk", dir.file("junk.kdv", std::string("\x7f\x01" "ELF\0\x02 SCENE_1\n", 16)),
       "It holds no view script: neither an INIT block nor a SCENE_COUNT."},
      {"a count that is no number",
       dir.file("many.kdv", "INIT\nSET_FRAME 1\nINIT_END\nSCENE_COUNT many\nSCENE_1\nSCENE_1_END\n"),
       "It holds no scenes to play: its SCENE_COUNT \"many\" is no number."},
      {"a count of two values", dir.file("two.kdv", "SCENE_COUNT 1 2\nSCENE_1\nSCENE_1_END\n"),
       "It holds no scenes to play: its SCENE_COUNT \"1 2\" holds 2 values where 1 is asked for."},
      {"no scenes and no INIT block", dir.file("none.kdv", "SCENE_COUNT 0\nSCENE_1\nSCENE_1_END\n"),
       "It holds nothing to play: its SCENE_COUNT is 0 and it has no INIT block."},
  };
  for (const auto& c : cases) {
    const int step = geti(K + "cur_frame");
    testing::internal::CaptureStderr();
    sets(P + "Animator.filename", c.file);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Tavo Model Player: The view script \"" + c.file + "\" could not be opened. " + c.reason + "\n")
        << c.what;
    EXPECT_EQ(geti(K + "isPlaying"), 1) << c.what;
    tick();
    EXPECT_EQ(geti(K + "cur_frame"), step + 1) << c.what << ": the script on show plays on";
  }
  sets(P + "Animator.filename", "");
  tick();
  EXPECT_EQ(geti(K + "isPlaying"), 0) << "an empty script ends at its first run";
  // A bouncing script without scenes starts over rather than turning into its INIT block.
  seti(P + "control_panelUI.RunOption_KDV.selectedItem", 2);
  play("INIT\nSIZE 300 200\nINIT_END\n");
  seti(P + "ViewUI.Shell.width", 10);
  ticks(3);
  EXPECT_EQ(geti(P + "ViewUI.Shell.width"), 10);
  EXPECT_EQ(geti(K + "isPlaying"), 1);
}

TEST_F(Scripts, StopPauseAndResume) {
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 5\nSCENE_1_END\n");
  EXPECT_EQ(ticks(1), V{"1.2"});
  seti(K + "doPause", 1);
  EXPECT_EQ(geti(K + "playControl"), 0);
  EXPECT_EQ(geti(P + "Animator.loop_kdv.run"), 0) << "the pacing loop stops";
  EXPECT_EQ(ticks(2), (V{"1.2", "1.2"})) << "paused: nothing moves";
  seti(K + "rePlay", 1);
  EXPECT_EQ(geti(K + "playControl"), 1);
  // The resuming run steps, and so does the first count of the restarted loop.
  EXPECT_EQ(state(), "1.4");

  EXPECT_EQ(geti(K + "hasFilePtr"), 1);
  EXPECT_EQ(geti(K + "hasArcPtr"), 1);
  g_mci.clear();
  seti(P + "ViewUI.FlipbookControls.Stop_KDV.do", 1);
  EXPECT_EQ(geti(K + "isPlaying"), 0);
  EXPECT_EQ(g_mci, (V{"stop sndtrkfile", "close sndtrkfile"}));
  EXPECT_EQ(geti(K + "hasFilePtr"), 0);
  EXPECT_EQ(geti(K + "hasArcPtr"), 0);
  EXPECT_EQ(geti(K + "cur_frame"), 4) << "the counters keep their values";
  // A second stop frees nothing more.
  seti(P + "ViewUI.FlipbookControls.Stop_KDV.do", 1);
  EXPECT_EQ(geti(K + "hasFilePtr"), 0);
}

// The message is centred on the 3-D view of the window as the block places it: the window less
// the button bar (39 pixels) at its bottom.
TEST_F(Scripts, InstantCommandsPlaceTheWindowSetTheSceneAndFlashAMessageOnTheViewsMiddle) {
  play("INIT\nPOSITION 100 50\nSIZE 300 200\nSET_BGCOL 0.25 0.5 1\nFULLSCREEN 1\nAUTOHIDE 1\nSET_FRAME 4\n"
       "SET_DELAY 0.5\nPERSPECTIVE\nSHOW_MESSAGE 'Two words' 2.5\nINIT_END\n");
  EXPECT_EQ(geti(P + "ViewUI.Shell.x"), 100);
  EXPECT_EQ(geti(P + "ViewUI.Shell.y"), 50);
  EXPECT_EQ(geti(P + "ViewUI.Shell.width"), 300);
  EXPECT_EQ(geti(P + "ViewUI.Shell.height"), 200);
  EXPECT_FLOAT_EQ(element(P + "Iscene.View.View.back_col", 1), 0.5f);
  EXPECT_FLOAT_EQ(element(P + "Iscene.View.View.back_col", 2), 1.0f);
  EXPECT_EQ(geti(P + "window_fullscreen"), 1);
  EXPECT_EQ(geti(P + "autohide"), 1);
  EXPECT_EQ(geti(kFrame), 3);
  EXPECT_DOUBLE_EQ(getr(S + "delay"), 0.5);
  EXPECT_EQ(geti(P + "Uscene_editor.Camera_Editor.GDcamera_edit.perspec"), 1);
  EXPECT_DOUBLE_EQ(getr(P + "Uscene_editor.Camera_Editor.GDcamera_edit.fov"), 45.0) << "without an angle it keeps its own";
  setr(S + "delay", 0.0);
  play("SCENE_COUNT 1\nSCENE_1\nSIZE 601 401\nSHOW_MESSAGE Done 2\nSCENE_1_END\n", "m.kdv");
  EXPECT_EQ(g_flashes, (V{"100,80 400x100 2500 Two words", "200,181 400x100 2000 Done"}));
}

TEST_F(Scripts, SetFrameIsOneBasedAndSetViewTurnsTheModel) {
  play("INIT\nSET_VIEW 90 30 2 0\nINIT_END\n");
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 90.0, 1e-6);
  EXPECT_NEAR(getr(P + "Az_El.elevVal"), 30.0, 1e-6);
  EXPECT_NEAR(getr(P + "Az_El.scaleVal"), 2.0, 1e-6);
  EXPECT_DOUBLE_EQ(getr(P + "Uscene_editor.Camera_Editor.GDcamera_edit.from_z"), 12.0);
  setr(P + "Az_El.aziVal", 10.0);
  play("INIT\nSET_VIEW_Q 1 2 3 0 0 0 0 0 0 1 2\nINIT_END\n", "q.kdv");
  // Seen from the top, as the panel then shows.
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 180.0, 1e-4);
  EXPECT_NEAR(getr(P + "Az_El.elevVal"), 90.0, 1e-4);
  expect_near(placed({0, 0, 0}), {1, 2, 3}, 1e-4, "the origin");
  expect_near(placed({1, 0, 0}), {3, 2, 3}, 1e-4, "x");
  // SET_VIEW_Q is another command than SET_VIEW: written before it, it hides nothing.
  play("INIT\nSET_VIEW_Q 1 2 3 0 0 0 0 0 0 1 2\nSET_VIEW 80 30 2 0\nINIT_END\n", "qv.kdv");
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 80.0, 1e-6);
  play("INIT\nSET_FRAME 1\nINIT_END\n", "f.kdv");
  EXPECT_EQ(geti(S + "cur_frame"), 0);
}

// Numbers are read as numbers: one beyond its range is held with a line; a word, "nan" or "inf"
// refuses its command with a line. A command counts only where a line begins with it as a whole
// word: never inside a message's text.
TEST_F(Scripts, NumbersAreHeldOrRefusedAndCommandsAreWholeWords) {
  const std::string track = dir.file("track.wav", modelfiles::wav(100));
  struct Case {
    const char* what;
    const char* init;
    std::function<double()> read;
    double want;
    const char* line;  // what the console says; empty: nothing
  };
  const auto back = [] { return element(P + "Iscene.View.View.back_col", 0); };
  const auto value = [](const std::string& path) { return [path] { return getr(path); }; };
  const Case cases[] = {
      {"a state past the last", "SET_FRAME 1e9\n", value(kFrame), 10, "SET_FRAME: 1e+09 is out of its range; held to 11\n"},
      {"a state that is no number", "SET_FRAME nan\n", value(kFrame), 3,
       "SET_FRAME: \"nan\" is no number; the command is passed over\n"},
      {"a colour of words", "SET_BGCOL red green blue\n", back, 0.0,
       "SET_BGCOL: \"red\" is no number; the command is passed over\n"},
      {"a colour with one word", "SET_BGCOL 1 green 1\n", back, 0.0,
       "SET_BGCOL: \"green\" is no number; the command is passed over\n"},
      {"a delay far too long", "SET_DELAY 1e9\n", value(S + "delay"), 3.0, "SET_DELAY: 1e+09 is out of its range; held to 3\n"},
      {"a pause after a message that names it", "SHOW_MESSAGE 'Pumping PAUSED for maintenance' 8\nPAUSE 6\n",
       value(S + "pause_until"), 11000.0, ""},
      {"a pause only inside a message", "SHOW_MESSAGE 'PAUSE 6' 8\n", value(S + "pause_until"), 0.0, ""},
      {"a sound far off", "PLAY_AUDIO 1e300 -5 1e300\n", value(S + "audio_start"), 5000.0 + 3600000.0,
       "PLAY_AUDIO: the delay 1e+300 is out of its range; held to 3600\nPLAY_AUDIO: the start -5 is out of its range; held "
       "to 0\nPLAY_AUDIO: the end 1e+300 is out of its range; held to 4.29497e+06\n"},
      {"a sound start that is no number", "PLAY_AUDIO inf 10 20\n", value(S + "audio_start"), 0.0,
       "PLAY_AUDIO: \"inf\" is no number; the command is passed over\n"},
      {"a number with a decimal comma", "SET_DELAY 0,5\n", value(S + "delay"), 0.0,
       "SET_DELAY: \"0,5\" is no number; the command is passed over\n"},
      {"a number run into a word", "SET_DELAY 2abc\n", value(S + "delay"), 0.0,
       "SET_DELAY: \"2abc\" is no number; the command is passed over\n"},
      {"values parted by tabs", "SET_BGCOL 1\t0\t0.5\n", back, 1.0, ""},
  };
  sets(P + "Animator.soundtrack", track);
  for (const Case& c : cases) {
    seti(kFrame, 3);
    setr(S + "delay", 0.0);
    testing::internal::CaptureStdout();
    play(std::string("INIT\n") + c.init + "INIT_END\n", std::string(c.what) + ".kdv");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(c.read(), c.want) << c.what;
    EXPECT_EQ(out, c.line) << c.what;
  }
  ASSERT_EQ(g_flashes.size(), 2u);
  EXPECT_NE(g_flashes[0].find(" 400x100 8000 Pumping PAUSED for maintenance"), std::string::npos) << g_flashes[0];
  EXPECT_NE(g_flashes[1].find(" 400x100 8000 PAUSE 6"), std::string::npos) << g_flashes[1];
  setr(S + "delay", 0.0);
  // A scene's count of steps is a number too: ten steps.
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 1e1\nSCENE_1_END\n", "steps.kdv");
  EXPECT_EQ(ticks(9), (V{"1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8", "1.9", "1.10"}));
}

// A comment ("#" and what follows it on the line) ends the values of every command: a script
// whose command lines end in comments plays as the one without them, step by step, and says the
// same (nothing).
TEST_F(Scripts, ACommentAfterACommandsValuesChangesNothingOfWhatPlays) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  sets(P + "Animator.soundtrack", dir.file("track.wav", modelfiles::wav(100)));
  // "%" marks where the comment goes; each script is played without it and with it.
  const char* const scripts[] = {
      "SCENE_COUNT 1%\nSCENE_1\nNUMBER_OF_FRAMES 3%\nSCENE_1_END\n",
      "INIT\nPOSITION 100 50%\nSIZE 300 200%\nSET_BGCOL 0.25 0.5 1%\nINIT_END\n",
      "INIT\nFULLSCREEN 1%\nAUTOHIDE 1%\nINIT_END\n",
      "INIT\nSET_FRAME 4%\nSET_DELAY 0.05%\nINIT_END\n",
      "INIT\nSET_VIEW 90 30 2 0%\nPERSPECTIVE 30%\nSHOW_MESSAGE 'Scene #1' 2.5%\nINIT_END\n",
      "INIT\nSET_VIEW_Q 1 2 3 0 0 0 0 0 0.7071068 0.7071068 2%\nINIT_END\n",
      "SCENE_COUNT 1%\nSCENE_1\nNUMBER_OF_FRAMES 4%\nPAUSE 2%\nPLAY_AUDIO 1 0 0.05%\nSCENE_1_END\n",
      "SCENE_COUNT 1%\nSCENE_1\nNUMBER_OF_FRAMES 4%\nSTEP_THROUGH_EVERY_FRAME%\nSCENE_1_END\n",
      "SCENE_COUNT 1%\nSCENE_1\nNUMBER_OF_FRAMES 4%\nSTEP_EVERY 2%\nSCENE_1_END\n",
      "SCENE_COUNT 1%\nSCENE_1\nNUMBER_OF_FRAMES 4%\nSTEP_BACK_EVERY 1%\nSCENE_1_END\n",
      "SCENE_COUNT 1%\nSCENE_1\nNUMBER_OF_FRAMES 4%\nCHANGE_FRAME 2 8%\nSCENE_1_END\n",
      "SCENE_COUNT 1%\nSCENE_1\nNUMBER_OF_FRAMES 3%\nROTATE 0 0 1 0 90 30 2 10 1%\nSCENE_1_END\n",
      "SCENE_COUNT 1%\nSCENE_1\nNUMBER_OF_FRAMES 3%\nROTATE_Q 0 0 0 0 0 0 0 0 0 1 1 4 0 0 0 0 0 0 0.7071068 0 "
      "0.7071068 2 0%\nSCENE_1_END\n",
      "SCENE_COUNT 1%\nSCENE_1\nNUMBER_OF_FRAMES 4%\nFLYTHROUGH\n3 0 0 1 5%\n0 0 0%\n10 0 0%\n20 5 0%\nFLYTHROUGH_END\n"
      "SCENE_1_END\n",
  };
  const auto replaced = [](std::string text, const std::string& comment) {
    for (std::size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, comment);
    return text;
  };
  // What the player shows and says over the first steps of a script.
  int n = 0;
  const auto played = [&](const std::string& text, const std::string& name) {
    // From the same start: the view from the top, the window as it was, sound on.
    play("INIT\nSET_VIEW 180 90 1 0\nINIT_END\n", "top " + std::to_string(++n) + ".kdv");
    seti(S + "window_fullscreen", 0);
    seti(S + "autohide", 0);
    seti(S + "enable_audio", 1);
    seti(kFrame, 3);
    setr(S + "delay", 0.0);
    g_clock = 5000;
    g_flashes.clear();
    g_mci.clear();
    testing::internal::CaptureStdout();
    play(text, name);
    std::string seen;
    for (int step = 0; step < 4; ++step) {
      if (step > 0) {
        g_clock += 1500;
        tick();
      }
      seen += state() + " frame " + std::to_string(geti(kFrame)) + " delay " + std::to_string(getr(S + "delay"));
      for (const char* value : {"shell_x", "shell_y", "shell_width", "shell_height", "window_fullscreen", "autohide"})
        seen += " " + std::to_string(geti(S + value));
      for (const char* value : {"pause_until", "audio_start", "bg_red", "bg_green", "bg_blue", "fov"})
        seen += " " + std::to_string(getr(S + value));
      for (const char* value : {"aziVal", "elevVal", "scaleVal", "rollVal"})
        seen += " " + std::to_string(getr(P + "Az_El." + value));
      for (int i = 0; i < 16; ++i) seen += " " + std::to_string(element(P + "Iscene.Top.Top.xform.mat", i));
      for (int i = 0; i < 3; ++i) seen += " " + std::to_string(element(P + "Iscene.Top.Top.xform.xlate", i));
      seen += "\n";
    }
    for (const std::string& flash : g_flashes) seen += flash + "\n";
    for (const std::string& command : g_mci) seen += command + "\n";
    return seen + testing::internal::GetCapturedStdout();
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(replaced(script, " # note 7"));
    const std::string plain = played(replaced(script, ""), "plain.kdv");
    EXPECT_EQ(played(replaced(script, " # note 7"), "noted.kdv"), plain);
    EXPECT_EQ(played(replaced(script, "\t#7 and 8"), "tabbed.kdv"), plain);
  }
}

TEST_F(Scripts, APauseHoldsTheScriptUntilTheClockReachesIt) {
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nPAUSE 2\nSCENE_1_END\n");
  EXPECT_EQ(state(), "1.1") << "the run that starts the scene also steps";
  EXPECT_DOUBLE_EQ(getr(S + "pause_until"), 7000.0);
  g_sleeps.clear();
  g_clock += 1999;
  EXPECT_EQ(ticks(2), (V{"1.1", "1.1"}));
  EXPECT_EQ(g_sleeps, (std::vector<unsigned>{100, 100}));
  g_clock += 1;
  EXPECT_EQ(ticks(1), V{"1.2"});
  EXPECT_DOUBLE_EQ(getr(S + "pause_until"), 0.0);
  // A pause in the past is cleared at the next run; a new file starts without one.
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nPAUSE -1\nSCENE_1_END\n", "p.kdv");
  EXPECT_EQ(state(), "1.1");
  EXPECT_EQ(ticks(1), V{"1.2"});
  setr(S + "pause_until", 99999.0);
  play("SCENE_COUNT 1\n", "q.kdv");
  EXPECT_DOUBLE_EQ(getr(S + "pause_until"), 0.0);
}

TEST_F(Scripts, ScheduledSoundStartsOnceAudioIsOnAndTheClockHasComeAndNeverWithoutASoundtrack) {
  const std::string script = "SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 9\nPLAY_AUDIO 1 10 20\nSCENE_1_END\n";
  const std::string audio = "Application.SystemInformation.VolumeInfo.HandleAudio.";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  play(script);
  EXPECT_DOUBLE_EQ(getr(S + "audio_start"), 0.0) << "no soundtrack: nothing scheduled";

  const std::string track = dir.file("track.wav", modelfiles::wav(100));
  sets(P + "Animator.soundtrack", track);
  seti(audio + "enable", 0);
  setr(audio + "volume", 0.5);
  play(script, "t.kdv");
  EXPECT_DOUBLE_EQ(getr(S + "audio_start"), 6000.0);
  g_clock += 2000;
  g_mci.clear();
  ticks(1);
  EXPECT_TRUE(g_mci.empty()) << "audio off: the start stays pending";
  seti(audio + "enable", 1);
  g_mci.clear();
  ticks(1);
  ASSERT_GE(g_mci.size(), 3u);
  EXPECT_EQ(g_mci[2], "open " + track + " type waveaudio alias sndtrkfile");
  EXPECT_EQ(g_mci.back().rfind("play sndtrkfile from 10000 to ", 0), 0u) << g_mci.back();
  EXPECT_DOUBLE_EQ(getr(S + "audio_start"), 0.0);

  // A stretch that a 10 s track cannot play as asked is said when it starts (played on the sound
  // library's silent output: the track's length is known).
  sets(P + "Animator.soundtrack", dir.file("ten.wav", modelfiles::wav(10000)));
  const struct {
    const char* stretch;
    const char* line;
  } stretches[] = {
      {"0 20 5", "PLAY_AUDIO: the start 20 s lies past the soundtrack's end (10 s); nothing plays\n"},
      {"0 5 2", "PLAY_AUDIO: the end 2 s comes before the start 5 s; nothing plays\n"},
      {"0 2 30", "PLAY_AUDIO: the end 30 s lies past the soundtrack's end; it plays to 10 s\n"},
      {"0 2 5", ""},
  };
  for (const auto& c : stretches) {
    play(std::string("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 9\nPLAY_AUDIO ") + c.stretch + "\nSCENE_1_END\n",
         std::string("stretch ") + c.stretch + ".kdv");
    testing::internal::CaptureStdout();
    ticks(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.stretch;
  }
}

// A sound that finds no sound output turns the audio off for the session: "Enable Audio" shows
// unticked, and the console says why once. With an output the toggle stays ticked.
TEST_F(Scripts, ASoundWithoutASoundOutputTurnsTheAudioOff) {
  const std::string toggle = P + "control_panelUI.audio_toggle.set";
  const std::string script = "SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 9\nPLAY_AUDIO 0 0 1\nSCENE_1_END\n";
  sets(P + "Animator.soundtrack", dir.file("track.wav", modelfiles::wav(1000)));
  const auto sound = [&](const char* driver, const std::string& name) {
    setenv("SDL_AUDIODRIVER", driver, 1);
    play(script, name);
    testing::internal::CaptureStdout();
    ticks(2);
    return testing::internal::GetCapturedStdout();
  };
  ASSERT_EQ(geti(toggle), 1);
  EXPECT_EQ(sound("dummy", "with.kdv"), "");
  EXPECT_TRUE(platform::sound_state().playing);
  EXPECT_EQ(geti(toggle), 1);
  EXPECT_EQ(sound("no such output", "without.kdv"), "No sound output could be opened: the soundtrack is off.\n");
  EXPECT_FALSE(platform::sound_state().open);
  EXPECT_EQ(geti(toggle), 0);
  EXPECT_EQ(geti("Application.SystemInformation.VolumeInfo.HandleAudio.enable"), 0);
  // The settings written now keep what the user chose (sound on), not this session's state;
  // sound the user turns off is written off.
  const auto written_audio = [&] {
    seti(P + "configureUI.config_options.accept", 1);
    std::ifstream in(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Selkora/TAVO Player/configuration.xml");
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = xml.find("<Audio ");
    return at == std::string::npos ? xml : xml.substr(at, xml.find(" Volume", at) - at);
  };
  EXPECT_EQ(written_audio(), "<Audio Enable=\"true\"");
  // Ticked again: the sound plays once an output is there.
  seti(toggle, 1);
  EXPECT_EQ(sound("dummy", "again.kdv"), "");
  EXPECT_TRUE(platform::sound_state().playing);
  EXPECT_EQ(geti(toggle), 1);
  seti(toggle, 0);
  EXPECT_EQ(written_audio(), "<Audio Enable=\"false\"");
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST_F(Scripts, FrameCommandsSetTheModelFrameAcrossTheScene) {
  struct Case {
    const char* what;
    int option;
    int total;
    int start;
    const char* scene;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {"through every frame widens the scene to the model", 0, 11, 0, "NUMBER_OF_FRAMES 5\nSTEP_THROUGH_EVERY_FRAME\n",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"through every frame over more steps", 0, 11, 0, "NUMBER_OF_FRAMES 21\nSTEP_THROUGH_EVERY_FRAME\n",
       {0, 1, 1, 2, 2}},
      {"back through every frame", 0, 5, 0, "STEP_BACK_THROUGH_EVERY_FRAME\n", {4, 3, 2, 1, 0}},
      {"change frame backwards", 0, 10, 0, "NUMBER_OF_FRAMES 4\nCHANGE_FRAME 5 2\n", {4, 3, 2, 1}},
      {"change frame held to the model", 0, 10, 0, "NUMBER_OF_FRAMES 2\nCHANGE_FRAME 0 99\n", {0, 9}},
      {"step every 3 stops at the last frame", 0, 3, 0, "NUMBER_OF_FRAMES 9\nSTEP_EVERY 3\n", {0, 0, 1, 1, 1, 2, 2, 2, 2}},
      {"step every 0 never steps", 0, 3, 1, "NUMBER_OF_FRAMES 3\nSTEP_EVERY 0\n", {1, 1, 1}},
      {"step back every 1 in Cycle jumps to the last frame", 1, 6, 0, "NUMBER_OF_FRAMES 3\nSTEP_BACK_EVERY 1\n",
       {5, 4, 3}},
      {"only the first present frame command acts", 0, 10, 7, "NUMBER_OF_FRAMES 3\nSTEP_EVERY 5\nCHANGE_FRAME 1 3\n",
       {7, 7, 7}},
      {"a model without frames", 0, 0, 2, "NUMBER_OF_FRAMES 2\nCHANGE_FRAME 1 3\n", {2, 2}},
      {"a scene of one step shows its end", 0, 10, 0, "CHANGE_FRAME 2 6\n", {5}},
  };
  for (const Case& c : cases) {
    seti(P + "control_panelUI.RunOption_KDV.selectedItem", c.option);
    seti(kTotal, c.total);
    seti(kFrame, c.start);
    play(std::string("SCENE_COUNT 1\nSCENE_1\n") + c.scene + "SCENE_1_END\n", std::string(c.what) + ".kdv");
    std::vector<int> frames = {geti(kFrame)};
    for (std::size_t i = 1; i < c.frames.size(); ++i) {
      tick();
      frames.push_back(geti(kFrame));
    }
    EXPECT_EQ(frames, c.frames) << c.what;
  }
}

TEST_F(Scripts, RotateTurnsTheCameraFromStartToEndViewAndRotateQBlendsPoses) {
  play("SCENE_COUNT 2\nSCENE_1\nNUMBER_OF_FRAMES 3\nROTATE 0 0 1 0 90 0 1 0 1\nSCENE_1_END\n"
       "SCENE_2\nNUMBER_OF_FRAMES 2\nROTATE_Q 0 0 0 0 0 0 0 0 0 1 1 4 0 0 0 0 0 0 0.7071068 0 0.7071068 2 0\n"
       "SCENE_2_END\n", "r.kdv");
  std::vector<double> azimuths;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      setr(P + "Uscene_editor.Camera_Editor.GDcamera_edit.from_z", 30.0);
      tick();
    }
    azimuths.push_back(getr(P + "Az_El.aziVal"));
    EXPECT_DOUBLE_EQ(getr(P + "Uscene_editor.Camera_Editor.GDcamera_edit.from_z"), 12.0);
  }
  EXPECT_NEAR(azimuths[0], 0.0, 1e-6);
  EXPECT_NEAR(azimuths[1], 45.0, 1e-6) << "the cosine blend is half-way at the middle step too";
  EXPECT_NEAR(azimuths[2], 90.0, 1e-6);
  ticks(3);  // the waiting run, then scene 2's two steps
  // The end pose: translation (4, 0, 0), a quarter turn about y, scale 2.
  expect_near(placed({0, 0, 0}), {4, 0, 0}, 1e-4, "the origin");
  EXPECT_NEAR(element(P + "Iscene.Top.Top.xform.mat", 2), -2.0, 1e-5);
  EXPECT_NEAR(element(P + "Iscene.Top.Top.xform.mat", 0), 0.0, 1e-5);
  // The panel shows it: a quarter turn about y is seen from the side.
  EXPECT_NEAR(getr(P + "Az_El.elevVal"), 0.0, 1e-3);
}

// A pose set by its quaternion shows on the Az-El panel, near top-down too, and the next turn of
// the panel's ring turns from that pose, not from what the panel showed before.
TEST_F(Scripts, TheAzElPanelShowsAQuaternionPoseAndTurnsFromIt) {
  trianglebook::load(dir, P);
  // The turns of (azimuth, elevation) 150, 80 and 195, 80, placed by the panel's own values.
  play("INIT\nSET_VIEW 195 80 1 0\nINIT_END\n", "turned.kdv");
  const std::vector<double> turned = turn();
  play("INIT\nSET_VIEW 150 80 1 0\nINIT_END\n", "seen.kdv");
  const std::vector<double> seen = turn();
  // The quaternion of that turn (the matrix holds it column by column).
  const auto a = [&](int r, int c) { return seen[3 * c + r]; };
  const double w = std::sqrt(1.0 + a(0, 0) + a(1, 1) + a(2, 2)) / 2.0;
  ASSERT_GT(w, 0.1);
  const double q[4] = {(a(2, 1) - a(1, 2)) / (4 * w), (a(0, 2) - a(2, 0)) / (4 * w), (a(1, 0) - a(0, 1)) / (4 * w), w};
  // The panel shows something else; the quaternion pose sets the turn.
  setr(P + "Az_El.aziVal", 135.0);
  setr(P + "Az_El.elevVal", 30.0);
  char pose[200];
  std::snprintf(pose, sizeof pose, "INIT\nSET_VIEW_Q 0 0 0 0 0 0 %.9f %.9f %.9f %.9f 1\nINIT_END\n", q[0], q[1], q[2], q[3]);
  play(pose, "pose.kdv");
  expect_near(turn(), seen, 1e-5, "the pose's turn");
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 150.0, 1e-3);
  EXPECT_NEAR(getr(P + "Az_El.elevVal"), 80.0, 1e-3);
  EXPECT_NEAR(getr(P + "Az_El.rollVal"), 0.0, 1e-3);
  // The point the pose shows in the view's middle, about which the panel turns.
  std::vector<double> centre(3);
  for (int k = 0; k < 3; ++k) centre[k] = element(P + "Iscene.Top.Top.xform.center", k);
  expect_near(placed(centre), {0, 0, 0}, 1e-4, "the middle");
  // A click on the ring: 45 degrees on from the pose, about the same middle.
  setr(P + "Az_El.aziVal", 195.0);
  expect_near(turn(), turned, 1e-5, "turned on");
  expect_near(placed(centre), {0, 0, 0}, 1e-4, "the middle stays");
}

// A turn from (180, 60) to (270, 30) on a model read as the loader reads it ends level: the
// model's z axis stays in the screen's vertical plane, pointing up, and the placement is the
// panel's convention Rz(180 - azimuth) . Rx(elevation - 90) at the fitted scale, once.
TEST_F(Scripts, RotateEndsLevelOnALoadedModel) {
  trianglebook::load(dir, P);
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nROTATE 180 60 1 0 270 30 1 0 0\nSCENE_1_END\n", "level.kdv");
  ticks(2);
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 270.0, 1e-4);
  EXPECT_NEAR(getr(P + "Az_El.elevVal"), 30.0, 1e-4);
  GDview* view = static_cast<GDview*>(GDget_local(at(P + "Iscene.View.View"), nullptr));
  ASSERT_NE(view, nullptr);
  std::vector<gd::DrawItem> items;
  gd::collect_view(view, items);
  ASSERT_EQ(items.size(), 1u);
  const float* m = items[0].state.model;
  // The rows (images of the model's axes) of 1.5 Rz(-90) . Rx(-60): x -> (0, -0.5, 0.866),
  // y -> (1, 0, 0), z -> (0, 0.866, 0.5).
  const float c = 0.5f, s = std::sqrt(3.0f) / 2, k = 1.5f;
  const float want[3][3] = {{0, -c, s}, {1, 0, 0}, {0, s, c}};
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(m[4 * r + col], k * want[r][col], 1e-4) << r << "," << col;
}

TEST_F(Scripts, AFlyThroughLooksAlongItsPathOnePointPerStep) {
  seti(P + "control_panelUI.RunOption_KDV.selectedItem", 2);
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 10\nFLYTHROUGH\n4 0 0 1 5\n0 0 0\n10 0 0\n20 0 0\n30 0 0\n"
       "FLYTHROUGH_END\nSCENE_1_END\n");
  for (int i = 1; i < 10; ++i) tick();
  ObjectHandle group(at(K));
  FlyPathList* paths = GetKDVPaths(group);
  ASSERT_NE(paths, nullptr);
  ASSERT_NE(paths->data[1], nullptr);
  EXPECT_EQ(paths->data[1]->count, 11) << "resampled to one point per step and the end";
  EXPECT_NEAR(paths->data[1]->x.data[9], 27.0, 1e-9);
  // Step 9 is centred on point 9 and looks along +x, towards point 10.
  EXPECT_NEAR(getr(XE + "x_cent"), 27.0, 1e-6);
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 270.0, 1e-6);
  EXPECT_NEAR(getr(P + "Az_El.elevVal"), 0.0, 1e-6);
  EXPECT_DOUBLE_EQ(getr(P + "Uscene_editor.Camera_Editor.GDcamera_edit.from_z"), 5.0);
  // Back again: step 0 going backwards is centred on point 0 and looks along -x.
  const std::vector<std::string> runs = ticks(12);
  EXPECT_EQ(runs.back(), "1.-1b");
  EXPECT_NEAR(getr(XE + "x_cent"), 0.0, 1e-6);
  EXPECT_NEAR(getr(P + "Az_El.aziVal"), 90.0, 1e-6);
  EXPECT_EQ(GetKDVPaths(group)->data[1]->count, 11) << "built once for the whole play";
}

TEST_F(Scripts, BadFlyThroughHeadersMoveNoCameraButTheStepCounts) {
  struct Case {
    const char* what;
    const char* block;
    const char* console;  // said on each step (twice), or
    const char* once;     // said once for the script
  };
  const Case cases[] = {
      {"four words", "FLYTHROUGH\n4 0 0 1\n0 0 0\n1 0 0\nFLYTHROUGH_END\n", "",
       "FLYTHROUGH: \"4 0 0 1\" holds 4 values where 5 are asked for; the command is passed over\n"},
      {"one point", "FLYTHROUGH\n1 0 0 1 7\n0 0 0\nFLYTHROUGH_END\n",
       "Error processing fly through, not enough points in line\n", ""},
      {"a huge point count", "FLYTHROUGH\n2000000000 1 0 1 7\n0 0 0\n1 0 0\nFLYTHROUGH_END\n",
       "Error processing fly through, too many points or frames in scene\n", ""},
  };
  for (const Case& c : cases) {
    setr(P + "Az_El.aziVal", 33.0);
    setr(P + "Uscene_editor.Camera_Editor.GDcamera_edit.from_z", 30.0);
    testing::internal::CaptureStdout();
    play(std::string("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 4\n") + c.block + "SCENE_1_END\n", std::string(c.what) + ".kdv");
    const std::vector<std::string> runs = {state(), ticks(1)[0]};
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(runs, (V{"1.1", "1.2"})) << c.what;
    EXPECT_NEAR(getr(P + "Az_El.aziVal"), 33.0, 1e-9) << c.what;
    EXPECT_EQ(out, std::string(c.console) + c.console + c.once) << c.what;
    if (*c.console) {
      EXPECT_DOUBLE_EQ(getr(P + "Uscene_editor.Camera_Editor.GDcamera_edit.from_z"), 7.0) << c.what;
    }
  }
  // A point line of another word count is skipped but counts: three points make a path of two.
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 4\nFLYTHROUGH\n3 0 0 1 7\n0 0 0\n5 5 5 5\n9 0 0\n1 1 1\n"
       "FLYTHROUGH_END\nSCENE_1_END\n", "skip.kdv");
  ObjectHandle group(at(K));
  EXPECT_NEAR(GetKDVPaths(group)->data[1]->x.data[4], 9.0, 1e-9) << "the path runs from (0,0,0) to (9,0,0)";
}

TEST_F(Scripts, StorageFreesOnlyWhatItMadeAndKeepsPointerAndFlagTogether) {
  ObjectHandle group(at(K));
  group.quiet = true;
  // Instanced: both empty.
  EXPECT_EQ(geti(K + "hasFilePtr"), 0);
  EXPECT_EQ(geti(K + "hasArcPtr"), 0);
  EXPECT_EQ(GetKDVText(group).length(), 0);
  play("# a comment\n\n  SCENE_COUNT 1  \nSCENE_1\nSCENE_1_END\n");
  EXPECT_STREQ(GetKDVText(group).c_str(), "SCENE_COUNT 1\nSCENE_1\nSCENE_1_END\n");
  FlyPathList* first = GetKDVPaths(group);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size, 1);
  // A flag without a pointer, and a pointer the player never made, count as no object.
  void* mine = nullptr;
  ASSERT_EQ(OMget_ptr_val(at(K + "filePtr"), &mine, 0), 1);
  seti(K + "hasFilePtr", 1);
  ASSERT_EQ(OMset_ptr_val(at(K + "filePtr"), nullptr, 0), 1);
  EXPECT_EQ(GetKDVText(group).length(), 0);
  static String foreign("not ours");
  ASSERT_EQ(OMset_ptr_val(at(K + "filePtr"), &foreign, 0), 1);
  EXPECT_EQ(GetKDVText(group).length(), 0);
  FreeKDVText(group);
  EXPECT_EQ(geti(K + "hasFilePtr"), 0);
  // Its own text again, which the next load frees.
  ASSERT_EQ(OMset_ptr_val(at(K + "filePtr"), mine, 0), 1);
  seti(K + "hasFilePtr", 1);
  // A new script drops the old paths at its load; its first run makes a list of its own.
  play("SCENE_COUNT 2\n", "two.kdv");
  FlyPathList* second = GetKDVPaths(group);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->size, 2);
  OXUdelKDV(at(K), 4, 0);
  EXPECT_EQ(geti(K + "hasFilePtr"), 0);
  OXUdelKDV(at(K), 4, 0);
  OXUinitKDV(at(K), 2, 0);
  EXPECT_EQ(geti(K + "hasArcPtr"), 0);
}

TEST_F(Scripts, TheTriggerCountIsSetBackAboveAMillion) {
  play("SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 5\nSCENE_1_END\n");
  setr(P + "Animator.loop_kdv.count", 1000001.0);
  EXPECT_DOUBLE_EQ(getr(K + "trigger"), 0.0);
}

}  // namespace

namespace {

TEST_F(Scripts, HostileScriptsPlayWithinBoundsAndNeverHoldThePlayerLong) {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 131 + 7) % 256);
  const Case cases[] = {
      {"a huge scene count", "SCENE_COUNT 2000000000\nSCENE_1\nNUMBER_OF_FRAMES 2\nSCENE_1_END\n"},
      {"a negative scene count", "SCENE_COUNT -4\nSCENE_1\nSCENE_1_END\n"},
      {"a fly-through over a huge scene",
       "SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 2000000000\nFLYTHROUGH\n2 1 0 1 5\n0 0 0\n1 0 0\nFLYTHROUGH_END\n"
       "SCENE_1_END\n"},
      {"extreme numbers",
       "SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nPAUSE 1e300\nSET_FRAME -2147483648\nSTEP_EVERY -2147483648\n"
       "SET_DELAY 1e300\nROTATE nan inf 1 0 -inf 0 1e308 0 1\nSHOW_MESSAGE x 1e300\nPLAY_AUDIO -1e300 nan 1e300\n"
       "SCENE_1_END\n"},
      {"a fly-through whose points all coincide",
       "SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 6\nFLYTHROUGH\n3 1 0 1 5\n1 1 1\n1 1 1\n1 1 1\nFLYTHROUGH_END\nSCENE_1_END\n"},
      {"a fly-through left with one point",
       "SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nFLYTHROUGH\n2 1 0 1 5\n1 1\n2 2 2\nFLYTHROUGH_END\nSCENE_1_END\n"},
      {"a header claiming more points than lines",
       "SCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 3\nFLYTHROUGH\n1000000 1 0 1 5\n0 0 0\n4 0 0\nFLYTHROUGH_END\nSCENE_1_END\n"},
      {"binary garbage", garbage},
  };
  sets(P + "Animator.soundtrack", dir.file("track.wav", modelfiles::wav(10)));
  for (const Case& c : cases) {
    g_sleeps.clear();
    setr(S + "delay", 0.0);
    setr(S + "pause_until", 0.0);
    testing::internal::CaptureStdout();
    play(c.text, "hostile.kdv");
    for (int i = 0; i < 6; ++i) {
      setr(S + "pause_until", 0.0);
      tick();
    }
    testing::internal::GetCapturedStdout();
    int lengths = 0;
    ASSERT_EQ(OMget_array_size(at(K + "scene_lengths"), &lengths), 1) << c.what;
    EXPECT_LE(lengths, kMaxScenes + 1) << c.what;
    for (unsigned ms : g_sleeps) EXPECT_LE(ms, kMaxStepDelayMs) << c.what;
    ObjectHandle group(at(K));
    FlyPathList* paths = GetKDVPaths(group);
    if (paths != nullptr) {
      for (int i = 0; i < paths->size; ++i) {
        if (paths->data[i] != nullptr) {
          EXPECT_LE(paths->data[i]->count, kMaxFlyPathPoints + 10) << c.what;
        }
      }
    }
  }
}

}  // namespace
