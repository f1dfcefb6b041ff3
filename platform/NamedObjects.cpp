#include "platform/NamedObjects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

namespace platform {

namespace {

// Opens (or creates) a shared-memory object of the current user; -1 when it cannot be had or
// belongs to someone else, with the reason in `refusal`. `created` tells whether this call made it.
int open_user_shm(const std::string& name, std::string& refusal, bool& created) {
  created = false;
  int fd = -1;
  // Made here, or opened as it stands: a start that gives up removes only what it made.
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      created = true;
    } else if (errno == EEXIST) {
      fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == ENOENT) continue;  // removed in between: made here next time
    }
    if (fd < 0) break;
  }
  if (fd < 0) {
    refusal = "/dev/shm" + name + " cannot be opened: " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    refusal = "/dev/shm" + name + " cannot be checked: " + std::strerror(errno);
  } else if (st.st_uid != geteuid()) {
    refusal = "/dev/shm" + name + " belongs to another user (" + std::to_string(st.st_uid) + ")";
  } else if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    refusal = "/dev/shm" + name + " is open to other users (mode " + mode + ")";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

// Gives a user's object `size` bytes: a new one (no bytes yet, also one that another start made
// an instant ago) is sized; one of that size is used as it is; one of any other size was made by
// another build or someone else, is never resized under its users, and is refused.
bool size_user_shm(int fd, const std::string& name, std::size_t size, std::string& refusal) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    refusal = "/dev/shm" + name + " cannot be checked: " + std::strerror(errno);
    return false;
  }
  if (st.st_size == 0 && ftruncate(fd, static_cast<off_t>(size)) != 0) {
    refusal = "/dev/shm" + name + " cannot be sized: " + std::strerror(errno);
    return false;
  }
  if (st.st_size != 0 && static_cast<std::uint64_t>(st.st_size) != size) {
    refusal = "/dev/shm" + name + " has " + std::to_string(st.st_size) + " bytes, not " + std::to_string(size) +
              ": it was made by another program or build, and is left as it is";
    return false;
  }
  return true;
}

// Whether `name` leads to the object open on `fd` now: a name removed since, or made again for a
// new object, does not.
bool names_open_object(const std::string& name, int fd) {
  if (fd < 0) return false;
  struct stat open_st, named_st;
  if (fstat(fd, &open_st) != 0) return false;
  const int named = shm_open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (named < 0) return false;
  const bool same =
      fstat(named, &named_st) == 0 && named_st.st_ino == open_st.st_ino && named_st.st_dev == open_st.st_dev;
  close(named);
  return same;
}

bool lock_fd(int fd, int how) {
  while (flock(fd, how) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

std::string display_scope() {
  std::string scope;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    std::string value = std::getenv(variable) != nullptr ? std::getenv(variable) : "";
    // One X display whatever its screen: ":0" and ":0.1" are the same display.
    if (variable[0] == 'D') {
      const std::size_t colon = value.rfind(':'), dot = value.rfind('.');
      if (colon != std::string::npos && dot != std::string::npos && dot > colon) value.erase(dot);
    }
    if (value.empty()) continue;
    if (!scope.empty()) scope += ',';
    scope += variable[0] == 'D' ? 'x' : 'w';
    scope += value;
  }
  // A long value (a socket path, say) is named by its hash: the names must stay short.
  if (scope.size() > 48) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : scope) hash = (hash ^ c) * 1099511628211ull;
    char text[20];
    std::snprintf(text, sizeof text, "h%016llx", static_cast<unsigned long long>(hash));
    scope = text;
  }
  return scope;
}

std::string user_object_name(const std::string& name) {
  std::string clean;
  const std::string scope = display_scope();
  for (char c : (scope.empty() ? name : scope + "-" + name)) clean += (c == '/' ? '_' : c);
  return "/oxu-" + std::to_string(static_cast<unsigned long>(geteuid())) + "-" + clean;
}

InstanceLock::InstanceLock(const std::string& name) : name_(user_object_name(name)) {
  fd_ = open_user_shm(name_, refusal_, created_);
  if (fd_ >= 0 && !try_take() && errno != EWOULDBLOCK) {
    // Not held by anyone else: the lock cannot be had at all, which is no running instance.
    refusal_ = "/dev/shm" + name_ + " cannot be locked: " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
  }
}

bool InstanceLock::try_take() {
  if (!held_ && fd_ >= 0) held_ = lock_fd(fd_, LOCK_EX | LOCK_NB);
  return held_;
}

bool InstanceLock::current() const { return names_open_object(name_, fd_); }

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);  // releases the lock
}

void InstanceLock::unlink() { shm_unlink(name_.c_str()); }

