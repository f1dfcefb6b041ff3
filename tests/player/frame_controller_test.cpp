// The frame controller: each request and timer tick in each run mode on a module of its own;
// then a generated model in the player's network, stepped and run on the flipbook timer into the
// view. The delay module and the copy to five outputs.
#include <vector>

#include "kit/gd/gd.h"
#include "model_files.h"
#include "player/modules/FrameController.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player_fixture.h"

namespace {

// One row of the table: the state the controller starts from, the requests sent to it, and the
// frame, direction and timer flag expected afterwards. The journal field becomes isPlayingAKD.
// Frames count from 0, so with a total of 5 the last one is 4.
struct Case {
  const char* what;
  int mode, journal, cur, total, dir;
  std::vector<const char*> requests;  // written together
  int want_cur, want_dir, want_timer;
};

// A controller of its own, named `name`, with the given state; the timer is on (-1: none of
// the values is written).
void make_controller(const std::string& name, const Case& c, const char* file = "model.kd") {
  // The state goes into the module text itself, so the controller starts in it without any
  // request. TimerActive starts at 1, so an expected 0 shows that the request switched the timer
  // off. The default file name has more than the 3 characters that requests such as run need.
  const std::string text = "module " + name + " {\n string+req+nonotify filename = \"" + file +
                           "\";\n int direction = " + std::to_string(c.dir) + ";\n int run_mode = " +
                           std::to_string(c.mode) + ";\n int isPlayingAKD = " + std::to_string(c.journal) +
                           ";\n int cur_frame = " + std::to_string(c.cur) + ";\n int total_frames = " +
                           std::to_string(c.total) +
                           ";\n int TimerActive = 1;\n double timerTrigger;\n int run; int run_back; int step; "
                           "int step_back; int goto_start; int goto_end; int pause; int stop;\n"
                           " method+notify_val OXUcontrolTAVO = \"OXUcontrolTAVO\";\n};\n";
  // A failed ASSERT leaves only this helper; the calling test goes on and its later lookups then
  // fail too.
  ASSERT_EQ(OMbrestore_mem(OMinst_obj, text.c_str(), 0), 1) << text;
}

// Writes all the values inside one pushed context, so the controller sees them as a single change.
// Without it, run and stop would arrive one after the other and the row on their precedence would
// test nothing.
void request(const std::string& name, const std::vector<const char*>& values) {
  OMobj_id group = at(name);
  OMpush_ctx(group, 0, 0, 0);
  for (const char* v : values) {
    // timerTrigger is declared as a double in the module text, while the other requests are ints.
    if (std::string(v) == "timerTrigger")
      OMset_real_val(at(name + "." + v), 1.0);
    else
      OMset_int_val(at(name + "." + v), 1);
  }
  OMpop_ctx(group);
}

TEST_F(PlayerNet, ControllerAnswersEachRequestInEachMode) {
  // Mode 0 plays once, 1 cycles and 2 bounces. A run moves one frame at once and leaves the timer
  // on: from 2 it goes to 3. A step moves too but turns the timer off. In bounce with the journal
  // flag set and direction -1 the two steps trade places: from frame 3, step gives 2 and step_back
  // gives 4. goto_end lands on total minus 1, hence -1 when there are no frames.
  const Case cases[] = {
      {"run on the last frame, once: restarts", 0, 0, 4, 5, 1, {"run"}, 0, 1, 1},
      {"run_back on frame 0, once: from the end", 0, 0, 0, 5, 1, {"run_back"}, 4, -1, 1},
      {"run on the last frame, bounce", 2, 0, 4, 5, 1, {"run"}, 3, 1, 1},
      {"run_back on frame 0, bounce", 2, 0, 0, 5, 1, {"run_back"}, 1, -1, 1},
      {"run in the middle", 1, 0, 2, 5, -1, {"run"}, 3, 1, 1},
      {"forward tick, once", 0, 0, 2, 5, 1, {"timerTrigger"}, 3, 1, 1},
      {"forward tick on the last frame, once: stops", 0, 0, 4, 5, 1, {"timerTrigger"}, 4, 1, 0},
      {"forward tick on the last frame, cycle", 1, 0, 4, 5, 1, {"timerTrigger"}, 0, 1, 1},
      {"forward tick on the last frame, bounce", 2, 0, 4, 5, 1, {"timerTrigger"}, 3, -1, 1},
      {"backward tick on frame 0, bounce", 2, 0, 0, 5, -1, {"timerTrigger"}, 1, 1, 1},
      {"backward tick on frame 0, cycle", 1, 0, 0, 5, -1, {"timerTrigger"}, 4, -1, 1},
      {"backward tick on frame 0, once: stops", 0, 0, 0, 5, -1, {"timerTrigger"}, 0, -1, 0},
      {"forward tick without frames, cycle", 1, 0, 0, 0, 1, {"timerTrigger"}, 0, 1, 1},
      {"step", 0, 0, 1, 5, -1, {"step"}, 2, 1, 0},
      {"step on the last frame, bounce, no journal", 2, 0, 4, 5, 1, {"step"}, 4, 1, 0},
      {"step on the last frame, bounce, journal", 2, 1, 4, 5, 1, {"step"}, 3, -1, 0},
      {"step_back on frame 0, cycle", 1, 0, 0, 5, 1, {"step_back"}, 4, -1, 0},
      {"step_back on frame 0, once", 0, 0, 0, 5, 1, {"step_back"}, 0, -1, 0},
      {"journal backwards in bounce: step goes back", 2, 1, 3, 5, -1, {"step"}, 2, -1, 0},
      {"journal backwards in bounce: step_back goes on", 2, 1, 3, 5, -1, {"step_back"}, 4, 1, 0},
      {"journal backwards in bounce: both go back", 2, 1, 3, 5, -1, {"step", "step_back"}, 2, -1, 0},
      {"stop", 1, 0, 3, 5, -1, {"stop"}, 0, 1, 0},
      {"stop comes before run", 1, 0, 3, 5, 1, {"run", "stop"}, 0, 1, 0},
      {"pause keeps the frame", 1, 0, 3, 5, -1, {"pause"}, 3, -1, 0},
      {"goto_start", 1, 0, 3, 5, -1, {"goto_start"}, 0, 1, 0},
      {"goto_end", 1, 0, 1, 5, -1, {"goto_end"}, 4, 1, 0},
      {"goto_end without frames", 1, 0, 0, 0, 1, {"goto_end"}, -1, 1, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh module for each row, so no direction, frame or request value carries over from the
    // row before.
    const std::string name = "fc" + std::to_string(n++);
    make_controller(name, c);
    request(name, c.requests);
    EXPECT_EQ(geti(name + ".cur_frame"), c.want_cur) << c.what;
    EXPECT_EQ(geti(name + ".direction"), c.want_dir) << c.what;
    EXPECT_EQ(geti(name + ".TimerActive"), c.want_timer) << c.what;
  }
}

TEST_F(PlayerNet, ControllerWithoutAModelOnlySteps) {
  // A file name shorter than 3 characters: requests other than ticks and steps do nothing.
  const Case c{"", 1, 0, 2, 5, 1, {}, 0, 0, 0};
  // Cycle mode on frame 2 of 5, going forward. The expected values in this row are not read; the
  // checks below state them.
  make_controller("short", c, "ab");
  request("short", {"run"});
  EXPECT_EQ(geti("short.cur_frame"), 2);
  EXPECT_EQ(geti("short.TimerActive"), 1);
  request("short", {"goto_end"});
  EXPECT_EQ(geti("short.cur_frame"), 2);
  request("short", {"step"});
  EXPECT_EQ(geti("short.cur_frame"), 3);
  request("short", {"timerTrigger"});
  EXPECT_EQ(geti("short.cur_frame"), 4);
  // A changed short name stops even a step.
  OMobj_id group = at("short");
  // filename is declared nonotify, so it is the write to step_back that calls the controller.
  // Sharing one context lets that call see the new name as well.
  OMpush_ctx(group, 0, 0, 0);
  OMset_str_val(at("short.filename"), "x");
  OMset_int_val(at("short.step_back"), 1);
  OMpop_ctx(group);
  EXPECT_EQ(geti("short.cur_frame"), 4);
}

// A generated model of five states in the player's network: the controller's requests and the
// flipbook timer move the replay module's frame and the view's.
class ControllerOnModel : public PlayerNet {
 protected:
  // The base SetUp goes first because the paths written here belong to the network it prepares.
  // Writing the file name loads the model, and the frame count is checked before a test relies on
  // the last frame being 4.
  void SetUp() override {
    PlayerNet::SetUp();
    gfafix::FlipbookShape shape;
    shape.frames = 5;
    const std::string path = dir.file("five.kd", gfafix::gzip(gfafix::flipbook(shape)));
    sets(kLoad, path);
    ASSERT_EQ(geti(kGeom + "GeomRep.CTotalFrames"), 5);
    // The view is reached through the reference the geometry player holds, so the tests ask the
    // very view that this player draws into.
    OMobj_id view_obj = OMnull_obj;
    ASSERT_TRUE(OMget_obj_val(at(kGeom + "in_view"), &view_obj));
    view = static_cast<GDview*>(GDget_local(view_obj, GDview_init));
    ASSERT_NE(view, nullptr);
  }
  void ask(const char* request) { seti(kParams + request, 1); }
  // Read from the replay module, not from the parameters that take the requests, so a right answer
  // means the frame has travelled through the network.
  int frame() { return geti(kGeom + "GeomRep.CCurrentFrame"); }
  int timer_active() { return geti(kParams + "TimerActive"); }

  // kParams and kLoad are built from kGeom, and members are initialised in order of declaration,
  // so kGeom has to stay first.
  const std::string kGeom = "Application.Playback_TAVO.geom_player.";
  const std::string kParams = kGeom + "georepParam.";
  const std::string kLoad = kGeom + "LoadFile.filename";
  modelfiles::TempDir dir;
  GDview* view = nullptr;
};

TEST_F(ControllerOnModel, StepsAndGotoReachTheView) {
  ask("step");
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(GDview_get_cur_frame(view), 1);
  ask("goto_end");
  EXPECT_EQ(frame(), 4);
  EXPECT_EQ(GDview_get_cur_frame(view), 4);
  // The label counts from 1, so frame 4 reads as state 5.
  EXPECT_EQ(gets("Application.Playback_TAVO.ViewUI.FlipbookControls.curFrame_lbl.label"), "State 5 of 5");
  ask("step_back");
  EXPECT_EQ(frame(), 3);
  ask("goto_start");
  EXPECT_EQ(GDview_get_cur_frame(view), 0);
}

TEST_F(ControllerOnModel, RunOnceStopsAtTheEndOnTheTimer) {
  seti(kParams + "run_mode", 0);
  seti(kParams + "delay", 100);
  ask("run");
  // The run request has already moved one frame before the timer first fires.
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(timer_active(), 1);
  auto& loop = uruzuzu::EventLoop::get();
  std::vector<int> seen;
  for (int i = 0; i < 6; ++i) {
    loop.advance(100);
    seen.push_back(frame());
  }
  // One tick for each delay of 100 ms. The first three reach frame 4; the fourth finds the last
  // frame and turns the timer off, so the remaining advances change nothing.
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 4, 4, 4}));
  EXPECT_EQ(timer_active(), 0);
  EXPECT_EQ(GDview_get_cur_frame(view), 4);
}

