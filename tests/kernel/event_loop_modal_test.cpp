// A module's modal state (a message box or dialog, which runs an outer loop of its own) over a
// playing loop: the passes of that outer loop run nothing and plan no wait, whether the box came
// from a pass of the event loop or from a window's input; the loop goes on from where it stood
// once the box has closed.
#include "kit/modules/kit_modules.h"
#include "om_fixture.h"

namespace kt {
namespace {

using uruzuzu::EventLoop;

// What the outer loop of a modal box saw in each of its passes.
struct BoxPasses {
  int passes = 0;
  int tasks_run = 0;       // tasks the passes ran (none)
  int waits_planned = 0;   // passes that were told to wake at some time (none)
  int steps_before = -1, steps_after = -1;
  int ticks_before = -1, ticks_after = -1;
};

BoxPasses& box() {
  static BoxPasses b;
  return b;
}

// The box: while it is up, an outer loop passes as a window system's loop would, with the clock
// moving on, until many of the script's steps and timer ticks would have been due.
int modal_box(OMobj_id, int, int) {
  EventLoop& loop = EventLoop::get();
  BoxPasses& b = box();
  OMset_int_val(at("Animator.box_timer.Active"), 0);  // the timer's box comes once
  b.steps_before = geti("Animator.script.step");
  b.ticks_before = geti("Animator.router.tick");
  for (int i = 0; i < 50; ++i) {
    ++b.passes;
    b.tasks_run += loop.process();
    if (loop.ms_until_due() >= 0) ++b.waits_planned;
    b.tasks_run += loop.advance(100);
  }
  b.steps_after = geti("Animator.script.step");
  b.ticks_after = geti("Animator.router.tick");
  return 1;
}

class ModalOverLoop : public Net {
 protected:
  void SetUp() override {
    Net::SetUp();
    box() = BoxPasses{};
    OMadd_named_func(&modal_box, OMstr_to_name("modal_box"));
    restore(R"(
      group Animator {
        timer timer { TimeStep = 500; Active = 1; };
        group router { int tick = timer.Val; method upd = "record"; };
        group script { int isPlaying = 0; int step = loop.count; method upd = "record"; };
        loop loop { run = script.isPlaying; cycle = 1; start_val = 0.0; end_val = 1000.0; incr = 1.0; };
        group box { int show = 0; method show_box = "modal_box"; };
        timer box_timer { TimeStep = 1250; Active = 0; };
        group box_from_timer { int show = box_timer.Val; method show_box = "modal_box"; };
      };
    )");
    OMset_int_val(at("Animator.script.isPlaying"), 1);
    for (int i = 0; i < 3; ++i) loop.process();
    ASSERT_EQ(geti("Animator.script.step"), 3);
  }
  // The script's next steps, one for each pass, from where it stood.
  void expect_script_goes_on_from(int step) {
    loop.process();  // the late timer's one tick and the script's next step
    EXPECT_EQ(geti("Animator.script.step"), step + 1);
    loop.process();
    EXPECT_EQ(geti("Animator.script.step"), step + 2);
    EXPECT_EQ(loop.ms_until_due(), 0) << "the script plays on";
  }
  EventLoop& loop = EventLoop::get();
};

TEST_F(ModalOverLoop, ABoxFromAWindowsInputHoldsTheLoopUntilItCloses) {
  // A button's write runs the box's method at once, outside every pass of the loop.
  OMset_int_val(at("Animator.box.show"), 1);
  const BoxPasses& b = box();
  EXPECT_EQ(b.passes, 50);
  EXPECT_EQ(b.tasks_run, 0);
  EXPECT_EQ(b.waits_planned, 0) << "an outer loop sleeps until it is woken";
  EXPECT_EQ(b.steps_after, b.steps_before) << "the script stood still and nothing spun";
  EXPECT_EQ(b.ticks_after, b.ticks_before);
  EXPECT_FALSE(loop.running());
  const int ticks = geti("Animator.router.tick");
  expect_script_goes_on_from(3);
  EXPECT_EQ(geti("Animator.router.tick"), ticks + 1) << "a timer that fell behind ticks once";
}

TEST_F(ModalOverLoop, ABoxFromATimerTaskHoldsTheLoopUntilItCloses) {
  OMset_int_val(at("Animator.box_timer.Active"), 1);
  // Passes up to the box: the script steps in each, the box comes with the timer's tick.
  for (int i = 0; i < 20 && box().passes == 0; ++i) loop.advance(250);
  const BoxPasses& b = box();
  ASSERT_EQ(b.passes, 50) << "the box came, once";
  EXPECT_EQ(b.tasks_run, 0);
  EXPECT_EQ(b.waits_planned, 0);
  EXPECT_EQ(b.steps_after, b.steps_before);
  EXPECT_EQ(b.ticks_after, b.ticks_before);
  expect_script_goes_on_from(geti("Animator.script.step"));
}

}  // namespace
}  // namespace kt
