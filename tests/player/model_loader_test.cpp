// The model loader in the restored network: it clears what the previous model left behind, hands
// the file to the flipbook parameters and publishes the trailer's name, author, notes, soundtrack
// and view scripts (extracted into its private folder); the file router delivers model files to
// it; the standard script library is read once.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dialogs/modal_driver.h"
#include "foundation/String.h"
#include "foundation/TextHelpers.h"
#include "model_files.h"
#include "player/modules/ModelLoader.h"
#include "player/modules/ModelTrailer.h"
#include "platform/MessageBox.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player_fixture.h"
#include "process_util.h"

namespace {

// The loader module in the network. Tests add ".filename" to it to start a load, and read results
// such as ".name" or ".files_KDV" beside it.
const std::string kLoad = "Application.Playback_TAVO.geom_player.LoadFile";
// Receives the file name once a file is accepted, so after a refused or absent file it still holds
// the previous model.
const std::string kParams = "Application.Playback_TAVO.geom_player.georepParam.filename";
// The loader sets this trigger to 1 to stop a running script. Tests put it to 0 first, so that a 1
// afterwards can only come from the load.
const std::string kStopKDV = "Application.Playback_TAVO.ViewUI.FlipbookControls.Stop_KDV.do";
const std::string kScriptFile = "Application.Playback_TAVO.Animator.filename";

// The log that show() and hide() write to, in call order. It is static and outlives a test, which
// is why the fixture empties it.
std::vector<std::string>& shown() {
  static std::vector<std::string> s;
  return s;
}
// Stands in for the message window: each call becomes one line such as "10,20 400x100 0 0 Opening
// TAVO File...". The position ends at the first space, which the centring test relies on.
int show(int x, int y, int w, int h, int progress, int percent, const char* text) {
  std::ostringstream line;
  line << x << "," << y << " " << w << "x" << h << " " << progress << " " << percent << " " << text;
  shown().push_back(line.str());
  return 1;
}
int hide() {
  shown().push_back("hide");
  return 1;
}

// Reads in binary, so CR LF and sound bytes compare exactly. A file that cannot be opened gives
// "<missing>", which keeps it apart from an empty one.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Uses lstat, so a link counts as existing even when its target is gone.
bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Two scripts, of which only the second is marked DEFAULT and only the first has notes. The sound
// type is given here, but the sound itself is added by full_model().
const std::string kFullTrailer =
    "KDNAME Demo site\nAUTHOR Jo Bloggs\nKDNOTES\nLine one\nLine two\nKDNOTES_END\nSOUNDT_TYPE wav\n"
    "KDV_START\nNAME Intro\nNOTES\nA tour\nNOTES_END\nKDV_END\n"
    "KDV_START\nNAME Close-up\nDEFAULT\nKDV_END\n";

// Runs the loader inside the whole player network, with the message window replaced by the log
// above.
class Loader : public PlayerNet {
 protected:
  // The hooks go in before the network is built, so nothing it shows on the way up reaches a real
  // window. The second clear drops those start-up lines, and tests then count from their own first
  // load.
  void SetUp() override {
    shown().clear();
    pShowMessage = &show;
    pHideMessage = &hide;
    PlayerNet::SetUp();
    shown().clear();
  }
  // The hooks stay until the network is gone, since taking it down may still show or hide a
  // message.
  void TearDown() override {
    PlayerNet::TearDown();
    pShowMessage = nullptr;
    pHideMessage = nullptr;
  }
  // Setting the parameter runs the loader through the network before this returns, so callers
  // check the results straight away.
  void load(const std::string& path) { sets(kLoad + ".filename", path); }
  // Calls the loader's function itself, because its return value cannot be seen when a parameter
  // change runs it. It works on whatever file name is set at that moment.
  int run_directly() {
    OMobj_id id = at(kLoad);
    return LoadTAVO(id, 1, OMget_obj_seq(id, OMnull_obj, 0));
  }
  // A model file with every piece of the trailer; its soundtrack is `sound`.
  std::string full_model(const std::string& sound) {
    // The sound sits directly between its two words with no line break, so the extracted file must
    // equal it byte for byte. The name is always site.kd: a second call in one test overwrites the
    // first file.
    return dir.file("site.kd", modelfiles::model(kFullTrailer + "SOUNDTRACK" + sound + "SOUNDTRACK_END\n"));
  }
  // Made anew for each test and removed by the destructor, which runs after TearDown, so the model
  // files outlast the network that uses them.
  modelfiles::TempDir dir;
};

TEST_F(Loader, ModelWithTrailerPublishesNameAuthorNotesSoundtrackAndScripts) {
  // 200 ms at 8000 Hz is 1600 samples of one byte; with the 44 bytes of header the sound is 1644
  // bytes long.
  const std::string sound = modelfiles::wav(200);
  const std::string path = full_model(sound);
  seti(kStopKDV, 0);
  load(path);

  EXPECT_EQ(gets(kParams), path);
  EXPECT_EQ(geti(kStopKDV), 1) << "a running script is stopped";
  EXPECT_EQ(gets(kLoad + ".name"), "Demo site");
  EXPECT_EQ(gets(kLoad + ".author"), "Jo Bloggs");
  // The block keeps the line break of its last line and gains one more, hence the two at the end.
  // Script notes below follow the same rule.
  EXPECT_EQ(gets(kLoad + ".notes"), "Line one\nLine two\n\n");

  // The private folder's name is not known beforehand, so it is taken from the soundtrack's path
  // and then used to check the script files.
  const std::string track = gets(kLoad + ".soundtrack");
  const std::string folder = folder_of(track);
  EXPECT_EQ(track, folder + "soundtrack.wav");
  EXPECT_EQ(contents(track), sound);
  EXPECT_EQ(gets("Application.Playback_TAVO.Animator.soundtrack"), track);
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a private folder";

  EXPECT_EQ(strings(kLoad + ".names_KDV"), (std::vector<std::string>{"Intro", "Close-up"}));
  EXPECT_EQ(strings(kLoad + ".files_KDV"), (std::vector<std::string>{folder + "Intro.kdv", folder + "Close-up.kdv"}));
  // A script without notes still gets an empty entry, so names, files and notes stay matched by
  // index.
  EXPECT_EQ(strings(kLoad + ".notes_KDV"), (std::vector<std::string>{"A tour\n\n", ""}));
  // The extracted script keeps its start and end words, and its lines end in CR LF although the
  // trailer was written with LF alone.
  EXPECT_EQ(contents(folder + "Intro.kdv"), "KDV_START\r\nNAME Intro\r\nNOTES\r\nA tour\r\nNOTES_END\r\nKDV_END\r\n");
  EXPECT_EQ(gets(kScriptFile), folder + "Close-up.kdv") << "the default script starts";
  EXPECT_EQ(geti(kLoad + ".use_std_lib"), 0);

  // The expected corner is worked out from the shell's current values, so the test does not depend
  // on where the shell stands or how large it is.
  const std::string xy = std::to_string(geti(kLoad + ".shell_x") + std::max(geti(kLoad + ".shell_width") - 400, 0) / 2) +
                         "," +
                         std::to_string(geti(kLoad + ".shell_y") + std::max(geti(kLoad + ".shell_height") - 100, 0) / 2);
  // The order matters as well as the texts: the trailer is looked for, read from progress 0 to 1,
  // then the model is opened and the window hidden.
  EXPECT_EQ(shown(), (std::vector<std::string>{xy + " 400x100 0 0 Checking for Advanced TAVO Information...",
                                               xy + " 400x100 0 0 Reading Advanced TAVO Information...",
                                               xy + " 400x100 1 0 Reading Advanced TAVO Information...",
                                               xy + " 400x100 0 0 Opening TAVO File...", "hide"}));
}

TEST_F(Loader, TheNextModelClearsWhatThePreviousOneLeft) {
  const std::string first = full_model(modelfiles::wav(100));
  load(first);
  const std::string track = gets(kLoad + ".soundtrack");
  const std::string folder = folder_of(track);
  ASSERT_TRUE(exists(track));
  ASSERT_TRUE(exists(folder + "Intro.kdv"));

  shown().clear();
  // The bare flipbook body, without star markers: a model that has no trailer at all.
  const std::string plain = dir.file("plain.kd", modelfiles::flipbook_body());
  load(plain);
  EXPECT_EQ(gets(kParams), plain);
  EXPECT_FALSE(exists(track));
  EXPECT_FALSE(exists(folder + "Intro.kdv"));
  EXPECT_FALSE(exists(folder + "Close-up.kdv"));
  EXPECT_EQ(strings(kLoad + ".files_KDV"), std::vector<std::string>{});
  EXPECT_EQ(strings(kLoad + ".names_KDV"), std::vector<std::string>{});
  // With no scripts of its own the model falls back on the standard library; the full trailer gave
  // 0 here.
  EXPECT_EQ(geti(kLoad + ".use_std_lib"), 1);
  // Nothing of the last model's trailer stays on show.
  EXPECT_EQ(gets(kLoad + ".name"), "<Unknown>");
  EXPECT_EQ(gets(kLoad + ".author"), "<Unknown>");
  EXPECT_EQ(gets(kLoad + ".notes"), "<No Notes In File>");
  EXPECT_EQ(gets(kLoad + ".soundtrack"), "<none>");
  // The two "Reading" lines are absent because no trailer was found, which leaves three entries
  // instead of five.
  ASSERT_EQ(shown().size(), 3u);
  EXPECT_NE(shown()[0].find(" 400x100 0 0 Checking for Advanced TAVO Information..."), std::string::npos);
  EXPECT_NE(shown()[1].find(" 400x100 0 0 Opening TAVO File..."), std::string::npos);
  EXPECT_EQ(shown()[2], "hide");
}

TEST_F(Loader, AnEmptyTrailerGivesTheDefaultTexts) {
  load(full_model(modelfiles::wav(100)));
  shown().clear();
  // Both star markers are written with nothing between them, so a trailer is found but its text
  // has length 0. This differs from a model without markers.
  const std::string path = dir.file("empty.kd", modelfiles::model(""));
  load(path);  // the progress of an empty text: 0 of 0
  EXPECT_EQ(gets(kParams), path);
  EXPECT_EQ(gets(kLoad + ".name"), "<Unknown>");
  EXPECT_EQ(gets(kLoad + ".author"), "<Unknown>");
  EXPECT_EQ(gets(kLoad + ".notes"), "<No Notes In File>");
  EXPECT_EQ(gets(kLoad + ".soundtrack"), "<none>");
  EXPECT_EQ(strings(kLoad + ".files_KDV"), std::vector<std::string>{});
  EXPECT_EQ(geti(kLoad + ".use_std_lib"), 1);
  // Five entries, as for a full trailer: the reading step still runs and reports its end.
  ASSERT_EQ(shown().size(), 5u);
  EXPECT_NE(shown()[2].find(" 400x100 1 0 Reading Advanced TAVO Information..."), std::string::npos);
}

TEST_F(Loader, NoFileToLoadStillClearsAndReturnsZero) {
  load(full_model(modelfiles::wav(100)));
  const std::string track = gets(kLoad + ".soundtrack");
  const std::string loaded = gets(kParams);
  // An empty name and a two-letter one are both taken as no file to load.
  for (const std::string& name : {std::string(""), std::string("ab")}) {
    // Loading the full model again gives the second name something to clear too.
    load(full_model(modelfiles::wav(100)));
    shown().clear();
    seti(kStopKDV, 0);
    OMset_str_val(at(kLoad + ".filename"), name.c_str());
    EXPECT_EQ(run_directly(), 0) << name;
    EXPECT_EQ(geti(kStopKDV), 1) << name;
    EXPECT_FALSE(exists(track)) << name;
    EXPECT_EQ(strings(kLoad + ".files_KDV"), std::vector<std::string>{}) << name;
    // Only the loader's own results are cleared; the flipbook parameters keep the last file they
    // were given.
    EXPECT_EQ(gets(kParams), loaded) << name;
    EXPECT_TRUE(shown().empty()) << name;
  }
  // With a real name the same direct call returns 1, which shows that the 0 above came from the
  // name.
  sets(kLoad + ".filename", loaded);
  EXPECT_EQ(run_directly(), 1);
}

// A file that cannot be played is named with its reason in a message box; the model on show
// stays whole: its frames, name, scripts and the title.
TEST_F(Loader, AFileThatCannotBePlayedIsReportedAndTheModelOnShowStays) {
  const std::string good = full_model(modelfiles::wav(100));
  load(good);
  const std::string track = gets(kLoad + ".soundtrack");
  const std::string body = modelfiles::flipbook_body();
  ::mkdir((dir.path() + "/folder.kd").c_str(), 0700);
  // Each path fails in its own way, and the reason is a piece of the message expected for it. The
  // cut file is the first half of the gzip body, so decompression runs out of data.
  struct Case {
    std::string path, reason;
  } cases[] = {
      {dir.path() + "/missing.kd", "No such file or directory"},
      {dir.file("empty.kd", ""), "The file is empty."},
      {dir.file("cut.kd", body.substr(0, body.size() / 2)), "damaged or cut short (unexpected end of file)."},
      {dir.file("noise.kd", std::string("\x13\x88random bytes, not a model\x01\x02\x03")), "no flipbook header"},
      {dir.path() + "/folder.kd", "It is a folder"},
  };
  for (const Case& c : cases) {
    // Captured afresh for each case, so that a reason printed for an earlier file cannot satisfy a
    // later check.
    testing::internal::CaptureStderr();
    load(c.path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\"" + c.path + "\" could not be opened"), std::string::npos) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    EXPECT_EQ(err.find("<fd:"), std::string::npos) << "no internal stream names: " << err;
    EXPECT_EQ(gets(kParams), good) << c.path;
    // The loader's own file name, which load() had just set to the refused path, is put back to
    // the good one.
    EXPECT_EQ(gets(kLoad + ".filename"), good) << c.path;
    EXPECT_NE(gets("Application.Playback_TAVO.ViewUI.name").find("[" + good + "]"), std::string::npos);
    // The flipbook body used throughout these tests has 2 frames.
    EXPECT_EQ(geti("Application.Playback_TAVO.geom_player.GeomRep.CTotalFrames"), 2) << c.path;
    EXPECT_EQ(gets(kLoad + ".name"), "Demo site") << c.path;
    EXPECT_EQ(strings(kLoad + ".names_KDV").size(), 2u) << c.path;
    EXPECT_TRUE(exists(track)) << c.path;
  }
  if (::geteuid() != 0) {  // an unreadable file (the superuser reads every file)
    const std::string locked = dir.file("locked.kd", body);
    ::chmod(locked.c_str(), 0);
    testing::internal::CaptureStderr();
    load(locked);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Permission denied"), std::string::npos);
    EXPECT_EQ(gets(kParams), good);
  }
  // The same good file opens again after a refused one.
  load(dir.file("other.kd", modelfiles::model("KDNAME Other\n")));
  EXPECT_EQ(gets(kLoad + ".name"), "Other");
}

