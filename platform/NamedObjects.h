// Named objects shared between the processes of one user: a lock that marks the running
// instance (released by the system when its holder ends, also by a crash), a wake-up event and a
// fixed-size shared block with its own lock. Names live in a namespace of the user and the display:
// each carries the user id and the display, and is made with mode 0600; an object owned by
// someone else, or open to others, is refused (and says why in refusal()). An object of a fixed
// size that exists with another size is refused as well and left as it is: it is never resized
// under the process that made it.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include <semaphore.h>

namespace platform {

// The display this process shows its windows on, as a part of a name: "x" and the X display
// ($DISPLAY without its screen number), "w" and the Wayland display ($WAYLAND_DISPLAY), both
// joined by a comma when both are set, a hash of them when that is long; "" when neither is set.
std::string display_scope();
// The system name of `name` in the namespace of the current user and display
// ("/oxu-<uid>-<scope>-<name>", or "/oxu-<uid>-<name>" without a display): a player on another
// display of the same user, or of another user, is never reached.
std::string user_object_name(const std::string& name);

// An exclusive lock held for the life of the object; a crashed holder releases it.
class InstanceLock {
 public:
  explicit InstanceLock(const std::string& name);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  bool valid() const { return fd_ >= 0; }
  // True when this object took the lock (no other live holder).
  bool held() const { return held_; }
  // Takes the lock when no one holds it now (its holder ended); true once held. A lock that
  // cannot be tried at all is not taken.
  bool try_take();
  // True while the name leads to the object this one opened (it was not removed or made anew).
  bool current() const;
  void unlink();
  // Why the object could not be had ("" when valid).
  const std::string& refusal() const { return refusal_; }
  // True when this object made the name (it did not exist before).
  bool created() const { return created_; }

 private:
  std::string name_, refusal_;
  int fd_ = -1;
  bool held_ = false;
  bool created_ = false;
};

struct EventState;

// A counting wake-up event: a process-shared semaphore inside a shared-memory object of its own,
// which is checked like the others before the semaphore is touched.
class NamedEvent {
 public:
  explicit NamedEvent(const std::string& name);
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;
  bool valid() const { return sem_ != nullptr; }
  void signal();
  // Waits without limit; false when the wait failed.
  bool wait();
  // Waits at most `limit` (on the monotonic clock); true when signalled, false when the time
  // passed or the wait failed.
  bool wait_for(std::chrono::milliseconds limit);
  // Drops signals left from earlier runs.
  void drain();
  bool current() const;
  void unlink();
  const std::string& refusal() const { return refusal_; }
  bool created() const { return created_; }

 private:
  std::string name_, refusal_;
  int fd_ = -1;
  EventState* state_ = nullptr;
  sem_t* sem_ = nullptr;
  bool created_ = false;
};

// A shared block of `size` bytes with a lock that a crashed holder releases. The lock keeps
// processes apart, not the threads of one process (they share the open file): threads that share
// a block take a mutex of their own around it.
class SharedBlock {
 public:
  enum class Lock { kHeld, kBusy, kFailed };
  SharedBlock(const std::string& name, std::size_t size);
  ~SharedBlock();
  SharedBlock(const SharedBlock&) = delete;
  SharedBlock& operator=(const SharedBlock&) = delete;
  bool valid() const { return data_ != nullptr; }
  // Takes the block's own lock, waiting for another process that holds it at most `patience`
  // (without limit when negative): kBusy when that process did not let go in time, kFailed (and
  // why in refusal()) when the lock cannot be had at all.
  Lock lock(std::chrono::milliseconds patience = std::chrono::milliseconds(-1));
  void unlock();
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  bool current() const;
  void unlink();
  const std::string& refusal() const { return refusal_; }
  bool created() const { return created_; }

 private:
  std::string name_, refusal_;
  int fd_ = -1;
  char* data_ = nullptr;
  std::size_t size_;
  bool created_ = false;
};

}  // namespace platform
