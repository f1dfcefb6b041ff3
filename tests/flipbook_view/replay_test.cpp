// The replay module: a view and a flipbook file name in, the frame count out, every change of
// the current frame shown on the view; and the replay timer's bookkeeping.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "flipbook/gfa_test_util.h"
#include "flipbook/view/ANIM_GeomRep.h"
#include "flipbook/view/GFAFileRead.h"
#include "kit/kernel/om.h"
#include "tools/gfa/gfa_flipbook.h"

namespace {

OMobj_id at(const std::string& path) { return OMfind_str_subobj(OMinst_obj, path.c_str(), 0); }
void run(const std::string& text) { ASSERT_TRUE(OMparse_buffer(OMinst_obj, text.c_str(), 0)) << text; }
int ival(const std::string& path) {
  int v = -12345;
  OMget_int_val(at(path), &v);
  return v;
}

class Replay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OMbase_init();
    OMadd_named_func(&ANIM_GeomRep__inst, OMstr_to_name("ANIM_GeomRep__inst"));
    OMadd_named_func(&ANIM_GeomRep__free, OMstr_to_name("ANIM_GeomRep__free"));
    OMadd_named_func(&ANIM_GeomRep__ConInstance__stub, OMstr_to_name("ANIM_GeomRep__ConInstance__stub"));
    OMadd_named_func(&ANIM_GeomRep__CUpdate__stub, OMstr_to_name("ANIM_GeomRep__CUpdate__stub"));
  }
  void SetUp() override {
    char tmpl[] = "/tmp/gfa-replay-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(gfafix::write_file(dir_ + "/model.kd", gfafix::sample_model(4)));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // A module instance `name` beside a view object; `extra` adds values to the module.
  void make(const std::string& name, const std::string& extra = "") {
    std::string text = "group " + name + " { group view; module GeomRep { string CAnimInFile; group &CGDView => view;"
                       " int CCurrentFrame = 0; int CTotalFrames = 0; " + extra +
                       " method+notify_inst inst = \"ANIM_GeomRep__inst\";"
                       " method+notify_inst ConInstance = \"ANIM_GeomRep__ConInstance__stub\";"
                       " method+notify_deinst free = \"ANIM_GeomRep__free\";"
                       " method+notify_val CUpdate = \"ANIM_GeomRep__CUpdate__stub\"; }; };";
    ASSERT_TRUE(OMbrestore_mem(OMinst_obj, text.c_str(), 0));
  }
  GDview* view(const std::string& name) {
    return static_cast<GDview*>(GDget_local(at(name + ".view"), GDview_init));
  }
  // Removes the instance and the view structure kept for its view object.
  void remove(const std::string& name) {
    GDview_delete(view(name));
    OMdel_obj(at(name), 0);
  }
  std::string dir_;
};

TEST_F(Replay, AFileNameChangeLoadsTheFlipbookAndFrameChangesReachTheView) {
  make("R1");
  GDview* v = view("R1");
  ASSERT_NE(v, nullptr);
  run("R1.GeomRep.CAnimInFile = \"" + dir_ + "/model.kd\";");
  if (ival("R1.GeomRep.CTotalFrames") == 0)  // the first update only met the view
    run("R1.GeomRep.CAnimInFile = \"" + dir_ + "/./model.kd\";");
  EXPECT_EQ(ival("R1.GeomRep.CTotalFrames"), 4);
  EXPECT_EQ(ival("R1.GeomRep.CCurrentFrame"), 0);
  EXPECT_EQ(v->frame_count, 4);
  EXPECT_EQ(v->replay_mode, 2);
  ASSERT_NE(v->cameras[0]->flipbook, nullptr);
  int redraws = v->nredraws;
  run("R1.GeomRep.CCurrentFrame = 2;");
  EXPECT_EQ(v->cur_frame, 2);
  EXPECT_EQ(v->cameras[0]->flipbook->cur, v->cameras[0]->flipbook->first->next->next);
  EXPECT_GT(v->nredraws, redraws);
  remove("R1");  // frees the module's state (the sanitizer checks)
}

