// One player per instance id: the first start holds the instance lock and listens for the
// command lines that later starts hand over through the shared block; a later start puts its line
// in the block's queue, signals the first and waits until the first has opened the file of the line
// (or tells why it could not) before it ends: as long as the running player has the line in hand,
// however long it is busy, and a few seconds for one that does not take it. A wait that lasts is
// told to the user now and then, as it is (the player is still starting, has the file in hand, does
// not answer, has no room; the block is held by another process), and a start asked to stop
// (Ctrl+C, SIGTERM) takes its line back or says that its file may still open. The player answers
// only while its window's thread does (it renews a stamp when the listener asks). A player that
// ends gives back every line it has not opened: their starts become the next player. The lock is taken before the block
// and the event are opened, and each start checks that what it opened is what the names lead to now. The first removes
// the names when it ends, also when the process ends without its destructor.
//
// The block's lock (a file lock) keeps processes apart; the threads of the player (its listener
// and its window's thread) take a mutex beside it. The window's thread never waits for another
// process: what it cannot do at once (the lock is held elsewhere) it leaves to the listener.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/NamedObjects.h"
#include "player/shell/SingleInstanceData.h"

// The fixed instance id; -newwindow uses a fresh UUID instead.
extern const char* const kPlayerInstanceId;
// A new random UUID in its usual text form.
std::string new_uuid_string();

// How long a later start waits for a running player that takes no line, and for one that is still
// starting, and how often it tells a wait that lasts; how long a player that ends waits for the
// block before it leaves its answers without the lock and ends.
struct HandOverLimits {
  std::chrono::milliseconds hand_over{5000};
  std::chrono::milliseconds start{30000};
  std::chrono::milliseconds notes{30000};
  std::chrono::milliseconds exit{3000};
};
// The limits of the starts made from now on in this process (the tests' builds make them shorter).
void SetHandOverLimits(const HandOverLimits& limits);
HandOverLimits CurrentHandOverLimits();

// What a later start waits for, as it tells the user.
enum class StartWait {
  kStarting,      // the player answers and is still starting: it takes no line yet
  kInHand,        // the player has the line in hand and answers: it opens the file once it can
  kNotAnswering,  // the player does not answer (its window's thread is busy, stopped or hangs)
  kQueueFull,     // every line of the queue is in the player's hands: this one has no room yet
  kBlockBusy,     // another process holds the block's lock and does not let go
};
struct StartNote {
  StartWait wait;
  std::chrono::milliseconds waited;
  std::uint64_t player;  // the player's process, 0 when not known
  bool in_hand;          // the player has this start's line in hand
  PlayerDoing doing;     // what holds a player that answers, as far as it said
};
// What a start is told by its caller: where to say a wait that lasts, and whether it is asked to stop.
struct StartHooks {
  std::function<void(const StartNote&)> note;
  std::function<bool()> stopped;
};

class SingleInstance {
 public:
  // Called on the listener thread when lines wait to be taken (Take).
  using WakeUp = std::function<void()>;
  enum class Outcome {
    kFirst,          // this start is the player
    kHandedOver,     // the running player opened the line
    kTooLong,        // the line does not fit the block: nothing handed over, no one woken
    kNotTaken,       // the running player answers but took no line in time: the line was withdrawn
    kNotAnswering,   // the running player did not answer: the line was withdrawn (player() names it)
    kNotOpened,      // the running player could not open the file: refusal() says why
    kPlayerClosed,   // the player closed before it took the line, and no new one could be had in time
    kUnchecked,      // the block could not be read while the line was in it (refusal() says why)
    kRefused,        // the instance's objects cannot be made or used (refusal())
    kStopped,        // asked to stop before the player took the line: it was taken back
    kStoppedInHand,  // asked to stop while the player had the line in hand: its file may still open
  };

  SingleInstance() = default;
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True for the first instance (listener running; it takes no line before Open); false for a
  // later instance and on failure: outcome() tells which.
  // A private id (a fresh UUID) is used by no other start: its names are removed at once.
  // A later start whose line the running player has in hand waits until it is opened, however
  // long; a wait that lasts longer than the hand-over limit is told through `hooks.note`, again at
  // each interval of notes and when what it waits for changes; it ends once `hooks.stopped` says
  // so. One whose player ends (closes, fails or is killed) before opening the line takes it back
  // and becomes the next player itself (took_over()).
  bool Create(const std::string& id, const std::string& commandLine, WakeUp wake, bool privateId = false,
              StartHooks hooks = {});
  Outcome outcome() const { return outcome_; }
  // A first instance that had handed its line over to a player that ended before opening it.
  bool took_over() const { return took_over_; }
  bool line_too_long() const { return outcome_ == Outcome::kTooLong; }
  bool not_taken() const {
    return outcome_ == Outcome::kNotTaken || outcome_ == Outcome::kNotAnswering || outcome_ == Outcome::kPlayerClosed;
  }
  // The running player's process as a later start last knew it (0 when not known).
  std::uint64_t player() const { return player_; }
  // How long a later start waited.
  std::chrono::milliseconds waited() const { return waited_; }
  // After a Create that failed because the instance's objects could not be made or used (one of
  // them belongs to someone else, or a check failed), or could no longer be read: why; after one
  // whose file the player could not open: the player's reason; "" otherwise. The objects that
  // such a Create made are removed again.
  const std::string& refusal() const { return refusal_; }

