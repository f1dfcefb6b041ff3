// The settings file: defaults written on the first start, the dialog's values written on accept,
// a reset asked for first, and files (also damaged or hostile ones) applied to the network.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/modal_driver.h"
#include "kit/ui/WidgetLayer.h"
#include "model_files.h"
#include "player/modules/ScriptCommands.h"
#include "player/modules/SettingsFile.h"
#include "player/shell/Startup.h"
#include "player_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kModule = "Application.Playback_TAVO.configureUI.config_options";
const std::string kPlayback = "Application.Playback_TAVO.";

std::string settings_folder() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Selkora/TAVO Player"; }
std::string settings_path() { return settings_folder() + "/configuration.xml"; }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

double element(const std::string& path, int i) {
  double v = -999;
  OMget_rarray_val(at(path), i, &v);
  return v;
}

std::string settings_xml(const std::string& elements) {
  return "<?xml version=\"1.0\"?>\n<Configuration>\n\t<Settings>\n" + elements + "\t</Settings>\n</Configuration>\n";
}

const std::string kDefaultFile = settings_xml(
    "\t\t<View Renderer=\"OpenGL\" />\n"
    "\t\t<Background Red=\"0\" Blue=\"0\" Green=\"0\" />\n"
    "\t\t<Window ShowInfo=\"false\" Topmost=\"false\" FullScreen=\"false\" SetPosition=\"false\" X=\"0\" Y=\"0\" "
    "Width=\"640\" Height=\"480\" />\n"
    "\t\t<Playback Delay=\"0\" Run=\"Once\" />\n"
    "\t\t<Audio Enable=\"true\" Volume=\"0.88\" />\n");

// The command text of a file that gives every attribute its fallback.
const std::string kFallbackCommands =
    "Uscene_editor.View_Editor.GDview_edit.renderer = 0;\n"
    "Iscene.View.View.back_col = {0.000000, 0.000000, 0.000000};\n"
    "control_panelUI.delay.value = 0.000000;\n"
    "control_panelUI.RunOption_KDV.selectedItem = 2;\n"
    "SystemInformation.VolumeInfo.HandleAudio.enable = 0;\n"
    "SystemInformation.VolumeInfo.HandleAudio.volume = 0.000000;\n";

// A modal driver's action that answers a question box with `button`.
ModalDriver::Action answer(QMessageBox::StandardButton button) {
  return [button](QWidget* w) {
    auto* box = As<QMessageBox>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), "Replace the saved settings with the defaults?");
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
    box->button(button)->click();
  };
}

std::string deep_nesting(int depth) {
  std::string s = "<Configuration>";
  for (int i = 0; i < depth; ++i) s += "<a>";
  return s;
}

// A plain run of the module, as at start-up.
void plain_run() {
  OMobj_id id = at(kModule);
  ASSERT_EQ(Configure_XML_TAVO(id, OM_EVENT_VAL, OMget_obj_seq(id, OMnull_obj, 0)), 1);
}

// Each test starts without a settings file: the restore of the network makes the first one.
class Settings : public PlayerNet {
 protected:
  void SetUp() override {
    std::error_code ignored;
    fs::remove_all(std::string(std::getenv("XDG_CONFIG_HOME")) + "/Selkora", ignored);
    PlayerNet::SetUp();
  }
};