// While the box that refuses a file is up, the loader's file name (which the control panel's file
// name field shows) names the model on show again, not the refused file.
TEST_F(Loader, WhileARefusalIsShownTheFileNameNamesTheModelOnShow) {
  const std::string good = full_model(modelfiles::wav(100));
  load(good);
  ModalDriver driver;
  // The box has to appear for real here, as the driver can only act on a box that is shown.
  platform::close_message_boxes_unshown(false);
  std::string during;
  // Runs while load() is still waiting on the box, so the file name is read in the middle of the
  // refusal. The callback must close the box, or load() would not return.
  driver.then([&](QWidget* box) {
    during = gets(kLoad + ".filename");
    box->close();
  });
  testing::internal::CaptureStderr();
  load(dir.path() + "/missing.kd");
  testing::internal::GetCapturedStderr();
  // Goes back to closing boxes unshown, now that the one box this test needs has been answered.
  platform::close_message_boxes_unshown(true);
  EXPECT_EQ(during, good);
  EXPECT_EQ(driver.unanswered(), 0);
  EXPECT_EQ(gets(kLoad + ".filename"), good);
}

TEST_F(Loader, ScriptNamesAndFilesComeFromTheTrailerButStayInTheFolder) {
  // Each block tries one case: no name, an empty name, the same name twice, a name that climbs out
  // of the folder, and one with a backslash and a path variable. The sound type tries to climb out
  // as well.
  const std::string trailer =
      "KDV_START\nNOTES\nfirst\nNOTES_END\nKDV_END\n"
      "KDV_START\nNAME \nKDV_END\n"
      "KDV_START\nNAME Same\nv1\nKDV_END\n"
      "KDV_START\nNAME Same\nv2\nKDV_END\n"
      "KDV_START\nNAME ../../escape\nKDV_END\n"
      "KDV_START\nNAME a\\b$XP_PATH<0>\nKDV_END\n"
      "SOUNDT_TYPE ../../up\nSOUNDTRACKxyzSOUNDTRACK_END\n";
  load(dir.file("names.kd", modelfiles::model(trailer)));
  const std::string track = gets(kLoad + ".soundtrack");
  const std::string folder = folder_of(track);
  // The type "../../up" becomes ".._.._up" once its slashes are underscores, and it follows
  // "soundtrack." in the file name.
  EXPECT_EQ(track, folder + "soundtrack..._.._up");
  EXPECT_EQ(contents(track), "xyz");
  // Names are published just as the trailer has them, and blocks without one get a numbered name.
  // Only the file names below are altered.
  EXPECT_EQ(strings(kLoad + ".names_KDV"),
            (std::vector<std::string>{"Script_1", "Script_2", "Same", "Same", "../../escape", "a\\b$XP_PATH<0>"}));
  // Slash, backslash and "$" turn into underscores, while dots and angle brackets stay. Without
  // slashes the dots cannot lead out of the folder, and without "$" the text is no longer a path
  // variable. Both "Same" entries point to one file.
  const std::vector<std::string> files = {folder + "Script_1.kdv", folder + "Script_2.kdv", folder + "Same.kdv",
                                          folder + "Same.kdv",     folder + ".._.._escape.kdv",
                                          folder + "a_b_XP_PATH<0>.kdv"};
  EXPECT_EQ(strings(kLoad + ".files_KDV"), files);
  for (const std::string& f : files) EXPECT_TRUE(exists(f)) << f;
  EXPECT_EQ(contents(folder + "Same.kdv"), "KDV_START\r\nNAME Same\r\nv2\r\nKDV_END\r\n") << "the later block wins";
  EXPECT_EQ(strings(kLoad + ".notes_KDV")[0], "first\n\n");
  EXPECT_FALSE(exists(folder + "../escape.kdv"));
  EXPECT_EQ(gets(kScriptFile, ""), "") << "no block is marked DEFAULT";
}

