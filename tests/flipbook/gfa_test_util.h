// Helpers of the flipbook tests: an anonymous in-memory file and error-report capture.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kit/kernel/err.h"

namespace gfatest {

// An anonymous file in memory; its descriptor stays open for the object's life.
class MemFile {
 public:
  explicit MemFile(const std::string& bytes = "") {
    fd_ = memfd_create("gfa-test", MFD_CLOEXEC);
    if (!bytes.empty()) (void)!::write(fd_, bytes.data(), bytes.size());
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~MemFile() { ::close(fd_); }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  int fd() const { return fd_; }
  std::string contents() const {
    std::string out;
    char buf[65536];
    off_t at = 0;
    ssize_t r;
    while ((r = ::pread(fd_, buf, sizeof buf, at)) > 0) {
      out.append(buf, static_cast<size_t>(r));
      at += r;
    }
    return out;
  }
  void rewind() const { ::lseek(fd_, 0, SEEK_SET); }
  off_t offset() const { return ::lseek(fd_, 0, SEEK_CUR); }

 private:
  int fd_ = -1;
};

// Collects the kernel's error reports while alive.
class ErrCapture {
 public:
  ErrCapture() {
    messages().clear();
    previous_ = ERRset_handler(&ErrCapture::handler);
  }
  ~ErrCapture() { ERRset_handler(previous_); }
  static std::vector<std::string>& messages() {
    static std::vector<std::string> m;
    return m;
  }

 private:
  static void handler(const char*, int, const char* message) { messages().push_back(message); }
  ERRhandler previous_;
};

inline std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace gfatest