TEST_F(Settings, FirstStartCreatesTheDefaultFileAndAppliesIt) {
  EXPECT_EQ(slurp(settings_path()), kDefaultFile);
  struct stat st {};
  ASSERT_EQ(::stat(settings_folder().c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  EXPECT_EQ(gets(kModule + ".output_string"),
            "Uscene_editor.View_Editor.GDview_edit.renderer = 1;\n"
            "Iscene.View.View.back_col = {0.000000, 0.000000, 0.000000};\n"
            "control_panelUI.delay.value = 0.000000;\n"
            "control_panelUI.RunOption_KDV.selectedItem = 0;\n"
            "SystemInformation.VolumeInfo.HandleAudio.enable = 1;\n"
            "SystemInformation.VolumeInfo.HandleAudio.volume = 0.880000;\n");
  // The network's command parser ran it.
  EXPECT_EQ(geti(kPlayback + "Uscene_editor.View_Editor.GDview_edit.renderer"), 1);
  EXPECT_EQ(geti(kPlayback + "control_panelUI.RunOption_KDV.selectedItem"), 0);
  EXPECT_NEAR(getr(kPlayback + "control_panelUI.delay.value"), 0.0, 1e-9);
  EXPECT_EQ(geti("Application.SystemInformation.VolumeInfo.HandleAudio.enable"), 1);
  EXPECT_NEAR(getr("Application.SystemInformation.VolumeInfo.HandleAudio.volume"), 0.88, 1e-6);
  EXPECT_EQ(geti(kModule + ".window_settings"), 0);
  EXPECT_EQ(geti(kModule + ".topmost"), 0);
}

TEST_F(Settings, AcceptWritesTheDialogValuesOnlyAndALaterRunAppliesThem) {
  ASSERT_EQ(OMparse_buffer(at("Application.Playback_TAVO"),
                           "Iscene.View.View.back_col = {0.5, 0.25, 1};"
                           "control_panelUI.RunOption_KDV.selectedItem = 1;",
                           0),
            1);
  seti(kModule + ".renderer", 0);
  seti(kModule + ".window_settings", 2);
  seti(kModule + ".start_x", 12);
  seti(kModule + ".start_y", 34);
  seti(kModule + ".start_w", 560);
  seti(kModule + ".start_h", 420);
  seti(kModule + ".show_info", 1);
  setr(kModule + ".delay", 1.5);
  const std::string before = gets(kModule + ".output_string");
  seti(kModule + ".accept", 1);

  EXPECT_EQ(slurp(settings_path()),
            settings_xml("\t\t<View Renderer=\"Software\" />\n"
                         "\t\t<Background Red=\"0.5\" Blue=\"1\" Green=\"0.25\" />\n"
                         "\t\t<Window ShowInfo=\"true\" Topmost=\"false\" FullScreen=\"false\" SetPosition=\"true\" "
                         "X=\"12\" Y=\"34\" Width=\"560\" Height=\"420\" />\n"
                         "\t\t<Playback Delay=\"1.5\" Run=\"Cycle\" />\n"
                         "\t\t<Audio Enable=\"true\" Volume=\"0.88\" />\n"));
  EXPECT_EQ(gets(kModule + ".output_string"), before) << "accepting applies nothing";
  EXPECT_NE(geti(kModule + ".output_start_x"), 12);

  // Something else moves the window and changes the renderer; the next plain run puts back what
  // the file says (the software renderer that was accepted).
  seti(kPlayback + "ViewUI.Shell.x", 300);
  seti(kModule + ".renderer", 1);
  plain_run();
  EXPECT_EQ(geti(kModule + ".window_settings"), 2);
  EXPECT_EQ(geti(kModule + ".output_start_x"), 12);
  EXPECT_EQ(geti(kModule + ".output_start_y"), 34);
  EXPECT_EQ(geti(kModule + ".output_start_w"), 560);
  EXPECT_EQ(geti(kModule + ".output_start_h"), 420);
  EXPECT_EQ(geti(kPlayback + "ViewUI.Shell.x"), 12);
  EXPECT_EQ(geti(kPlayback + "Uscene_editor.View_Editor.GDview_edit.renderer"), 0);
  EXPECT_EQ(geti(kPlayback + "ViewUI.FlipbookControls.info_KDV.set"), 1);
  EXPECT_NEAR(element(kPlayback + "Iscene.View.View.back_col", 1), 0.25, 1e-6);
  EXPECT_NEAR(getr(kPlayback + "control_panelUI.delay.value"), 1.5, 1e-9);
  EXPECT_EQ(geti(kPlayback + "control_panelUI.RunOption_KDV.selectedItem"), 1);

  // Reset (agreed to) writes the defaults again and applies them.
  ModalDriver driver;
  driver.then(answer(QMessageBox::Yes));
  seti(kModule + ".reset", 1);
  EXPECT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(slurp(settings_path()), kDefaultFile);
  EXPECT_EQ(geti(kModule + ".window_settings"), 0);
  EXPECT_EQ(geti(kPlayback + "control_panelUI.RunOption_KDV.selectedItem"), 0);
}

// The folder of the last picture saved is kept in the file beside the settings: the dialog's
// accept and reset keep it, a missing file gets the defaults with it, and a folder that is gone
// (or a path that is none) counts as none.
TEST_F(Settings, TheFolderOfTheLastPictureStaysThroughTheDialogsWrites) {
  modelfiles::TempDir pictures("last pictures");
  const std::string kept = "\t\t<Pictures Folder=\"" + pictures.path() + "\" />\n";
  fs::remove(settings_path());
  KeepPictureFolder(pictures.path());
  EXPECT_EQ(slurp(settings_path()), kDefaultFile.substr(0, kDefaultFile.find("\t</Settings>")) + kept +
                                        "\t</Settings>\n</Configuration>\n");
  EXPECT_EQ(LastPictureFolder(), pictures.path());
  setr(kModule + ".delay", 1.5);
  seti(kModule + ".accept", 1);
  EXPECT_NE(slurp(settings_path()).find("Delay=\"1.5\""), std::string::npos);
  EXPECT_EQ(LastPictureFolder(), pictures.path()) << "accepted";
  ModalDriver driver;
  driver.then(answer(QMessageBox::Yes));
  seti(kModule + ".reset", 1);
  EXPECT_EQ(driver.seen().size(), 1u);
  EXPECT_EQ(LastPictureFolder(), pictures.path()) << "reset";
  for (const std::string& none : {std::string("relative/folder"), pictures.path() + "/gone"}) {
    write_file(settings_path(), settings_xml("\t\t<Pictures Folder=\"" + none + "\" />\n"));
    EXPECT_EQ(LastPictureFolder(), "") << none;
  }
  // A file that is no settings file is left as it is.
  write_file(settings_path(), "not xml");
  KeepPictureFolder(pictures.path());
  EXPECT_EQ(slurp(settings_path()), "not xml");
}

// A reset asks first: No keeps the file and what the dialog shows; Yes writes the defaults, and
// the dialog then shows what the file holds. A missing file is made without a question.
TEST_F(Settings, AResetAsksFirstAndTheDialogThenShowsWhatTheFileHolds) {
  ModalDriver driver;
  const std::string mine = settings_xml(
      "<View Renderer=\"Software\"/><Background Red=\"0.5\" Green=\"0.25\" Blue=\"1\"/>"
      "<Window ShowInfo=\"true\" Topmost=\"true\" FullScreen=\"false\" SetPosition=\"true\" X=\"12\" Y=\"34\" "
      "Width=\"560\" Height=\"420\"/><Playback Delay=\"1.5\" Run=\"Bounce\"/><Audio Enable=\"false\" Volume=\"0.25\"/>");
  write_file(settings_path(), mine);
  plain_run();
  // What the dialog shows: renderer, background, info, on top, window placement, run, delay, audio.
  const auto dialog = [] {
    std::vector<double> shown{double(geti(kModule + ".renderer"))};
    for (const char* c : {"background_red", "background_green", "background_blue"}) shown.push_back(getr(kModule + "." + c));
    for (const char* v : {"show_info", "topmost", "window_settings", "run_option"}) shown.push_back(geti(kModule + "." + v));
    shown.push_back(getr(kModule + ".delay"));
    shown.push_back(geti(kModule + ".enable_audio"));
    shown.push_back(std::round(getr(kModule + ".volume") * 1000) / 1000);
    return shown;
  };
  const std::vector<double> applied = dialog();
  EXPECT_EQ(applied, (std::vector<double>{0, 0.5, 0.25, 1, 1, 1, 2, 2, 1.5, 0, 0.25})) << "the file, applied";

  driver.then(answer(QMessageBox::No));
  seti(kModule + ".reset", 1);
  EXPECT_EQ(slurp(settings_path()), mine) << "No keeps the file";
  EXPECT_EQ(dialog(), applied);

  driver.then(answer(QMessageBox::Yes));
  seti(kModule + ".reset", 1);
  EXPECT_EQ(slurp(settings_path()), kDefaultFile);
  EXPECT_EQ(dialog(), (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0.88})) << "the defaults, as the file has them";
  EXPECT_EQ(driver.seen(), (std::vector<std::string>{"Reset Config to Default", "Reset Config to Default"}));
  EXPECT_EQ(driver.unanswered(), 0);

  fs::remove(settings_path());
  seti(kModule + ".reset", 1);
  EXPECT_EQ(slurp(settings_path()), kDefaultFile);
  EXPECT_EQ(driver.seen().size(), 2u) << "nothing to lose, nothing asked";
}

TEST_F(Settings, FilesAreAppliedByTheirAttributesWithFallbacksForWhatIsMissingOrDamaged) {
  const std::string full =
      "Uscene_editor.View_Editor.GDview_edit.renderer = 1;\n"
      "Iscene.View.View.back_col = {0.100000, 0.200000, 0.300000};\n"
      "ViewUI.FlipbookControls.info_KDV.set = 1;"
      "control_panelUI.delay.value = 2.500000;\n"
      "control_panelUI.RunOption_KDV.selectedItem = 1;\n"
      "SystemInformation.VolumeInfo.HandleAudio.enable = 1;\n"
      "SystemInformation.VolumeInfo.HandleAudio.volume = 0.500000;\n";
  struct Case {
    const char* what;
    std::string file;
    std::string commands;
    int window_settings;
    int topmost;
    int fullscreen;  // trigger_fullscreen afterwards
  } cases[] = {
      {"every attribute",
       settings_xml("<View Renderer=\"OpenGL\"/><Background Red=\"0.1\" Green=\"0.2\" Blue=\"0.3\"/>"
                    "<Window ShowInfo=\"Yes\" Topmost=\"1\" FullScreen=\"T\" SetPosition=\"true\"/>"
                    "<Playback Delay=\"2.5\" Run=\"Cycle\"/><Audio Enable=\"y\" Volume=\"0.5\"/>"),
       full, 1, 1, 1},
      {"renderer in lower case, run missing",
       settings_xml("<View Renderer=\"opengl\"/><Playback Delay=\"0\"/>"),
       kFallbackCommands, 0, 0, 0},
      {"not XML", "Renderer=OpenGL\n", kFallbackCommands, 0, 0, 0},
      {"cut short", kDefaultFile.substr(0, 120), kFallbackCommands, 0, 0, 0},
      {"numbers that are no numbers, booleans that are not true",
       settings_xml("<Background Red=\"nan\" Green=\"inf\" Blue=\"-1e999\"/><Window ShowInfo=\"false\" "
                    "FullScreen=\"no\" SetPosition=\"0\"/><Audio Enable=\"\" Volume=\"x\"/>"),
       kFallbackCommands, 0, 0, 0},
      {"nested far too deep", deep_nesting(100000), kFallbackCommands, 0, 0, 0},
      {"numbers out of their controls' ranges: held to them",
       settings_xml("<Playback Delay=\"7\" Run=\"Cycle\"/><Audio Enable=\"1\" Volume=\"-3\"/>"),
       "Uscene_editor.View_Editor.GDview_edit.renderer = 0;\n"
       "Iscene.View.View.back_col = {0.000000, 0.000000, 0.000000};\n"
       "control_panelUI.delay.value = 3.000000;\n"
       "control_panelUI.RunOption_KDV.selectedItem = 1;\n"
       "SystemInformation.VolumeInfo.HandleAudio.enable = 1;\n"
       "SystemInformation.VolumeInfo.HandleAudio.volume = 0.000000;\n",
       0, 0, 0},
  };
  for (const Case& c : cases) {
    write_file(settings_path(), c.file);
    seti(kModule + ".trigger_fullscreen", 0);
    plain_run();
    EXPECT_EQ(gets(kModule + ".output_string"), c.commands) << c.what;
    EXPECT_EQ(geti(kModule + ".window_settings"), c.window_settings) << c.what;
    EXPECT_EQ(geti(kModule + ".topmost"), c.topmost) << c.what;
    EXPECT_EQ(geti(kModule + ".trigger_fullscreen"), c.fullscreen) << c.what;
  }

  // A window placement from the file: the position and size go out as they are.
  write_file(settings_path(), settings_xml("<Window SetPosition=\"t\" X=\"-20\" Y=\"99999999999\" Width=\"abc\" Height=\"480\"/>"));
  plain_run();
  EXPECT_EQ(geti(kModule + ".window_settings"), 2);
  EXPECT_EQ(geti(kModule + ".output_start_x"), -20);
  EXPECT_EQ(geti(kModule + ".output_start_y"), 2147483647);
  EXPECT_EQ(geti(kModule + ".output_start_w"), 0);
  EXPECT_EQ(geti(kModule + ".output_start_h"), 480);
}

TEST_F(Settings, FilesThatAreNotPlainSmallFilesCountAsEmpty) {
  SkFile file;
  GetConfigurationPath(file);
  ObjectHandle module(at(kModule), 0, 0);
  // Too large to be a settings file: its valid beginning is not read.
  write_file(settings_path(), kDefaultFile + std::string(2 << 20, ' '));
  ConfigurationToCommands(file, module);
  EXPECT_EQ(gets(kModule + ".output_string"), kFallbackCommands);
  // A pipe in its place (reading it would wait for a writer) and a folder.
  fs::remove(settings_path());
  ASSERT_EQ(::mkfifo(settings_path().c_str(), 0600), 0);
  sets(kModule + ".output_string", "");
  ConfigurationToCommands(file, module);
  EXPECT_EQ(gets(kModule + ".output_string"), kFallbackCommands);
  fs::remove(settings_path());
  fs::create_directory(settings_path());
  ConfigurationToCommands(file, module);
  EXPECT_EQ(gets(kModule + ".output_string"), kFallbackCommands);
}

TEST(SettingsPath, FoldersAreMadeInTheUsersSettingsFolder) {
  modelfiles::TempDir home("settings home");
  const std::string old = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored: the folder is the home's .config.
  setenv("XDG_CONFIG_HOME", "relative/folder", 1);
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.path().c_str(), 1);
  SkFile file;
  GetConfigurationPath(file);
  EXPECT_EQ(std::string(file.DiskPath()), home.path() + "/.config/Selkora/TAVO Player/configuration.xml");
  EXPECT_TRUE(fs::is_directory(home.path() + "/.config/Selkora/TAVO Player"));
  EXPECT_FALSE(file.FileExists());
  setenv("HOME", oldHome.c_str(), 1);
  setenv("XDG_CONFIG_HOME", old.c_str(), 1);
}

}  // namespace