TEST_F(Loader, SoundtrackNeedsItsTypeKeyAndBothEnds) {
  load(full_model(modelfiles::wav(100)));
  ASSERT_NE(gets(kLoad + ".soundtrack"), "<none>");
  const std::string cases[] = {
      "SOUNDTRACKabcSOUNDTRACK_END\n",      // no SOUNDT_TYPE
      "SOUNDT_TYPE wav\nSOUNDTRACKabc\n",  // no end word
      "SOUNDT_TYPE wav\n",                  // no block
  };
  for (const std::string& trailer : cases) {
    load(full_model(modelfiles::wav(100)));
    load(dir.file("t.kd", modelfiles::model(trailer)));
    EXPECT_EQ(gets(kLoad + ".soundtrack"), "<none>") << trailer;
    EXPECT_EQ(gets("Application.Playback_TAVO.Animator.soundtrack"), "<none>") << trailer;
  }
  // An empty type still extracts the sound.
  load(dir.file("t.kd", modelfiles::model("SOUNDT_TYPE\nSOUNDTRACKabcSOUNDTRACK_END\n")));
  // What counts is that the key is there: with no value after it the sound is still written out,
  // unlike the first case above, which lacks the key.
  EXPECT_EQ(contents(gets(kLoad + ".soundtrack")), "abc");
}

