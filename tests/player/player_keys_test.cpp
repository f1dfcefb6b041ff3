// The player's keys on its main window (offscreen): each does what its button does.
#include <QFileDialog>
#include <QApplication>
#include <QTest>
#include <QTextBrowser>

#include "dialogs/modal_driver.h"
#include "kit/ui/WidgetLayer.h"
#include "model_files.h"
#include "platform/HelpViewer.h"
#include "player/shell/PlayerKeys.h"
#include "player_fixture.h"

namespace {

const std::string P = "Application.Playback_TAVO.";

class Keys : public PlayerNet {
 protected:
  void SetUp() override {
    driver = std::make_unique<ModalDriver>();
    PlayerNet::SetUp();
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
    seti(P + "ViewUI.Shell.visible", 1);
    ui->sync();
    shell = ui->widget_of((P + "ViewUI.Shell").c_str());
    ASSERT_NE(shell, nullptr);
    InstallPlayerKeys(shell, [this] { ui->sync(); });
  }
  void TearDown() override {
    if (QTextBrowser* w = platform::help_window()) delete w->window();
    ui.reset();
    PlayerNet::TearDown();
    driver.reset();
  }
  // Presses `key` on the main window, as the user does: a key press and release at its window.
  void press(const QKeySequence& key) {
    QWidget* window = shell->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }));
    const QKeyCombination k = key[0];
    QTest::keyClick(window->windowHandle(), k.key(), k.keyboardModifiers());
  }
  std::unique_ptr<ModalDriver> driver;
  std::unique_ptr<kitui::WidgetLayer> ui;
  QWidget* shell = nullptr;
};

TEST_F(Keys, FullScreenOpenSaveHelpAndQuit) {
  press(QKeySequence(Qt::Key_F11));
  EXPECT_EQ(geti(P + "window_fullscreen"), 1);
  press(QKeySequence(Qt::Key_Escape));
  EXPECT_EQ(geti(P + "window_fullscreen"), 0);
  press(QKeySequence(Qt::Key_Escape));
  EXPECT_EQ(geti(P + "window_fullscreen"), 0) << "Esc only leaves full screen";
  press(QKeySequence(Qt::Key_F11));
  press(QKeySequence(Qt::Key_F11));
  EXPECT_EQ(geti(P + "window_fullscreen"), 0);

  std::vector<std::string> titles;
  driver->then([&](QWidget* w) {
    titles.push_back(w->windowTitle().toStdString());
    PressEscape(w);
  });
  press(QKeySequence(Qt::CTRL | Qt::Key_O));
  driver->then([&](QWidget* w) {
    titles.push_back(w->windowTitle().toStdString());
    PressEscape(w);
  });
  press(QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(titles, (std::vector<std::string>{"Choose KD File:", "Choose .PNG or .BMP File:"}));
  EXPECT_EQ(driver->unanswered(), 0);

  press(QKeySequence(Qt::Key_F1));
  ASSERT_NE(platform::help_window(), nullptr);
  EXPECT_TRUE(platform::help_window()->isVisible());

  press(QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_EQ(geti(P + "ViewUI.Shell.visible"), 0) << "quitting closes the main window";
}

// Esc in the main window closes the player's windows that stand open above it, the one shown
// last first (without a window manager the main window may have the keyboard while they stand
// open); with none open it leaves full screen.
TEST_F(Keys, EscInTheMainWindowClosesTheWindowsAboveItLastShownFirst) {
  seti(P + "window_fullscreen", 1);
  seti(P + "control_panelUI.about_btn.do", 1);
  ui->sync();
  seti(P + "control_panelUI.config_settings.do", 1);
  ui->sync();
  QWidget* about = ui->widget_of((P + "aboutUI.about_info").c_str());
  QWidget* settings = ui->widget_of((P + "configureUI.shell").c_str());
  ASSERT_TRUE(about != nullptr && settings != nullptr);
  ASSERT_TRUE(about->isVisible() && settings->isVisible());
  QApplication::processEvents();  // the windows take the keyboard as they are shown
  shell->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == shell; }));
  const auto esc = [&] {
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : shell, Qt::Key_Escape);
    ui->sync();
  };
  esc();
  EXPECT_FALSE(settings->isVisible());
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(geti(P + "window_fullscreen"), 1);
  shell->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == shell; }));
  esc();
  EXPECT_FALSE(about->isVisible());
  EXPECT_EQ(geti(P + "control_panelUI.about_btn.do"), 0);
  EXPECT_EQ(geti(P + "window_fullscreen"), 1);
  esc();
  EXPECT_EQ(geti(P + "window_fullscreen"), 0) << "with no window open, Esc leaves full screen";
}

