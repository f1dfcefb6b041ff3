#include "kit/kernel/event_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <string>

namespace uruzuzu {

EventLoop& EventLoop::get() {
  static EventLoop loop;
  return loop;
}

int64_t EventLoop::now_ms() const {
  if (manual_) return manual_now_;
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void EventLoop::use_manual_clock(int64_t start_ms) {
  manual_ = true;
  manual_now_ = start_ms;
}

int EventLoop::add_timer(int64_t interval_ms, Task task) {
  if (interval_ms < 1) interval_ms = 1;
  int id = next_id_++;
  timers_[id] = Timer{interval_ms, now_ms() + interval_ms, std::move(task), nullptr};
  wake();
  return id;
}

void EventLoop::remove_timer(int id) { timers_.erase(id); }

void EventLoop::set_timer_needed(int id, std::function<bool()> needed) {
  auto it = timers_.find(id);
  if (it != timers_.end()) it->second.needed = std::move(needed);
}

int64_t EventLoop::next_awaited_due() const {
  // Conditions are asked only of timers due before every unconditional one.
  int64_t next = INT64_MAX;
  for (auto& [id, t] : timers_)
    if (!t.needed) next = std::min(next, t.due);
  for (auto& [id, t] : timers_)
    if (t.needed && t.due < next && t.needed()) next = t.due;
  return next;
}

void EventLoop::add_idle(Task task) { idle_.push_back(std::move(task)); }

void EventLoop::add_after_draw(Task task) { after_draw_.push_back(std::move(task)); }

void EventLoop::draw_due(const void* window) {
  if (draws_due_.empty()) draw_wait_since_ = now_ms();
  if (std::find(draws_due_.begin(), draws_due_.end(), window) == draws_due_.end()) draws_due_.push_back(window);
}

void EventLoop::drawn(const void* window) {
  auto it = std::find(draws_due_.begin(), draws_due_.end(), window);
  if (it == draws_due_.end()) return;
  draws_due_.erase(it);
  if (draws_due_.empty() && !after_draw_.empty()) wake();
}

// Whether the work waiting for the windows may run: nothing is due, or the wait is over (a
// window that never draws holds nothing up for long).
bool EventLoop::draws_done() {
  if (!draws_due_.empty() && now_ms() - draw_wait_since_ >= kDrawWaitMs) draws_due_.clear();
  return draws_due_.empty();
}

void EventLoop::wake() {
  std::function<void()> outer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    outer = wakeup_;
  }
  cv_.notify_all();
  if (outer) outer();
}

void EventLoop::post(Task task) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(task));
    wake = wakeup_;
  }
  cv_.notify_all();
  if (wake) wake();
}

void EventLoop::set_wakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> lock(mutex_);
  wakeup_ = std::move(wakeup);
}

int EventLoop::run_posted() {
  std::vector<Task> tasks;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks.swap(posted_);
  }
  for (Task& t : tasks) t();
  return static_cast<int>(tasks.size());
}

int EventLoop::run_due_timers() {
  int ran = 0;
  int64_t now = now_ms();
  // Each due timer runs once per pass, earliest first; a timer that fell far behind is not
  // run once for every missed interval.
  std::vector<std::pair<int64_t, int>> due;
  for (auto& [id, t] : timers_)
    if (t.due <= now) due.emplace_back(t.due, id);
  std::sort(due.begin(), due.end());
  for (auto& [when, id] : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;
    it->second.due = std::max(it->second.due + it->second.interval, now + (manual_ ? 0 : 1));
    if (it->second.due <= now) it->second.due = now + it->second.interval;
    Task task = it->second.task;  // the task may remove its own timer
    task();
    ++ran;
  }
  return ran;
}

int EventLoop::run_idle() {
  std::vector<Task> tasks;
  tasks.swap(idle_);
  for (Task& t : tasks) t();
  return static_cast<int>(tasks.size());
}

int EventLoop::process() {
  // A pass asked for from inside a task of this loop (the nested loop of a modal dialog or
  // message box that a module shows) runs nothing: the loop waits until that task has returned.
  if (holds_ > 0 || running_ > 0) return 0;
  TaskScope task;
  // Work that waited for the windows joins this pass's idle work once they have drawn.
  if (!after_draw_.empty() && draws_done()) {
    for (Task& t : after_draw_) idle_.push_back(std::move(t));
    after_draw_.clear();
  }
  int ran = run_posted();
  ran += run_due_timers();
  ran += run_idle();
  return ran;
}

int64_t EventLoop::ms_until_due() {
  // Inside one of its own tasks the loop plans no wait: the pass that ran the task plans it when
  // the task has returned.
  if (holds_ > 0 || running_ > 0) return -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!posted_.empty()) return 0;
  }
  if (!idle_.empty()) return 0;
  int64_t next = INT64_MAX;
  if (!after_draw_.empty()) {
    if (draws_done()) return 0;
    next = draw_wait_since_ + kDrawWaitMs;
  }
  next = std::min(next, next_awaited_due());
  if (next == INT64_MAX) return -1;
  return std::max<int64_t>(0, next - now_ms());
}

int EventLoop::advance(int64_t ms) {
  int ran = 0;
  int64_t target = manual_now_ + std::max<int64_t>(0, ms);
  if (holds_ > 0 || running_ > 0) {
    manual_now_ = target;
    return 0;
  }
  for (;;) {
    int64_t next = INT64_MAX;
    for (auto& [id, t] : timers_) next = std::min(next, t.due);
    if (next > target) break;
    manual_now_ = std::max(manual_now_, next);
    ran += process();
  }
  manual_now_ = std::max(manual_now_, target);  // (a task may have moved the clock further)
  ran += process();
  return ran;
}

int EventLoop::run() {
  exiting_ = false;
  while (!exiting_) {
    process();
    if (exiting_) break;
    int64_t wait = ms_until_due();
    if (wait == 0) continue;
    std::unique_lock<std::mutex> lock(mutex_);
    if (!posted_.empty()) continue;
    if (wait < 0)
      cv_.wait(lock, [&] { return !posted_.empty() || exiting_; });
    else
      cv_.wait_for(lock, std::chrono::milliseconds(wait), [&] { return !posted_.empty() || exiting_; });
  }
  return exit_code_;
}

void EventLoop::hold() { ++holds_; }

EventLoop::TaskScope::TaskScope() { ++get().running_; }

EventLoop::TaskScope::~TaskScope() {
  EventLoop& loop = get();
  if (loop.running_ > 0) --loop.running_;  // (a reset inside the task set it to 0)
}

void EventLoop::release() {
  if (holds_ == 0 || --holds_ > 0) return;
  wake();
}

void EventLoop::exit(int code) {
  exit_code_ = code;
  exiting_ = true;
  cv_.notify_all();
}

void EventLoop::reset() {
  timers_.clear();
  idle_.clear();
  after_draw_.clear();
  draws_due_.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.clear();
    wakeup_ = nullptr;
  }
  manual_ = false;
  manual_now_ = 0;
  exiting_ = false;
  exit_code_ = 0;
  holds_ = 0;
  running_ = 0;
}

namespace {
StatusHandler& status_handler() {
  static StatusHandler h;
  return h;
}
std::atomic<bool> g_stop{false};
}  // namespace

void set_status_handler(StatusHandler handler) { status_handler() = std::move(handler); }
void status_report(int percent, const char* label) {
  if (status_handler()) status_handler()(percent, label);
}
void request_status_stop(bool stop) { g_stop = stop; }
bool status_stop_requested() { return g_stop; }

}  // namespace uruzuzu
