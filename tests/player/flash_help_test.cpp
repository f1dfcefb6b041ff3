// The flash message through the helper library's entry point, and the help button's topic in
// the help window (offscreen): the address of the installation's help file, a missing page,
// and topics that would lead out of the help folder.
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/TextHelpers.h"
#include "kit/ui/WidgetLayer.h"
#include "model_files.h"
#include "platform/HelpViewer.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player_fixture.h"
#include "dialogs/modal_driver.h"

namespace {

std::vector<std::string>& flashes() {
  static std::vector<std::string> f;
  return f;
}
int flash(int x, int y, int w, int h, int ms, const char* text) {
  std::ostringstream line;
  line << x << "," << y << " " << w << "x" << h << " " << ms << " " << text;
  flashes().push_back(line.str());
  return 1;
}

const std::string kFlash = "Application.Playback_TAVO.FlashMessage.";

TEST_F(PlayerNet, FlashMessageIsCentredOnTheMainShellForItsSeconds) {
  pFlashMessage = &flash;
  seti("Application.Playback_TAVO.ViewUI.Shell.x", 100);
  seti("Application.Playback_TAVO.ViewUI.Shell.y", 50);
  seti("Application.Playback_TAVO.ViewUI.Shell.width", 1000);
  seti("Application.Playback_TAVO.ViewUI.Shell.height", 700);
  sets(kFlash + "message", "Saved");
  setr(kFlash + "seconds", 1.5);
  sets(kFlash + "message", "Again");
  setr(kFlash + "seconds", 0.0004);
  sets(kFlash + "message", "Brief");
  seti(kFlash + "active", 0);
  sets(kFlash + "message", "Not shown");
  EXPECT_EQ(flashes(), (std::vector<std::string>{"400,350 400x100 1000 Saved", "400,350 400x100 1500 Again",
                                                  "400,350 400x100 0 Brief"}));
  pFlashMessage = nullptr;
}

// Over the main window the flash shows inside it, centred on the 3-D view (right of the open left
// panel, above the button bar): it moves with the window, and the About box, a window of its own,
// stays above it.
TEST_F(PlayerNet, AFlashShowsInsideTheMainWindowCentredOnTheView) {
  OffscreenApp();
  ASSERT_EQ(BindOxu4AV(std::string(OXU_BUILD_DIR) + "/lib/liboxu4av.so"), 1);
  const std::string P = "Application.Playback_TAVO.";
  kitui::WidgetLayer ui;
  ui.build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
  seti(P + "ViewUI.Shell.width", 1000);
  seti(P + "ViewUI.Shell.height", 700);
  seti(P + "ViewUI.FlipbookControls.info_KDV.set", 1);
  seti(P + "ViewUI.Shell.visible", 1);
  seti(P + "control_panelUI.about_btn.do", 1);
  ui.sync();
  QApplication::processEvents();
  ui.sync();
  QWidget* main = ui.widget_of((P + "ViewUI.Shell").c_str());
  QWidget* view = ui.widget_of((P + "Iscene.View.ViewUI.ViewWindow").c_str());
  ASSERT_TRUE(main != nullptr && view != nullptr && view->isVisible());
  sets(kFlash + "message", "Saved");
  QLabel* shown = nullptr;
  for (QLabel* label : main->findChildren<QLabel*>())
    if (label->isVisible() && label->text() == "Saved") shown = label;
  ASSERT_NE(shown, nullptr) << "the flash is inside the main window";
  const QRect place(view->mapTo(main, QPoint(0, 0)), view->size());
  EXPECT_GT(place.left(), 250) << "the left panel is open";
  EXPECT_LE((shown->geometry().center() - place.center()).manhattanLength(), 2);
  QWidget* about = ui.widget_of((P + "aboutUI.about_info").c_str());
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(about->isVisible() && about->isWindow());
  shown->close();
  pFlashMessage = nullptr;
}

// A help folder in a temporary folder; the help button's module names it in place of the
// installation's.
class Help : public PlayerNet {
 protected:
  void SetUp() override {
    OffscreenApp();  // goes before the program's exit, with the input devices of the keys pressed
    PlayerNet::SetUp();
    std::error_code failed;
    std::filesystem::create_directories(install.path() + "/runtime/help/tavo/pages", failed);
    ASSERT_FALSE(failed) << failed.message();
    install.file("runtime/help/secret.htm", "<html><body>outside</body></html>");
    installed_help = gets(kHelp + "help_file");
    sets(kHelp + "help_file", help() + "tavo.chm");
  }
  void TearDown() override {
    if (QTextBrowser* w = platform::help_window()) delete w->window();
    PlayerNet::TearDown();
  }
  void press_help() { seti("Application.Playback_TAVO.ViewUI.FlipbookControls.help_btn.do", 1); }
  std::string help() { return install.path() + "/runtime/help/"; }
  const std::string kHelp = "Application.Playback_TAVO.HelpFunc.";
  modelfiles::TempDir install{"install"};
  std::string installed_help;
};

TEST_F(Help, HelpButtonShowsTheIndexTopic) {
  install.file("runtime/help/tavo/tavo_index.htm", "<html><head><title>Player help</title></head><body>Welcome</body></html>");
  press_help();
  QTextBrowser* w = platform::help_window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->source().toLocalFile().toStdString(), help() + "tavo/tavo_index.htm");
  EXPECT_NE(w->toPlainText().indexOf("Welcome"), -1);
  EXPECT_EQ(w->window()->windowTitle().toStdString(), "Player help");
  // A dialog-type window: the window system keeps it above the main window it belongs to.
  EXPECT_EQ(w->window()->windowType(), Qt::Dialog);
}

