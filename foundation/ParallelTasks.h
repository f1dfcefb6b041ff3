// A few persistent worker threads for large per-step work: run_tasks() runs task(0) .. task(n - 1)
// on them and on the calling thread, and returns when all are done. A call made while another is
// running (from a task, or from a second thread) runs its tasks on the calling thread alone, so a
// task may use run_tasks itself. A task that throws ends the call: tasks not yet begun are left
// out, and run_tasks rethrows the first exception once no thread runs a task of the call.
#pragma once

#include <functional>

namespace oxu {

// The threads that run tasks together, the calling thread included (1: everything runs on the
// calling thread).
int task_threads();
// At most this many threads take part (0: as many as there are); for tests and measurements.
void set_task_threads(int threads);
void run_tasks(int n, const std::function<void(int)>& task);

}  // namespace oxu
