// The application network restored by the player's start-up registration: its values right
// after start-up, its links and the method names it uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kit/gd/gd.h"
#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/om.h"
#include "player/shell/Startup.h"
#include "player_fixture.h"

namespace {

TEST_F(PlayerNet, StartsWithoutErrorsAndWithTheDocumentedValues) {
  EXPECT_TRUE(errors().empty()) << errors().front();
  EXPECT_EQ(gets("Application.filename"), "");
  // The system information module shows the main window at start-up, and the file router then
  // passes the raise request on.
  EXPECT_EQ(geti("Application.activate"), 0);
  EXPECT_EQ(geti("Application.MakeTopmost.activate"), 1);
  EXPECT_EQ(geti("Application.Playback_TAVO.ViewUI.Shell.visible"), 1);
  EXPECT_EQ(gets("Application.Playback_TAVO.geom_player.LoadFile.filename"), "");
  EXPECT_EQ(geti("Application.timer.TimeStep"), 500);
  EXPECT_EQ(geti("Application.Playback_TAVO.bottom_panel_height"), 39);
  EXPECT_EQ(gets("Application.Playback_TAVO.ViewUI.Shell.title"), "Tavo Model Player");
  // The settings module's first start (no settings file yet) applies the default volume.
  EXPECT_DOUBLE_EQ(getr("Application.SystemInformation.VolumeInfo.HandleAudio.volume"), 0.88f);
  EXPECT_EQ(gets("Application.Playback_TAVO.ViewUI.FlipbookControls.curFrame_lbl.label"), "State 0 of 0");
  EXPECT_DOUBLE_EQ(getr("Application.Playback_TAVO.Az_El.aziVal"), 180.0);
  EXPECT_EQ(geti("Application.Playback_TAVO.control_panelUI.control_width"), 0);
}

TEST_F(PlayerNet, InfoToggleOpensTheLeftPanelAndMovesTheView) {
  set_shell_size(1000, 700);
  EXPECT_EQ(geti("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow.x"), 0);
  EXPECT_EQ(geti("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow.width"), 1000);
  EXPECT_EQ(geti("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow.height"), 661);
  seti("Application.Playback_TAVO.ViewUI.FlipbookControls.info_KDV.set", 1);
  EXPECT_EQ(geti("Application.Playback_TAVO.control_panelUI.control_width"), 298);
  EXPECT_EQ(geti("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow.x"), 298);
  EXPECT_EQ(geti("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow.width"), 702);
  seti("Application.Playback_TAVO.do_fullscreen", 1);
  EXPECT_EQ(geti("Application.Playback_TAVO.Iscene.View.ViewUI.ViewWindow.height"), 700);
  EXPECT_EQ(geti("Application.Playback_TAVO.ViewUI.FlipbookControls.control_panel.visible"), 0);
}

TEST_F(PlayerNet, FrameSliderAndLabelFollowTheReplayModule) {
  // The replay module publishes its view's frame count: give the view 12 frames, as a loaded
  // flipbook does, and let the module run.
  OMobj_id view_obj = OMnull_obj;
  ASSERT_TRUE(OMget_obj_val(at("Application.Playback_TAVO.geom_player.in_view"), &view_obj));
  GDview_set_frame_count(static_cast<GDview*>(GDget_local(view_obj, GDview_init)), 12);
  seti("Application.Playback_TAVO.geom_player.GeomRep.CTotalFrames", 12);
  EXPECT_EQ(gets("Application.Playback_TAVO.ViewUI.FlipbookControls.curFrame_lbl.label"), "State 1 of 12");
  EXPECT_DOUBLE_EQ(getr("Application.Playback_TAVO.ViewUI.FlipbookControls.curFrame.max"), 12.0);
  EXPECT_DOUBLE_EQ(getr("Application.Playback_TAVO.ViewUI.FlipbookControls.curFrame.value"), 1.0);
  setr("Application.Playback_TAVO.ViewUI.FlipbookControls.curFrame.value", 5);
  EXPECT_EQ(geti("Application.Playback_TAVO.geom_player.GeomRep.CCurrentFrame"), 4);
  EXPECT_EQ(gets("Application.Playback_TAVO.ViewUI.FlipbookControls.curFrame_lbl.label"), "State 5 of 12");
}

// Without a model the grey Play Script shows and nothing can play; a model on show brings the
// green one.
TEST_F(PlayerNet, ExactlyOnePlayButtonShowsAndTheTitleFollowsTheModel) {
  const std::string bar = "Application.Playback_TAVO.ViewUI.FlipbookControls.";
  EXPECT_EQ(geti(bar + "Play_KDV.visible"), 0);
  EXPECT_EQ(geti(bar + "Play_KDV.active"), 0);
  EXPECT_EQ(geti(bar + "Play_KDV_inactive.visible"), 1);
  EXPECT_EQ(geti(bar + "Play_KDV_inactive.active"), 0);
  EXPECT_EQ(geti(bar + "Stop_KDV.visible"), 0);
  // A file chosen that cannot be read is no model on show.
  sets("Application.Playback_TAVO.geom_player.LoadFile.filename", "/nonexistent/x.kd");
  EXPECT_EQ(geti(bar + "Play_KDV.visible"), 0);
  sets("Application.Playback_TAVO.geom_player.georepParam.filename", "c:\\m\\site.kd");
  EXPECT_EQ(gets("Application.Playback_TAVO.ViewUI.Shell.title"), "Tavo Model Player  [c:\\m\\site.kd]");
  EXPECT_EQ(geti(bar + "Play_KDV.visible"), 1);
  EXPECT_EQ(geti(bar + "Play_KDV.active"), 1);
  EXPECT_EQ(geti(bar + "Play_KDV_inactive.visible"), 0);
}

// The Az-El ring: a 7 x 7 square of 25-pixel cells with AZ0 in the top middle, 0 and 180, 90 and
// 270 opposite, the compass labels inside it and the azimuth's label and field right of AZ135.
TEST_F(PlayerNet, TheAzimuthRingHasZeroAtTheTopAndOppositeAnglesFaceEachOther) {
  const std::string az = "Application.Playback_TAVO.Az_El.";
  auto x = [&](const std::string& name) { return geti(az + name + ".x"); };
  auto y = [&](const std::string& name) { return geti(az + name + ".y"); };
  const int left = x("AZ315"), top = y("AZ315"), c = 25;
  EXPECT_EQ(x("AZ0"), left + 3 * c);
  EXPECT_EQ(x("AZ0"), 115) << "3 cells right of the ring's left edge, 40 from the panel's";
  EXPECT_EQ(y("AZ0"), top);
  EXPECT_EQ(x("AZ0"), x("AZ180"));
  EXPECT_EQ(y("AZ180"), top + 6 * c);
  EXPECT_EQ(y("AZ90"), y("AZ270"));
  EXPECT_EQ(y("AZ90"), top + 3 * c);
  EXPECT_EQ(x("AZ90"), left + 6 * c);
  EXPECT_EQ(x("AZ270"), left);
  // The corners, clockwise.
  const struct { int angle, col, row; } corners[] = {{45, 6, 0}, {135, 6, 6}, {225, 0, 6}, {315, 0, 0}};
  for (const auto& k : corners) {
    EXPECT_EQ(x("AZ" + std::to_string(k.angle)), left + k.col * c) << k.angle;
    EXPECT_EQ(y("AZ" + std::to_string(k.angle)), top + k.row * c) << k.angle;
  }
  // Every cell of the border is taken once, going clockwise in steps of 15 degrees.
  std::vector<std::pair<int, int>> seen;
  for (int angle = 0; angle < 360; angle += 15) {
    const std::string b = "AZ" + std::to_string(angle);
    const int col = (x(b) - left) / c, row = (y(b) - top) / c;
    EXPECT_TRUE(col == 0 || col == 6 || row == 0 || row == 6) << b;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::make_pair(col, row)), 0) << b;
    seen.emplace_back(col, row);
  }
  // The compass labels inside the ring: the corners and the middles of its sides.
  const struct {
    const char *name, *text;
    int col, row;
  } labels[] = {{"NW_lbl", "NW", 1, 1}, {"N_lbl", "N", 3, 1},   {"NE_lbl", "NE", 5, 1}, {"W_lbl", "W", 1, 3},
                {"E_lbl", "E", 5, 3},   {"SW_lbl", "SW", 1, 5}, {"S_lbl", "S", 3, 5},   {"SE_lbl", "SE", 5, 5}};
  for (const auto& l : labels) {
    EXPECT_EQ(gets(az + l.name + ".label"), l.text);
    const int mx = x(l.name) + geti(az + l.name + ".width") / 2, my = y(l.name) + geti(az + l.name + ".height") / 2;
    EXPECT_EQ((mx - left) / c, l.col) << l.name;
    EXPECT_EQ((my - top) / c, l.row) << l.name;
  }
  // The azimuth's label and field stand right of AZ135.
  EXPECT_EQ(gets(az + "AZ_lbl.label"), "Azimuth");
  for (const char* name : {"AZ_lbl", "UIazimuth_field"}) {
    EXPECT_GE(x(name), x("AZ135") + c) << name;
    EXPECT_LT(y(name), y("AZ135") + c) << name;
    EXPECT_GT(y(name) + geti(az + name + ".height"), y("AZ135") - c) << name;
  }
  EXPECT_EQ(y("AZ_lbl"), 180);
}