TEST_F(Keys, ArrowsStepTheStatesAndSpacePlaysAndStops) {
  modelfiles::TempDir dir;
  const std::string model = dir.file("site.kd", modelfiles::model(
      "KDV_START\nNAME Slow\nSCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 1000\nSCENE_1_END\nKDV_END\n"));
  sets(P + "geom_player.LoadFile.filename", model);
  ASSERT_EQ(geti(P + "geom_player.GeomRep.CTotalFrames"), 2);
  press(QKeySequence(Qt::Key_Right));
  EXPECT_EQ(geti(P + "geom_player.georepParam.cur_frame"), 1);
  press(QKeySequence(Qt::Key_Left));
  EXPECT_EQ(geti(P + "geom_player.georepParam.cur_frame"), 0);
  press(QKeySequence(Qt::Key_Right));
  press(QKeySequence(Qt::Key_Right));
  EXPECT_EQ(geti(P + "geom_player.georepParam.cur_frame"), 1) << "the last state";

  press(QKeySequence(Qt::Key_Space));
  EXPECT_EQ(geti(P + "ViewUI.FlipbookControls.isPlayingKDV"), 1);
  press(QKeySequence(Qt::Key_Space));
  EXPECT_EQ(geti(P + "ViewUI.FlipbookControls.isPlayingKDV"), 0);
}