TEST_F(Replay, WithoutAViewTheFrameValuesAreZero) {
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj,
                             "group R2 { module GeomRep { string CAnimInFile; group &CGDView; int CCurrentFrame = 3;"
                             " int CTotalFrames = 5; method+notify_inst inst = \"ANIM_GeomRep__inst\";"
                             " method+notify_deinst free = \"ANIM_GeomRep__free\";"
                             " method+notify_val CUpdate = \"ANIM_GeomRep__CUpdate__stub\"; }; };",
                             0));
  run("R2.GeomRep.CAnimInFile = \"x\";");
  EXPECT_EQ(ival("R2.GeomRep.CTotalFrames"), 0);
  EXPECT_EQ(ival("R2.GeomRep.CCurrentFrame"), 0);
  OMdel_obj(at("R2"), 0);
}

TEST_F(Replay, BadReplayModeIsReportedAndReset) {
  make("R3", "int CReplayMode = 1;");
  gfatest::ErrCapture errors;
  run("R3.GeomRep.CReplayMode = 5;");
  EXPECT_EQ(ival("R3.GeomRep.CReplayMode"), 1);
  ASSERT_FALSE(gfatest::ErrCapture::messages().empty());
  EXPECT_EQ(gfatest::ErrCapture::messages().back(), "Bad replay mode.");
  remove("R3");
}

TEST_F(Replay, DelaySetsTheTimerStep) {
  make("R4", "int LPBDelay = 7; int LTimerStep = 0;");
  EXPECT_EQ(ival("R4.GeomRep.LTimerStep"), 70);
  remove("R4");
}

// The timer's frame value at and beyond the ends of a flipbook of 10 frames, by cycle type.
TEST_F(Replay, TimerFrameValueAtTheEnds) {
  struct {
    int cycle, value, step;
    int want_value, want_step, want_result, want_loop;
  } cases[] = {
      {2, 10, 1, 8, -1, 0, 0},  {2, -1, -1, 1, 1, 0, 0}, {1, 10, 1, 0, 1, 0, 0},
      {1, -1, -1, 9, -1, 0, 0}, {0, 10, 1, 9, 1, 1, 9},  {0, 5, 1, 5, 1, 0, 0},
  };
  // The values alone (without the module's method, which would run the timer itself).
  ASSERT_TRUE(OMbrestore_mem(OMinst_obj,
                             "group R5 { group GeomRep { int LCycleType; int LTimerFrameVal; int LTimerFrameStep = 1;"
                             " int LTimerActive; int LLoopCount; int LPBDelay; int LRunForward; int LRunBack;"
                             " int LTimerStep; }; };",
                             0));
  OMobj_id m = at("R5.GeomRep");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cycle) + " " + std::to_string(c.value));
    OMset_int_val(at("R5.GeomRep.LCycleType"), c.cycle);
    OMset_int_val(at("R5.GeomRep.LTimerFrameStep"), c.step);
    OMset_int_val(at("R5.GeomRep.LTimerFrameVal"), c.value);
    OMset_int_val(at("R5.GeomRep.LLoopCount"), 0);
    DelayRep d;
    d.SetTimerActive(1);
    d.SetDelay(1);
    d.SetStep(1);
    EXPECT_EQ(UpdateReplayTimer(m, d, 3, 10, 0, 0, 0, 1), c.want_result);
    EXPECT_EQ(ival("R5.GeomRep.LTimerFrameVal"), c.want_value);
    EXPECT_EQ(ival("R5.GeomRep.LTimerFrameStep"), c.want_step);
    EXPECT_EQ(ival("R5.GeomRep.LLoopCount"), c.want_loop);
    EXPECT_EQ(d.GetTimerActive(), c.want_result ? 0 : 1);
  }
  // Starting: cycle type 0 backwards starts at the last frame and sets the once-flag.
  DelayRep d;
  d.SetDelay(2);
  OMset_int_val(at("R5.GeomRep.LCycleType"), 0);
  OMset_int_val(at("R5.GeomRep.LRunBack"), 1);
  EXPECT_EQ(UpdateReplayTimer(m, d, 4, 10, 0, 0, 1, 0), 0);
  EXPECT_EQ(ival("R5.GeomRep.LTimerFrameStep"), -1);
  EXPECT_EQ(ival("R5.GeomRep.LTimerFrameVal"), 9);
  EXPECT_EQ(ival("R5.GeomRep.LTimerActive"), 1);
  EXPECT_EQ(d.GetRun(), 1);
  // Both run requests cleared while running: the once-flag turns into one more run request;
  // cleared again, the timer stops at the current frame.
  OMset_int_val(at("R5.GeomRep.LRunBack"), 0);
  UpdateReplayTimer(m, d, 6, 10, 0, 1, 1, 0);
  EXPECT_EQ(ival("R5.GeomRep.LTimerActive"), 1);
  UpdateReplayTimer(m, d, 6, 10, 0, 1, 1, 0);
  EXPECT_EQ(ival("R5.GeomRep.LTimerActive"), 0);
  EXPECT_EQ(ival("R5.GeomRep.LLoopCount"), 6);
  OMdel_obj(at("R5"), 0);
}

