// One player per instance id: the first start holds the instance lock and listens for the
// command lines that later starts hand over through the shared block; a later start puts its line
// in the block's queue, signals the first and waits until the first has opened the file of the line
// before it ends: as long as the running player has the line in hand, however long it is busy, and
// a few seconds for one that does not take it. A player that ends gives back every line it has not
// opened: their starts become the next player. The lock is taken before the block and the event are
// opened, and each start checks that what it opened is what the names lead to now. The first
// removes the names when it ends, also when the process ends without its destructor.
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
    // Lines in the queue that wait to be claimed.
    std::size_t waiting;
    // False when the block could not be read (its lock failed): nothing else holds then.
    bool known;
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
  // Withdraws line `number` when it waits (not claimed), or also when claimed with `claimed` (its
  // claimer has ended); true when it was withdrawn.
  bool Withdraw(std::uint64_t number, bool claimed = false);
  // Sets the queue's state; every claimed line goes back to waiting.
  void SetState(State state);
  bool valid() const { return block_.valid(); }
  bool current() const { return block_.current(); }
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

// How long a later start waits for a running player that takes no line, and for one that is still
// starting; each can be made shorter through the environment (OXU_HAND_OVER_LIMIT_MS and
// OXU_START_LIMIT_MS, in milliseconds).
struct HandOverLimits {
  std::chrono::milliseconds hand_over{5000};
  std::chrono::milliseconds start{30000};
  static HandOverLimits FromEnvironment();
};

class SingleInstance {
 public:
  // Called on the listener thread when lines wait to be taken (Take).
  using WakeUp = std::function<void()>;
  enum class Outcome {
    kFirst,         // this start is the player
    kHandedOver,    // the running player opened the line
    kTooLong,       // the line does not fit the block: nothing handed over, no one woken
    kNotTaken,      // the running player took no line in time: the line was withdrawn
    kPlayerClosed,  // the player closed before it took the line, and no new one could be had in time
    kUnchecked,     // the block could not be read while the line was in it (refusal() says why)
    kRefused,       // the instance's objects cannot be made or used (refusal())
  };

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True for the first instance (listener running; it takes no line before Open); false for a
  // later instance and on failure: outcome() tells which.
  // A private id (a fresh UUID) is used by no other start: its names are removed at once.
  // A later start whose line the running player has in hand waits until it is opened, however
  // long; `still_waiting` is called once when that lasts longer than the hand-over limit. One whose
  // player ends (closes, fails or is killed) before opening the line takes it back and becomes the
  // next player itself.
  bool Create(const std::string& id, const std::string& commandLine, WakeUp wake, bool privateId = false,
              std::function<void()> still_waiting = {});
  Outcome outcome() const { return outcome_; }
  bool line_too_long() const { return outcome_ == Outcome::kTooLong; }
  bool not_taken() const { return outcome_ == Outcome::kNotTaken || outcome_ == Outcome::kPlayerClosed; }
  // How long a later start waited.
  std::chrono::milliseconds waited() const { return waited_; }
  // After a Create that failed because the instance's objects could not be made or used (one of
  // them belongs to someone else, or a check failed), or could no longer be read: why; ""
  // otherwise. The objects that such a Create made are removed again.
  const std::string& refusal() const { return refusal_; }

  // The first instance's taking of lines (any thread): Open once the player can open what it is
  // handed (the lines waiting are announced at once); Take claims the oldest line, Confirm tells
  // that its file was opened; Close once the player takes no more (also done when it ends): the
  // lines claimed and not opened go back to their starts, which become the next player.
  void Open();
  bool Take(std::string& line, std::uint64_t& number);
  void Confirm(std::uint64_t number);
  void Close();

 private:
  enum class HandOverResult { kTaken, kNotTaken, kClosed, kBecame, kUnchecked };
  void Listen();
  // A later start: adds the line, wakes the first start and waits until it has opened the line.
  HandOverResult HandOver(const std::string& commandLine, const std::function<void()>& still_waiting);
  // Whether the lock, block and event opened are those the names lead to now.
  bool NamesCurrent() const;
  void UnlinkNames();

  std::unique_ptr<SingleInstanceData> data_;
  std::unique_ptr<platform::InstanceLock> lock_;
  std::unique_ptr<platform::NamedEvent> event_;
  WakeUp wake_;
  std::thread listener_;
  std::atomic<bool> stop_{false};
  std::string lock_name_;
  HandOverLimits limits_;
  Outcome outcome_ = Outcome::kFirst;
  std::chrono::milliseconds waited_{0};
  int at_exit_ = 0;
  std::string refusal_;
};