// The event's shared memory: the semaphore is set up once, by the first process that finds the
// mark missing, under the object's own lock.
struct EventState {
  std::uint64_t mark;
  sem_t sem;
};

namespace {
constexpr std::uint64_t kEventMark = 0x6f78752d6576656eull;  // "oxu-even"
}

NamedEvent::NamedEvent(const std::string& name) : name_(user_object_name(name)) {
  fd_ = open_user_shm(name_, refusal_, created_);
  if (fd_ < 0) return;
  if (!size_user_shm(fd_, name_, sizeof(EventState), refusal_)) {
    close(fd_);
    fd_ = -1;
    return;
  }
  void* p = mmap(nullptr, sizeof(EventState), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED || !lock_fd(fd_, LOCK_EX)) {
    refusal_ = "/dev/shm" + name_ + " cannot be used: " + std::strerror(errno);
    if (p != MAP_FAILED) munmap(p, sizeof(EventState));
    close(fd_);
    fd_ = -1;
    return;
  }
  state_ = static_cast<EventState*>(p);
  bool ready = state_->mark == kEventMark;
  if (!ready && sem_init(&state_->sem, 1, 0) == 0) {
    state_->mark = kEventMark;
    ready = true;
  }
  flock(fd_, LOCK_UN);
  if (!ready) {
    refusal_ = "/dev/shm" + name_ + " cannot hold an event: " + std::strerror(errno);
    munmap(state_, sizeof(EventState));
    state_ = nullptr;
    close(fd_);
    fd_ = -1;
    return;
  }
  sem_ = &state_->sem;
}

NamedEvent::~NamedEvent() {
  if (state_ != nullptr) munmap(state_, sizeof(EventState));
  if (fd_ >= 0) close(fd_);
}

void NamedEvent::signal() {
  if (sem_ != nullptr) sem_post(sem_);
}

bool NamedEvent::wait() {
  if (sem_ == nullptr) return false;
  while (sem_wait(sem_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool NamedEvent::wait_for(std::chrono::milliseconds limit) {
  if (sem_ == nullptr) return false;
  // On the monotonic clock: a change of the wall clock neither ends the wait early nor makes it last.
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  const long long ms = std::max<long long>(0, limit.count());
  const long long ns = until.tv_nsec + (ms % 1000) * 1000000;
  until.tv_sec += static_cast<time_t>(ms / 1000 + ns / 1000000000);
  until.tv_nsec = static_cast<long>(ns % 1000000000);
  while (sem_clockwait(sem_, CLOCK_MONOTONIC, &until) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void NamedEvent::drain() {
  if (sem_ == nullptr) return;
  while (sem_trywait(sem_) == 0) {
  }
}

bool NamedEvent::current() const { return names_open_object(name_, fd_); }

void NamedEvent::unlink() { shm_unlink(name_.c_str()); }

SharedBlock::SharedBlock(const std::string& name, std::size_t size) : name_(user_object_name(name)), size_(size) {
  fd_ = open_user_shm(name_, refusal_, created_);
  if (fd_ < 0) return;
  if (!size_user_shm(fd_, name_, size, refusal_)) {
    close(fd_);
    fd_ = -1;
    return;
  }
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) {
    refusal_ = "/dev/shm" + name_ + " cannot be mapped: " + std::strerror(errno);
    close(fd_);
    fd_ = -1;
    return;
  }
  data_ = static_cast<char*>(p);
}

SharedBlock::~SharedBlock() {
  if (data_ != nullptr) munmap(data_, size_);
  if (fd_ >= 0) close(fd_);
}

SharedBlock::Lock SharedBlock::lock(std::chrono::milliseconds patience) {
  if (fd_ < 0) return Lock::kFailed;
  if (patience.count() < 0) {
    if (lock_fd(fd_, LOCK_EX)) return Lock::kHeld;
  } else {
    // flock has no wait with a limit: it is tried again, a little later each time.
    const auto until = std::chrono::steady_clock::now() + patience;
    for (auto pause = std::chrono::microseconds(200);; pause = std::min(pause * 2, std::chrono::microseconds(5000))) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return Lock::kHeld;
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= until) return Lock::kBusy;
      std::this_thread::sleep_for(pause);
    }
  }
  refusal_ = "/dev/shm" + name_ + " cannot be locked: " + std::strerror(errno);
  return Lock::kFailed;
}
void SharedBlock::unlock() {
  if (fd_ >= 0) flock(fd_, LOCK_UN);
}
bool SharedBlock::current() const { return names_open_object(name_, fd_); }
void SharedBlock::unlink() { shm_unlink(name_.c_str()); }

}  // namespace platform
