// SIGTERM, SIGINT and SIGHUP end the player as closing its main window does. The handlers are
// installed first thing in main and stay for the life of the process: each only writes a byte to
// a pipe. The main thread's event loop, or the loop of an open dialog or message box, reads it and
// calls the function given to TermSignals; a signal that came before (while the player was
// starting) is kept in the pipe and acted on as soon as a loop runs. One that comes after the loop has ended is dropped: the player is
// already closing.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Installs the handlers of SIGTERM, SIGINT and SIGHUP and ignores SIGPIPE (once; later calls do
// nothing).
void InstallTermSignals();
// True once one of them has come (a start that waits to hand its file over ends on it).
bool TerminationRequested();

class TermSignals {
 public:
  explicit TermSignals(std::function<void()> on_signal);
  ~TermSignals();
  TermSignals(const TermSignals&) = delete;
  TermSignals& operator=(const TermSignals&) = delete;

 private:
  std::function<void()> on_signal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};
