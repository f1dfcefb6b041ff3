// run_tasks: every task runs once and its work is seen by the caller, helpers asleep are woken
// for the next call, a task that throws ends the call cleanly, and calls made from a task or from
// two threads at once still run every task; a process that ends at once after starting the
// helpers ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ParallelTasks.h"

namespace {

struct TaskThreads {
  explicit TaskThreads(int n) { oxu::set_task_threads(n); }
  ~TaskThreads() { oxu::set_task_threads(0); }
};

// Waits until `flag` holds at least `want`, at most a few seconds; true when it does.
bool wait_for(const std::atomic<int>& flag, int want) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (flag.load() < want) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

TEST(ParallelTasks, EveryTaskRunsOnceAndItsWorkIsSeen) {
  for (const int threads : {1, 2, 0}) {
    SCOPED_TRACE(threads);
    TaskThreads use(threads);
    // Many calls in a row, of few and of many tasks (the helpers see them one after another).
    for (int call = 0; call < 300; ++call) {
      const int n = call % 3 == 0 ? 1 + call % 5 : 64;
      std::vector<int> runs(static_cast<std::size_t>(n), 0);  // plain ints: the call orders them
      oxu::run_tasks(n, [&](int i) { runs[static_cast<std::size_t>(i)] += call + 1; });
      for (int i = 0; i < n; ++i) ASSERT_EQ(runs[static_cast<std::size_t>(i)], call + 1) << "call " << call << " task " << i;
    }
  }
  oxu::run_tasks(0, [](int) { FAIL(); });
  oxu::run_tasks(-3, [](int) { FAIL(); });
}

TEST(ParallelTasks, SleepingHelpersAreWokenForTheNextCall) {
  if (oxu::task_threads() < 2) GTEST_SKIP() << "one thread only";
  TaskThreads use(2);
  for (int call = 0; call < 20; ++call) {
    // Longer than helpers look out for a call before they sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Two tasks that each wait for the other: they finish only when a helper runs one of them.
    std::atomic<int> started{0};
    std::atomic<bool> met{true};
    oxu::run_tasks(2, [&](int) {
      ++started;
      if (!wait_for(started, 2)) met = false;
    });
    ASSERT_TRUE(met) << "no helper woke for call " << call;
  }
}

TEST(ParallelTasks, ThrowingTaskEndsTheCallCleanly) {
  for (const int threads : {1, 0}) {
    SCOPED_TRACE(threads);
    TaskThreads use(threads);
    for (int call = 0; call < 50; ++call) {
      std::atomic<int> running{0}, ran{0};
      bool thrown = false;
      try {
        oxu::run_tasks(40, [&](int i) {
          ++running;
          if (i == call % 40) {
            --running;
            throw std::runtime_error("task " + std::to_string(i));
          }
          ++ran;
          --running;
        });
      } catch (const std::runtime_error& e) {
        thrown = true;
        EXPECT_EQ(std::string(e.what()), "task " + std::to_string(call % 40));
      }
      EXPECT_TRUE(thrown);
      // No task of the call still runs once it returned, and the tasks before the failure ran.
      EXPECT_EQ(running.load(), 0);
      EXPECT_LT(ran.load(), 40);
      if (threads == 1) {
        EXPECT_EQ(ran.load(), call % 40);
      }
      // The next call runs every task.
      std::atomic<int> all{0};
      oxu::run_tasks(40, [&](int) { ++all; });
      EXPECT_EQ(all.load(), 40);
    }
  }
}

TEST(ParallelTasks, NestedAndConcurrentCallsRunEveryTask) {
  // A task that calls run_tasks itself.
  std::atomic<int> inner{0};
  oxu::run_tasks(8, [&](int) { oxu::run_tasks(5, [&](int) { ++inner; }); });
  EXPECT_EQ(inner.load(), 40);

  // Two threads calling at once: one shares the helpers, the other runs alone; both complete.
  std::atomic<long> sum[2] = {0, 0};
  auto caller = [&](int who) {
    for (int call = 0; call < 200; ++call) oxu::run_tasks(16, [&](int i) { sum[who] += i + 1; });
  };
  std::thread a(caller, 0), b(caller, 1);
  a.join();
  b.join();
  EXPECT_EQ(sum[0].load(), 200L * 136);
  EXPECT_EQ(sum[1].load(), 200L * 136);

  // Threads that took part in one call: the caller and helpers, never more than allowed.
  TaskThreads use(2);
  std::mutex m;
  std::set<std::thread::id> ids;
  oxu::run_tasks(64, [&](int) {
    std::lock_guard<std::mutex> lock(m);
    ids.insert(std::this_thread::get_id());
  });
  EXPECT_LE(ids.size(), 2u);
}

TEST(ParallelTasks, ProcessEndsRightAfterTheHelpersStart) {
  // A stop published before a helper first runs must still end it. Each try is a fresh process
  // (the helpers start with the first use); a helper that missed the stop would hang the exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EXIT(
        {
          ::alarm(10);
          oxu::set_task_threads(0);
          std::exit(0);
        },
        testing::ExitedWithCode(0), "")
        << "attempt " << attempt;
  }
}
