// A held event loop runs nothing (timers, requests, idle work) and plans no wait; releasing the
// last of nested holds wakes the outer loop, and what waited runs on the next pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kernel/event_loop.h"

namespace {

using uruzuzu::EventLoop;

TEST(LoopHold, NothingRunsWhileHeldAndReleaseWakes) {
  EventLoop& loop = EventLoop::get();
  loop.reset();
  loop.use_manual_clock(0);
  std::vector<std::string> log;
  int wakes = 0;
  loop.set_wakeup([&] { ++wakes; });
  loop.add_timer(10, [&] { log.push_back("tick" + std::to_string(loop.now_ms())); });
  loop.hold();
  loop.hold();
  loop.post([&] { log.push_back("request"); });
  loop.add_idle([&] { log.push_back("idle"); });
  wakes = 0;
  EXPECT_EQ(loop.process(), 0);
  EXPECT_EQ(loop.advance(35), 0);
  EXPECT_EQ(loop.ms_until_due(), -1) << "an outer loop waits for the release";
  EXPECT_TRUE(log.empty());
  loop.release();
  EXPECT_TRUE(loop.held());
  EXPECT_EQ(wakes, 0);
  loop.release();
  EXPECT_FALSE(loop.held());
  EXPECT_EQ(wakes, 1);
  loop.release();  // one release too many changes nothing
  EXPECT_FALSE(loop.held());
  EXPECT_EQ(loop.ms_until_due(), 0);
  loop.process();
  EXPECT_EQ(log, (std::vector<std::string>{"request", "tick35", "idle"})) << "a late timer runs once";
  loop.reset();
}

}  // namespace
