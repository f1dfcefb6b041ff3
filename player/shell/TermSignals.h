// SIGTERM, SIGINT and SIGHUP end the player as closing its main window does: the handler only
// writes a byte to a pipe; the main thread's event loop reads it and calls the given function.
// The default handlers come back when the object goes.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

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
