// One player per instance id: the first start holds the instance lock and listens for the
// command lines that later starts write into the shared 256-byte block; a later start writes its
// line, signals the first and ends. The first removes the names when it ends.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/NamedObjects.h"

// The fixed instance id; -newwindow uses a fresh UUID instead.
extern const char* const kPlayerInstanceId;
// A new random UUID in its usual text form.
std::string new_uuid_string();

// The shared block of one instance id with its lock; every start clears it.
class SingleInstanceData {
 public:
  explicit SingleInstanceData(const std::string& id);
  // Copies `text` into the block when it is shorter than 256 characters; a longer text leaves
  // the block cleared.
  void Write(const std::string& text);
  // The block's text (empty when the lock was not taken).
  std::string Read();
  bool valid() const { return block_.valid(); }
  const std::string& refusal() const { return block_.refusal(); }
  void unlink() { block_.unlink(); }
  bool created() const { return block_.created(); }

 private:
  platform::SharedBlock block_;
};

class SingleInstance {
 public:
  using WakeUp = std::function<void(const std::string& commandLine)>;
  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True for the first instance (listener running; `wake` is called on the listener thread with
  // each forwarded line); false for a later instance (its command line forwarded) and on failure.
  // A private id (a fresh UUID) is used by no other start: its names are removed at once.
  // A later start whose line does not fit the block hands nothing over and wakes no one: it is
  // told by line_too_long().
  bool Create(const std::string& id, const std::string& commandLine, WakeUp wake, bool privateId = false);
  // True after a Create that found a running instance and a line of 256 characters or more.
  bool line_too_long() const { return too_long_; }
  // After a Create that failed because the instance's objects could not be made or used (one of
  // them belongs to someone else, or a check failed): why; "" otherwise. The objects that such a
  // Create made are removed again.
  const std::string& refusal() const { return refusal_; }

 private:
  void Listen();

  std::unique_ptr<SingleInstanceData> data_;
  std::unique_ptr<platform::InstanceLock> lock_;
  std::unique_ptr<platform::NamedEvent> event_;
  WakeUp wake_;
  std::thread listener_;
  std::atomic<bool> stop_{false};
  bool too_long_ = false;
  std::string refusal_;
};