TEST_F(PlayerNet, DelaySliderShowsSecondsOfAMillisecondParameter) {
  setr("Application.Playback_TAVO.control_panelUI.delay.value", 0.3);
  EXPECT_EQ(geti("Application.Playback_TAVO.geom_player.georepParam.delay"), 300);
  EXPECT_EQ(gets("Application.Playback_TAVO.control_panelUI.delay_label.label"), "Delay (Seconds):  0.30");
}

TEST_F(PlayerNet, ColourButtonCopiesFollowTheirOwnValues) {
  const std::string button = "Application.Playback_TAVO.configureUI.bg_color_button.";
  EXPECT_EQ(geti(button + "Button.x"), 113);
  EXPECT_EQ(geti(button + "Button.height"), 24);
  EXPECT_EQ(geti(button + "Button.width"), 40);
  EXPECT_EQ(geti(button + "Button.y"), geti("Application.Playback_TAVO.configureUI.background_color_lbl.y"));
  ASSERT_EQ(OMset_rarray_val(at("Application.Playback_TAVO.Iscene.View.View.back_col"), 0, 1.0), 1);
  EXPECT_DOUBLE_EQ(getr(button + "OXUcolor.red"), 1.0);
  EXPECT_EQ(gets(button + "Button.bgcolor"), "#ff0000");
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(PlayerNet, ScriptsAndSettingsMoveTheMainWindow) {
  const std::string shell = "Application.Playback_TAVO.ViewUI.Shell.";
  // A script command writes the shell's computed position: the value written replaces it.
  seti("Application.Playback_TAVO.Animator.PlayKDV.Set_KDV.shell_x", 50);
  EXPECT_EQ(geti(shell + "x"), 50);
  // The settings' window placement runs its command text against the shell.
  const std::string config = "Application.Playback_TAVO.configureUI.config_options.";
  seti(config + "window_settings", 2);
  seti(config + "output_start_x", 20);
  seti(config + "output_start_y", 30);
  seti(config + "output_start_w", 800);
  seti(config + "output_start_h", 600);
  seti(config + "output_update", 1);
  EXPECT_EQ(geti(shell + "x"), 20);
  EXPECT_EQ(geti(shell + "y"), 30);
  EXPECT_EQ(geti(shell + "width"), 800);
  EXPECT_EQ(geti(shell + "height"), 600);
  EXPECT_EQ(geti("Application.Playback_TAVO.Animator.PlayKDV.Set_KDV.shell_width"), 800);
  EXPECT_TRUE(errors().empty()) << errors().front();
}
}  // namespace