  // The first instance's taking of lines (any thread): Open once the player can open what it is
  // handed (the lines waiting are announced at once); Take claims the oldest line, Confirm tells
  // that its file was opened; Close once the player takes no more (also done when it ends): the
  // lines claimed and not opened go back to their starts, which become the next player. Open,
  // Confirm and Close wait for no other process: when the block is held elsewhere the listener
  // does them, in order, once it can (the destructor waits for that a few seconds at most; the
  // lines still claimed then go back to their starts as the process ends).
  // Confirm with a `refusal` tells the line's start that its file could not be opened, and why.
  // Once the process ends, a line confirmed is never given back: a player whose confirms wait for
  // the block longer than the exit limit says so through the exit note, leaves its answers in
  // their lines' slots without the lock and ends; the next holder of the lock hands them on.
  void Open();
  bool Take(std::string& line, std::uint64_t& number);
  void Confirm(std::uint64_t number, const std::string& refusal = std::string());
  void Close();
  void SetExitNote(std::function<void()> note) { exit_note_ = std::move(note); }
  // How the listener reaches the window's thread (`post` runs a function there, in its event loop
  // or a dialog's): from now on the player answers the starts only while that thread has run what
  // the listener posted lately. Without it the player answers whenever its listener runs.
  // `doing` (optional, called on the listener thread) tells what holds the player: the starts that
  // wait for a line in its hands learn it with each look of the listener.
  void SetWindowThread(std::function<void(std::function<void()>)> post, std::function<PlayerDoing()> doing = {});

 private:
  enum class HandOverResult {
    kTaken,
    kNotOpened,
    kNotTaken,
    kNotAnswering,
    kClosed,
    kBecame,
    kUnchecked,
    kStopped,
    kStoppedInHand
  };
  void Listen();
  // A later start: adds the line, wakes the first start and waits until it has opened the line.
  HandOverResult HandOver(const std::string& commandLine, const StartHooks& hooks);
  // The steps of that wait. Each answers how the hand-over ended, or nothing while it goes on.
  class Wait;
  // Adds the line (`number`), waiting for room while the player has every line in hand.
  std::optional<HandOverResult> AddLine(const std::string& commandLine, Wait& wait, std::uint64_t& number);
  // Where the line is: done (its answer), in hand, waiting; says a wait that lasts.
  std::optional<HandOverResult> LookAtLine(const SingleInstanceData::Status& status, Wait& wait, bool& answers_now);
  // The player has ended or is closing: the line is taken back (the start may become the player).
  std::optional<HandOverResult> PlayerGone(std::uint64_t number, Wait& wait);
  // A line not taken in time, or by a player that closed, is withdrawn.
  std::optional<HandOverResult> GiveUp(std::uint64_t number, const SingleInstanceData::Status& status, const Wait& wait,
                                       bool answers_now);
  // The start is asked to stop: the line is taken back unless the player has it in hand.
  HandOverResult Stopped(std::uint64_t number);
  // The block can no longer be read (refusal_ says why).
  HandOverResult Unchecked();
  // A later start that ends holding the lock (no player runs) removes the names it holds.
  void LeaveNoNames();
  // A confirmed line (number) or a state for the queue, done at once or left to the listener.
  struct Pending {
    std::uint64_t number;
    SingleInstanceData::State state;
    std::string refusal;
  };
  // Does `work` now when nothing waits before it and the block is free, else leaves it to the listener.
  void DoOrLeave(const Pending& work);
  bool Do(const Pending& work, std::chrono::milliseconds patience);
  // The listener does the work left to it, in order, each with `patience`; true when none is left.
  bool RunPending(std::chrono::milliseconds patience);
  bool ConfirmsPending();
  // The confirms still pending, left in their lines' slots without the lock.
  void LeaveAnswers();
  // What the end of a line that is done tells its start (kTaken, kNotOpened, or kUnchecked when
  // its answer is no longer known); sets refusal_ for the last two.
  HandOverResult Finished(const SingleInstanceData::Status& status);
  // Whether the window's thread has run what the listener posted lately; asks it again. What
  // holds the player.
  bool WindowAlive();
  PlayerDoing Doing();
  void AskWindow();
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
  std::uint64_t player_ = 0;
  bool line_written_ = false;  // a line of this start reached the block
  std::function<void()> exit_note_;
  std::mutex window_lock_;
  std::function<void(std::function<void()>)> post_;
  std::function<PlayerDoing()> doing_;
  // When the window's thread last ran what the listener posted (steady clock, milliseconds).
  std::shared_ptr<std::atomic<std::int64_t>> window_stamp_ = std::make_shared<std::atomic<std::int64_t>>(0);
  std::chrono::milliseconds waited_{0};
  bool took_over_ = false;
  int at_exit_ = 0;
  std::string refusal_;
  // The listener is to look at the queue again soon (the block was held elsewhere).
  std::atomic<bool> look_again_{false};
  std::mutex pending_lock_;
  std::deque<Pending> pending_;
};
