// Journal playback: how a journal file splits into units, and journals played into the network
// (one unit per step of the journal loop), with their errors.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model_files.h"
#include "player/modules/JournalPlayback.h"
#include "player_fixture.h"
#include "unshown_dialogs.h"

namespace {

const std::string kJournal = "Application.Playback_TAVO.Animator.playJournal";
// Exists only after add_journal_objects has run, so a test that reads these values has to call
// that first.
const std::string kCmds = "Application.Playback_TAVO.AZ_ELcmds";

struct Unit {
  int result;
  std::string text;  // not compared for -1 when empty
  int line;
};

// Reads units until the reader returns -1 and keeps that last result too, so each expected list
// ends with a -1 entry. The cap of ten reads keeps a reader that never reports the end from
// hanging the test.
std::vector<Unit> read_all(const std::string& text) {
  std::vector<Unit> units;
  // The stream reads straight from the string's storage, so text has to outlive it; mode "r" does
  // not write through the cast pointer.
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  // A zero-sized buffer is not portable with fmemopen, so empty text is read from /dev/null, which
  // is at its end at once.
  if (text.empty()) f = std::fopen("/dev/null", "r");
  int line = 0;
  for (int i = 0; i < 10; ++i) {
    String unit;
    const int r = ReadJournalLine(f, line, unit);
    units.push_back({r, unit.c_str(), line});
    if (r == -1) break;
  }
  std::fclose(f);
  return units;
}

TEST(JournalReader, UnitsAndTheirLineCounts) {
  // Longer than the reader returns in one piece: 3000 characters come back as 2046, then the other
  // 954 with the newline. Each piece adds one to the count, so this single line of the file ends
  // at 2.
  const std::string longLine(3000, 'x');
  struct Case {
    const char* what;
    std::string text;
    // Two cut-off endings differ: a block without its $pop comes back as a unit (1) with $pop
    // added, while an unclosed comment gives -1 yet still carries its text with a closing mark
    // added.
    std::vector<Unit> units;
  } cases[] = {
      {"command blocks, empty and comment lines between",
       "$push\na = 1;\n$pop\n\n// note\n$push\nb = 2;\n$pop\n",
       {{1, "$push\na = 1;\n$pop\n", 3}, {1, "$push\nb = 2;\n$pop\n", 8}, {-1, "", 8}}},
      {"the first line is stripped of blanks and tabs", " \t$push\na;\n$pop\n", {{1, "$push\na;\n$pop\n", 3}, {-1, "", 3}}},
      {"a block comment on one line and over two", "/* one */\n/* two\nlines */\n",
       {{1, "/* one */\n", 1}, {1, "/* two\nlines */\n", 3}, {-1, "", 3}}},
      {"a comment never closed is not a unit", "a = 1;\n/* never\nclosed\n",
       {{1, "a = 1;\n", 1}, {-1, "/* never\nclosed\n\n*/", 3}}},
      {"a block cut short is closed", "$push\na = 1;\n", {{1, "$push\na = 1;\n$pop", 2}, {-1, "", 2}}},
      {"CR LF and CR line ends", "$push\r\na = 1;\r$pop\r\n", {{1, "$push\na = 1;\n$pop\n", 3}, {-1, "", 3}}},
      {"a long line comes in pieces", longLine + "\n",
       {{1, longLine.substr(0, 2046), 1}, {1, longLine.substr(2046) + "\n", 2}, {-1, "", 2}}},
      {"only skipped lines", "\n// a\n\n", {{-1, "", 3}}},
      {"an empty file", "", {{-1, "", 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<Unit> got = read_all(c.text);
    // Has to be fatal: the loop below indexes the expected units by the size of the result.
    ASSERT_EQ(got.size(), c.units.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].result, c.units[i].result) << c.what << " #" << i;
      EXPECT_EQ(got[i].line, c.units[i].line) << c.what << " #" << i;
      // A -1 entry with expected text, as for the comment never closed, is compared as well; only
      // a -1 with empty text is left unchecked.
      if (c.units[i].result == 1 || !c.units[i].text.empty()) {
        EXPECT_EQ(got[i].text, c.units[i].text) << c.what << " #" << i;
      }
    }
  }
}

class Journal : public PlayerNet {
 protected:
  void SetUp() override {
    close_dialogs_unshown();
    PlayerNet::SetUp();
    seti(kJournal + ".NE", 1);  // errors as error reports
    // passes() does not wait between event-loop passes, so the steps must not be held back by a
    // delay.
    setr("Application.Playback_TAVO.control_panelUI.delay.value", 0.0);
  }
  // The two objects a journal needs under Playback_TAVO besides those the network has; a and b
  // are values for the journals to write.
  void add_journal_objects() {
    // Both values begin at 0, which lets a test tell a command that ran from one that was refused.
    ASSERT_EQ(OMparse_buffer(at("Application.Playback_TAVO"), "group AZ_ELcmds { int a = 0; int b = 0; }; group ViewCmds;", 0), 1);
  }
  // Each call makes a new file name (journal1.akd, journal2.akd), so a journal still open from an
  // earlier case is not overwritten.
  std::string journal(const std::string& text) { return dir_.file("journal" + std::to_string(++count_) + ".akd", text); }
  // Setting the file name starts playback, and the first unit runs before this returns; passes()
  // then runs the units after it.
  void start(const std::string& path) { sets(kJournal + ".file", path); }
  // Event-loop passes (each runs one step of the journal loop) until playback stops, at most n.
  void passes(int n) {
    // Stops early once playback has ended; the limit keeps a journal that goes on playing from
    // hanging the test.
    for (int i = 0; i < n && geti(kJournal + ".isPlaying") == 1; ++i) uruzuzu::EventLoop::get().process();
  }
  modelfiles::TempDir dir_{"journals"};
  int count_ = 0;
};

TEST_F(Journal, PlaysOneUnitPerStepAndEndsAtTheEndOfTheFile) {
  add_journal_objects();
  const std::string path = journal(
      "// made by a test\n$push\nAZ_ELcmds.a = 1;\n$pop\n\n$push\nAZ_ELcmds.b = AZ_ELcmds.a + 1;\n$pop\n");
  testing::internal::CaptureStdout();
  start(path);
  EXPECT_EQ(geti(kJournal + ".isPlaying"), 1);
  EXPECT_EQ(geti(kJournal + ".hasFilePtr"), 1);
  std::vector<int> lines = {geti(kJournal + ".curLine")};
  for (int i = 0; i < 5 && geti(kJournal + ".isPlaying") == 1; ++i) {
    uruzuzu::EventLoop::get().process();
    lines.push_back(geti(kJournal + ".curLine"));
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(lines, (std::vector<int>{4, 8, 8}));
  EXPECT_EQ(geti(kCmds + ".a"), 1);
  EXPECT_EQ(geti(kCmds + ".b"), 2);
  EXPECT_EQ(geti(kJournal + ".isPlaying"), 0);
  EXPECT_EQ(geti(kJournal + ".hasFilePtr"), 0);
  // Starts as a non-null value, so the check for nullptr shows that the call really stored one.
  void* p = reinterpret_cast<void*>(1);
  ASSERT_EQ(OMget_ptr_val(at(kJournal + ".filePtr"), &p, 0), 1);
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(out.find("\a\nJournal playback complete.\n"), std::string::npos) << out;
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(Journal, BadJournalsStopWithTheirErrorAndChangeNothing) {
  add_journal_objects();
  const std::string invalid = "OXUplayJournal: Invalid commands in Animate_TAVO file.  Aborting";
  const std::string error = "OXUplayJournal: Error in Animate_TAVO file.  Aborting.";
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"a path from Application", "$push\nApplication.Playback_TAVO.AZ_ELcmds.a = 5;\n$pop\n", invalid},
      {"the word in a comment", "$push\nAZ_ELcmds.a = 5; // Applications\n$pop\n", invalid},
      {"a syntax error", "$push\nAZ_ELcmds.a = ;\n$pop\n", error},
      {"a value outside Playback_TAVO", "$push\nSystemInformation.VolumeInfo.HandleAudio.volume = 0.1;\n$pop\n", error},
      {"a declaration", "$push\nint injected = 1;\n$pop\n", error},
      {"a removal", "$push\n-AZ_ELcmds;\n$pop\n", error},
  };
  // Read before the cases, since one of them tries to change it.
  const double volume = getr("Application.SystemInformation.VolumeInfo.HandleAudio.volume");
  for (const Case& c : cases) {
    errors().clear();
    // No stop comes between the cases, so from the second on each start happens with the previous
    // journal's file still open.
    start(journal(c.text));
    passes(3);
    ASSERT_FALSE(errors().empty()) << c.what;
    EXPECT_EQ(errors().back(), c.message) << c.what;  // after the parser's own report, if any
    EXPECT_EQ(geti(kJournal + ".isPlaying"), 0) << c.what;
    EXPECT_EQ(geti(kJournal + ".hasFilePtr"), 1) << c.what << ": the file stays open until a stop";
    // In the first two cases the assignment itself is valid, so a 0 here shows that the unit was
    // refused before it ran.
    EXPECT_EQ(geti(kCmds + ".a"), 0) << c.what;
  }
  EXPECT_EQ(getr("Application.SystemInformation.VolumeInfo.HandleAudio.volume"), volume);
  EXPECT_TRUE(OMis_null_obj(at("Application.Playback_TAVO.injected")));
  EXPECT_FALSE(OMis_null_obj(at(kCmds)));
  seti(kJournal + ".stop", 1);
  EXPECT_EQ(geti(kJournal + ".hasFilePtr"), 0);
  EXPECT_EQ(geti(kJournal + ".curLine"), 0);
}

// Leaves out add_journal_objects on purpose. The error comes from the first unit, inside start, so
// standard error is captured around that call and no passes are needed.
TEST_F(Journal, ThePlayersOwnNetworkLacksTheObjectsJournalsNeed) {
  seti(kJournal + ".NE", 0);  // the message box
  testing::internal::CaptureStderr();
  start(journal("$push\nIscene.View.View.back_col = {1, 1, 1};\n$pop\n"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Error: OXUplayJournal: Running outside of Playback_TAVO.  Aborting\n"), std::string::npos) << err;
  EXPECT_EQ(geti(kJournal + ".isPlaying"), 0);
}

TEST_F(Journal, PauseKeepsThePlaceStopForgetsIt) {
  add_journal_objects();
  const std::string path = journal(
      "$push\nAZ_ELcmds.a = AZ_ELcmds.a + 1;\n$pop\n$push\nAZ_ELcmds.a = AZ_ELcmds.a + 1;\n$pop\n"
      "$push\nAZ_ELcmds.a = AZ_ELcmds.a + 1;\n$pop\n");
  start(path);
  ASSERT_EQ(geti(kCmds + ".a"), 1);
  // Writing 1 acts as a toggle: it pauses a playing journal, resumes a paused one whose file is
  // open, and starts from the top when no file is open.
  seti(kJournal + ".pause", 1);
  EXPECT_EQ(geti(kJournal + ".isPlaying"), 0);
  for (int i = 0; i < 3; ++i) uruzuzu::EventLoop::get().process();
  EXPECT_EQ(geti(kCmds + ".a"), 1) << "paused";
  EXPECT_EQ(geti(kJournal + ".curLine"), 3);
  seti(kJournal + ".pause", 1);  // resumes where it stopped
  EXPECT_EQ(geti(kJournal + ".isPlaying"), 1);
  passes(1);
  // A lower bound, because the resume may play a unit itself before the pass plays another: 2 and
  // 3 are both accepted.
  EXPECT_GE(geti(kCmds + ".a"), 2);
  EXPECT_GT(geti(kJournal + ".curLine"), 3);
  seti(kJournal + ".stop", 1);
  EXPECT_EQ(geti(kJournal + ".isPlaying"), 0);
  EXPECT_EQ(geti(kJournal + ".curLine"), 0);
  EXPECT_EQ(geti(kJournal + ".hasFilePtr"), 0);
  // A pause without an open file starts the journal anew.
  seti(kCmds + ".a", 0);
  seti(kJournal + ".pause", 1);
  EXPECT_EQ(geti(kJournal + ".hasFilePtr"), 1);
  passes(10);
  // Counting from 0, three units give 3 only if the journal was played again from its first line.
  EXPECT_EQ(geti(kCmds + ".a"), 3);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

// Only regular files are opened, and a journal without a command plays nothing: each says so
// and names the file.
TEST_F(Journal, OnlyRegularFilesWithCommandsArePlayed) {
  const std::string fifo = dir_.path() + "/pipe.akd";
  // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
  // player that simply opened it would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string cannot = "OXUplayJournal: Unable to open specified journal file.  Aborting.\n\n\"";
  const std::string empty = "OXUplayJournal: The journal file \"";
  const struct {
    std::string path, error;
  } cases[] = {
      {dir_.path() + "/missing.akd", cannot + dir_.path() + "/missing.akd\": No such file or directory."},
      {dir_.path(), cannot + dir_.path() + "\": It is a folder."},
      {fifo, cannot + fifo + "\": It is not a regular file."},
      {dir_.file("empty.akd", ""), empty + dir_.path() + "/empty.akd\" holds no commands: nothing to play."},
      {dir_.file("notes.akd", "\n// a note\n\n"), empty + dir_.path() + "/notes.akd\" holds no commands: nothing to play."},
  };
  for (const auto& c : cases) {
    errors().clear();
    testing::internal::CaptureStdout();
    start(c.path);
    passes(3);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(errors().empty()) << c.path;
    EXPECT_EQ(errors().front(), c.error);
    // The journal objects are not there yet, so a case that got as far as running a unit would
    // report a different error.
    EXPECT_EQ(errors().size(), 1u) << errors().back();
    EXPECT_EQ(out.find("Journal playback complete."), std::string::npos) << out;
    EXPECT_EQ(geti(kJournal + ".isPlaying"), 0) << c.path;
    EXPECT_EQ(geti(kJournal + ".hasFilePtr"), 0) << c.path;
  }
  // A journal of one command after its notes plays from its start.
  add_journal_objects();
  errors().clear();
  start(journal("// a note\n$push\nAZ_ELcmds.a = 4;\n$pop\n"));
  passes(3);
  EXPECT_EQ(geti(kCmds + ".a"), 4);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(Journal, APointerValueThatIsNotTheJournalsOwnFileIsNeverUsed) {
  add_journal_objects();
  // The journal empties its own file pointer: the next step finds no file.
  start(journal("$push\nAnimator.playJournal.filePtr = 0;\n$pop\n$push\nAZ_ELcmds.a = 1;\n$pop\n"));
  passes(3);
  ASSERT_FALSE(errors().empty());
  EXPECT_EQ(errors().front(), "OXUplayJournal: NULL file handle received in journal step");
  EXPECT_EQ(geti(kCmds + ".a"), 0);
  seti(kJournal + ".stop", 1);  // the file is closed all the same

  // Something else than the module's own stream in the value.
  errors().clear();
  // The first unit has run when start returns, so the pointer is swapped between the two units and
  // only b can show whether the second one ran.
  start(journal("$push\nAZ_ELcmds.a = 1;\n$pop\n$push\nAZ_ELcmds.b = 1;\n$pop\n"));
  // A valid, non-null address that is no stream, so a null check alone would not catch it. Being
  // static, it stays valid after the test returns.
  static int notAFile = 0;
  ASSERT_EQ(OMset_ptr_val(at(kJournal + ".filePtr"), &notAFile, 0), 1);
  passes(3);
  ASSERT_FALSE(errors().empty());
  EXPECT_EQ(errors().front(), "OXUplayJournal: Unable to get pointer value of filePtr");
  EXPECT_EQ(geti(kCmds + ".b"), 0);
  seti(kJournal + ".stop", 1);
  // Checked after the stop, so that neither the step nor the closing has written through the
  // foreign pointer.
  EXPECT_EQ(notAFile, 0);
}

}  // namespace
