// A view script that waits out a slow step or a PAUSE leaves the user the controls: a click on
// Stop, Space, Esc in full screen, Ctrl+Q and the window's close, given while it waits, act at
// once on the control they were given to, and the waiting step does not go on before them. Over the
// player's network with its widgets offscreen, the script's wait on the real clock.
#include <QCloseEvent>
#include <QTest>
#include <QWindow>
#include <QTimer>
#include <functional>
#include <memory>

#include "kit/ui/WidgetLayer.h"
#include "model_files.h"
#include "dialogs/modal_driver.h"
#include "player/modules/HoldThread.h"
#include "player/modules/ScriptCommands.h"
#include "player/shell/PlayerKeys.h"
#include "player_fixture.h"

namespace {

const std::string P = "Application.Playback_TAVO.";
const std::string K = P + "Animator.PlayKDV.";

class ScriptWaits : public PlayerNet {
 protected:
  void SetUp() override {
    OffscreenApp();
    SetScriptClock(nullptr, nullptr);
    PlayerNet::SetUp();
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
    shell = ui->widget_of((P + "ViewUI.Shell").c_str());
    ASSERT_NE(shell, nullptr);
    // As the player does: the widgets follow every write, and a wait that leaves the user the
    // controls shows the network first.
    ui->set_after_write([this] { ui->sync(); });
    InstallPlayerKeys(shell, [this] { ui->sync(); });
    set_hold_show_network([this] { ui->sync(); });
  }
  void TearDown() override {
    set_hold_show_network(nullptr);
    ui.reset();
    PlayerNet::TearDown();
  }
  // (scene, step) of the script player.
  std::string state() { return std::to_string(geti(K + "cur_scene")) + "." + std::to_string(geti(K + "cur_frame")); }

  std::unique_ptr<kitui::WidgetLayer> ui;
  QWidget* shell = nullptr;
  modelfiles::TempDir dir{"waits"};
};

TEST_F(ScriptWaits, InputGivenWhileAStepWaitsActsAtOnceAndTheStepWaitsForIt) {
  // Every step lasts 3 seconds; or the script pauses for an hour first.
  const std::string slow = "INIT\nSET_DELAY 3\nINIT_END\nSCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 1000\nSCENE_1_END\n";
  const std::string paused = "INIT\nPAUSE 3600\nINIT_END\nSCENE_COUNT 1\nSCENE_1\nNUMBER_OF_FRAMES 1000\nSCENE_1_END\n";
  int scripts = 0;
  const auto playing = [] { return geti(K + "isPlaying") == 1; };
  const auto shown = [] { return geti(P + "ViewUI.Shell.visible") == 1; };
  const struct Case {
    const char* what;
    const std::string& script;
    std::function<void()> before;
    std::function<void()> input;
    std::function<bool()> done;
  } cases[] = {
      {"a click on Stop", slow, nullptr,
       [&] { QTest::mouseClick(ui->widget_of((P + "ViewUI.FlipbookControls.Stop_KDV").c_str()), Qt::LeftButton); },
       [&] { return !playing(); }},
      {"a click on Stop in a PAUSE", paused, nullptr,
       [&] { QTest::mouseClick(ui->widget_of((P + "ViewUI.FlipbookControls.Stop_KDV").c_str()), Qt::LeftButton); },
       [&] { return !playing(); }},
      {"Space", slow, nullptr, [&] { QTest::keyClick(shell, Qt::Key_Space); }, [&] { return !playing(); }},
      {"Esc in full screen", slow, [] { seti(P + "window_fullscreen", 1); }, [&] { QTest::keyClick(shell, Qt::Key_Escape); },
       [] { return geti(P + "window_fullscreen") == 0; }},
      {"Ctrl+Q", slow, nullptr, [&] { QTest::keyClick(shell, Qt::Key_Q, Qt::ControlModifier); }, [&] { return !shown(); }},
      // As a window manager closes it: a close request to its window.
      {"the window's close", slow, nullptr, [&] { QCoreApplication::postEvent(shell->windowHandle(), new QCloseEvent); },
       [&] { return !shown(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seti(P + "ViewUI.Shell.visible", 1);
    ui->sync();
    shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shell, 60000));
    if (c.before) c.before();
    // The input comes once the step's wait has begun: the load plays the first step at once.
    QTimer::singleShot(0, shell, c.input);
    sets(P + "Animator.filename", dir.file("s" + std::to_string(++scripts) + ".kdv", c.script));
    EXPECT_TRUE(c.done());
    EXPECT_EQ(state(), "1.0") << "the waiting step went on before the input";
  }
}

}  // namespace