namespace {

std::uint32_t fake_now() { return 1000; }
void fake_sleep(unsigned) {}

// What a view script set for its play (the example tour's SET_DELAY 0.05, a background, the
// window's place) is no default of the user's: Write Settings to Config keeps what the file held
// for it, until the user sets a value of their own.
TEST_F(Settings, ValuesAScriptSetAreNotWrittenAsTheUsersDefaults) {
  modelfiles::TempDir dir("script settings");
  SetScriptClock(&fake_now, &fake_sleep);
  const std::string mine = settings_xml(
      "<View Renderer=\"OpenGL\"/><Background Red=\"0.1\" Blue=\"0.3\" Green=\"0.2\"/>"
      "<Window ShowInfo=\"false\" Topmost=\"false\" FullScreen=\"false\" SetPosition=\"true\" X=\"10\" Y=\"20\" "
      "Width=\"700\" Height=\"500\"/><Playback Delay=\"0.3\" Run=\"Once\"/><Audio Enable=\"true\" Volume=\"0.5\"/>");
  write_file(settings_path(), mine);
  plain_run();
  int scripts = 0;
  const auto play = [&](const std::string& text) {
    sets(kPlayback + "Animator.filename", dir.file("tour" + std::to_string(++scripts) + ".kdv", text));
    for (int i = 0; i < 20 && geti(kPlayback + "Animator.PlayKDV.isPlaying") == 1; ++i) uruzuzu::EventLoop::get().process();
  };
  play("INIT\nSET_DELAY 0.05\nSET_BGCOL 1 1 1\nPOSITION 50 60\nSIZE 800 600\nINIT_END\n");
  ASSERT_NEAR(getr(kModule + ".delay"), 0.05, 1e-9) << "the script's delay plays";
  ASSERT_NEAR(getr(kModule + ".background_green"), 1.0, 1e-6);
  ASSERT_EQ(geti(kModule + ".start_w"), 800);
  // The value of an attribute of an element of the file, as written.
  const auto written = [](const std::string& element, const std::string& attribute) {
    const std::string text = slurp(settings_path());
    const std::size_t at = text.find("<" + element + " ");
    const std::size_t value = at == std::string::npos ? at : text.find(" " + attribute + "=\"", at);
    if (value == std::string::npos || value > text.find('>', at)) return std::string("<none>");
    const std::size_t from = value + attribute.size() + 3;
    return text.substr(from, text.find('"', from) - from);
  };
  seti(kModule + ".accept", 1);
  EXPECT_EQ(written("Playback", "Delay"), "0.3");
  EXPECT_EQ(written("Background", "Green"), "0.2");
  EXPECT_EQ(written("Window", "X"), "10");
  EXPECT_EQ(written("Window", "Width"), "700");
  EXPECT_EQ(written("Audio", "Volume"), "0.5") << "what no script set is written as the dialog shows it";

  // The user's own delay and window size are theirs, also after a script set them; the script's
  // background stays unwritten.
  setr(kPlayback + "control_panelUI.delay.value", 1.25);
  seti(kPlayback + "ViewUI.Shell.width", 900);
  seti(kModule + ".accept", 1);
  EXPECT_EQ(written("Playback", "Delay"), "1.25");
  EXPECT_EQ(written("Window", "Width"), "900");
  EXPECT_EQ(written("Background", "Green"), "0.2");

  // Without a file of the user's, the defaults stand for what a script set.
  fs::remove(settings_path());
  plain_run();  // writes and applies the defaults
  play("INIT\nSET_DELAY 0.05\nINIT_END\n");
  ASSERT_NEAR(getr(kModule + ".delay"), 0.05, 1e-9);
  seti(kModule + ".accept", 1);
  EXPECT_EQ(written("Playback", "Delay"), "0");
  SetScriptClock(nullptr, nullptr);
}

// "Show Info by default" and the window placement show in the settings dialog as the file holds
// them when it comes up after models were handed over, whoever wrote the file: this player's Write,
// or another player's (a player of its own window, the user's editor) while this one ran. A second
// Write keeps them, and showing the dialog applies nothing of the file.
TEST_F(Settings, TheDialogShowsItsChoicesAsTheFileHoldsThemAfterHandOvers) {
  OffscreenApp();
  modelfiles::TempDir dir("show info");
  kitui::WidgetLayer ui;
  ui.build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
  const auto sync = [&ui] {
    ui.sync();
    QApplication::processEvents();
    ui.sync();
  };
  const std::string info = kPlayback + "configureUI.info_toggle";
  const auto toggle = [&] { return qobject_cast<QCheckBox*>(ui.widget_of(info.c_str())); };
  const std::string shown = kPlayback + "control_panelUI.config_settings.do";
  const std::string other_players_file = settings_xml(
      "<View Renderer=\"OpenGL\"/><Background Red=\"0\" Blue=\"0\" Green=\"0\"/>"
      "<Window ShowInfo=\"true\" Topmost=\"false\" FullScreen=\"true\" SetPosition=\"false\" X=\"0\" Y=\"0\" "
      "Width=\"640\" Height=\"480\"/><Playback Delay=\"0\" Run=\"Once\"/><Audio Enable=\"true\" Volume=\"0.88\"/>");
  const struct {
    const char* writer;
    bool this_player;
    int placement;  // the window placement the dialog shows after the hand-overs
  } rows[] = {{"this player's Write", true, 0}, {"another player's Write", false, 1}};
  int models = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.writer);
    write_file(settings_path(), kDefaultFile);
    plain_run();
    seti(shown, 1);
    sync();
    ASSERT_NE(toggle(), nullptr);
    ASSERT_FALSE(toggle()->isChecked()) << "the defaults";
    if (row.this_player) {
      toggle()->click();  // the user ticks it, writes and closes the dialog
      seti(kModule + ".accept", 1);
      seti(shown, 0);
    } else {
      seti(shown, 0);
      write_file(settings_path(), other_players_file);
    }
    ASSERT_NE(slurp(settings_path()).find("ShowInfo=\"true\""), std::string::npos);
    sync();
    for (int i = 0; i < 3; ++i) {
      std::string model = dir.file("model" + std::to_string(++models) + ".kd", modelfiles::model(""));
      OpenCommandLineFile(model);
      for (int k = 0; k < 4; ++k) {
        uruzuzu::EventLoop::get().advance(500);
        sync();
      }
      ASSERT_EQ(gets(kPlayback + "geom_player.georepParam.filename"), model);
    }
    setr(kPlayback + "control_panelUI.delay.value", 1.5);  // a running value the file does not hold
    const int fullscreen_before = geti(kModule + ".trigger_fullscreen");
    seti(shown, 1);
    sync();
    ASSERT_NE(toggle(), nullptr);
    EXPECT_TRUE(toggle()->isChecked()) << "the dialog shows what the file holds";
    EXPECT_EQ(geti(kModule + ".show_info"), 1);
    EXPECT_EQ(geti(kModule + ".window_settings"), row.placement);
    EXPECT_NEAR(getr(kModule + ".delay"), 1.5, 1e-9) << "showing the dialog applies nothing";
    EXPECT_EQ(geti(kModule + ".trigger_fullscreen"), fullscreen_before) << "showing the dialog applies nothing";
    seti(kModule + ".accept", 1);
    const std::string written = slurp(settings_path());
    EXPECT_NE(written.find("ShowInfo=\"true\""), std::string::npos) << "a second Write keeps it";
    EXPECT_NE(written.find(row.placement == 1 ? "FullScreen=\"true\"" : "FullScreen=\"false\""), std::string::npos);
    seti(shown, 0);
    sync();
  }
}

}  // namespace