TEST_F(Loader, MessageWindowIsCentredButNeverLeftOfOrAboveTheShell) {
  // The window is 400x100 and moves in by half of the spare room, rounded down. For the second
  // shell that is 10 + (1000 - 400) / 2 = 310 and 20 + (501 - 100) / 2 = 220. The first shell is
  // smaller than the window, so the offset is 0; the third has 1 spare pixel, which also halves to
  // 0, and its negative x is kept.
  struct Case {
    int x, y, w, h;
    const char* at;
  } cases[] = {{10, 20, 200, 50, "10,20"}, {10, 20, 1000, 501, "310,220"}, {-5, 7, 401, 100, "-5,7"}};
  const std::string path = dir.file("plain.kd", modelfiles::flipbook_body());
  for (const Case& c : cases) {
    OMobj_id id = at(kLoad);
    OMset_name_int_val(id, OMstr_to_name("shell_x"), c.x);
    OMset_name_int_val(id, OMstr_to_name("shell_y"), c.y);
    OMset_name_int_val(id, OMstr_to_name("shell_width"), c.w);
    OMset_name_int_val(id, OMstr_to_name("shell_height"), c.h);
    shown().clear();
    // The path is the same in every pass, yet setting it runs the loader again.
    load(path);
    ASSERT_FALSE(shown().empty());
    EXPECT_EQ(shown()[0].substr(0, shown()[0].find(' ')), c.at);
  }
}

