// The event loop on the manual clock: timers in time order, idle passes, requests from other
// threads, and the wait an outer loop should make.
#include "kit/kernel/event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using uruzuzu::EventLoop;

// The loop is one shared object, so it is reset on both sides of a test; callbacks left behind
// would refer to locals that no longer exist. The clock starts at 1000, the base of the times in
// the logs.
class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.reset();
    loop.use_manual_clock(1000);
  }
  void TearDown() override { loop.reset(); }
  EventLoop& loop = EventLoop::get();
  std::vector<std::string> log;
};

TEST_F(Loop, TimersRunInTimeOrderAndIdleWorkAfterThem) {
  int a = loop.add_timer(30, [&] { log.push_back('a' + std::to_string(loop.now_ms())); });
  loop.add_timer(20, [&] { log.push_back('b' + std::to_string(loop.now_ms())); });
  loop.add_idle([&] { log.push_back("idle"); });
  EXPECT_EQ(loop.ms_until_due(), 0) << "idle work waits";
  loop.process();
  EXPECT_EQ(log, std::vector<std::string>{"idle"});
  EXPECT_EQ(loop.ms_until_due(), 20);
  loop.advance(60);
  // The clock goes from 1000 to 1060, and each callback sees its own due time, not the end of the
  // advance. Both timers are due at 1060, where the one added first runs first.
  EXPECT_EQ(log, (std::vector<std::string>{"idle", "b1020", "a1030", "b1040", "a1060", "b1060"}));
  loop.remove_timer(a);
  log.clear();
  loop.advance(40);
  EXPECT_EQ(log, (std::vector<std::string>{"b1080", "b1100"}));
}

TEST_F(Loop, ATimerMayRemoveItselfAndZeroIntervalsAreOneMillisecond) {
  int id = 0;
  int runs = 0;
  // The callback captures id by reference because its value is assigned only after add_timer
  // returns; the first tick comes later, in advance.
  id = loop.add_timer(0, [&] {
    if (++runs == 3) loop.remove_timer(id);
  });
  loop.advance(10);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(loop.ms_until_due(), -1);
}

TEST_F(Loop, RequestsFromOtherThreadsRunOnTheLoopThread) {
  std::thread::id loop_thread = std::this_thread::get_id();
  int woken = 0;
  loop.set_wakeup([&] { ++woken; });
  std::vector<std::thread::id> ran_on;
  std::thread t([&] {
    for (int i = 0; i < 3; ++i) loop.post([&] { ran_on.push_back(std::this_thread::get_id()); });
  });
  // Joining first means all three requests are queued and the count of wakeups, raised on the
  // posting thread, can be read without a lock.
  t.join();
  EXPECT_EQ(woken, 3);
  EXPECT_EQ(loop.ms_until_due(), 0);
  EXPECT_EQ(loop.process(), 3);
  ASSERT_EQ(ran_on.size(), 3u);
  for (auto id : ran_on) EXPECT_EQ(id, loop_thread);
}

TEST_F(Loop, ATimerNotNeededIsNotWaitedForButRunsInPassesThatComeAnyway) {
  int woken = 0;
  loop.set_wakeup([&] { ++woken; });
  int ticks = 0;
  bool needed = false;
  const int quiet = loop.add_timer(500, [&] { ++ticks; });
  EXPECT_EQ(woken, 1) << "a new timer wakes an outer loop that may wait for nothing";
  // The condition reads the local variable afresh, so changing it later alters the wait without
  // another call to the loop.
  loop.set_timer_needed(quiet, [&] { return needed; });
  EXPECT_EQ(loop.ms_until_due(), -1) << "nothing else is planned: the loop waits without a time limit";
  // Another timer sets the wait; the quiet one runs in a pass once it is due.
  const int other = loop.add_timer(700, [] {});
  EXPECT_EQ(loop.ms_until_due(), 700);
  loop.advance(700);
  EXPECT_EQ(ticks, 1);
  loop.remove_timer(other);
  // Needed again: its next tick is waited for.
  needed = true;
  // Ticks keep to multiples of the interval: after the one due at 1500 the next is at 2000, and
  // the clock stands at 1700.
  EXPECT_EQ(loop.ms_until_due(), 300);
  loop.advance(300);
  EXPECT_EQ(ticks, 2);
  needed = false;
  loop.set_timer_needed(quiet, nullptr);
  EXPECT_EQ(loop.ms_until_due(), 500) << "without a condition every tick is waited for";
}

}  // namespace
