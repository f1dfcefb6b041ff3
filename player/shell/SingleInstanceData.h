// The shared block through which later starts hand their command lines to the running player: a
// queue of numbered lines, each waiting, claimed by the player or done (opened, or refused and
// why), with the queue's state, the player's process and how often its listener looked. The
// block is shared with every process of the user: whatever it holds is checked before use.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/NamedObjects.h"

// What holds a player while lines wait in its hands, as far as it knows: a dialog or message box
// of it is open, it is opening another file, a view script or a delay holds it for a timed step,
// or files handed over before wait to be opened first.
enum class PlayerDoing : std::uint64_t { kNothingKnown = 0, kDialog = 1, kOpening = 2, kHeld = 3, kEarlierFiles = 4 };

class SingleInstanceData {
 public:
  // Lines the queue holds at once, and the room of each (with its NUL).
  static constexpr std::size_t kLines = 16;
  static constexpr std::size_t kLineSize = 256;
  // The answers kept for the starts of the lines done last (opened, or why not).
  static constexpr std::size_t kResults = 32;
  // The size of the shared block.
  static const std::size_t kBlockSize;
  enum class State : std::uint64_t { kStarting = 0, kOpen = 1, kClosed = 2 };
  enum class Line { kWaiting, kClaimed, kDone };
  // What became of a line that is done: opened, refused (its file cannot be opened), or no longer
  // known (its answer was overwritten, or the line was withdrawn).
  enum class Result { kOpened, kRefused, kUnknown };
  struct Status {
    Line line;
    State state;
    // Lines in the queue that wait to be claimed.
    std::size_t waiting;
    // How often the player's listener has looked at the queue: it answers while this grows.
    std::uint64_t answers;
    // The process of the player that set the queue up (0 when not known, or when that process has
    // ended: the number is never that of another process).
    std::uint64_t player;
    // False when the block could not be read (its lock failed, or was held elsewhere too long:
    // `busy`): nothing else holds then.
    bool known;
    bool busy;
    // For a line done: what became of it, and why a refused one's file cannot be opened.
    Result result = Result::kUnknown;
    std::string refusal;
    // What holds the player, as its listener last said.
    PlayerDoing doing = PlayerDoing::kNothingKnown;
  };
  // How long a call waits while another process holds the block's lock, unless told otherwise;
  // with no patience (0) a call tries once. A call that gives up does nothing and answers as for
  // an unknown block (0, false).
  static constexpr std::chrono::milliseconds kPatience{200};

  // The name of the instance's object `object` ("Event", "Data-Mapping-File", "Instance-Lock")
  // for `id`: it carries the layout of the block, so that a build of another layout never opens
  // this build's objects (it runs an instance of its own).
  static std::string ObjectName(const std::string& id, const std::string& object);

  explicit SingleInstanceData(const std::string& id);
  // Adds `text` when it is shorter than 256 characters, the queue has room and is not closed;
  // answers the line's number (never 0), or 0 when it was not added.
  std::uint64_t Write(const std::string& text, std::chrono::milliseconds patience = kPatience);
  // Claims the oldest waiting line into `text` and `number`; false when there is none, the queue
  // is not open, or the lock was not taken. A claimed line can no longer be withdrawn.
  bool Read(std::string& text, std::uint64_t& number, std::chrono::milliseconds patience = kPatience);
  // Line `number`, claimed, has been opened (`refusal` empty) or its file cannot be (why, cut to
  // 255 bytes): it is done, and its start is told. False when the lock was not taken.
  bool Confirm(std::uint64_t number, const std::string& refusal = std::string(),
               std::chrono::milliseconds patience = kPatience);
  // Where line `number` is, and the queue's state.
  Status StatusOf(std::uint64_t number, std::chrono::milliseconds patience = kPatience);
  // Withdraws line `number` when it waits (not claimed), or also when claimed with `claimed` (its
  // claimer has ended); true when it was withdrawn.
  bool Withdraw(std::uint64_t number, bool claimed = false, std::chrono::milliseconds patience = kPatience);
  // Sets the queue's state; every claimed line goes back to waiting. Starting records the calling
  // process as the queue's player. False when the lock was not taken.
  bool SetState(State state, std::chrono::milliseconds patience = kPatience);
  // The player's listener has looked at the queue: it answers when `answers` (its window's thread
  // runs), and `doing` holds it.
  bool Answer(bool answers = true, PlayerDoing doing = PlayerDoing::kNothingKnown,
              std::chrono::milliseconds patience = kPatience);
  // Line `number`, claimed by this process, has been opened (`refusal` empty) or refused, and the
  // lock cannot be had (another process holds it): the answer is left in the line's slot without
  // the lock, for whoever takes the lock next to turn it into the line's answer. False when the
  // line is not claimed.
  bool LeaveAnswer(std::uint64_t number, const std::string& refusal);
  bool valid() const { return block_.valid(); }
  bool current() const { return block_.current(); }
  const std::string& refusal() const { return block_.refusal(); }
  void unlink() { block_.unlink(); }
  bool created() const { return block_.created(); }

 private:
  struct Queue;
  class Locked;
  // Moves the queue's head past the lines that are done.
  static void advance(Queue* q);
  // Turns the answers left without the lock into the answers of their lines.
  static void settle(Queue* q);

  platform::SharedBlock block_;
  // The threads of this process that share the block take it before its lock.
  std::timed_mutex threads_;
};
