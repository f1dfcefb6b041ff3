// One player per instance id: the first start holds the instance lock and listens for the
// command lines that later starts hand over through the shared block; a later start puts its line
// in the block's queue, signals the first and waits until the first has opened the line (a few
// seconds at most once the first runs) before it ends. The first removes the names when it ends, also when the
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
// stays until the first start has opened it (claimed, then confirmed) or the start that added it
// withdraws it while it is not claimed: no start clears the lines of another. The queue also
// tells whether the first start is still starting, takes lines, or has closed (it takes no more:
// its claimed lines went back, and no line is added).
class SingleInstanceData {
 public:
  // Lines the queue holds at once, and the room of each (with its NUL).
  static constexpr std::size_t kLines = 16;
  static constexpr std::size_t kLineSize = 256;
  // The size of the shared block.
  static const std::size_t kBlockSize;
  enum class State : std::uint64_t { kStarting = 0, kOpen = 1, kClosed = 2 };
  enum class Line { kWaiting, kClaimed, kDone };
  struct Status {
    Line line;
    State state;
  };

  // The name of the instance's object `object` ("Event", "Data-Mapping-File", "Instance-Lock")
  // for `id`: it carries the layout of the block, so that a build of another layout never opens
  // this build's objects (it runs an instance of its own).
  static std::string ObjectName(const std::string& id, const std::string& object);

  explicit SingleInstanceData(const std::string& id);
  // Adds `text` when it is shorter than 256 characters, the queue has room and is not closed;
  // answers the line's number (never 0), or 0 when it was not added.
  std::uint64_t Write(const std::string& text);
  // Claims the oldest waiting line into `text` and `number`; false when there is none, the queue
  // is not open, or the lock was not taken. A claimed line can no longer be withdrawn.
  bool Read(std::string& text, std::uint64_t& number);
  // Line `number`, claimed, has been opened: it is done.
  void Confirm(std::uint64_t number);
  // Where line `number` is, and the queue's state.
  Status StatusOf(std::uint64_t number);
  // Withdraws line `number` when it waits (not claimed); true when it was withdrawn.
  bool Withdraw(std::uint64_t number);
  // Sets the queue's state; every claimed line goes back to waiting.
  void SetState(State state);
  bool valid() const { return block_.valid(); }
  const std::string& refusal() const { return block_.refusal(); }
  void unlink() { block_.unlink(); }
  bool created() const { return block_.created(); }

 private:
  struct Queue;
  // The queue under the lock, laid out when it is not (a new block, or one of another layout).
  Queue* locked_queue();
  // Moves the queue's head past the lines that are done.
  static void advance(Queue* q);

  platform::SharedBlock block_;
};

class SingleInstance {
 public:
  // Called on the listener thread when lines wait to be taken (Take).
  using WakeUp = std::function<void()>;
  // How long a later start waits for a running player to take its line, and for one that is still
  // starting (or has the line in hand).
  static constexpr std::chrono::seconds kHandOverLimit{5};
  static constexpr std::chrono::seconds kStartLimit{30};

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True for the first instance (listener running; it takes no line before Open); false for a
  // later instance (its command line forwarded and taken) and on failure.
  // A private id (a fresh UUID) is used by no other start: its names are removed at once.
  // A later start whose line does not fit the block hands nothing over and wakes no one: it is
  // told by line_too_long(). One whose line the running player did not take in time withdraws
  // it: it is told by not_taken(). One whose player closes before taking the line takes it back
  // and starts again: it becomes the next player itself.
  bool Create(const std::string& id, const std::string& commandLine, WakeUp wake, bool privateId = false);
  // True after a Create that found a running instance and a line of 256 characters or more.
  bool line_too_long() const { return too_long_; }
  // True after a Create that found a running instance that did not take the line in time.
  bool not_taken() const { return not_taken_; }
  // How long such a start waited.
  std::chrono::seconds waited() const { return waited_; }
  // After a Create that failed because the instance's objects could not be made or used (one of
  // them belongs to someone else, or a check failed): why; "" otherwise. The objects that such a
  // Create made are removed again.
  const std::string& refusal() const { return refusal_; }

  // The first instance's taking of lines (any thread): Open once the player can open what it is
  // handed (the lines waiting are announced at once); Take claims the oldest line, Confirm tells
  // that it was opened; Close once the player takes no more (also done when it ends): the lines
  // claimed and not opened go back to their starts, which become the next player.
  void Open();
  bool Take(std::string& line, std::uint64_t& number);
  void Confirm(std::uint64_t number);
  void Close();

 private:
  enum class HandOverResult { kTaken, kNotTaken, kClosed };
  void Listen();
  // A later start: adds the line, wakes the first start and waits until it has opened the line.
  HandOverResult HandOver(const std::string& commandLine, std::chrono::steady_clock::time_point started);
  void UnlinkNames();

  std::unique_ptr<SingleInstanceData> data_;
  std::unique_ptr<platform::InstanceLock> lock_;
  std::unique_ptr<platform::NamedEvent> event_;
  WakeUp wake_;
  std::thread listener_;
  std::atomic<bool> stop_{false};
  bool too_long_ = false;
  bool not_taken_ = false;
  std::chrono::seconds waited_{0};
  int at_exit_ = 0;
  std::string refusal_;
};
