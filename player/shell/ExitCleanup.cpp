/*
 * Keeps a list of clean-up work and runs it when the process exits. The first add installs the
 * exit handler, remove takes an entry back by its token, and run_all empties the list and calls
 * what was in it. One mutex guards the shared registry, but it is not held while the work runs.
 */
#include "player/shell/ExitCleanup.h"

#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace exit_cleanup {

namespace {

struct Entry {
  int token;
  std::function<void()> work;
};

struct Registry {
  std::mutex lock;
  std::vector<Entry> entries;
  int last = 0;
  bool handler = false;
};

// Never destroyed: the exit handler may run after the static objects of other files are gone.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

void at_exit() { run_all(); }

}  // namespace

int add(std::function<void()> work) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // atexit answers 0 on success; after a failure the flag stays false and the next add tries
  // again.
  if (!r.handler) r.handler = std::atexit(at_exit) == 0;
  // The counter is raised before use, so the first token is 1 and 0 stays free to mean no
  // registration.
  r.entries.push_back({++r.last, std::move(work)});
  return r.last;
}

void remove(int token) {
  if (token == 0) return;
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // A token whose work has already been run or withdrawn matches nothing, so a late or repeated
  // call has no effect.
  std::erase_if(r.entries, [token](const Entry& e) { return e.token == token; });
}

void run_all() {
  Registry& r = registry();
  std::vector<Entry> entries;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    // Swapping the list out under the lock means a second run_all does not repeat the work, and
    // lets the work itself call add or remove, which would deadlock if this mutex were still held.
    entries.swap(r.entries);
  }
  // Newest first, as destructors would run, so work that depends on something registered earlier
  // still finds it.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) it->work();
}

}  // namespace exit_cleanup
