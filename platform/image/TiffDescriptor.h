// Internal: libtiff working through a descriptor that the caller opened and closes (libtiff
// neither closes nor maps it). The handle is the descriptor itself.
#pragma once

#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

namespace platform::tiff_fd {

inline thandle_t handle(int fd) { return reinterpret_cast<thandle_t>(static_cast<intptr_t>(fd)); }
inline int fd_of(thandle_t h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

inline tmsize_t read(thandle_t h, void* buf, tmsize_t size) {
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd_of(h), static_cast<char*>(buf) + done, static_cast<size_t>(size - done));
    if (n < 0) return -1;
    if (n == 0) break;
    done += n;
  }
  return done;
}
inline toff_t seek(thandle_t h, toff_t offset, int whence) {
  if (offset > static_cast<toff_t>(LLONG_MAX)) return static_cast<toff_t>(-1);
  const off_t at = ::lseek(fd_of(h), static_cast<off_t>(offset), whence);
  return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}
inline int close(thandle_t) { return 0; }
inline toff_t size(thandle_t h) {
  struct stat st {};
  return ::fstat(fd_of(h), &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}
inline int map(thandle_t, void**, toff_t*) { return 0; }
inline void unmap(thandle_t, void*, toff_t) {}

}  // namespace platform::tiff_fd