TEST_F(Loader, FileRouterDeliversTheModelFileNamedInItsCase) {
  // Two files whose names differ only in case: the one named is opened, under the name given.
  const std::string path = dir.file("Tour.KD", modelfiles::model("KDNAME Upper\n"));
  dir.file("tour.kd", modelfiles::model("KDNAME Lower\n"));
  std::string named = path;
  OpenCommandLineFile(named);
  // The file is named before the shell becomes visible, as at a start from the command line, and
  // the results are read only after both steps.
  seti("Application.Playback_TAVO.ViewUI.Shell.visible", 1);
  EXPECT_EQ(gets(kParams), path);
  EXPECT_EQ(gets(kLoad + ".name"), "Upper");
  EXPECT_NE(gets("Application.Playback_TAVO.ViewUI.name").find("[" + path + "]"), std::string::npos);
}

// The bundled example model brings its tour as the default script: it plays as the model opens.
TEST_F(Loader, TheExampleModelPlaysItsTourAtOnce) {
  // Taken from the build folder, so the example model has to be built before this test can pass.
  const std::string example = std::string(OXU_BUILD_DIR) + "/examples/example.kd";
  load(example);
  EXPECT_EQ(gets(kParams), example);
  EXPECT_EQ(geti("Application.Playback_TAVO.geom_player.GeomRep.CTotalFrames"), 24);
  EXPECT_EQ(gets(kLoad + ".name"), "Example model");
  EXPECT_EQ(strings(kLoad + ".names_KDV"), std::vector<std::string>{"Tour of the example"});
  const std::string script = strings(kLoad + ".files_KDV")[0];
  EXPECT_EQ(gets(kScriptFile), script);
  // No play command is given here; loading the model is enough to start its default script.
  EXPECT_EQ(geti("Application.Playback_TAVO.ViewUI.FlipbookControls.isPlayingKDV"), 1);
  EXPECT_NE(contents(script).find("SHOW_MESSAGE"), std::string::npos);
}

