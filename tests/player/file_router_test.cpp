// The file router moves one pending name per run (each tick of the 500 ms timer and each change
// of the main window's visibility), in the order model file, view script, journal, and only while
// the main window is shown; the exit module ends the loop when the main window closes.
#include "model_files.h"
#include "player_fixture.h"

namespace {

const std::string kApp = "Application.";
const std::string kShellVisible = "Application.Playback_TAVO.ViewUI.Shell.visible";
const std::string kLoader = "Application.Playback_TAVO.geom_player.LoadFile.filename";
const std::string kScript = "Application.Playback_TAVO.Animator.filename";
const std::string kJournal = "Application.Playback_TAVO.Animator.old_akd_filename";

class Router : public PlayerNet {
 protected:
  void tick() { uruzuzu::EventLoop::get().advance(500); }
};

TEST_F(Router, WaitsForTheWindowThenMovesOneFilePerTickInOrder) {
  std::string model = "c:\\models\\site.kd", script = "d:\\a b\\tour.kdv", journal = "j.akd";
  seti(kShellVisible, 0);  // shown at start-up by the system information module
  OpenCommandLineFile(model);
  OpenCommandLineFile(script);
  OpenCommandLineFile(journal);
  EXPECT_EQ(gets(kApp + "filename"), "c:\\models\\site.kd");
  tick();
  tick();
  EXPECT_EQ(gets(kLoader), "") << "nothing moves while the window is hidden";
  EXPECT_EQ(gets(kApp + "filename"), "c:\\models\\site.kd");
  testing::internal::CaptureStdout();
  seti(kShellVisible, 1);  // the router also runs when the window's visibility changes
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Setting KD file to [c:\\models\\site.kd]\n")
      << "handed to the loader (which refuses a file that is not there)";
  EXPECT_EQ(gets(kApp + "filename"), "");
  EXPECT_EQ(gets(kScript, ""), "");
  EXPECT_EQ(geti(kApp + "activate"), 0);
  EXPECT_EQ(geti(kApp + "MakeTopmost.activate"), 1);
  tick();
  EXPECT_EQ(gets(kScript), "d:\\a b\\tour.kdv");
  EXPECT_EQ(gets(kJournal, ""), "");
  tick();
  EXPECT_EQ(gets(kJournal), "j.akd");
  EXPECT_EQ(geti("Application.Playback_TAVO.Animator.playJournal.startNew"), 1);
  EXPECT_EQ(geti("Application.Playback_TAVO.Animator.startNew"), 1);
}

TEST_F(Router, TheSameNameNamedAgainMovesAgain) {
  modelfiles::TempDir dir;
  const std::string path = dir.file("a.kd", modelfiles::model(""));
  seti(kShellVisible, 1);
  std::string model = path;
  OpenCommandLineFile(model);
  tick();
  ASSERT_EQ(gets(kLoader), path);
  OMobj_id loader = at(kLoader);
  int seq = OMget_obj_seq(loader, OMnull_obj, 0);
  OpenCommandLineFile(model);
  tick();
  EXPECT_EQ(gets(kLoader), path);
  EXPECT_TRUE(OMchanged(loader, seq)) << "the same name named again is a new change";
}

TEST_F(Router, TitlePrefixAndRaiseRequestPassEveryTick) {
  seti(kShellVisible, 1);
  tick();
  EXPECT_EQ(geti(kApp + "MakeTopmost.activate"), 1);
  sets(kApp + "titleBar", "Demo - ");
  tick();
  EXPECT_EQ(gets(kApp + "titleBar"), "");
  EXPECT_EQ(gets("Application.Playback_TAVO.ViewUI.titleBar"), "Demo - ");
  EXPECT_EQ(gets("Application.Playback_TAVO.ViewUI.Shell.title"), "Demo - Tavo Model Player");
}

TEST_F(Router, ClosingTheMainWindowEndsTheLoopShowingItDoesNot) {
  auto& loop = uruzuzu::EventLoop::get();
  seti(kShellVisible, 1);
  EXPECT_FALSE(loop.exiting());
  seti(kShellVisible, 0);
  EXPECT_TRUE(loop.exiting());
}

}  // namespace
