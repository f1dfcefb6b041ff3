/*
 * Opens input files for reading only when they are regular files, and puts any refusal into words.
 * OpenInput looks at the path, opens it and looks again at the descriptor; the outcome travels in
 * an InputOpen, from whose fields cause() and missing() draw their answers. InputCause runs the
 * same steps and closes the file.
 */
#include "foundation/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace oxu {

namespace {

InputKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return InputKind::kRegular;
  if (S_ISDIR(mode)) return InputKind::kFolder;
  if (S_ISFIFO(mode)) return InputKind::kPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return InputKind::kDevice;
  if (S_ISSOCK(mode)) return InputKind::kSocket;
  return InputKind::kOther;
}

// A zero error becomes EIO, so the result always carries a reason; fd keeps its default of -1.
InputOpen failed(int error) {
  InputOpen result;
  result.error = error != 0 ? error : EIO;
  return result;
}

InputOpen not_regular(InputKind kind) {
  InputOpen result;
  result.kind = kind;
  return result;
}

}  // namespace

std::string InputKindText(InputKind kind) {
  const char* what = nullptr;
  switch (kind) {
    case InputKind::kRegular:
    case InputKind::kFailed: return std::string();
    case InputKind::kFolder: what = "a folder"; break;
    case InputKind::kPipe: what = "a named pipe"; break;
    case InputKind::kDevice: what = "a device"; break;
    case InputKind::kSocket: what = "a socket"; break;
    case InputKind::kOther: what = "something else"; break;
  }
  return std::string("it is ") + what + ", not a regular file";
}

std::string InputOpen::cause() const {
  if (opened()) return std::string();
  if (kind == InputKind::kFailed) return std::strerror(error != 0 ? error : EIO);
  return InputKindText(kind);
}

// ENOTDIR arises when a file stands where the path needs a folder, as in "a.txt/b".
bool InputOpen::missing() const { return kind == InputKind::kFailed && (error == ENOENT || error == ENOTDIR); }

InputOpen OpenInput(const char* path) {
  if (path == nullptr || *path == '\0') return failed(ENOENT);
  // The type first: a pipe, a device or a folder is never opened at all.
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file passes.
  if (::stat(path, &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return not_regular(kind_of(st.st_mode));
  // Non-blocking, for the path may have been replaced by a pipe since; the descriptor is looked
  // at again.
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed(errno);
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because close may overwrite it.
    const int error = errno;
    ::close(fd);
    return failed(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_regular(kind_of(st.st_mode));
  }
  // Only O_NONBLOCK is cleared; the other status flags are written back as read.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    const int error = errno;
    ::close(fd);
    return failed(error);
  }
  InputOpen result;
  result.fd = fd;
  result.kind = InputKind::kRegular;
  return result;
}

std::string InputCause(const char* path) {
  const InputOpen input = OpenInput(path);
  // Closing leaves the number in input.fd, so cause() still sees an opened file and gives "".
  if (input.opened()) ::close(input.fd);
  return input.cause();
}

}  // namespace oxu