// The standard scripts shipped with the player: every listed script is there with its name and
// notes, and its scenes are all written.
TEST(StandardLibrary, ShippedScriptsAreListedWhole) {
  const std::string folder = std::string(OXU_SOURCE_DIR) + "/runtime/tavo/Standard Library/";
  std::ifstream list(folder + "StandardLibrary.txt");
  ASSERT_TRUE(list.good());
  std::string line;
  int scripts = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::string prefix = "$XP_PATH<0>/runtime/tavo/Standard Library/";
    // The lines name files under the installation folder. The prefix is checked at position 0 and
    // then cut off, so the same script is read from the source tree instead.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const String text = ReadStringFromFile((folder + line.substr(prefix.size())).c_str());
    ASSERT_GT(text.length(), 0) << line;
    String name, notes, count;
    EXPECT_TRUE(FindKeyValue(text, "NAME", name)) << line;
    EXPECT_TRUE(FindTaggedBlock(text, "NOTES", "NOTES_END", notes, 0, false)) << line;
    ASSERT_TRUE(FindKeyValue(text, "SCENE_COUNT", count)) << line;
    // Scenes count from 1: a script with SCENE_COUNT 2 must hold SCENE_1 to SCENE_1_END and
    // SCENE_2 to SCENE_2_END.
    for (int scene = 1; scene <= std::atoi(count.c_str()); ++scene) {
      String block;
      const std::string tag = "SCENE_" + std::to_string(scene);
      EXPECT_TRUE(FindTaggedBlock(text, tag.c_str(), (tag + "_END").c_str(), block, 0, false)) << line << " " << tag;
    }
    ++scripts;
  }
  // An exact count, so a list that yields no scripts fails; it has to change when a script is
  // added to the library or taken out.
  EXPECT_EQ(scripts, 3);
}

