#include "player/shell/SingleInstance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "player/shell/ExitCleanup.h"

const char* const kPlayerInstanceId = "ce6f8394-71f1-4391-a557-dbf5b1d6abd9";

std::string new_uuid_string() {
  std::random_device rd;
  unsigned char b[16];
  for (int i = 0; i < 16; i += 4) {
    unsigned v = rd();
    std::memcpy(b + i, &v, 4);
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

namespace {
std::mutex limits_lock;
HandOverLimits limits_now;
}  // namespace

void SetHandOverLimits(const HandOverLimits& limits) {
  std::lock_guard<std::mutex> guard(limits_lock);
  limits_now = limits;
}

HandOverLimits CurrentHandOverLimits() {
  std::lock_guard<std::mutex> guard(limits_lock);
  return limits_now;
}

namespace {

// Tells a start's wait once it has lasted the hand-over limit, then again after each interval of
// notes, and (after a pause as long as that limit) when what the start waits for changes.
class WaitNotes {
 public:
  using Clock = std::chrono::steady_clock;
  WaitNotes(const HandOverLimits& limits, const std::function<void(const StartNote&)>& say, Clock::time_point started)
      : limits_(limits), say_(say), started_(started) {}
  void say(StartWait wait, bool in_hand, std::uint64_t player, PlayerDoing doing = PlayerDoing::kNothingKnown) {
    const auto now = Clock::now();
    if (!say_ || now < started_ + limits_.hand_over) return;
    const bool changed = !said_ || wait != last_ || in_hand != in_hand_ || doing != doing_;
    if (said_ && now < said_at_ + (changed ? limits_.hand_over : limits_.notes)) return;
    said_ = true;
    last_ = wait;
    in_hand_ = in_hand;
    doing_ = doing;
    said_at_ = now;
    say_({wait, std::chrono::duration_cast<std::chrono::milliseconds>(now - started_), player, in_hand, doing});
  }

 private:
  const HandOverLimits& limits_;
  const std::function<void(const StartNote&)>& say_;
  const Clock::time_point started_;
  bool said_ = false;
  StartWait last_ = StartWait::kInHand;
  bool in_hand_ = false;
  PlayerDoing doing_ = PlayerDoing::kNothingKnown;
  Clock::time_point said_at_;
};

}  // namespace

bool SingleInstance::NamesCurrent() const { return lock_->current() && data_->current() && event_->current(); }

bool SingleInstance::Create(const std::string& id, const std::string& commandLine, WakeUp wake, bool privateId,
                            StartHooks hooks) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  limits_ = CurrentHandOverLimits();
  const auto stopped = [&hooks] { return hooks.stopped && hooks.stopped(); };
  // Another try a moment later, while the start limit lasts: a closing player's names are being
  // removed, or made anew by the next start.
  const auto again = [&] {
    if (Clock::now() >= started + limits_.start || stopped()) return false;
    event_.reset();
    data_.reset();
    lock_.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  };
  for (;;) {
    // The lock first: the block and event of a held lock are never removed under their holder.
    lock_name_ = SingleInstanceData::ObjectName(id, "Instance-Lock");
    lock_ = std::make_unique<platform::InstanceLock>(lock_name_);
    if (lock_->valid() && lock_->held() && !lock_->current()) {
      // A lock whose name went (its player ended an instant ago): the next one is made by name.
      if (again()) continue;
      outcome_ = stopped() ? Outcome::kStopped : Outcome::kPlayerClosed;
      break;
    }
    if (lock_->valid()) {
      data_ = std::make_unique<SingleInstanceData>(id);
      event_ = std::make_unique<platform::NamedEvent>(SingleInstanceData::ObjectName(id, "Event"));
    }
    if (!lock_->valid() || !data_->valid() || !event_->valid()) {
      refusal_ = lock_->refusal();
      for (const std::string* why : {data_ ? &data_->refusal() : nullptr, event_ ? &event_->refusal() : nullptr})
        if (refusal_.empty() && why != nullptr) refusal_ = *why;
      if (refusal_.empty()) refusal_ = "the instance's objects cannot be made";
      // This start gives up the instance: the objects it made go (the refused one, made by
      // someone else, stays).
      if (event_ && event_->created()) event_->unlink();
      if (data_ && data_->created()) data_->unlink();
      if (lock_->created()) lock_->unlink();
      outcome_ = Outcome::kRefused;
      break;
    }
    if (lock_->held()) break;
    // A later instance: hand the command line over and end.
    if (commandLine.size() >= SingleInstanceData::kLineSize) {
      outcome_ = Outcome::kTooLong;
      break;
    }
    if (!NamesCurrent()) {
      if (again()) continue;
      outcome_ = stopped() ? Outcome::kStopped : Outcome::kPlayerClosed;
      break;
    }
    const HandOverResult result = HandOver(commandLine, hooks);
    if (result == HandOverResult::kBecame) break;  // the player ended: this start holds its lock now
    // The running player closed before it opened the line: this start takes its place once the
    // names are gone.
    if (result == HandOverResult::kClosed && again()) continue;
    switch (result) {
      case HandOverResult::kTaken: outcome_ = Outcome::kHandedOver; break;
      case HandOverResult::kNotOpened: outcome_ = Outcome::kNotOpened; break;
      case HandOverResult::kNotAnswering: outcome_ = Outcome::kNotAnswering; break;
      case HandOverResult::kClosed: outcome_ = stopped() ? Outcome::kStopped : Outcome::kPlayerClosed; break;
      case HandOverResult::kUnchecked: outcome_ = Outcome::kUnchecked; break;
      case HandOverResult::kStopped: outcome_ = Outcome::kStopped; break;
      case HandOverResult::kStoppedInHand: outcome_ = Outcome::kStoppedInHand; break;
      case HandOverResult::kNotTaken:
      case HandOverResult::kBecame: outcome_ = Outcome::kNotTaken; break;
    }
    break;
  }
  waited_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  if (outcome_ != Outcome::kFirst) {
    if (outcome_ != Outcome::kRefused) LeaveNoNames();
    event_.reset();
    data_.reset();
    lock_.reset();
    return false;
  }
  took_over_ = line_written_;
  event_->drain();  // signals left by starts that found a crashed first instance; their lines wait
  // Whatever an instance before it left is reset. A block held elsewhere (a start stopped while it
  // had it) is waited for as long as this start is not asked to stop, and said; a start that is
  // stopped meanwhile ends as soon as the player runs.
  WaitNotes notes(limits_, hooks.note, started);
  while (!data_->SetState(SingleInstanceData::State::kStarting) && !stopped()) {
    if (!data_->StatusOf(0).busy) break;  // the block cannot be read: there is nothing to reset
    notes.say(StartWait::kBlockBusy, false, 0);
  }
  if (privateId) {
    // No other start will ever name this id: the names go now, the objects live while open.
    UnlinkNames();
  } else {
    // The names go however the process ends; the destructor removes them itself.
    at_exit_ = exit_cleanup::add([this] {
      Close();
      UnlinkNames();
    });
  }
  wake_ = std::move(wake);
  listener_ = std::thread([this] { Listen(); });
  return true;
}

// One later start's wait for the player: what it has seen of the player, and what it says of a
// wait that lasts.
class SingleInstance::Wait {
 public:
  using Clock = std::chrono::steady_clock;
  using Status = SingleInstanceData::Status;
  using State = SingleInstanceData::State;
  Wait(SingleInstance& in, const StartHooks& hooks)
      : in_(in), hooks_(hooks), notes_(in.limits_, hooks.note, Clock::now()) {}

  bool stopped() const { return hooks_.stopped && hooks_.stopped(); }
  // The names are checked now and then: a closing player removes them.
  bool names_gone() {
    if (Clock::now() < next_look_) return false;
    next_look_ = Clock::now() + std::chrono::milliseconds(100);
    return !in_.NamesCurrent();
  }
  // Whether the player answers: its listener is woken now and then and counts each look while its
  // window's thread runs; one that has not looked for the hand-over limit does not answer (it is
  // busy, stopped or hangs).
  bool answering(const Status& status) {
    const auto now = Clock::now();
    if (status.player != 0) in_.player_ = status.player;
    if (status.answers != answers_) {
      answers_ = status.answers;
      answered_at_ = now;
    }
    if (now >= next_wake_) {
      in_.event_->signal();
      next_wake_ = now + std::max(std::chrono::milliseconds(20), in_.limits_.hand_over / 4);
    }
    return now < answered_at_ + in_.limits_.hand_over;
  }
  // The player has everything of this start in hand (its line, or the whole queue while this start
  // waits for room): such a wait has no limit (it opens them once it can).
  void in_hand_now() { quiet_since_ = Clock::now(); }
  // Whether any other wait has lasted its limit: the longer one for a player still starting.
  bool late(const Status& status) const {
    const auto limit = status.state == State::kStarting ? in_.limits_.start : in_.limits_.hand_over;
    return Clock::now() >= quiet_since_ + limit;
  }
  // The line is in the block: its wait starts now.
  void line_written() { quiet_since_ = answered_at_ = Clock::now(); }
  // Says what the start waits for, as it stands, when the wait can last longer than the hand-over
  // limit: a player still starting, a line in the player's hands, a queue whose lines are all in
  // its hands. Any other wait ends at that limit, and its end is said.
  void say(const Status& status, bool answers_now, bool in_hand, bool all_in_hand) {
    if (status.state != State::kStarting && !in_hand && !all_in_hand) return;
    StartWait wait = StartWait::kQueueFull;
    if (!answers_now) {
      wait = StartWait::kNotAnswering;
    } else if (status.state == State::kStarting) {
      wait = StartWait::kStarting;
    } else if (in_hand) {
      wait = StartWait::kInHand;
    }
    notes_.say(wait, in_hand, status.player, status.doing);
  }
  void say_block_busy() { notes_.say(StartWait::kBlockBusy, false, 0); }

 private:
  SingleInstance& in_;
  const StartHooks& hooks_;
  WaitNotes notes_;
  Clock::time_point next_look_ = Clock::now() + std::chrono::milliseconds(100);
  std::uint64_t answers_ = 0;
  Clock::time_point answered_at_ = Clock::now(), next_wake_ = Clock::now(), quiet_since_ = Clock::now();
};

SingleInstance::HandOverResult SingleInstance::HandOver(const std::string& commandLine, const StartHooks& hooks) {
  Wait wait(*this, hooks);
  std::uint64_t number = 0;
  if (const auto ended = AddLine(commandLine, wait, number)) return *ended;
  line_written_ = true;
  event_->signal();
  wait.line_written();
  for (;;) {
    if (wait.stopped()) return Stopped(number);
    const SingleInstanceData::Status status = data_->StatusOf(number);
    bool answers_now = true;
    if (const auto ended = LookAtLine(status, wait, answers_now)) return *ended;
    if (const auto ended = PlayerGone(number, wait)) return *ended;
    if (const auto ended = GiveUp(number, status, wait, answers_now)) return *ended;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<SingleInstance::HandOverResult> SingleInstance::AddLine(const std::string& commandLine, Wait& wait,
                                                                      std::uint64_t& number) {
  // The queue has room for the starts of a burst; a full one is waited on like a line of its own.
  while ((number = data_->Write(commandLine)) == 0) {
    if (wait.stopped()) return HandOverResult::kStopped;
    const SingleInstanceData::Status status = data_->StatusOf(0);
    // The player has ended when its lock can be taken; this start then holds it and becomes the
    // player, if the names still lead to what it opened.
    if (lock_->try_take()) return NamesCurrent() ? HandOverResult::kBecame : HandOverResult::kClosed;
    if (status.busy) {
      wait.say_block_busy();
      continue;
    }
    if (!status.known) return Unchecked();
    if (status.state == SingleInstanceData::State::kClosed || wait.names_gone()) return HandOverResult::kClosed;
    const bool answers_now = wait.answering(status);
    if (status.waiting == 0) wait.in_hand_now();  // all in the player's hands
    wait.say(status, answers_now, false, status.waiting == 0);
    if (wait.late(status)) return answers_now ? HandOverResult::kNotTaken : HandOverResult::kNotAnswering;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

std::optional<SingleInstance::HandOverResult> SingleInstance::LookAtLine(const SingleInstanceData::Status& status,
                                                                         Wait& wait, bool& answers_now) {
  if (status.busy) {
    wait.say_block_busy();
  } else if (!status.known) {
    return Unchecked();
  } else if (status.line == SingleInstanceData::Line::kDone) {
    return Finished(status);
  } else {
    answers_now = wait.answering(status);
    const bool in_hand = status.line == SingleInstanceData::Line::kClaimed;
    if (in_hand) wait.in_hand_now();
    wait.say(status, answers_now, in_hand, false);
  }
  return std::nullopt;
}

std::optional<SingleInstance::HandOverResult> SingleInstance::PlayerGone(std::uint64_t number, Wait& wait) {
  if (!lock_->try_take()) {
    // A closing player removes the names: a line it never took is taken back.
    if (wait.names_gone() && data_->Withdraw(number)) return HandOverResult::kClosed;
    return std::nullopt;
  }
  // The player has ended: whatever it had in hand is taken back.
  if (NamesCurrent() && data_->Withdraw(number, true)) return HandOverResult::kBecame;
  if (data_->Withdraw(number)) return HandOverResult::kClosed;
  // A removed lock, and the line in the hands of the player that made the names anew: the lock the
  // name leads to now is the one to watch.
  lock_ = std::make_unique<platform::InstanceLock>(lock_name_);
  if (!lock_->valid()) return HandOverResult::kClosed;
  // No player lives at all: the line is taken back, and this start starts again.
  if (lock_->held() && lock_->current() && data_->Withdraw(number, true)) return HandOverResult::kClosed;
  return std::nullopt;
}

std::optional<SingleInstance::HandOverResult> SingleInstance::GiveUp(std::uint64_t number,
                                                                     const SingleInstanceData::Status& status,
                                                                     const Wait& wait, bool answers_now) {
  if (!status.known) return std::nullopt;
  const bool closed = status.state == SingleInstanceData::State::kClosed;
  if (!(closed || wait.late(status)) || !data_->Withdraw(number)) return std::nullopt;
  if (closed) return HandOverResult::kClosed;
  return answers_now ? HandOverResult::kNotTaken : HandOverResult::kNotAnswering;
}

SingleInstance::HandOverResult SingleInstance::Stopped(std::uint64_t number) {
  // Taken back while it waits; once claimed, the player may still open it.
  if (data_->Withdraw(number)) return HandOverResult::kStopped;
  const SingleInstanceData::Status status = data_->StatusOf(number);
  return status.known && status.line == SingleInstanceData::Line::kDone ? Finished(status)
                                                                        : HandOverResult::kStoppedInHand;
}

SingleInstance::HandOverResult SingleInstance::Unchecked() {
  refusal_ = data_->refusal();
  return HandOverResult::kUnchecked;
}

void SingleInstance::LeaveNoNames() {
  // Whoever holds the lock owns the names. A later start that ends while no player holds it (the
  // player ended meanwhile, and this start took its lock or made it anew) leaves nothing behind:
  // the names go, and a start that waits meanwhile makes them anew.
  if (!lock_ || !lock_->valid() || !lock_->held()) lock_ = std::make_unique<platform::InstanceLock>(lock_name_);
  if (!lock_->valid() || !lock_->held() || !lock_->current()) return;
  if (event_ && event_->valid() && event_->current()) event_->unlink();
  if (data_ && data_->valid() && data_->current()) data_->unlink();
  lock_->unlink();
}

SingleInstance::HandOverResult SingleInstance::Finished(const SingleInstanceData::Status& status) {
  switch (status.result) {
    case SingleInstanceData::Result::kOpened: return HandOverResult::kTaken;
    case SingleInstanceData::Result::kRefused: refusal_ = status.refusal; return HandOverResult::kNotOpened;
    case SingleInstanceData::Result::kUnknown: break;
  }
  refusal_ = "its answer is no longer in the hand-over block";
  return HandOverResult::kUnchecked;
}

bool SingleInstance::Do(const Pending& work, std::chrono::milliseconds patience) {
  return work.number != 0 ? data_->Confirm(work.number, work.refusal, patience) : data_->SetState(work.state, patience);
}

void SingleInstance::DoOrLeave(const Pending& work) {
  if (!data_ || !listener_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(pending_lock_);
    // Work left before it goes first; without any, one try that waits for no one.
    if (pending_.empty() && Do(work, std::chrono::milliseconds(0))) return;
    pending_.push_back(work);
  }
  event_->signal();
}

void SingleInstance::LeaveAnswers() {
  std::lock_guard<std::mutex> guard(pending_lock_);
  for (const Pending& work : pending_)
    if (work.number != 0) data_->LeaveAnswer(work.number, work.refusal);
  pending_.clear();
}

bool SingleInstance::ConfirmsPending() {
  std::lock_guard<std::mutex> guard(pending_lock_);
  return std::any_of(pending_.begin(), pending_.end(), [](const Pending& work) { return work.number != 0; });
}

bool SingleInstance::RunPending(std::chrono::milliseconds patience) {
  for (;;) {
    Pending work{};
    {
      std::lock_guard<std::mutex> guard(pending_lock_);
      if (pending_.empty()) return true;
      work = pending_.front();
    }
    if (!Do(work, patience)) return false;
    std::lock_guard<std::mutex> guard(pending_lock_);
    pending_.pop_front();
  }
}

void SingleInstance::Listen() {
  // A block held elsewhere is looked at again a little later.
  constexpr auto kAgain = std::chrono::milliseconds(50);
  while (!stop_.load()) {
    const bool woken = look_again_.load() ? event_->wait_for(kAgain) : event_->wait();
    if (stop_.load()) break;
    bool done = RunPending(SingleInstanceData::kPatience);
    if (woken || look_again_.load()) {
      look_again_.store(false);
      if (!data_->Answer(WindowAlive(), Doing())) done = false;
      AskWindow();
      if (wake_) wake_();
    }
    if (!done) look_again_.store(true);
  }
}

namespace {
std::int64_t steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

void SingleInstance::SetWindowThread(std::function<void(std::function<void()>)> post,
                                     std::function<PlayerDoing()> doing) {
  std::lock_guard<std::mutex> guard(window_lock_);
  post_ = std::move(post);
  doing_ = std::move(doing);
  window_stamp_->store(steady_ms());
}

bool SingleInstance::WindowAlive() {
  std::lock_guard<std::mutex> guard(window_lock_);
  if (!post_) return true;
  // The listener asks at each wake, which a waiting start gives at least four times within the
  // hand-over limit: a thread that ran none of it for that long is held.
  const std::int64_t fresh = std::max<std::int64_t>(limits_.hand_over.count(), 1000);
  return steady_ms() - window_stamp_->load() < fresh;
}

PlayerDoing SingleInstance::Doing() {
  std::lock_guard<std::mutex> guard(window_lock_);
  return doing_ ? doing_() : PlayerDoing::kNothingKnown;
}

void SingleInstance::AskWindow() {
  std::lock_guard<std::mutex> guard(window_lock_);
  if (post_) post_([stamp = window_stamp_] { stamp->store(steady_ms()); });
}

void SingleInstance::Open() { DoOrLeave({0, SingleInstanceData::State::kOpen, {}}); }

bool SingleInstance::Take(std::string& line, std::uint64_t& number) {
  if (!listener_.joinable()) return false;
  if (data_->Read(line, number)) return true;
  // Not had now: the listener looks again soon.
  if (data_->StatusOf(0, std::chrono::milliseconds(0)).busy) look_again_.store(true);
  return false;
}

void SingleInstance::Confirm(std::uint64_t number, const std::string& refusal) {
  if (number != 0) DoOrLeave({number, SingleInstanceData::State::kOpen, refusal});
}

void SingleInstance::Close() { DoOrLeave({0, SingleInstanceData::State::kClosed, {}}); }

void SingleInstance::UnlinkNames() {
  event_->unlink();
  data_->unlink();
  lock_->unlink();
}

SingleInstance::~SingleInstance() {
  if (listener_.joinable()) {
    Close();
    stop_.store(true);
    event_->signal();  // reaches the listener whether it waits or announces lines right now
    listener_.join();
    // What the listener could not do yet is waited for a few seconds: the lines still claimed
    // then go back to their starts as this process ends.
    const bool done = RunPending(limits_.exit);
    // The instance that owns the names removes them while it still holds the lock: a start
    // from now on makes fresh ones and becomes the instance.
    exit_cleanup::remove(at_exit_);
    UnlinkNames();
    // A line whose file was opened is never given back (its start would open it again): its
    // answer is left in its slot, for the next holder of the lock to hand on.
    if (!done && ConfirmsPending()) {
      if (exit_note_) exit_note_();
      LeaveAnswers();
    }
  }
}
