// The file router moves one pending name per run (each tick of the 500 ms timer and each change
// of the main window's visibility), in the order model file, view script, journal, and only while
// the main window is shown; the exit module ends the loop when the main window closes. A hand-over
// is answered for its own file: opened once the router moved it to its module and the module took
// it, refused when its module refused it or another file took its place; taken back unanswered
// when the player closes before its file reached its module.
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

// A model handed over whose default view script cannot be played opens: its hand-over is answered
// as opened, and the script's refusal is the user's message box, not the hand-over's answer. A
// script handed over that cannot be played is refused for that hand-over.
TEST_F(Router, AHandOverIsAnsweredForItsOwnFileNotForAFileItBringsAlong) {
  close_dialogs_unshown();
  modelfiles::TempDir dir{"own"};
  const std::string model =
      dir.file("tour.kd", modelfiles::model("KDNAME Tour\nKDV_START\nNAME Tour\nDEFAULT\nSCENE_COUNT abc\nKDV_END\n"));
  const std::string script = dir.file("bad.kdv", "KDV_START\nNAME Bad\nSCENE_COUNT abc\nKDV_END\n");
  seti(kShellVisible, 1);
  auto queue = std::make_shared<HandOverQueue>(std::make_shared<KeptFile>());
  std::vector<std::string> answers;
  for (const std::string& file : {model, script})
    queue->add(file, [&answers](const std::string& refusal) { answers.push_back(refusal); });
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 6 && answers.size() < 2; ++i) {
    tick();
    uruzuzu::EventLoop::get().process();
  }
  testing::internal::GetCapturedStdout();
  const std::string boxes = testing::internal::GetCapturedStderr();
  ASSERT_EQ(answers.size(), 2u) << boxes;
  EXPECT_EQ(answers[0], "") << "the model opened";
  EXPECT_NE(answers[1], "") << "the script handed over was refused";
  EXPECT_EQ(gets("Application.Playback_TAVO.geom_player.georepParam.filename"), model);
  std::size_t said = 0;
  for (std::size_t at = boxes.find("could not be opened"); at != std::string::npos;
       at = boxes.find("could not be opened", at + 1))
    ++said;
  EXPECT_EQ(said, 2u) << "both scripts said in a box:\n" << boxes;
}

// A hand-over whose file waits in the network when another file takes its place there (the Open
// dialog's choice, or another writer while a second file waits) never reaches its module: it is
// refused, not answered as opened, and the file that took its place is moved.
TEST_F(Router, AHandOverWhoseFileAnotherTookThePlaceOfIsRefused) {
  close_dialogs_unshown();  // none of the files is there
  const struct {
    const char* what;
    bool chosen;       // through the Open dialog, else written over by another writer
    const char* said;  // part of the refusal
  } cases[] = {
      {"the Open dialog's choice", true, "the file chosen in the player's Open dialog took its place"},
      {"another writer, a script waiting too", false, "another file took its place"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seti(kShellVisible, 0);
    auto queue = std::make_shared<HandOverQueue>(std::make_shared<KeptFile>());
    std::vector<std::string> answers;
    queue->add("/m/handed.kd", [&answers](const std::string& refusal) { answers.push_back(refusal); });
    ASSERT_EQ(gets(kApp + "filename"), "/m/handed.kd");
    if (c.chosen) {
      sets("Application.OXUhandleKDsystem.chosenFile", "/m/chosen.kd");
      seti("Application.OXUhandleKDsystem.chosen", 1);
      sets("Application.OXUhandleKDsystem.chosenFolder", "/m");
    } else {
      sets(kApp + "filename", "/m/chosen.kd");
      sets(kApp + "_kdv_file", "/m/waiting.kdv");
    }
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    seti(kShellVisible, 1);
    for (int i = 0; i < 3; ++i) tick();
    testing::internal::GetCapturedStderr();
    const std::string moved = testing::internal::GetCapturedStdout();
    ASSERT_EQ(answers.size(), 1u) << moved;
    EXPECT_NE(answers[0].find(c.said), std::string::npos) << answers[0];
    EXPECT_NE(moved.find("Setting KD file to [/m/chosen.kd]"), std::string::npos) << moved;
    EXPECT_EQ(moved.find("/m/handed.kd"), std::string::npos) << moved;
  }
}

// A player that closes takes back every hand-over its module does not have yet, and answers none
// of them: their lines go back to their starts. One waiting in the network is taken out of it,
// unless another file took its place there (that file stays, and is not the hand-over's); one
// whose file its module has right now is opened, and answered so.
TEST_F(Router, TakingBackGivesBackEveryHandOverItsModuleDoesNotHave) {
  const struct {
    const char* what;
    int added;
    const char* over;  // written over the hand-over's value before the close ("" for nothing)
    bool moving;       // the close comes while the router moves the hand-over's file
    std::vector<std::string> answers;
    const char* left;  // the model value after the close
  } cases[] = {
      {"nothing handed over", 0, "", false, {}, ""},
      {"one in the network, one waiting", 2, "", false, {}, ""},
      {"one in the network that another file took the place of", 1, "/m/other.kd", false, {}, "/m/other.kd"},
      {"one its module has", 1, "", true, {""}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    seti(kShellVisible, 0);
    sets(kApp + "filename", "");
    auto queue = std::make_shared<HandOverQueue>(std::make_shared<KeptFile>());
    std::vector<std::string> answers;
    const auto note = [&answers](const std::string& refusal) { answers.push_back(refusal); };
    for (int i = 0; i < c.added; ++i) queue->add("/m/" + std::to_string(i) + ".kd", note);
    if (*c.over != '\0') sets(kApp + "filename", c.over);
    if (c.moving) {
      sets(kApp + "filename", "");  // the router took it out as it moves it on
      queue->moving("/m/0.kd");
    }
    queue->take_back();
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(gets(kApp + "filename"), c.left);
    EXPECT_EQ(queue->waiting(), 0u);
    EXPECT_FALSE(queue->in_network());
    // Nothing moves or is answered later, and hand-overs that come later are dropped.
    queue->add("/m/later.kd", note);
    sets(kApp + "filename", "");
    testing::internal::CaptureStdout();
    seti(kShellVisible, 1);
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(answers, c.answers);
  }
}

}  // namespace
