// One player per instance id: the first start holds the instance lock and listens for the
// command lines that later starts hand over through the shared block; a later start puts its line
// in the block's queue, signals the first and waits until the first has taken the line (a few
// seconds at most) before it ends. The first removes the names when it ends, also when the
// process ends without its destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/NamedObjects.h"

// The fixed instance id; -newwindow uses a fresh UUID instead.
extern const char* const kPlayerInstanceId;
// A new random UUID in its usual text form.
std::string new_uuid_string();

// The shared block of one instance id with its lock: a queue of command lines of at most 255
// characters each, which later starts add to and the first start takes from, oldest first. A line
// stays until the first start takes it or the start that added it withdraws it: no start clears
// the lines of another.
class SingleInstanceData {
 public:
  // Lines the queue holds at once, and the room of each (with its NUL).
  static constexpr std::size_t kLines = 16;
  static constexpr std::size_t kLineSize = 256;
  // The size of the shared block.
  static const std::size_t kBlockSize;

  explicit SingleInstanceData(const std::string& id);
  // Adds `text` when it is shorter than 256 characters and the queue has room; answers the
  // line's number (never 0), or 0 when it was not added.
  std::uint64_t Write(const std::string& text);
  // Takes the oldest line not taken yet into `text`; false when there is none (or the lock was
  // not taken).
  bool Read(std::string& text);
  // True once line `number` has been taken.
  bool Taken(std::uint64_t number);
  // Withdraws line `number` when it has not been taken; true when it was withdrawn.
  bool Withdraw(std::uint64_t number);
  bool valid() const { return block_.valid(); }
  const std::string& refusal() const { return block_.refusal(); }
  void unlink() { block_.unlink(); }
  bool created() const { return block_.created(); }

 private:
  struct Queue;
  // The queue under the lock, laid out when it is not (a new block, or one of another layout).
  Queue* locked_queue();

  platform::SharedBlock block_;
};

class SingleInstance {
 public:
  using WakeUp = std::function<void(const std::string& commandLine)>;
  // How long a later start waits for the running player to take its line.
  static constexpr std::chrono::seconds kHandOverLimit{5};

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True for the first instance (listener running; `wake` is called on the listener thread with
  // each forwarded line, in the order the lines were added); false for a later instance (its
  // command line forwarded and taken) and on failure.
  // A private id (a fresh UUID) is used by no other start: its names are removed at once.
  // A later start whose line does not fit the block hands nothing over and wakes no one: it is
  // told by line_too_long(). One whose line the running player did not take within
  // kHandOverLimit withdraws it: it is told by not_taken().
  bool Create(const std::string& id, const std::string& commandLine, WakeUp wake, bool privateId = false);
  // True after a Create that found a running instance and a line of 256 characters or more.
  bool line_too_long() const { return too_long_; }
  // True after a Create that found a running instance that did not take the line in time.
  bool not_taken() const { return not_taken_; }
  // After a Create that failed because the instance's objects could not be made or used (one of
  // them belongs to someone else, or a check failed): why; "" otherwise. The objects that such a
  // Create made are removed again.
  const std::string& refusal() const { return refusal_; }

 private:
  void Listen();
  // A later start: adds the line, wakes the first start and waits until it has taken the line.
  bool HandOver(const std::string& commandLine);
  void UnlinkNames();

  std::unique_ptr<SingleInstanceData> data_;
  std::unique_ptr<platform::InstanceLock> lock_;
  std::unique_ptr<platform::NamedEvent> event_;
  WakeUp wake_;
  std::thread listener_;
  std::atomic<bool> stop_{false};
  bool too_long_ = false;
  bool not_taken_ = false;
  int at_exit_ = 0;
  std::string refusal_;
};
