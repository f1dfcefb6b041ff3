#include "player/modules/ModelCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "flipbook/gfa_stream.h"
#include "flipbook/view/GFAFileRead.h"
#include "foundation/SkFile.h"

namespace {

std::string system_reason(int error) {
  std::string text = std::strerror(error);
  return text + ".";
}

// The gzip stream of the file is read to its end: a cut or damaged body shows here. A file that
// is not compressed is read as it is.
bool body_whole(int fd, std::string& reason) {
  // The copy shares the file's offset, which the header's read moved: back to the start.
  const int copy = ::dup(fd);
  if (copy < 0) return true;
  ::lseek(copy, 0, SEEK_SET);
  gzFile gz = ::gzdopen(copy, "rb");
  if (gz == nullptr) {
    ::close(copy);
    return true;
  }
  std::vector<char> buffer(1 << 16);
  int got = 0;
  while ((got = ::gzread(gz, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
  }
  int code = Z_OK;
  const char* said = ::gzerror(gz, &code);
  std::string message = said != nullptr && *said != '\0' ? said : "read error";  // freed with the stream
  // The stream's messages begin with its own name for the file ("<fd:14>: "), which means nothing
  // to a user: the message box names the file.
  if (message.compare(0, 4, "<fd:") == 0 && message.find(">: ") != std::string::npos)
    message.erase(0, message.find(">: ") + 3);
  ::gzclose(gz);
  if (got == 0 && (code == Z_OK || code == Z_STREAM_END)) return true;
  reason = "The model data is damaged or cut short (" + message + ").";
  return false;
}

}  // namespace

int OpenRegularFile(const char* path, const char* kind, std::string& reason) {
  const std::string disk = SkFile(path).DiskPath();
  struct stat st;
  if (::stat(disk.c_str(), &st) != 0) {
    reason = system_reason(errno);
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    reason = std::string("It is a folder, not a ") + kind + ".";
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = "It is not a regular file.";
    return -1;
  }
  const int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = system_reason(errno);
    return -1;
  }
  if (st.st_size == 0) {
    ::close(fd);
    reason = "The file is empty.";
    return -1;
  }
  return fd;
}

bool CheckModelFile(const char* path, std::string& reason) {
  const std::string disk = SkFile(path).DiskPath();
  const int fd = OpenRegularFile(path, "model file", reason);
  if (fd < 0) return false;
  // The header, read the way the flipbook reader reads it.
  bool header = false;
  {
    GFAFile file;
    file.fd = ::dup(fd);
    if (file.fd >= 0 && file.Open(disk.c_str(), 0, 1) == 1) {
      int h[5] = {0, 0, 0, 0, 0};
      int* p = h;
      header = GFAread_int_array(file.stream, &p, 5) == 1 && !GFAstream_error(file.stream) &&
               (h[0] == GFA_FILE_MAGIC || h[0] == GFA_FILE_MAGIC_64) && h[1] == 0 && h[2] >= 0;
    }
  }
  if (!header) {
    ::close(fd);
    reason = "It is not a TAVO model file (no flipbook header).";
    return false;
  }
  const bool whole = body_whole(fd, reason);
  ::close(fd);
  return whole;
}