TEST_F(Help, TheShippedPagesShowWithTheirTitlesAndAMissingTopicNamesItsAddress) {
  EXPECT_EQ(installed_help, "$XP_PATH<0>/runtime/help/tavo.chm");
  sets(kHelp + "help_file", installed_help);
  press_help();
  QTextBrowser* w = platform::help_window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->window()->windowTitle().toStdString(), "Tavo Model Player Help");
  // Every page the index leads to is shipped, has a title and says what it is for.
  const std::string folder = MakeFilename("$XP_PATH<0>/runtime/help/tavo").c_str();
  const struct {
    const char* link;
    const char* title;
    const char* says;
  } pages[] = {{"controls.htm", "The controls", "Screen Capture"},
               {"view.htm", "The view and the mouse", "Shift + left drag"},
               {"keys.htm", "Keys", "Ctrl+Q"},
               {"files.htm", "Kinds of files", ".kdv"}};
  for (const auto& p : pages) {
    w->setSource(QUrl(p.link));
    EXPECT_EQ(w->source().toLocalFile().toStdString(), folder + "/" + p.link);
    EXPECT_EQ(w->window()->windowTitle().toStdString(), p.title);
    EXPECT_NE(w->toPlainText().indexOf(p.says), -1) << p.link;
  }
  // The help index names only shipped pages.
  std::ifstream index(MakeFilename("$XP_PATH<0>/runtime/help/index.txt").c_str());
  std::string module, topic;
  int pairs = 0;
  while (index >> module >> topic) {
    ++pairs;
    EXPECT_TRUE(std::ifstream(folder + "/" + topic).good()) << topic;
  }
  EXPECT_GT(pairs, 0);

  // The address of a topic that is not there: the resolved help file, "::/" and the topic.
  sets(kHelp + "help_topic", "missing.htm");
  press_help();
  const std::string file = MakeFilename("$XP_PATH<0>/runtime/help/tavo.chm").c_str();
  ASSERT_EQ(file.front(), '/');
  EXPECT_EQ(w->window()->windowTitle().toStdString(), file + "::/missing.htm");
}

// The help window's title follows the page shown, also after Back and Home, which it offers on
// screen beside Close; Esc closes it too.
TEST_F(Help, BackAndHomeAreOnScreenAndTheTitleFollowsThePage) {
  install.file("runtime/help/tavo/tavo_index.htm",
               "<html><head><title>Index</title></head><body><a href=\"pages/a.htm\">a</a></body></html>");
  install.file("runtime/help/tavo/pages/a.htm", "<html><head><title>Page A</title></head><body>A</body></html>");
  press_help();
  QTextBrowser* browser = platform::help_window();
  ASSERT_NE(browser, nullptr);
  QWidget* window = browser->window();
  auto button = [&](const char* name) {
    auto* b = window->findChild<QPushButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
  };
  QPushButton *back = button("back"), *home = button("home"), *close = button("close");
  ASSERT_TRUE(back && home && close);
  EXPECT_EQ(back->text().toStdString(), "Back");
  EXPECT_EQ(home->text().toStdString(), "Home");
  EXPECT_TRUE(back->isVisible() && home->isVisible() && close->isVisible());
  EXPECT_EQ(window->windowTitle().toStdString(), "Index");
  EXPECT_FALSE(back->isEnabled()) << "nothing to go back to";
  browser->setSource(QUrl("pages/a.htm"));
  EXPECT_EQ(window->windowTitle().toStdString(), "Page A");
  ASSERT_TRUE(back->isEnabled());
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(browser->source().toLocalFile().toStdString(), help() + "tavo/tavo_index.htm");
  EXPECT_EQ(window->windowTitle().toStdString(), "Index") << "after Back";
  browser->setSource(QUrl("pages/a.htm"));
  QTest::mouseClick(home, Qt::LeftButton);
  EXPECT_EQ(window->windowTitle().toStdString(), "Index") << "after Home";

  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([] { return platform::help_window() == nullptr; })) << "closed and gone";
  press_help();
  ASSERT_NE(platform::help_window(), nullptr);
  window = platform::help_window()->window();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([] { return platform::help_window() == nullptr; })) << "Esc";
}

