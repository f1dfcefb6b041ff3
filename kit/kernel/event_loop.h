// The kernel's event loop: repeating timers, idle work and requests queued from other threads.
// The kernel thread drives it, either blocking in run() (OMmain_loop) or from an outer loop
// (the player's Qt loop) that calls process() and waits at most ms_until_due(). A manual clock
// makes timers deterministic in tests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace uruzuzu {

class EventLoop {
 public:
  using Task = std::function<void()>;
  static EventLoop& get();

  // Timers: `task` runs every `interval_ms` (at least 1) from now. Returns an id above 0.
  // Adding a timer wakes an outer loop, which may be waiting for nothing.
  int add_timer(int64_t interval_ms, Task task);
  void remove_timer(int id);
  // A timer whose ticks only matter while `needed` answers true (null: always): while it answers
  // false, ms_until_due() and run() do not wait for the timer, and it runs only in the passes
  // that something else brings about.
  void set_timer_needed(int id, std::function<bool()> needed);
  // Idle work: runs once, in the next idle pass (after due timers and requests).
  void add_idle(Task task);
  // Work that waits for the windows to show what changed: runs in the first pass after every
  // picture that was due has been drawn (the next pass when none is due), or after
  // kDrawWaitMs when a due picture is never drawn.
  void add_after_draw(Task task);
  // The windows tell when a picture of theirs is due (what they show changed while they are on
  // screen) and when they drew it or went away; `window` only names the window.
  void draw_due(const void* window);
  void drawn(const void* window);
  static constexpr int64_t kDrawWaitMs = 250;
  // Queues a request from any thread; it runs on the kernel thread in the next pass.
  void post(Task task);
  // Called (from the posting thread) after each post, so an outer loop can wake up.
  void set_wakeup(std::function<void()> wakeup);

  // Runs the posted requests, the due timers and one idle pass. Returns the number of tasks run.
  int process();
  // Milliseconds until the next timer is due (0: work is waiting; -1: nothing is planned).
  int64_t ms_until_due();
  // Runs until exit(); answers the exit code.
  int run();
  void exit(int code);
  bool exiting() const { return exiting_; }

  // Inside a task of the loop (a timer, request, idle or after-draw task) and inside every
  // method the object manager runs (also one that a window's input brought about outside the
  // loop), the loop is held as well: a modal dialog or message box that a module shows runs an
  // outer loop of its own, whose passes run nothing and plan no wait, so that a box costs no
  // more than an idle player; the work due meanwhile runs in the pass after the task returned.
  class TaskScope {
   public:
    TaskScope();
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;
  };
  bool running() const { return running_ > 0; }

  // Holds the loop while the kernel's thread is busy in one long call (a delay, a modal dialog)
  // that keeps the windows painting: while held, process() and advance() run nothing and
  // ms_until_due() answers -1; releasing the last hold wakes the outer loop. Holds nest.
  void hold();
  void release();
  bool held() const { return holds_ > 0; }

  // Clock: the monotonic clock, or a manual one that only advance() moves.
  int64_t now_ms() const;
  void use_manual_clock(int64_t start_ms = 0);
  // Moves the manual clock by `ms`, running every timer that falls due on the way (in time
  // order) and the idle work after each; returns the tasks run.
  int advance(int64_t ms);
  // Drops every timer, request and idle task and returns to the real clock (tests).
  void reset();

 private:
  struct Timer {
    int64_t interval;
    int64_t due;
    Task task;
    std::function<bool()> needed;
  };
  int run_due_timers();
  // The due time of the earliest timer that the loop waits for, INT64_MAX when none.
  int64_t next_awaited_due() const;
  int run_idle();
  int run_posted();
  bool draws_done();
  void wake();

  std::map<int, Timer> timers_;
  int next_id_ = 1;
  std::vector<Task> idle_;
  std::vector<Task> after_draw_;
  std::vector<const void*> draws_due_;
  int64_t draw_wait_since_ = 0;  // when the oldest due picture became due
  std::mutex mutex_;  // guards posted_ and wakeup_
  std::condition_variable cv_;
  std::vector<Task> posted_;
  std::function<void()> wakeup_;
  bool manual_ = false;
  int64_t manual_now_ = 0;
  bool exiting_ = false;
  int exit_code_ = 0;
  int holds_ = 0;
  int running_ = 0;  // passes of process() on the call stack
};

// Progress reports of OMstatus_check: a handler (the player's status bar) and a stop request.
using StatusHandler = std::function<void(int percent, const char* label)>;
void set_status_handler(StatusHandler handler);
void status_report(int percent, const char* label);
void request_status_stop(bool stop);
bool status_stop_requested();

// Registers the kit utility modules and restores their templates (kit/modules).
void kit_modules_init();

}  // namespace uruzuzu
