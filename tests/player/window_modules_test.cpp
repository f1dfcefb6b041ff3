// The window modules on the player's windows without a display (offscreen): full screen and
// back, staying on top and bringing a window to the front, the viewer size by aspect, and the
// cursor hiding and full-screen switching by mouse position.
#include <QApplication>
#include <QCursor>
#include <QWidget>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/ui/WidgetLayer.h"
#include "model_files.h"
#include "player/modules/WindowModules.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player_fixture.h"
#include "offscreen_app.h"

namespace {

const std::string kPlayback = "Application.Playback_TAVO.";
const std::string kShell = kPlayback + "ViewUI.Shell";

class Windows : public PlayerNet {
 protected:
  void SetUp() override {
    offscreen_app();
    PlayerNet::SetUp();
    ui = std::make_unique<kitui::WidgetLayer>();
    ui->build(OMinst_obj, std::string(OXU_BUILD_DIR) + "/runtime/pixmaps");
    seti(kShell + ".visible", 1);
    ui->sync();
    shell = ui->widget_of(kShell.c_str());
    ASSERT_NE(shell, nullptr);
  }
  void TearDown() override {
    ui.reset();
    PlayerNet::TearDown();
  }
  std::unique_ptr<kitui::WidgetLayer> ui;
  QWidget* shell = nullptr;
};

TEST_F(Windows, ShellHandleNamesItsWindow) {
  void* window = nullptr;
  ASSERT_EQ(OMget_ptr_val(at(kShell + ".handle.window"), &window, 0), 1);
  EXPECT_EQ(window, shell);
  EXPECT_EQ(live_shell_window(window), shell);
  int stale = 0;
  EXPECT_EQ(live_shell_window(&stale), nullptr) << "a pointer to no window is never used";
  ui.reset();
  window = reinterpret_cast<void*>(1);
  ASSERT_EQ(OMget_ptr_val(at(kShell + ".handle.window"), &window, 0), 1);
  EXPECT_EQ(window, nullptr) << "the handle is cleared with the window";
}

TEST_F(Windows, FullScreenAndBack) {
  // The kit's shell here has no iconic value: give it one, to see what leaving full screen does.
  ASSERT_EQ(OMparse_buffer(at(kShell), "int iconic = 1;", 0), 1);
  seti(kPlayback + "autohide", 1);
  seti(kPlayback + "window_fullscreen", 1);
  EXPECT_TRUE(shell->windowState() & Qt::WindowFullScreen);
  EXPECT_TRUE(shell->isVisible());
  EXPECT_EQ(geti(kPlayback + "do_fullscreen"), 1) << "with autohide, full screen also hides the bottom bar";
  EXPECT_EQ(geti(kPlayback + "ViewUI.FlipbookControls.control_panel.visible"), 0);

  seti(kPlayback + "window_fullscreen", 0);
  EXPECT_FALSE(shell->windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(geti(kShell + ".iconic"), 0);
  EXPECT_EQ(geti(kPlayback + "do_fullscreen"), 1) << "leaving full screen leaves do_fs alone";

  // Already a normal window: nothing changes, iconic is not touched.
  seti(kShell + ".iconic", 1);
  seti(kPlayback + "window_fullscreen", 0);
  EXPECT_EQ(geti(kShell + ".iconic"), 1);
  EXPECT_FALSE(shell->windowState() & Qt::WindowFullScreen);

  // A minimised window is not normal: it is restored.
  shell->setWindowState(Qt::WindowMinimized);
  seti(kPlayback + "window_fullscreen", 0);
  EXPECT_FALSE(shell->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(geti(kShell + ".iconic"), 0);
}

TEST_F(Windows, FullScreenWithoutAutohideLeavesTheBottomBar) {
  seti(kPlayback + "window_fullscreen", 1);
  EXPECT_TRUE(shell->windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(geti(kPlayback + "do_fullscreen"), 0);
}

// Activation cannot be seen without a window system: only the top-most flag is checked here.
TEST_F(Windows, TopmostFlagFollowsTheSetting) {
  seti("Application.topmost", 1);
  EXPECT_TRUE(shell->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(shell->isVisible()) << "a shown window stays shown when its flags change";
  seti("Application.topmost", 0);
  EXPECT_FALSE(shell->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(shell->isVisible());
  // The other shells follow once their windows are made; a hidden one stays hidden.
  seti("Application.Playback_TAVO.control_panelUI.view_settings_toggle.set", 1);
  ui->sync();
  seti("Application.Playback_TAVO.control_panelUI.view_settings_toggle.set", 0);
  ui->sync();
  QWidget* editor = ui->widget_of("Application.Playback_TAVO.Uscene_editor.edit_shell");
  ASSERT_NE(editor, nullptr);
  seti("Application.topmost", 1);
  EXPECT_TRUE(editor->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_FALSE(editor->isVisible());
}

std::vector<std::string>& flashes() {
  static std::vector<std::string> f;
  return f;
}
int flash_at(int x, int y, int w, int h, int, const char* text) {
  flashes().push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h) +
                      " " + text);
  return 1;
}

// A window manager moves and resizes the main window without its values changing: a flash message
// is centred on the 3-D view of the window where it is now (the window less the button bar, 39
// pixels, at its bottom), from the network's module and from a view script; a script's own
// POSITION and SIZE place the window, and so its message.
TEST_F(Windows, FlashMessagesAreCentredOnTheViewWhereTheWindowIsNow) {
  flashes().clear();
  pFlashMessage = &flash_at;
  modelfiles::TempDir dir("moved");
  const QRect moved(150, 120, 600, 400);
  shell->setGeometry(moved);
  ui->sync();
  ASSERT_EQ(shell->geometry(), moved) << "the window stays where the window manager put it";
  sets(kPlayback + "FlashMessage.message", "Saved");
  sets(kPlayback + "Animator.filename", dir.file("moved.kdv", "INIT\nSHOW_MESSAGE Moved 2\nINIT_END\n"));
  sets(kPlayback + "Animator.filename", dir.file("sized.kdv", "INIT\nPOSITION 10 20\nSIZE 500 300\nSHOW_MESSAGE Sized 2\nINIT_END\n"));
  pFlashMessage = nullptr;
  EXPECT_EQ(flashes(),
            (std::vector<std::string>{"250,250 400x100 Saved", "250,250 400x100 Moved", "60,100 400x100 Sized"}));
}

TEST_F(PlayerNet, WindowModulesWithoutAWindowAnswerZero) {
  // No widget layer: the shells have no window.
  EXPECT_EQ(Skfull_screen_window(at("Application.Playback_TAVO.ViewUI.MakeWindowFS"), 1, 0), 0);
  EXPECT_EQ(OXUMakeWindowTopmost(at("Application.MakeTopmost"), 1, 0), 0);
}

TEST_F(PlayerNet, ViewerSizeByAspect) {
  struct Case {
    int option, width, height, view_height;
  } cases[] = {
      {1, 1280, 0, 720}, {2, 640, 0, 480}, {3, 500, 0, 500}, {4, 640, 0, 426}, {5, 640, 0, 512},
      {0, 640, 333, 333},  // custom: the height as given
      {5, INT_MAX, 0, 1717986917},
  };
  const std::string size =
      kPlayback + "Uscene_editor.View_Editor.IUI.General.IUI.ViewerSetSize.";
  // The shell has no border here; outside full screen the bottom bar is added.
  const int bar = geti(kPlayback + "bottom_panel_height");
  for (const Case& c : cases) {
    seti(size + "option", c.option);
    seti(size + "width", c.width);
    seti(size + "height", c.height);
    seti(size + "accept", 1);
    EXPECT_EQ(geti(size + "height"), c.view_height) << c.option << " " << c.width;
    EXPECT_EQ(geti(kShell + ".width"), c.width) << c.option;
    if (c.view_height < INT_MAX - bar) {
      EXPECT_EQ(geti(kShell + ".height"), c.view_height + bar) << c.option;
    }
  }
}

// Autohide_TAVO has no instance in the player's network: a module of its own.
class Autohide : public PlayerNet {
 protected:
  void SetUp() override {
    offscreen_app();
    PlayerNet::SetUp();
    ASSERT_EQ(OMbrestore_mem(OMinst_obj,
                             "module ah {\n group hide_info { int hidden = 0; int hide_x = 0; int hide_y = 0; };\n"
                             " int width = 800; int height = 600; int mouse_x = 300; int mouse_y = 300;\n"
                             " int mouse_button = 0; int show_cursor = 1; int autohide = 0; int do_fullscreen = 0;\n"
                             " int bottom_height = 40; int fullscreen_on = 0; int fullscreen_off = 0;\n"
                             " method+notify_val Autohide_TAVO = \"Autohide_TAVO\";\n};\n",
                             0),
              1);
  }
  void mouse(int x, int y) {
    OMpush_ctx(at("ah"), 0, 0, 0);
    seti("ah.mouse_x", x);
    seti("ah.mouse_y", y);
    OMpop_ctx(at("ah"));
  }
  bool cursor_hidden() {
    return QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::BlankCursor;
  }
};

TEST_F(Autohide, HiddenCursorComesBackAfterFiftyPixelsOrAtTheBorder) {
  mouse(100, 100);
  seti("ah.show_cursor", 0);
  EXPECT_TRUE(cursor_hidden());
  EXPECT_EQ(geti("ah.hide_info.hidden"), 1);
  EXPECT_EQ(geti("ah.hide_info.hide_x"), 100);
  mouse(130, 120);  // 50 pixels away: still hidden
  EXPECT_TRUE(cursor_hidden());
  mouse(140, 115);  // 55
  EXPECT_FALSE(cursor_hidden());
  EXPECT_EQ(geti("ah.hide_info.hidden"), 0);
  EXPECT_EQ(geti("ah.show_cursor"), 1);

  mouse(100, 100);
  seti("ah.show_cursor", 0);
  EXPECT_TRUE(cursor_hidden());
  mouse(100, 595);  // within 10 pixels of the bottom
  EXPECT_FALSE(cursor_hidden());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "every hide is undone once";
}

TEST_F(Autohide, FullScreenByMousePosition) {
  seti("ah.autohide", 1);
  mouse(400, 300);  // in the view: full screen comes on
  EXPECT_EQ(geti("ah.fullscreen_on"), 1);
  EXPECT_EQ(geti("ah.mouse_y"), -1);

  seti("ah.fullscreen_on", 0);
  mouse(400, 15);  // the top strip, right half: stays windowed, and never on near the top
  EXPECT_EQ(geti("ah.fullscreen_on"), 0);
  mouse(5, 300);  // near the left edge: nothing
  EXPECT_EQ(geti("ah.mouse_y"), 300);

  seti("ah.do_fullscreen", 1);
  mouse(600, 10);  // top strip, right half: stays full screen
  EXPECT_EQ(geti("ah.fullscreen_off"), 0);
  seti("ah.mouse_button", 1);
  mouse(100, 10);  // top left, with a button down: nothing
  EXPECT_EQ(geti("ah.fullscreen_off"), 0);
  seti("ah.mouse_button", 0);
  mouse(100, 10);  // top left
  EXPECT_EQ(geti("ah.fullscreen_off"), 1);
  EXPECT_EQ(geti("ah.mouse_y"), -1);
  seti("ah.fullscreen_off", 0);
  mouse(400, 570);  // the bottom strip
  EXPECT_EQ(geti("ah.fullscreen_off"), 1);

  seti("ah.fullscreen_off", 0);
  seti("ah.autohide", 0);  // off while full screen: leave it
  EXPECT_EQ(geti("ah.fullscreen_off"), 1);
}

}  // namespace
