// The kit utility modules on the manual clock: timer, loop, copy_on_change and the parse_v
// texts of the player's network.
#include "kit/modules/kit_modules.h"
#include "om_fixture.h"

namespace kt {
namespace {

using Modules = Net;
using uruzuzu::EventLoop;

TEST_F(Modules, TimerTicksEveryStepWhileActive) {
  restore(R"(
    group Application {
      timer timer { TimeStep = 500; Active = 1; ValStep = 1e-06; };
      group router { double tick = timer.Val; method upd = "record"; };
    };
    group geom_player {
      group georepParam { int delay = 0; int TimerActive; int timerTrigger = timer.Val; };
      timer timer { TimeStep = georepParam.delay; Active = georepParam.TimerActive; };
    };
  )");
  EventLoop& loop = EventLoop::get();
  loop.advance(499);
  EXPECT_TRUE(runs().empty());
  loop.advance(1);
  EXPECT_EQ(runs(), std::vector<std::string>{"router:1"});
  EXPECT_DOUBLE_EQ(getr("Application.timer.Val"), 1e-06);
  loop.advance(1000);
  EXPECT_EQ(runs().size(), 3u);
  // The flipbook timer waits for its settings, follows them, and stops when inactive.
  EXPECT_DOUBLE_EQ(getr("geom_player.timer.Val"), 0.0);
  OMset_int_val(at("geom_player.georepParam.delay"), 100);
  OMset_int_val(at("geom_player.georepParam.TimerActive"), 1);
  loop.advance(350);
  EXPECT_DOUBLE_EQ(getr("geom_player.timer.Val"), 3.0);
  OMset_int_val(at("geom_player.georepParam.delay"), 50);
  loop.advance(100);
  EXPECT_DOUBLE_EQ(getr("geom_player.timer.Val"), 5.0);
  OMset_int_val(at("geom_player.georepParam.TimerActive"), 0);
  loop.advance(1000);
  EXPECT_DOUBLE_EQ(getr("geom_player.timer.Val"), 5.0);
  // A removed timer stops ticking.
  OMdel_obj(at("Application.timer"), 0);
  EXPECT_FALSE(valid("Application.router.tick"));
  runs().clear();
  loop.advance(2000);
  EXPECT_TRUE(runs().empty());
  // A new timer of that name is found again by the link that lost the old one (a change for
  // the router), and its ticks arrive.
  restore("Application { timer timer { TimeStep = 100; }; };");
  loop.advance(100);
  EXPECT_EQ(runs(), (std::vector<std::string>{"router:1", "router:1"}));
  EXPECT_DOUBLE_EQ(getr("Application.router.tick"), 1.0);
}

TEST_F(Modules, ATimerWakesTheLoopOnlyWhileItsTicksAreNeeded) {
  restore("group Application { timer timer { TimeStep = 500; Active = 1; }; };");
  EventLoop& loop = EventLoop::get();
  bool needed = false;
  uruzuzu::timer_wakes_only_when(at("Application.timer"), [&] { return needed; });
  EXPECT_EQ(loop.ms_until_due(), -1);
  needed = true;
  EXPECT_EQ(loop.ms_until_due(), 500);
  // A restarted timer keeps the condition.
  needed = false;
  OMset_int_val(at("Application.timer.TimeStep"), 200);
  EXPECT_EQ(loop.ms_until_due(), -1);
  needed = true;
  EXPECT_EQ(loop.ms_until_due(), 200);
  // Ticks that are not waited for still come when the clock passes them.
  needed = false;
  loop.advance(400);
  EXPECT_DOUBLE_EQ(getr("Application.timer.Val"), 2.0);
  uruzuzu::timer_wakes_only_when(at("Application.timer"), nullptr);
  EXPECT_EQ(loop.ms_until_due(), 200);
}

TEST_F(Modules, LoopStepsOncePerPassWhileRunning) {
  restore(R"(
    group Animator {
      group playJournal { int isPlaying = 0; int step = loop.count; method upd = "record"; };
      loop loop { run = playJournal.isPlaying; cycle = 1; start_val = 0.0; end_val = 2.0; incr = 1.0; };
    };
  )");
  EventLoop& loop = EventLoop::get();
  loop.process();
  EXPECT_TRUE(runs().empty());
  OMset_int_val(at("Animator.playJournal.isPlaying"), 1);
  // Starting writes start_val; each later pass steps once, after the previous step was handled.
  std::vector<int> counts{geti("Animator.playJournal.step")};
  for (int i = 0; i < 5; ++i) {
    loop.process();
    counts.push_back(geti("Animator.playJournal.step"));
  }
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 2, 0, 1, 2}));
  // Setting run to 0 stops it; without cycle it stops at the end.
  OMset_int_val(at("Animator.playJournal.isPlaying"), 0);
  loop.process();
  loop.process();
  EXPECT_EQ(geti("Animator.playJournal.step"), 2);
  OMset_int_val(at("Animator.loop.cycle"), 0);
  OMset_int_val(at("Animator.playJournal.isPlaying"), 1);
  for (int i = 0; i < 6; ++i) loop.process();
  EXPECT_EQ(geti("Animator.playJournal.step"), 2);
  EXPECT_EQ(loop.ms_until_due(), -1) << "a finished loop plans nothing";
}

