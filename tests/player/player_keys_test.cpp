// The player's keys on its main window (offscreen): each does what its button does.
#include <QFileDialog>
#include <QShortcut>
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
    if (QTextBrowser* w = platform::help_window()) delete w;
    ui.reset();
    PlayerNet::TearDown();
    driver.reset();
  }
  // Presses the shortcut of `key` on the main window.
  void press(const QKeySequence& key) {
    for (QShortcut* s : shell->findChildren<QShortcut*>()) {
      if (s->key() != key) continue;
      emit s->activated();
      return;
    }
    ADD_FAILURE() << "no shortcut " << key.toString().toStdString();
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
    As<QDialog>(w)->reject();
  });
  press(QKeySequence(Qt::CTRL | Qt::Key_O));
  driver->then([&](QWidget* w) {
    titles.push_back(w->windowTitle().toStdString());
    As<QDialog>(w)->reject();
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

}  // namespace
