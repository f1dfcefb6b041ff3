// The command line's words: the one file to open (exactly the word given) or a usage error, at a
// first start and through a later start's hand-over; the kit argument string; the file kept for
// later starts that name none.
#include <gtest/gtest.h>

#include "player/shell/CommandLine.h"
#include "player_fixture.h"

namespace {

// From the words a user typed, in the folder "/w", to what a first start opens and what the
// running player opens when a later start hands them over (the same file); or a usage error
// before either.
TEST(CommandLine, WordsToTheFileOrAnErrorAtAFirstStartAndThroughAHandOver) {
  struct Case {
    std::vector<std::string> words;  // after the program
    bool error;
    const char* file;  // opened at a first start and after a hand-over ("" for none)
    const char* kit;   // what follows the quoted program in the kit arguments
  } cases[] = {
      {{"q\"x.kd"}, false, "/w/q\"x.kd", " -silent -novcp"},
      {{"a.kd", "b.kd"}, true, "", ""},
      {{"-h", "x.kd"}, true, "", ""},
      {{"x", "-dev", "y.kd"}, true, "", ""},
      {{"a b.kd"}, false, "/w/a b.kd", " -silent -novcp"},
      {{"  lead and tail.kd "}, false, "/w/  lead and tail.kd ", " -silent -novcp"},
      {{"  spaced .kd"}, false, "/w/  spaced .kd", " -silent -novcp"},
      {{"", " \t"}, false, "", " -silent -novcp"},
      {{"./-x.kd"}, false, "/w/-x.kd", " -silent -novcp"},
      {{"-x.kd"}, false, "/w/-x.kd", " -silent -novcp"},
      {{"\"/m/c d.kdv\""}, false, "/w/\"/m/c d.kdv\"", " -silent -novcp"},
      {{"/m/C:\\Site.KD"}, false, "/m/C:\\Site.KD", " -silent -novcp"},
      {{"-showconsoleverbose", "../up.kd"}, false, "/up.kd", " -silent -vcp -verbose"},
      {{"-showconsole", "-newwindow", "-dev"}, false, "", " -silent -vcp"},
      {{"site-development.kd", "-dev"}, false, "/w/site-development.kd", " -silent -novcp"},
      {{"x-newwindow.kd"}, false, "/w/x-newwindow.kd", " -silent -novcp"},
      {{"/m/a-showconsoleverbose.kd"}, false, "/m/a-showconsoleverbose.kd", " -silent -novcp"},
      // "--" ends the options: what follows names the file, options and "--" too.
      {{"-showconsole", "--", "-dev"}, false, "/w/-dev", " -silent -vcp"},
      {{"--", "--"}, false, "/w/--", " -silent -novcp"},
      {{"--"}, false, "", " -silent -novcp"},
      {{"--", "a.kd", "-newwindow"}, true, "", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {"/b/oxu_ikv"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    std::string shown;
    for (const std::string& w : c.words) shown += "[" + w + "]";
    SCOPED_TRACE(shown);
    const CommandWords words = read_command_words(argv);
    const std::string fault = file_count_fault(words);
    EXPECT_EQ(!fault.empty(), c.error) << fault;
    if (c.error) {
      EXPECT_NE(fault.find(c.words.back()), std::string::npos) << fault;
      continue;
    }
    const KitArguments kit = build_kit_arguments(words, "\"/q\"", "/w");
    EXPECT_EQ(kit.file, c.file);
    EXPECT_EQ(kit.file_named, *c.file != '\0');
    EXPECT_EQ(kit.arguments, std::string("\"/q\"") + c.kit);
    const std::string line = hand_over_line(words.program, words.files.empty() ? "" : words.files.front(), "/w");
    EXPECT_EQ(forwarded_file(line), c.file) << line;
  }
}

TEST(CommandLine, OptionsAreWholeWordsAndTheProgramIsQuoted) {
  const CommandWords w = read_command_words({"/b/oxu_ikv", "-newwindow", "-showconsole", "-devs.kd"});
  EXPECT_TRUE(w.new_window);
  EXPECT_TRUE(w.console);
  EXPECT_FALSE(w.verbose);
  EXPECT_FALSE(w.dev);
  EXPECT_EQ(w.files, std::vector<std::string>{"-devs.kd"});
  EXPECT_EQ(quoted_program_path("/nonexistent dir/x"), "\"/nonexistent dir/x\"");
  // A quote in the program's path is left out of the hand-over's program word.
  EXPECT_EQ(hand_over_line("/b/o\"x", "/m/a.kd", "/w"), "\"/b/ox\" /m/a.kd");
  EXPECT_EQ(hand_over_line("/b/oxu_ikv", "", "/w"), "\"/b/oxu_ikv\"");
}

TEST(CommandLine, ForwardedLinesGiveTheirFileExactly) {
  EXPECT_EQ(forwarded_file("\"/bin/oxu_ikv\" /m/a b.kd "), "/m/a b.kd ");
  EXPECT_EQ(forwarded_file("\"/bin/oxu_ikv\" /m/-showconsole -dev.kd"), "/m/-showconsole -dev.kd");
  EXPECT_EQ(forwarded_file("\"/bin/oxu_ikv\""), "");
  EXPECT_EQ(forwarded_file("\"/bin/oxu_ikv"), "") << "no end to the program word";
  EXPECT_EQ(forwarded_file("/bin/oxu_ikv"), "") << "no blank, no tab, no quote: no file";
  EXPECT_EQ(forwarded_file("/bin/oxu_ikv\t/m/b.kd"), "/m/b.kd");
  EXPECT_EQ(forwarded_file(""), "");
}

TEST(CommandLine, AbsolutePathsAgainstTheFolder) {
  struct Case {
    const char *folder, *path, *absolute;
  } cases[] = {
      {"/w/models/only", "example.kd", "/w/models/only/example.kd"},
      {"/w/models/only", ".//./../../up.kd", "/w/up.kd"},
      {"/w", "../../../x.kd", "/x.kd"},
      {"/", "x.kd", "/x.kd"},
      {"/w", "/abs/x.kd", "/abs/x.kd"},
      {"/w", "sub/../y.kd", "/w/sub/../y.kd"},
      {"", "rel.kd", "rel.kd"},
  };
  for (const Case& c : cases) EXPECT_EQ(absolute_path(c.path, c.folder), c.absolute) << c.folder << " | " << c.path;
}

// A later start without a file sends the file kept from before: the last one named, unless a
// model was opened since in another way (the Open dialog), which then is the one sent.
TEST(KeptFile, FollowsTheModelOnShow) {
  KeptFile kept;
  kept.name("second.kd", "");
  EXPECT_EQ(kept.hand_over("", "/w/second.kd"), "/w/second.kd") << "the model it became";
  EXPECT_EQ(kept.hand_over("", "/w/third.kd"), "/w/third.kd") << "opened with the Open dialog";
  EXPECT_EQ(kept.hand_over("/w/tour.kdv", "/w/third.kd"), "/w/tour.kdv");
  EXPECT_EQ(kept.hand_over("", "/w/third.kd"), "/w/tour.kdv") << "the script named last, the model unchanged";
  EXPECT_EQ(kept.hand_over("", "/w/fourth.kd"), "/w/fourth.kd");
  KeptFile none;
  EXPECT_EQ(none.hand_over("", ""), "") << "nothing ever named or shown";
}

TEST_F(PlayerNet, OpenedFilesGoToTheirValueByTheirEndingInAnyCase) {
  struct Route {
    const char* file;
    const char* value;
  } routes[] = {
      {"C:\\Models\\Site.KD", "Application.filename"}, {"D:\\a b\\tour.KDV", "Application._kdv_file"},
      {"/j/Run.AKD", "Application.akd_file"},          {"/j/notes.txt", "Application.filename"},
      {"kd", "Application.filename"},
  };
  for (const Route& r : routes) {
    seti("Application.activate", 0);
    std::string f = r.file;
    OpenCommandLineFile(f);
    EXPECT_EQ(f, r.file) << "the name is kept as given";
    EXPECT_EQ(gets(r.value), r.file);
    EXPECT_EQ(geti("Application.activate"), 1);
  }
}

// A hand-over without a file sends the model on show, also one the Open dialog opened.
TEST_F(PlayerNet, AHandOverWithoutAFileSendsTheModelOnShow) {
  KeptFile kept;
  seti("Application.activate", 0);
  HandOverFile(kept, "/m/second.kd");
  EXPECT_EQ(gets("Application.filename"), "/m/second.kd");
  // What the model loader does with a model that the Open dialog chose.
  sets("Application.Playback_TAVO.geom_player.georepParam.filename", "/m/other.kd");
  sets("Application.filename", "");
  seti("Application.activate", 0);
  HandOverFile(kept, "");
  EXPECT_EQ(gets("Application.filename"), "/m/other.kd");
  EXPECT_EQ(geti("Application.activate"), 1);
}

}  // namespace