TEST_F(Modules, SpinLoopRunsDownwardsFromItsStart) {
  restore(R"(
    group Az_El {
      double dialVal = 50.0;
      int Spinccw = 0;
      loop loop_spin_ccw { run = Spinccw; start_val = dialVal; end_val = dialVal - 100; incr = -2.5; count => dialVal; };
    };
  )");
  OMset_int_val(at("Az_El.Spinccw"), 1);
  for (int i = 0; i < 4; ++i) EventLoop::get().process();
  EXPECT_DOUBLE_EQ(getr("Az_El.dialVal"), 40.0);
}

// The spin loops of the camera panel (one turn of the dial's 100 in steps of 3 degrees, the
// count a float as the dial's value is): every step waits until the view has drawn the one
// before, the turn ends where it began, and the toggle that started it is released.
TEST_F(Modules, SpinTurnsOnceAStepPerPictureAndReleasesItsToggle) {
  restore(R"(
    group Az_El {
      float dialVal = 50.0;
      int Spincw = 0;
      int Spinccw = 0;
      loop loop_spin_cw { run = Spincw; start_val = dialVal; end_val = dialVal + 100; incr = 0.8333333333; count => dialVal; };
      loop loop_spin_ccw { run = Spinccw; start_val = dialVal; end_val = dialVal - 100; incr = -1.0 * loop_spin_cw.incr; count => dialVal; };
      group view { float azimuth = dialVal; method upd = "record"; };
    };
  )");
  // Clockwise from 50, then back the other way from where that turn ended.
  struct Case {
    const char* toggle;
    double end;
  } cases[] = {{"Spincw", 150.0}, {"Spinccw", 50.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toggle);
    EventLoop& loop = EventLoop::get();
    const int window = 0;  // stands for the view's window
    runs().clear();
    OMset_int_val(at(std::string("Az_El.") + c.toggle), 1);
    int steps = 0, pictures = 0;
    for (int pass = 0; pass < 1000 && geti(std::string("Az_El.") + c.toggle) != 0; ++pass) {
      if (!runs().empty()) {
        // The view changed: its picture is due, and nothing steps until it is drawn.
        runs().clear();
        loop.draw_due(&window);
        const double before = getr("Az_El.dialVal");
        loop.process();
        ASSERT_EQ(getr("Az_El.dialVal"), before) << "a step before the picture of the last one";
        loop.drawn(&window);
        ++pictures;
      }
      const double before = getr("Az_El.dialVal");
      loop.process();
      if (getr("Az_El.dialVal") != before) ++steps;
    }
    EXPECT_EQ(steps, 120) << "one turn in steps of 3 degrees";
    EXPECT_GE(pictures, steps);
    EXPECT_DOUBLE_EQ(getr("Az_El.dialVal"), c.end) << "the turn ends on its end value";
    EXPECT_EQ(geti(std::string("Az_El.") + c.toggle), 0) << "a finished loop sets run, and so its toggle, back to 0";
    EXPECT_EQ(loop.ms_until_due(), -1) << "a finished loop plans nothing";
  }
}

// A picture that is due but never drawn (a window that went away unseen) holds a loop up for a
// short while only.
TEST_F(Modules, AnUndrawnPictureHoldsALoopUpOnlyBriefly) {
  restore("group A { int run = 0; loop l { run = A.run; start_val = 0.0; end_val = 5.0; incr = 1.0; }; };");
  EventLoop& loop = EventLoop::get();
  const int window = 0;
  OMset_int_val(at("A.run"), 1);
  loop.draw_due(&window);
  loop.process();
  EXPECT_DOUBLE_EQ(getr("A.l.count"), 0.0);
  EXPECT_EQ(loop.ms_until_due(), EventLoop::kDrawWaitMs);
  loop.advance(EventLoop::kDrawWaitMs);
  EXPECT_DOUBLE_EQ(getr("A.l.count"), 1.0);
}

