// The widget layer over the restored network, without a display (offscreen): the main window's
// title and controls, the info toggle opening the left panel at 298, closing the main window
// ending the loop.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstdlib>

#include "kit/ui/WidgetLayer.h"
#include "player_fixture.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "test_player";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication a(argc, argv);
  return a;
}

class Widgets : public PlayerNet {
 protected:
  void SetUp() override {
    app();
    PlayerNet::SetUp();
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
    seti(kShell + "visible", 1);
    ui->sync();
  }
  void TearDown() override {
    ui.reset();
    PlayerNet::TearDown();
  }
  QWidget* w(const std::string& path) { return ui->widget_of(path.c_str()); }
  const std::string kShell = "Application.Playback_TAVO.ViewUI.Shell.";
  const std::string kBar = "Application.Playback_TAVO.ViewUI.FlipbookControls.";
  std::unique_ptr<kitui::WidgetLayer> ui;
};

TEST_F(Widgets, MainWindowShowsTitleBarAndPlaceholderView) {
  QWidget* shell = w("Application.Playback_TAVO.ViewUI.Shell");
  ASSERT_NE(shell, nullptr);
  EXPECT_TRUE(shell->isVisible());
  EXPECT_EQ(shell->windowTitle().toStdString(), "Tavo Model Player");
  EXPECT_EQ(geti(kShell + "visible"), 1);
  QApplication::processEvents();
  int height = shell->height();
  QWidget* bar = w(kBar + "control_panel");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->geometry(), QRect(0, height - 39, shell->width(), 39));
  for (const char* name : {"info_KDV", "OpenPlay_KDV", "screen_capture_btn", "curFrame_lbl", "curFrame", "topView_btn",
                           "fullscreen_toggle", "help_btn"}) {
    QWidget* c = w(kBar + name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_TRUE(c->isVisible()) << name;
    EXPECT_EQ(c->parentWidget(), bar) << name;
  }
  auto* open = qobject_cast<QAbstractButton*>(w(kBar + "OpenPlay_KDV"));
  ASSERT_NE(open, nullptr);
  EXPECT_FALSE(open->icon().isNull()) << "the bar buttons show their pictures";
  EXPECT_EQ(w(kBar + "Play_KDV")->isVisible() + w(kBar + "Play_KDV_inactive")->isVisible(), 1);
  EXPECT_EQ(qobject_cast<QLabel*>(w(kBar + "curFrame_lbl"))->text().toStdString(), "State 1 of 0");
  QWidget* view = w("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->geometry(), QRect(0, 0, shell->width(), height - 39));
}

TEST_F(Widgets, InfoToggleOpensTheLeftPanel) {
  QApplication::processEvents();
  auto* info = qobject_cast<QAbstractButton*>(w(kBar + "info_KDV"));
  ASSERT_NE(info, nullptr);
  info->click();
  EXPECT_EQ(geti(kBar + "info_KDV.set"), 1);
  EXPECT_EQ(geti("Application.Playback_TAVO.control_panelUI.control_width"), 298);
  QWidget* view = w("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow");
  EXPECT_EQ(view->x(), 298);
  QWidget* frame = w("Application.Playback_TAVO.control_panelUI.filename_frm");
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(frame->width(), 298 - 10 - geti("Application.Playback_TAVO.control_panelUI.slider_width"));
  info->click();
  EXPECT_EQ(view->x(), 0);
  EXPECT_FALSE(frame->isVisible());
}

TEST_F(Widgets, ClosingTheMainWindowEndsTheLoop) {
  EXPECT_FALSE(uruzuzu::EventLoop::get().exiting());
  w("Application.Playback_TAVO.ViewUI.Shell")->close();
  EXPECT_EQ(geti(kShell + "visible"), 0);
  EXPECT_TRUE(uruzuzu::EventLoop::get().exiting());
}

}  // namespace
