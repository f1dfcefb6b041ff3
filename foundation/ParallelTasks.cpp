#include "foundation/ParallelTasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace oxu {

namespace {

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Waits until `flag` no longer holds `old`: a short spin first (jobs come in bursts, the parts of
// one step, then of the next, and a thread that sleeps wakes tens of microseconds late), then
// yields for a while, then sleeps until notified.
template <typename T>
T await_change(const std::atomic<T>& flag, T old, std::chrono::microseconds spin) {
  T now;
  const auto until = std::chrono::steady_clock::now() + spin;
  for (int round = 0;; ++round) {
    if ((now = flag.load(std::memory_order_acquire)) != old) return now;
    if ((round & 63) == 63 && std::chrono::steady_clock::now() > until) break;
    if (round < 1024)
      relax();
    else
      std::this_thread::yield();
  }
  flag.wait(old, std::memory_order_acquire);
  return flag.load(std::memory_order_acquire);
}

// The helpers look out for the next job this long before they sleep.
constexpr std::chrono::microseconds kHelperSpin{200};
// The caller looks out for the helpers' last tasks this long before it sleeps.
constexpr std::chrono::microseconds kCallerSpin{1000};

// One job at a time. The caller publishes a job and opens it; helpers are woken by a new
// generation number and join it while it is open, each counted in `inside_` while it may touch
// the job. The caller runs tasks too, waits until every task has finished, closes the job and
// waits until no helper is inside; only then is the next job written. A helper that joins checks
// that the job is still open after counting itself in (both sequentially consistent), so either
// the caller sees it inside and waits, or it sees the job closed and leaves it alone.
class Pool {
 public:
  Pool() {
    const unsigned cpus = std::thread::hardware_concurrency();
    const int helpers = cpus <= 1 ? 0 : static_cast<int>(std::min(cpus - 1, 7u));
    try {
      for (int t = 0; t < helpers; ++t) threads_.emplace_back([this] { loop(); });
    } catch (const std::exception&) {
      // Fewer threads than hoped for: those that started serve.
    }
  }
  ~Pool() {
    stopping_.store(true);
    publish();
    for (std::thread& t : threads_) t.join();
  }

  int width() const {
    const int most = static_cast<int>(threads_.size()) + 1;
    const int set = limit_.load();
    return set >= 1 ? std::min(set, most) : most;
  }
  void limit(int threads) { limit_.store(threads); }

  void run(int n, const std::function<void(int)>& task) {
    std::unique_lock<std::mutex> busy(run_mutex_, std::try_to_lock);
    const int seats = width();
    if (!busy.owns_lock() || seats <= 1 || n <= 1) {
      for (int i = 0; i < n; ++i) task(i);
      return;
    }
    // No helper is inside: the job is ours to write.
    task_ = &task;
    count_ = n;
    error_ = nullptr;
    next_.store(0, std::memory_order_relaxed);
    unfinished_.store(n, std::memory_order_relaxed);
    seats_.store(std::min(seats - 1, n - 1), std::memory_order_relaxed);
    unsigned g = generation_.load(std::memory_order_relaxed) + 1;
    if (g == 0) g = 1;  // 0 stands for no open job
    open_.store(g, std::memory_order_seq_cst);
    // Sequentially consistent, as every store a sleeper is notified of: notify_all wakes only when
    // it sees a sleeper counted, and a sleeper counts itself before it reads the value.
    generation_.store(g, std::memory_order_seq_cst);
    generation_.notify_all();
    take();
    for (int left; (left = unfinished_.load(std::memory_order_acquire)) != 0;)
      await_change(unfinished_, left, kCallerSpin);
    open_.store(0, std::memory_order_seq_cst);
    for (int inside; (inside = inside_.load(std::memory_order_seq_cst)) != 0;)
      await_change(inside_, inside, kCallerSpin);
    task_ = nullptr;
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  void publish() {
    unsigned g = generation_.load(std::memory_order_relaxed) + 1;
    if (g == 0) g = 1;
    generation_.store(g, std::memory_order_seq_cst);
    generation_.notify_all();
  }

  // Runs tasks of the open job until none is left. A task that throws ends the job: tasks not yet
  // begun are dropped, and the caller rethrows the first exception once every thread is out.
  void take() {
    int finished = 0;
    for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count_;) {
      try {
        (*task_)(i);
      } catch (...) {
        {
          std::lock_guard<std::mutex> lock(error_mutex_);
          if (!error_) error_ = std::current_exception();
        }
        const int from = next_.exchange(count_, std::memory_order_relaxed);
        if (from < count_) finished += count_ - from;  // never begun, never to be
      }
      ++finished;
    }
    if (finished > 0 && unfinished_.fetch_sub(finished, std::memory_order_acq_rel) == finished)
      unfinished_.notify_all();
  }

  void loop() {
    // Every helper starts before the first generation is published: a stop (or job) published
    // before the helper runs is seen as new.
    unsigned seen = 0;
    for (;;) {
      const unsigned g = await_change(generation_, seen, kHelperSpin);
      if (stopping_.load()) return;
      seen = g;
      inside_.fetch_add(1, std::memory_order_seq_cst);
      if (open_.load(std::memory_order_seq_cst) == g && seats_.fetch_sub(1, std::memory_order_relaxed) > 0) take();
      if (inside_.fetch_sub(1, std::memory_order_seq_cst) == 1) inside_.notify_all();
    }
  }

  std::atomic<int> limit_{0};
  std::mutex run_mutex_;  // one job at a time
  // The job: written by the caller while no helper is inside.
  const std::function<void(int)>* task_ = nullptr;
  int count_ = 0;
  std::exception_ptr error_;  // the first exception a task threw (under error_mutex_)
  std::mutex error_mutex_;
  std::atomic<int> next_{0};        // the next task to begin
  std::atomic<int> unfinished_{0};  // tasks not finished
  std::atomic<int> seats_{0};       // helpers that may still join
  std::atomic<unsigned> open_{0};   // the generation of the job helpers may join; 0: none
  std::atomic<int> inside_{0};      // helpers that may touch the job
  std::atomic<unsigned> generation_{0};
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

int task_threads() { return pool().width(); }

void set_task_threads(int threads) { pool().limit(threads < 0 ? 0 : threads); }

void run_tasks(int n, const std::function<void(int)>& task) {
  if (n <= 0) return;
  pool().run(n, task);
}

}  // namespace oxu