TEST_F(Modules, CopyOnChangeCopiesWhenTheTriggerChanges) {
  restore(R"(
    group Animator {
      group PlayKDV { int isPlaying = 0; int playControl = 1; };
      loop loop_kdv { cycle = 1; start_val = 0.0; end_val = 1000000000.0; incr = 1.0; };
      copy_on_change copyPlay {
        trigger = PlayKDV.isPlaying * PlayKDV.playControl;
        input = PlayKDV.isPlaying * PlayKDV.playControl;
        output = loop_kdv.run;
      };
    };
  )");
  EXPECT_EQ(geti("Animator.loop_kdv.run"), 0);
  OMset_int_val(at("Animator.PlayKDV.isPlaying"), 1);
  EXPECT_EQ(geti("Animator.loop_kdv.run"), 1);
  EventLoop::get().process();
  EventLoop::get().process();
  EXPECT_DOUBLE_EQ(getr("Animator.loop_kdv.count"), 2.0);
  OMset_int_val(at("Animator.PlayKDV.playControl"), 0);
  EXPECT_EQ(geti("Animator.loop_kdv.run"), 0);
}

// A small network with the objects that the parse_v modules of the player name.
constexpr const char* kParseV = R"(
  group Application {
    string titleBar = "";
    group Playback_TAVO {
      group geom_player { group georepParam { string filename; int cur_frame = 0; int total_frames = 0; }; };
      group Animator {
        string old_akd_filename;
        group playJournal { int startNew = 0; method upd = "record"; };
        parse_v run_journal { trigger = old_akd_filename; v_commands = "playJournal.startNew = 1;"; relative => Animator; on_inst = 0; };
      };
      group ViewUI {
        string name = titleBar + "Tavo Model Player";
        group FlipbookControls {
          group &georepParam => geom_player.georepParam;
          group curFrame_lbl { string label = ""; };
          group curFrame { int max = 1; };
          parse_v fixFrameNumber {
            trigger = georepParam.cur_frame + georepParam.total_frames;
            v_commands = "label = str_format(\"State %d of %d\",(georepParam.cur_frame + 1),georepParam.total_frames);";
            relative => curFrame_lbl;
          };
          parse_v fixFrameTotal { trigger = georepParam.total_frames; v_commands = "max = georepParam.total_frames;"; relative => curFrame; };
          group info_KDV { int set = 1; };
        };
        parse_v+req fixtitle {
          prim+req trigger = FlipbookControls.georepParam.filename;
          v_commands = "name => titleBar + \"Tavo Model Player  [\" + FlipbookControls.georepParam.filename + \"]\";";
          relative => ViewUI;
          on_inst = 0;
        };
      };
      group Uscene_editor {
        group Track_Editor {
          group TransformSelect { group Transform_Light { int do = 0; }; };
          group xform_wheel { double scale = 1.0; };
          group TrackInter { int vscroll = 0; };
          parse_v Do_WheelScale {
            prim+req trigger = TrackInter.vscroll;
            v_commands = "xform_wheel.scale = switch(TrackInter.vscroll, xform_wheel.scale*1.1, xform_wheel.scale/1.1);";
            on_inst = 0;
          };
        };
        group Camera_Editor {
          group GDcamera_edit {
            float up[3]; float from[3]; float at[3];
            int perspec = 1; double fov = 30; double hither = 0; int auto_norm = 0; double front = 0; double back = 0;
            method upd = "record";
          };
        };
        group Track_Editor2 { group RNC { group RNC { int do = 0; }; }; };
        group Light_Editor { group IUI { group General { group IUI { int Transform_int = 0; }; }; }; };
        group View_Editor { group IUI { group General { group IUI { group buttonUpdateViewer { int do = 0; };
          parse_v close_panel_on_update_parseV {
            trigger = buttonUpdateViewer.do; v_commands = "ViewUI.FlipbookControls.info_KDV.set = 0;"; on_inst = 0;
          }; string current_obj = ""; }; }; }; };
        group Object_Editor { parse_v fixSpec { v_commands = "Iscene.Top.Props.material = {0.301,0.702,0.,20.};"; }; };
      };
      group Iscene { group Top { group Props { float material[4]; }; }; group Camera { group Camera { int update = 0; }; }; };
      group control_panelUI {
        group flythrough_reset_btn { int do = 0; };
        group View_Editor_current { string current_obj = ""; };
        parse_v parse_undo_flythrough {
          trigger = flythrough_reset_btn.do;
          on_inst = 0;
          v_commands = "$push -usr\nUscene_editor.View_Editor.IUI.General.IUI.current_obj = \"Top\";\nUscene_editor.Camera_Editor.GDcamera_edit.up = {0, 1, 0};\nUscene_editor.Camera_Editor.GDcamera_edit.from = {0, 0, 12};\nUscene_editor.Camera_Editor.GDcamera_edit.at = {0, 0, 0};\nUscene_editor.Camera_Editor.GDcamera_edit.perspec = 0;\nUscene_editor.Camera_Editor.GDcamera_edit.fov = 45;\nUscene_editor.Camera_Editor.GDcamera_edit.hither = 1;\nUscene_editor.Camera_Editor.GDcamera_edit.auto_norm = 1;\nUscene_editor.Camera_Editor.GDcamera_edit.front = -88;\nUscene_editor.Camera_Editor.GDcamera_edit.back = 112.0;\nIscene.Camera.Camera.update = 1;\n$pop\n$push -usr\nUscene_editor.Track_Editor2.RNC.RNC.do = 1;\n$pop\n$push -usr\nUscene_editor.Camera_Editor.GDcamera_edit.front = -88;\nUscene_editor.Camera_Editor.GDcamera_edit.back = 112.0;\n$pop\n";
        };
      };
      group TransformLight { int do = 0; };
      parse_v set_light {
        trigger = TransformLight.do;
        v_commands = "Uscene_editor.Track_Editor.TransformSelect.Transform_Light.do=1;Uscene_editor.Light_Editor.IUI.General.IUI.Transform_int = Uscene_editor.Light_Editor.IUI.General.IUI.Transform_int + 1;";
        on_inst = 0;
      };
      group configureUI {
        group config_options {
          string output_string = "";
          int output_update = 0;
          int window_settings = 0;
          int output_start_x = 5; int output_start_y = 6; int output_start_w = 700; int output_start_h = 500;
        };
        parse_v update_output_parse_v { trigger = config_options.output_update; v_commands = config_options.output_string; on_inst = 0; };
        parse_v window_output_parse_v {
          trigger = config_options.output_update;
          active = config_options.window_settings == 2;
          v_commands = "ViewUI.Shell.x = configureUI.config_options.output_start_x;ViewUI.Shell.y = configureUI.config_options.output_start_y;ViewUI.Shell.width = configureUI.config_options.output_start_w;ViewUI.Shell.height = configureUI.config_options.output_start_h;";
          on_inst = 0;
        };
      };
    };
  };
)";

