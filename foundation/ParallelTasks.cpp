#include "foundation/ParallelTasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace oxu {

namespace {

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
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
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
    Job job{&task, n, seats - 1};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      ++generation_;
    }
    wake_.notify_all();
    take(job);
    std::unique_lock<std::mutex> lock(mutex_);
    // Done when every task ran and no helper still holds the job.
    done_.wait(lock, [&] { return job.left == 0 && job.holders == 0; });
    job_ = nullptr;
  }

 private:
  struct Job {
    const std::function<void(int)>* task;
    int count;
    int helpers;          // helpers that may join
    std::atomic<int> next{0};
    int left = count;     // tasks not yet finished (under mutex_)
    int holders = 0;      // helpers working on the job (under mutex_)
    int joined = 0;       // helpers that joined it (under mutex_)
  };

  // Runs tasks of the job until none is left.
  void take(Job& job) {
    int finished = 0;
    for (int i; (i = job.next.fetch_add(1)) < job.count;) {
      (*job.task)(i);
      ++finished;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    job.left -= finished;
    if (job.left == 0) done_.notify_all();
  }

  void loop() {
    unsigned long seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!stopping_ && generation_.load() == seen) {
        // Jobs come in bursts (the parts of one step, then of the next): look out for the next
        // one for a short while before going to sleep, so that short jobs find their helpers.
        lock.unlock();
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        for (int spin = 0; generation_.load(std::memory_order_relaxed) == seen; ++spin) {
          if ((spin & 63) == 0 && std::chrono::steady_clock::now() > until) break;
          std::this_thread::yield();
        }
        lock.lock();
      }
      wake_.wait(lock, [&] { return stopping_ || (job_ != nullptr && generation_.load() != seen); });
      if (stopping_) return;
      seen = generation_.load();
      Job* job = job_;
      if (job->joined >= job->helpers) continue;
      ++job->joined;
      ++job->holders;
      lock.unlock();
      take(*job);
      lock.lock();
      if (--job->holders == 0) done_.notify_all();
    }
  }

  std::atomic<int> limit_{0};
  std::mutex run_mutex_;  // one job at a time
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  Job* job_ = nullptr;  // the job running, if any
  std::atomic<unsigned long> generation_{0};
  bool stopping_ = false;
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