TEST_F(Help, TopicsAndLinksStayInsideTheHelpFolder) {
  const std::string folder = help() + "tavo";
  struct Case {
    const char* topic;
    bool ok;
  } cases[] = {
      {"tavo_index.htm", true}, {"/pages/a.htm#part", true}, {"pages/../b.htm", true},
      {"../secret.htm", false}, {"pages/../../secret.htm", false}, {"", false},
  };
  for (const Case& c : cases) {
    const platform::HelpPage page = platform::help_page(help() + "tavo.chm::/" + c.topic);
    EXPECT_EQ(page.ok, c.ok) << c.topic;
    if (c.ok) {
      EXPECT_EQ(page.path.rfind(folder + "/", 0), 0u) << c.topic;
    }
  }
  EXPECT_FALSE(platform::help_page(help() + "tavo.chm").ok) << "no topic separator";
  // A link inside the folder that leads out of it through a symbolic link.
  ASSERT_EQ(::symlink((help() + "secret.htm").c_str(), (folder + "/link.htm").c_str()), 0);
  EXPECT_FALSE(platform::help_page(help() + "tavo.chm::/link.htm").ok);

  sets(kHelp + "help_topic", "../secret.htm");
  press_help();
  QTextBrowser* w = platform::help_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->toPlainText().indexOf("outside"), -1);
  // A page's link out of the folder is not followed.
  install.file("runtime/help/tavo/tavo_index.htm", "<html><body><a href=\"../secret.htm\">out</a></body></html>");
  sets(kHelp + "help_topic", "tavo_index.htm");
  press_help();
  w->setSource(QUrl("../secret.htm"));
  EXPECT_EQ(w->source().toLocalFile().toStdString(), folder + "/tavo_index.htm");
  EXPECT_EQ(w->toPlainText().indexOf("outside"), -1);
}

// The help pages put the controls where the windows have them: Reset / Normalize / Center and
// Wheel Zoom Scale on the Transform page of Advanced Settings, not on the Az-El page.
TEST_F(PlayerNet, TheHelpPagesPlaceTheTransformControlsInAdvancedSettings) {
  const std::string editor = "Application.Playback_TAVO.Uscene_editor.";
  const std::string panel = editor + "Track_Editor.Track_panel.";
  EXPECT_EQ(gets(panel + "rnc_btn.label"), "Reset / Normalize / Center");
  EXPECT_EQ(gets(panel + "wheel_lbl.label"), "Wheel Zoom Scale:");
  EXPECT_EQ(strings(editor + "editor_options.strings")[2], "Transform");
  EXPECT_EQ(strings(editor + "advanced_radio.strings")[0], "View Settings");
  auto read = [](const char* page) {
    std::ifstream in(std::string(OXU_SOURCE_DIR) + "/runtime/help/tavo/" + page);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string controls = read("controls.htm"), view = read("view.htm");
  const std::size_t az_el = controls.find("<h3>Az-El</h3>"), next = controls.find("<h3>", az_el + 1);
  const std::size_t advanced = controls.find("<h3>Advanced Settings</h3>");
  ASSERT_NE(az_el, std::string::npos);
  ASSERT_NE(advanced, std::string::npos);
  const std::string az_el_part = controls.substr(az_el, next - az_el), advanced_part = controls.substr(advanced);
  for (const char* name : {"Reset / Normalize / Center", "Wheel Zoom Scale"}) {
    EXPECT_EQ(az_el_part.find(name), std::string::npos) << name;
    EXPECT_NE(advanced_part.find(name), std::string::npos) << name;
  }
  EXPECT_NE(advanced_part.find("<b>Transform</b>"), std::string::npos);
  EXPECT_NE(view.find("<b>Editor: Transform</b>"), std::string::npos);
  EXPECT_NE(view.find("Normalize / Center</b>"), std::string::npos);
}

}  // namespace
