// The player program for the tests that run it: its dialogs and message boxes close at once,
// unshown (their titles and texts printed on standard error). When OXU_START_HOLD names a fifo,
// its start waits right after the termination handlers are installed (as the program installs
// them first thing) until something is written to the fifo or its writer closes it; a signal that
// comes meanwhile is kept by its handler and acted on once the player runs. OXU_HAND_OVER_LIMIT_MS
// and OXU_START_LIMIT_MS (milliseconds) make the waits of its starts shorter (never longer), and
// the intervals of their notes with them; OXU_PROBE_DIALOGS=shown shows its dialogs and message
// boxes as the program does; OXU_PROBE_FATAL gives Qt a fatal message of that text as soon as its
// event loop runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <QCoreApplication>
#include <QTimer>

#include "foundation/DialogHost.h"
#include "platform/MessageBox.h"
#include "player/shell/PlayerApp.h"
#include "player/shell/SingleInstance.h"
#include "player/shell/TermSignals.h"

namespace {

void hold_start() {
  const char* path = std::getenv("OXU_START_HOLD");
  if (path == nullptr || *path == '\0') return;
  struct stat st = {};
  if (stat(path, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  int fd = -1;
  do fd = open(path, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  char byte = 0;
  ssize_t n = 0;
  do n = read(fd, &byte, 1);
  while (n < 0 && errno == EINTR);
  close(fd);
}

// A limit in milliseconds from `variable`, when shorter than `limit`.
void shorter(const char* variable, std::chrono::milliseconds& limit) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return;
  char* end = nullptr;
  const long long ms = std::strtoll(text, &end, 10);
  if (*end == '\0' && ms > 0 && ms < limit.count()) limit = std::chrono::milliseconds(ms);
}

void shorter_limits() {
  HandOverLimits limits = CurrentHandOverLimits();
  shorter("OXU_HAND_OVER_LIMIT_MS", limits.hand_over);
  shorter("OXU_START_LIMIT_MS", limits.start);
  limits.notes = std::min(limits.notes, limits.hand_over * 4);
  SetHandOverLimits(limits);
}

void fatal_on_request() {
  const char* text = std::getenv("OXU_PROBE_FATAL");
  if (text == nullptr || *text == '\0') return;
  QTimer::singleShot(0, QCoreApplication::instance(), [text] { qFatal("%s", text); });
}
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(fatal_on_request)

int main(int argc, char** argv) {
  InstallTermSignals();
  hold_start();
  shorter_limits();
  const char* dialogs = std::getenv("OXU_PROBE_DIALOGS");
  if (dialogs == nullptr || std::strcmp(dialogs, "shown") != 0) {
    oxudialogs::CloseDialogsUnshown(true);
    platform::close_message_boxes_unshown(true);
  }
  return RunPlayer(argc, argv);
}