// Real key presses through the windows' shortcuts, to whatever has the focus. A clicked bar
// button keeps no focus; whatever button or toggle has it, and after a dialog or another window
// of the player closed, the keys do what they do; sliders, lists and text fields keep their own
// keys, but option menus and the script list leave Left and Right to the window; a click in the
// 3-D view takes the keyboard from a field; Esc closes the help window.
TEST_F(Keys, KeysActWhateverHasTheFocusAndAfterAnotherWindowCloses) {
  modelfiles::TempDir dir;
  const std::string model = dir.file("site.kd", modelfiles::model(
      "KDV_START\nNAME Slow\nSCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 1000\nSCENE_1_END\nKDV_END\n"));
  sets(P + "geom_player.LoadFile.filename", model);
  seti(P + "ViewUI.FlipbookControls.info_KDV.set", 1);
  ui->sync();
  shell->show();
  shell->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(shell));
  const auto widget = [this](const std::string& path) {
    QWidget* w = ui->widget_of((P + path).c_str());
    EXPECT_NE(w, nullptr) << path;
    return w;
  };
  const auto key = [this](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* to = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : shell;
    QTest::keyClick(to, static_cast<Qt::Key>(k), mods);
    QApplication::processEvents();
    ui->sync();
  };
  const auto frame = [] { return geti(P + "geom_player.georepParam.cur_frame"); };
  const auto playing = [] { return geti(P + "ViewUI.FlipbookControls.isPlayingKDV"); };
  // Each key, with the focus where it is now.
  const auto all_keys_act = [&](const std::string& focus) {
    SCOPED_TRACE("focus on " + focus);
    key(Qt::Key_Right);
    EXPECT_EQ(frame(), 1);
    key(Qt::Key_Left);
    EXPECT_EQ(frame(), 0);
    key(Qt::Key_Space);
    EXPECT_EQ(playing(), 1);
    key(Qt::Key_Space);
    EXPECT_EQ(playing(), 0);
    key(Qt::Key_F11);
    EXPECT_EQ(geti(P + "window_fullscreen"), 1);
    key(Qt::Key_F11);
    EXPECT_EQ(geti(P + "window_fullscreen"), 0);
    std::vector<std::string> titles;
    for (int i = 0; i < 2; ++i)
      driver->then([&](QWidget* w) {
        titles.push_back(w->windowTitle().toStdString());
        PressEscape(w);
      });
    key(Qt::Key_O, Qt::ControlModifier);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(titles, (std::vector<std::string>{"Choose KD File:", "Choose .PNG or .BMP File:"}));
    // Help opens its window; Esc closes it and the main window has the keys again.
    key(Qt::Key_F1);
    QTextBrowser* help = platform::help_window();
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->isVisible());
    help->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == help->window(); }));
    key(Qt::Key_Escape);
    EXPECT_TRUE(platform::help_window() == nullptr || !platform::help_window()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == shell; }));
  };

  QWidget* top_view = widget("ViewUI.FlipbookControls.topView_btn");
  QTest::mouseClick(top_view, Qt::LeftButton);
  EXPECT_FALSE(top_view->hasFocus()) << "a clicked button takes no focus";
  all_keys_act("nothing");
  for (const char* holder : {"ViewUI.FlipbookControls.topView_btn", "ViewUI.FlipbookControls.help_btn",
                             "ViewUI.FlipbookControls.Play_KDV", "ViewUI.FlipbookControls.info_KDV",
                             "ViewUI.FlipbookControls.fullscreen_toggle", "Az_El.Spincw", "Az_El.AZ90"}) {
    widget(holder)->setFocus(Qt::TabFocusReason);
    all_keys_act(holder);
  }

  // A secondary window that had the keyboard closes: the main window has it again.
  seti(P + "configureUI.shell.visible", 1);
  ui->sync();
  QWidget* settings = widget("configureUI.shell");
  settings->activateWindow();
  // (Qt's own wait takes a window transient for the active main window as active.)
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == settings; }));
  settings->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == shell; }));
  all_keys_act("nothing, after the settings window closed");

  // Controls with keys of their own keep them.
  const struct {
    const char* control;
    int key;
  } own[] = {{"Az_El.ELslide", Qt::Key_Left}, {"control_panelUI.script_list", Qt::Key_Space},
             {"control_panelUI.script_list", Qt::Key_Down}, {"control_panelUI.filename_txt", Qt::Key_Right},
             {"Az_El.scale_field", Qt::Key_Left}};
  for (const auto& o : own) {
    SCOPED_TRACE(o.control);
    widget(o.control)->setFocus(Qt::TabFocusReason);
    const double elevation = getr(P + "Az_El.elevVal");
    key(o.key);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(playing(), 0);
    if (std::string(o.control) == "Az_El.ELslide") {
      EXPECT_NE(getr(P + "Az_El.elevVal"), elevation);
    }
  }

  // Option menus and the script list, which run down, leave Left and Right to the window.
  for (const char* control : {"control_panelUI.RunOption_KDV", "control_panelUI.script_list"}) {
    SCOPED_TRACE(control);
    widget(control)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Right);
    EXPECT_EQ(frame(), 1);
    key(Qt::Key_Left);
    EXPECT_EQ(frame(), 0);
  }
  seti(P + "control_panelUI.control_TAVO_radio.selectedItem", 2);
  ui->sync();
  widget("control_panelUI.renderer_optMenu")->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Right);
  EXPECT_EQ(frame(), 1) << "the renderer menu";
  key(Qt::Key_Left);
  EXPECT_EQ(frame(), 0);

  // A click in the 3-D view takes the keyboard from the field that had it.
  seti(P + "control_panelUI.control_TAVO_radio.selectedItem", 0);
  ui->sync();
  QWidget* field = widget("Az_El.UIelev_field");
  field->setFocus(Qt::TabFocusReason);
  QWidget* view = widget("Iscene.View.ViewUI.ViewWindow");
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() / 2, view->height() / 2));
  EXPECT_FALSE(field->hasFocus());
  all_keys_act("the 3-D view, after a click in it");
}

}  // namespace
