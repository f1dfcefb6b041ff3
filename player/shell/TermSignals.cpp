#include "player/shell/TermSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipe_fds[2] = {-1, -1};
volatile sig_atomic_t requested = 0;

void on_signal(int) {
  requested = 1;
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(pipe_fds[1], &byte, 1);  // non-blocking: a full pipe already wakes the reader
  errno = saved;
}

}  // namespace

void InstallTermSignals() {
  if (pipe_fds[0] >= 0) return;
  // A write to a connection whose far end has gone (the X server ended) fails with EPIPE and is
  // seen as a broken connection, which ends the player in order, instead of killing it.
  signal(SIGPIPE, SIG_IGN);
  // Without a pipe the default handlers stay: a signal still ends the player, only without its
  // orderly shutdown.
  if (pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_fds[0] = pipe_fds[1] = -1;
    return;
  }
  struct sigaction sa = {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

bool TerminationRequested() { return requested != 0; }

TermSignals::TermSignals(std::function<void()> on_signal_fn) : on_signal_(std::move(on_signal_fn)) {
  InstallTermSignals();
  if (pipe_fds[0] < 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_fds[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char buf[64];
    while (read(pipe_fds[0], buf, sizeof buf) > 0) {
    }
    on_signal_();
  });
}

TermSignals::~TermSignals() = default;
