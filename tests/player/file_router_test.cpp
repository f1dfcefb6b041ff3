// The file router moves one pending name per run (each tick of the 500 ms timer and each change
// of the main window's visibility), in the order model file, view script, journal, and only while
// the main window is shown; the exit module ends the loop when the main window closes.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model_files.h"
#include "player/shell/CommandLine.h"
#include "player/shell/Startup.h"
#include "player_fixture.h"
#include "unshown_dialogs.h"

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

// A view script or journal handed over that cannot be played says so on screen once (the message
// box, printed on standard error in tests), although a journal is started twice, by its new name
// and by the router's start request; handed over again, it says so again.
TEST_F(Router, ABadScriptOrJournalHandedOverSaysSoOnce) {
  close_dialogs_unshown();
  modelfiles::TempDir dir{"router"};
  seti(kShellVisible, 1);
  const struct {
    const char* what;
    std::string file, box;
  } cases[] = {
      {"a missing script", dir.path() + "/missing.kdv",
       "Tavo Model Player: The view script \"" + dir.path() + "/missing.kdv\" could not be opened."},
      {"a junk script", dir.file("junk.kdv", "\x01\x02 nothing to see\n"), "It holds no view script"},
      {"a missing journal", dir.path() + "/missing.akd",
       "Error: OXUplayJournal: Unable to open specified journal file.  Aborting. \"" + dir.path() +
           "/missing.akd\": No such file or directory.\n"},
      {"an empty journal", dir.file("empty.akd", "\n// nothing\n"),
       "Error: OXUplayJournal: The journal file \"" + dir.path() +
           "/empty.akd\" holds no commands: nothing to play.\n"},
      {"a junk journal", dir.file("junk.akd", "\x01\x02 nothing to see\n"),
       "Error: OXUplayJournal: Running outside of Playback_TAVO.  Aborting\n"},
  };
  for (const auto& c : cases) {
    for (int round = 1; round <= 2; ++round) {
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      std::string file = c.file;
      OpenCommandLineFile(file);
      for (int i = 0; i < 4; ++i) {
        tick();
        uruzuzu::EventLoop::get().process();
      }
      const std::string err = testing::internal::GetCapturedStderr();
      const std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.find("Journal playback complete."), std::string::npos) << c.what << ": " << out;
      std::size_t boxes = 0;
      for (std::size_t at = err.find(c.box); at != std::string::npos; at = err.find(c.box, at + 1)) ++boxes;
      EXPECT_EQ(boxes, 1u) << c.what << ", hand-over " << round << ":\n" << err;
    }
  }
}

// Files handed over in a burst each reach their module once, in the order they were handed over
// (not the router's order of kinds): each waits until the router has moved the one before.
TEST_F(Router, HandOversEachMoveOnceInTheOrderGiven) {
  seti(kShellVisible, 1);
  auto queue = std::make_shared<HandOverQueue>(std::make_shared<KeptFile>());
  testing::internal::CaptureStdout();
  for (const char* file : {"/m/a.kdv", "/m/b.kd", "/m/c.kd", "/m/d.akd", "/m/b.kd"}) queue->add(file);
  EXPECT_EQ(queue->waiting(), 4u) << "one goes to the network at once";
  for (int i = 0; i < 20 && queue->waiting() > 0; ++i) tick();
  tick();
  std::istringstream out(testing::internal::GetCapturedStdout());
  std::string moved;
  for (std::string line; std::getline(out, line);)
    if (line.rfind("Setting ", 0) == 0) moved += line + "\n";
  EXPECT_EQ(moved,
            "Setting KDV file to [/m/a.kdv]\nSetting KD file to [/m/b.kd]\nSetting KD file to [/m/c.kd]\n"
            "Setting AKD file to [/m/d.akd]\nSetting KD file to [/m/b.kd]\n");
  EXPECT_EQ(queue->waiting(), 0u);
}

// A hand-over is answered when the router has moved its file on, not when the file went to the
// network: "" when its module took the file, the module's reason when it refused it.
TEST_F(Router, AHandOverIsAnsweredWhenTheRouterMovesItsFile) {
  modelfiles::TempDir dir;
  const std::string model = dir.file("a.kd", modelfiles::model("")), gone = dir.path() + "/gone.kd";
  seti(kShellVisible, 0);
  auto queue = std::make_shared<HandOverQueue>(std::make_shared<KeptFile>());
  std::vector<std::string> a, b;
  queue->add(model, [&](const std::string& refusal) { a.push_back(refusal); });
  queue->add(gone, [&](const std::string& refusal) { b.push_back(refusal); });
  tick();
  EXPECT_EQ(gets(kApp + "filename"), model);
  EXPECT_TRUE(a.empty()) << "in the network, not moved on";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  seti(kShellVisible, 1);
  EXPECT_EQ(a, std::vector<std::string>{""}) << "answered as the router moves it";
  EXPECT_TRUE(b.empty());
  for (int i = 0; i < 5 && b.empty(); ++i) tick();
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a.size(), 1u);
  EXPECT_EQ(b, std::vector<std::string>{"No such file or directory."}) << err;
  EXPECT_EQ(queue->waiting(), 0u);
}

// Hand-overs taken back (the player closes) are neither moved nor answered, the one waiting in the
// network included, and later ones are dropped as they come.
TEST_F(Router, HandOversTakenBackAreNeitherMovedNorAnswered) {
  seti(kShellVisible, 0);
  auto queue = std::make_shared<HandOverQueue>(std::make_shared<KeptFile>());
  int answered = 0;
  const auto count = [&answered](const std::string&) { ++answered; };
  queue->add("/m/a.kd", count);
  queue->add("/m/b.kdv", count);
  tick();
  ASSERT_EQ(gets(kApp + "filename"), "/m/a.kd");
  queue->take_back();
  EXPECT_EQ(gets(kApp + "filename"), "");
  queue->add("/m/c.kd", count);
  testing::internal::CaptureStdout();
  seti(kShellVisible, 1);
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(gets(kLoader, ""), "");
  EXPECT_EQ(gets(kScript, ""), "");
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(queue->waiting(), 0u);
}

}  // namespace