TEST_F(Modules, ParseVTextsOfThePlayer) {
  restore(kParseV);
  // Attach the shell the window placement writes to (kept apart to show forward names work).
  restore("Application.Playback_TAVO.ViewUI { group Shell { int x = 0; int y = 0; int width = 0; int height = 0; }; };");
  const std::string P = "Application.Playback_TAVO";
  EXPECT_TRUE(errors().empty()) << errors().front();
  // At instancing: fixSpec (once), fixFrameNumber and fixFrameTotal run; on_inst 0 ones do not.
  double m[4];
  for (int i = 0; i < 4; ++i) OMget_rarray_val(at(P + ".Iscene.Top.Props.material"), i, &m[i]);
  EXPECT_FLOAT_EQ(static_cast<float>(m[0]), 0.301f);
  EXPECT_FLOAT_EQ(static_cast<float>(m[3]), 20.0f);
  EXPECT_EQ(gets(P + ".ViewUI.FlipbookControls.curFrame_lbl.label"), "State 1 of 0");
  EXPECT_EQ(gets(P + ".ViewUI.name"), "Tavo Model Player");
  EXPECT_TRUE(runs().empty());

  // Frame label and slider maximum follow the flipbook parameters.
  OMset_int_val(at(P + ".geom_player.georepParam.total_frames"), 12);
  OMset_int_val(at(P + ".geom_player.georepParam.cur_frame"), 4);
  EXPECT_EQ(gets(P + ".ViewUI.FlipbookControls.curFrame_lbl.label"), "State 5 of 12");
  EXPECT_EQ(geti(P + ".ViewUI.FlipbookControls.curFrame.max"), 12);

  // The title once a model has a name.
  OMset_str_val(at(P + ".geom_player.georepParam.filename"), "c:\\m\\a.kd");
  EXPECT_EQ(gets(P + ".ViewUI.name"), "Tavo Model Player  [c:\\m\\a.kd]");

  // A journal file name starts the journal, also the same name written twice.
  OMset_str_val(at(P + ".Animator.old_akd_filename"), "j.akd");
  EXPECT_EQ(geti(P + ".Animator.playJournal.startNew"), 1);
  EXPECT_EQ(runs(), std::vector<std::string>{"playJournal:1"});
  OMset_str_val(at(P + ".Animator.old_akd_filename"), "j.akd");
  EXPECT_EQ(runs().size(), 2u);

  // The light shortcut, the viewer-size button and the wheel.
  OMset_int_val(at(P + ".TransformLight.do"), 1);
  OMset_int_val(at(P + ".TransformLight.do"), 1);
  EXPECT_EQ(geti(P + ".Uscene_editor.Track_Editor.TransformSelect.Transform_Light.do"), 1);
  EXPECT_EQ(geti(P + ".Uscene_editor.Light_Editor.IUI.General.IUI.Transform_int"), 2);
  OMset_int_val(at(P + ".Uscene_editor.View_Editor.IUI.General.IUI.buttonUpdateViewer.do"), 1);
  EXPECT_EQ(geti(P + ".ViewUI.FlipbookControls.info_KDV.set"), 0);
  OMset_int_val(at(P + ".Uscene_editor.Track_Editor.TrackInter.vscroll"), 2);
  EXPECT_NEAR(getr(P + ".Uscene_editor.Track_Editor.xform_wheel.scale"), 1 / 1.1, 1e-12);
  OMset_int_val(at(P + ".Uscene_editor.Track_Editor.TrackInter.vscroll"), 1);
  EXPECT_NEAR(getr(P + ".Uscene_editor.Track_Editor.xform_wheel.scale"), 1.0, 1e-12);

  // The fly-through reset: three blocks run by a method; the camera editor's method runs once,
  // after the parse_v module.
  runs().clear();
  OMset_int_val(at(P + ".control_panelUI.flythrough_reset_btn.do"), 1);
  EXPECT_EQ(runs(), std::vector<std::string>{"GDcamera_edit:1"});
  EXPECT_EQ(gets(P + ".Uscene_editor.View_Editor.IUI.General.IUI.current_obj"), "Top");
  EXPECT_DOUBLE_EQ(getr(P + ".Uscene_editor.Camera_Editor.GDcamera_edit.back"), 112.0);
  EXPECT_EQ(geti(P + ".Uscene_editor.Camera_Editor.GDcamera_edit.perspec"), 0);
  EXPECT_EQ(geti(P + ".Uscene_editor.Track_Editor2.RNC.RNC.do"), 1);
  EXPECT_EQ(geti(P + ".Iscene.Camera.Camera.update"), 1);
  double from2 = 0;
  OMget_rarray_val(at(P + ".Uscene_editor.Camera_Editor.GDcamera_edit.from"), 2, &from2);
  EXPECT_DOUBLE_EQ(from2, 12.0);
  runs().clear();

  // The settings text runs in configureUI; the window placement only with setting 2.
  OMset_str_val(at(P + ".configureUI.config_options.output_string"), "ViewUI.FlipbookControls.info_KDV.set = 1;");
  OMset_int_val(at(P + ".configureUI.config_options.output_update"), 1);
  EXPECT_EQ(geti(P + ".ViewUI.FlipbookControls.info_KDV.set"), 1);
  EXPECT_EQ(geti(P + ".ViewUI.Shell.x"), 0);
  OMset_int_val(at(P + ".configureUI.config_options.window_settings"), 2);
  OMset_int_val(at(P + ".configureUI.config_options.output_update"), 1);
  EXPECT_EQ(geti(P + ".ViewUI.Shell.x"), 5);
  EXPECT_EQ(geti(P + ".ViewUI.Shell.height"), 500);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(Modules, ParseVReportsErrorsOfItsText) {
  restore(R"(group G { int a = 0; int t = 0; parse_v pv { trigger = t; v_commands = "a = nowhere;"; on_inst = 0; }; };)");
  OMset_int_val(at("G.t"), 1);
  ASSERT_FALSE(errors().empty());
  EXPECT_NE(errors().back().find("parse_v: G.pv: line 1, column 5: unknown name 'nowhere'"), std::string::npos)
      << errors().back();
}

}  // namespace
}  // namespace kt
