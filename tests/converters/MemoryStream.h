// Test helper: a read-only stream over bytes held in memory, with a file descriptor and a size
// like a file on disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

inline FILE* MemoryStream(const std::string& bytes) {
  const int fd = ::memfd_create("fixture", 0);
  if (fd < 0) return nullptr;
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    ::close(fd);
    return nullptr;
  }
  ::lseek(fd, 0, SEEK_SET);
  return ::fdopen(fd, "rb");
}