TEST_F(ControllerOnModel, BounceTurnsAtBothEndsUntilStopped) {
  seti(kParams + "run_mode", 2);
  seti(kParams + "delay", 100);
  ask("goto_end");
  ask("run");  // on the last frame: the one before it, still forward
  EXPECT_EQ(frame(), 3);
  EXPECT_EQ(geti(kParams + "direction"), 1);
  auto& loop = uruzuzu::EventLoop::get();
  std::vector<int> seen;
  for (int i = 0; i < 7; ++i) {
    loop.advance(100);
    seen.push_back(frame());
  }
  // From frame 3 the first tick reaches 4. The next one turns there and shows 3, not 4 again; the
  // same happens at 0, which is followed by 1.
  EXPECT_EQ(seen, (std::vector<int>{4, 3, 2, 1, 0, 1, 2}));
  ask("stop");
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(timer_active(), 0);
  // Five delays' worth of time: a timer still running would have moved the frame.
  loop.advance(500);
  EXPECT_EQ(frame(), 0);
}

// Held in a static so that the hook, a lambda without captures, can reach it.
std::vector<int>& waits() {
  static std::vector<int> w;
  return w;
}

TEST_F(PlayerNet, DelayHoldsAtMostTenSeconds) {
  // The hook records the milliseconds in place of waiting, so the test takes no real time.
  oxu_delay_wait = [](int ms) { waits().push_back(ms); };
  const std::string delay = "Application.Playback_TAVO.cause_delay.";
  for (int seconds : {2, 25, 0, -3}) seti(delay + "delay", seconds);
  // 25 seconds is cut to 10000 ms, while 0 and -3 cause no wait at all.
  EXPECT_EQ(waits(), (std::vector<int>{2000, 10000}));
  // Fractions through a module whose delay is a double; an inactive one does not wait.
  ASSERT_EQ(OMbrestore_mem(OMinst_obj,
                           "module d { int+nonotify active = 1; double delay; method+notify_val OXUdelay = \"OXUdelay\"; };",
                           0),
            1);
  waits().clear();
  setr("d.delay", 2.5);
  setr("d.delay", 0.0004);
  seti("d.active", 0);
  setr("d.delay", 3.0);
  // 2.5 seconds gives 2500 ms. 0.0004 seconds is under one millisecond and records no wait.
  EXPECT_EQ(waits(), (std::vector<int>{2500}));
}