// Geometry caches held by a frame's objects.
int held(const GDobject* o) {
  int n = o->caches[o->renderer] ? 1 : 0;
  for (int i = 0; i < o->nchildren; ++i) n += held(o->children[i]);
  return n;
}
std::vector<int> held_per_frame(GDview* v) {
  std::vector<int> out;
  for (GDframe* f = v->cameras[0]->flipbook->first; f; f = f->next) {
    int n = 0;
    for (int i = 0; i < f->nobjs; ++i) n += held(f->objs[i]);
    out.push_back(n);
  }
  return out;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

TEST_F(Replay, ReplayModeZeroReplaysThroughTheDiscCache) {
  gfatest::ErrCapture errors;
  make("R6", "int CReplayMode = 0;");
  GDview* v = view("R6");
  ASSERT_NE(v, nullptr);
  const std::string model = dir_ + "/model.kd";
  run("R6.GeomRep.CAnimInFile = \"" + model + "\";");
  if (ival("R6.GeomRep.CTotalFrames") == 0) run("R6.GeomRep.CAnimInFile = \"" + dir_ + "/./model.kd\";");
  EXPECT_EQ(ival("R6.GeomRep.CTotalFrames"), 4);
  EXPECT_EQ(ival("R6.GeomRep.CReplayMode"), 0);
  ASSERT_NE(v->disc_frame_manager, nullptr);
  run("R6.GeomRep.CCurrentFrame = 2;");
  EXPECT_EQ(v->cur_frame, 2);
  EXPECT_EQ(held_per_frame(v), (std::vector<int>{0, 0, 2, 0}));
  bool beside = false;  // the cache files lie beside the model file
  for (const char* suffix : {"", "a", "b"}) beside = beside || exists(model + ".cache" + std::to_string(getpid()) + suffix);
  EXPECT_TRUE(beside);
  // Back to memory: every frame holds its geometry and the files are gone.
  run("R6.GeomRep.CReplayMode = 1;");
  EXPECT_EQ(v->disc_frame_manager, nullptr);
  EXPECT_EQ(held_per_frame(v), (std::vector<int>{2, 2, 2, 2}));
  EXPECT_FALSE(exists(model + ".cache" + std::to_string(getpid())));
  run("R6.GeomRep.CReplayMode = 0;");
  ASSERT_NE(v->disc_frame_manager, nullptr);
  EXPECT_EQ(held_per_frame(v), (std::vector<int>{0, 0, 2, 0}));
  EXPECT_TRUE(exists(model + ".cache" + std::to_string(getpid())));
  remove("R6");  // the view's deletion removes its manager and the files
  EXPECT_FALSE(exists(model + ".cache" + std::to_string(getpid())));
  EXPECT_FALSE(exists(model + ".txtr" + std::to_string(getpid())));
}

}  // namespace