// The whole road of a model named on the command line: router, loader, replay module, view.
TEST_F(Loader, ARoutedModelReachesTheViewWithItsFrames) {
  const std::string path = full_model(modelfiles::wav(100));
  std::string named = path;
  OpenCommandLineFile(named);
  seti("Application.Playback_TAVO.ViewUI.Shell.visible", 1);
  EXPECT_EQ(geti("Application.Playback_TAVO.geom_player.GeomRep.CTotalFrames"), 2);
  // A newly opened model stands at its first frame, numbered 0.
  EXPECT_EQ(geti("Application.Playback_TAVO.geom_player.GeomRep.CCurrentFrame"), 0);
}

TEST_F(Loader, DeleteReleasesTheTrailerTextBehindItsPointer) {
  OMobj_id id = at(kLoad);
  // The field does not exist yet, and the call must still succeed.
  EXPECT_EQ(DeleteTAVO(id, 4, 0), 1) << "no footer_ptr value";
  ASSERT_EQ(OMparse_buffer(id, "ptr footer_ptr;", 0), 1);
  // Ownership of the text passes to the module: DeleteTAVO frees it, so the test must not.
  ASSERT_EQ(OMset_ptr_val(at(kLoad + ".footer_ptr"), new String("trailer text"), 0), 1);
  EXPECT_EQ(DeleteTAVO(id, 4, 0), 1);
  // Starts as a non-null value, so the null checked below must have been read from the field.
  void* p = reinterpret_cast<void*>(1);
  ASSERT_EQ(OMget_ptr_val(at(kLoad + ".footer_ptr"), &p, 0), 1);
  EXPECT_EQ(p, nullptr);
}

