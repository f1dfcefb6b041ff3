#include "player/shell/StartHold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

void HoldStart() {
  const char* path = std::getenv("OXU_START_HOLD");
  if (path == nullptr || *path == '\0') return;
  struct stat st = {};
  if (stat(path, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  // Opening blocks until a writer opens it too; a signal that interrupts either call is handled
  // by its handler and the wait goes on.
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
