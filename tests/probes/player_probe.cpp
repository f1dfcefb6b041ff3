// The player program for the tests that run it: its dialogs and message boxes close at once,
// unshown (their titles and texts printed on standard error). When OXU_START_HOLD names a fifo,
// its start waits right after the termination handlers are installed (as the program installs
// them first thing) until something is written to the fifo or its writer closes it; a signal that
// comes meanwhile is kept by its handler and acted on once the player runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/DialogHost.h"
#include "platform/MessageBox.h"
#include "player/shell/PlayerApp.h"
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

}  // namespace

int main(int argc, char** argv) {
  InstallTermSignals();
  hold_start();
  oxudialogs::CloseDialogsUnshown(true);
  platform::close_message_boxes_unshown(true);
  return RunPlayer(argc, argv);
}