// The standard script library is read from the installation folder ($XP_PATH<0>: the program's
// folder without its bin). The test below runs this disabled one in a copy of the test program
// inside a temporary installation folder that holds the list file.
TEST_F(Loader, DISABLED_StandardLibraryOfTheInstallFolder) {
  const std::string install = MakeFilename("$XP_PATH<0>").c_str();
  const std::vector<std::string> files = {install + "/one.kdv", "$XP_PATH<0>/two.kdv"};
  // Paths are published as the list writes them, with the path variable left unexpanded.
  EXPECT_EQ(strings(kLoad + ".std_files_KDV"), files);
  // The second script has neither name nor notes, and both read "Unknown".
  EXPECT_EQ(strings(kLoad + ".std_names_KDV"), (std::vector<std::string>{"Orbit", "Unknown"}));
  EXPECT_EQ(strings(kLoad + ".std_notes_KDV"), (std::vector<std::string>{"All round\n\n", "Unknown"}));
  EXPECT_EQ(geti(kLoad + ".use_std_lib"), 1);
  // Empties the list file, so a second reading would publish nothing. This destroys the
  // installation's list, which is why the test stays disabled outside the temporary copy.
  std::ofstream(install + "/runtime/tavo/Standard Library/StandardLibrary.txt", std::ios::trunc).flush();
  load(full_model(modelfiles::wav(100)));
  EXPECT_EQ(strings(kLoad + ".std_files_KDV"), files) << "read once";
}

// The list names one.kdv, two.kdv, a missing file and one.kdv again. Just two entries are
// expected, so the last line shows that reading stops at the gap rather than skipping it.
TEST(StandardLibrary, IsReadOnceUpToTheFirstMissingScript) {
  namespace fs = std::filesystem;
  modelfiles::TempDir install("install");
  const fs::path root = install.path();
  const fs::path self = fs::read_symlink("/proc/self/exe");
  fs::create_directories(root / "bin");
  fs::create_directories(root / "runtime/tavo/Standard Library");
  // The copy keeps the layout of the real program, with a lib folder beside its bin, so what it
  // looks for there is still found.
  fs::create_directory_symlink(self.parent_path().parent_path() / "lib", root / "lib");
  // A real copy, not a link, so that the program's own folder is the temporary one and $XP_PATH<0>
  // leads to the list written here.
  fs::copy_file(self, root / "bin" / self.filename());
  const std::string one = install.file("one.kdv", "KDV_START\nNAME Orbit\nNOTES\nAll round\nNOTES_END\nKDV_END\n");
  install.file("two.kdv", "KDV_START\nKDV_END\n");
  // A comment, blank lines, a path variable, then a missing script that ends the list.
  install.file("runtime/tavo/Standard Library/StandardLibrary.txt",
               "# the standard scripts\n\n" + one + "\n   \n$XP_PATH<0>/two.kdv\r\n" + install.path() +
                   "/missing.kdv\n" + one + "\n");
  // A fresh process is needed because the library is read once. The filter picks the one disabled
  // test, which runs only with the extra flag.
  Child child = spawn({(root / "bin" / self.filename()).string(), "--gtest_also_run_disabled_tests",
                       "--gtest_filter=Loader.DISABLED_StandardLibraryOfTheInstallFolder"},
                      {}, install.path() + "/out.txt", install.path() + "/err.txt");
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(wait_exit(child, 120), 0) << slurp(install.path() + "/out.txt") << slurp(install.path() + "/err.txt");
  // An exit status of 0 alone could also mean that the filter matched nothing, so the output must
  // say that one test passed.
  EXPECT_NE(slurp(install.path() + "/out.txt").find("[  PASSED  ] 1 test"), std::string::npos);
}

}  // namespace
