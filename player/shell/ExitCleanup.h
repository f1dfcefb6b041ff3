// Work that must be done however the process ends while the player runs: Qt ends the process
// with exit() when the display goes away, and a start-up failure may do so too, and neither runs
// the destructors of the objects of the start-up function. Each object that made something for
// itself alone (its run-time folder, the names of its single instance) registers here how to
// remove it, and withdraws that when it removes it itself; what is still registered runs in an
// exit handler, newest first.
#pragma once

#include <functional>

namespace exit_cleanup {

// Registers `work`; answers its token (never 0).
int add(std::function<void()> work);
// Withdraws the work of `token` without running it (0 is ignored).
void remove(int token);
// Runs and withdraws everything still registered, newest first (the exit handler does this).
void run_all();

}  // namespace exit_cleanup