TEST_F(PlayerNet, CopyMultipleCopiesIntDoubleAndTextWithTheirType) {
  const std::string copy = "Application.OXUcopyMultiple.";
  seti(copy + "input", 7);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(geti(copy + "out" + std::to_string(i)), 7) << i;
  int type = 0;
  ASSERT_EQ(OMget_data_type(at(copy + "out5"), &type), 1);
  EXPECT_EQ(type, OM_TYPE_INT);
  // The same outputs that held an int now hold a double: their type follows the input at each
  // copy.
  setr(copy + "input", 2.25);
  EXPECT_DOUBLE_EQ(getr(copy + "out3"), 2.25);
  // Texts are copied through a 256-byte buffer.
  const std::string text(300, 'q');
  sets(copy + "input", text);
  // 255 characters and the terminating null fill the buffer; the rest of the 300 is dropped, and
  // no error is reported for it.
  EXPECT_EQ(gets(copy + "out1"), std::string(255, 'q'));
  ASSERT_EQ(OMget_data_type(at(copy + "out1"), &type), 1);
  EXPECT_EQ(type, OM_TYPE_STRING);
  EXPECT_TRUE(errors().empty());
  // Inactive: nothing is copied.
  seti(copy + "active", 0);
  sets(copy + "input", "new");
  // The outputs keep the last text copied while the module was active.
  EXPECT_EQ(gets(copy + "out2"), std::string(255, 'q'));
}

TEST_F(PlayerNet, CopyMultipleReportsWhatItCannotCopy) {
  const std::string copy = "Application.OXUcopyMultiple.";
  OMobj_id id = at("Application.OXUcopyMultiple");
  // Called directly, before anything has been written to the input, so there is no type to read.
  EXPECT_EQ(OXUcopyMultiple(id, 1, 0), 0) << "an input without a type";
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_EQ(errors()[0], "OXUcopyMultiple: Unable to get input data type.");
  // Emptied so that the next comparison sees only the message caused by the byte type.
  errors().clear();
  ASSERT_EQ(OMset_data_type(at(copy + "input"), OM_TYPE_BYTE), 1);  // a change of the input
  EXPECT_EQ(errors(), std::vector<std::string>{"OXUcopyMultiple: Unknown data type"});
  int type = 0;
  ASSERT_EQ(OMget_data_type(at(copy + "out4"), &type), 1);
  EXPECT_EQ(type, OM_TYPE_BYTE) << "the outputs keep their new type";
}

}  // namespace
