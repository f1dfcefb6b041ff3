#include "player/shell/SingleInstance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <unistd.h>

#include <algorithm>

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

// The shared block: lines are numbered from 1 in the order they were added; the slot of line n is
// n modulo kLines and holds n while the line waits or is claimed (0 once done or withdrawn). The
// answer for a line done is kept in result n modulo kResults until a later line's takes its place.
// Whatever the block holds is checked before use: it is shared with every process of the user.
struct SingleInstanceData::Queue {
  std::uint64_t mark;
  std::uint64_t head;          // the oldest line not done yet
  std::uint64_t tail;          // the number the next line gets
  std::uint64_t state;         // a State
  std::uint64_t player;        // the player's process
  std::uint64_t player_start;  // and when it started (clock ticks after boot)
  std::uint64_t answers;       // how often its listener looked
  struct Slot {
    std::uint64_t number;
    std::uint64_t claimed;  // a Claim
    char text[kLineSize];   // the line; for an answer left without the lock, the reason of a refusal
  } slots[kLines];
  struct Result {
    std::uint64_t number;
    std::uint64_t refused;
    char reason[kLineSize];
  } results[kResults];
};

const std::size_t SingleInstanceData::kBlockSize = sizeof(SingleInstanceData::Queue);

namespace {
// Who holds a line. A player that ends while another process holds the lock leaves its answer in
// the slot (the only field it writes without the lock, atomically, after the slot's text).
enum Claim : std::uint64_t { kUnclaimed = 0, kClaimed = 1, kLeftOpened = 2, kLeftRefused = 3 };
std::uint64_t claim_of(const std::uint64_t& claimed) { return __atomic_load_n(&claimed, __ATOMIC_ACQUIRE); }
constexpr std::uint64_t kQueueMark = 0x6f78752d71756575ull;  // "oxu-queu"
// The revision of the queue's layout: a new one whenever Queue changes, so that the names change
// with it (the size alone may stay).
constexpr int kQueueRevision = 4;
// Line numbers stay far below the point where they would wrap.
constexpr std::uint64_t kNumberLimit = 1ull << 62;

// When process `pid` started (clock ticks after boot; field 22 of its stat), 0 when there is no
// such process: with its number, it names one process for good.
std::uint64_t process_start(std::uint64_t pid) {
  if (pid == 0 || pid > 0x7fffffffu) return 0;
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
  if (f == nullptr) return 0;
  char text[1024];
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  const char* at = std::strrchr(text, ')');  // the name may hold blanks and parentheses
  if (at == nullptr) return 0;
  // Fields 3 to 21 come before the start time.
  for (int field = 2; field < 22 && at != nullptr; ++field) at = std::strchr(at + 1, ' ');
  return at != nullptr ? std::strtoull(at + 1, nullptr, 10) : 0;
}

// `text` cut to fit a slot of the block with its NUL, never inside a character of several bytes.
std::string fitted(const std::string& text, std::size_t size) {
  if (text.size() < size) return text;
  std::size_t end = size - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}
}  // namespace

std::string SingleInstanceData::ObjectName(const std::string& id, const std::string& object) {
  return id + "-v" + std::to_string(kQueueRevision) + "." + std::to_string(kBlockSize) + "-" + object;
}

SingleInstanceData::SingleInstanceData(const std::string& id)
    : block_(ObjectName(id, "Data-Mapping-File"), kBlockSize) {}

// The queue held for one call: this process's mutex, then the block's lock, each waited for at
// most the call's patience; the queue is laid out anew when it is not one (a new block, or one of
// another layout). queue is null when either was not had (busy when held elsewhere too long).
class SingleInstanceData::Locked {
 public:
  Locked(SingleInstanceData& data, std::chrono::milliseconds patience) : data_(data) {
    if (!data.block_.valid()) return;
    const auto until = std::chrono::steady_clock::now() + patience;
    owns_ = patience.count() <= 0 ? data.threads_.try_lock() : data.threads_.try_lock_until(until);
    if (!owns_) {
      busy = true;
      return;
    }
    const auto left =
        std::max(std::chrono::milliseconds(0),
                 std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
    const platform::SharedBlock::Lock lock = data.block_.lock(left);
    busy = lock == platform::SharedBlock::Lock::kBusy;
    if (lock != platform::SharedBlock::Lock::kHeld) return;
    auto* q = reinterpret_cast<Queue*>(data.block_.data());
    if (q->mark != kQueueMark || q->head == 0 || q->head > q->tail || q->tail - q->head > kLines ||
        q->tail >= kNumberLimit || q->state > static_cast<std::uint64_t>(State::kClosed)) {
      std::memset(data.block_.data(), 0, kBlockSize);
      q->mark = kQueueMark;
      q->head = q->tail = 1;
    }
    SingleInstanceData::settle(q);
    queue = q;
  }
  ~Locked() {
    if (queue != nullptr) data_.block_.unlock();
    if (owns_) data_.threads_.unlock();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  Queue* queue = nullptr;
  bool busy = false;

 private:
  SingleInstanceData& data_;
  bool owns_ = false;
};

void SingleInstanceData::advance(Queue* q) {
  while (q->head < q->tail && q->slots[q->head % kLines].number != q->head) ++q->head;
}

namespace {
// The answer for line `number`: opened, or refused and why.
template <typename Result>
void record(Result& result, std::uint64_t number, const std::string& refusal, std::size_t size) {
  const std::string reason = fitted(refusal, size);
  std::memset(result.reason, 0, size);
  std::memcpy(result.reason, reason.data(), reason.size());
  result.refused = refusal.empty() ? 0 : 1;
  result.number = number;
}
}  // namespace

void SingleInstanceData::settle(Queue* q) {
  bool left = false;
  for (std::uint64_t n = q->head; n < q->tail; ++n) {
    Queue::Slot& slot = q->slots[n % kLines];
    const std::uint64_t claim = claim_of(slot.claimed);
    if (slot.number != n || (claim != kLeftOpened && claim != kLeftRefused)) continue;
    const std::string reason =
        claim == kLeftRefused ? std::string(slot.text, strnlen(slot.text, kLineSize)) : std::string();
    record(q->results[n % kResults], n, claim == kLeftRefused && reason.empty() ? "no reason given" : reason,
           kLineSize);
    __atomic_store_n(&slot.claimed, kUnclaimed, __ATOMIC_RELAXED);
    slot.number = 0;
    left = true;
  }
  if (left) advance(q);
}

bool SingleInstanceData::LeaveAnswer(std::uint64_t number, const std::string& refusal) {
  if (!block_.valid() || number == 0) return false;
  auto* q = reinterpret_cast<Queue*>(block_.data());
  Queue::Slot& slot = q->slots[number % kLines];
  // No other process touches a line claimed by this one while it lives: the check holds until the
  // answer is in place.
  if (__atomic_load_n(&slot.number, __ATOMIC_ACQUIRE) != number || claim_of(slot.claimed) != kClaimed) return false;
  if (!refusal.empty()) {
    const std::string reason = fitted(refusal, kLineSize);
    std::memset(slot.text, 0, kLineSize);
    std::memcpy(slot.text, reason.data(), reason.size());
  }
  __atomic_store_n(&slot.claimed, refusal.empty() ? kLeftOpened : kLeftRefused, __ATOMIC_RELEASE);
  return true;
}

std::uint64_t SingleInstanceData::Write(const std::string& text, std::chrono::milliseconds patience) {
  if (text.size() >= kLineSize || text.find('\0') != std::string::npos) return 0;
  Locked locked(*this, patience);
  Queue* q = locked.queue;
  if (q == nullptr) return 0;
  std::uint64_t number = 0;
  if (q->tail - q->head < kLines && q->state != static_cast<std::uint64_t>(State::kClosed)) {
    number = q->tail++;
    Queue::Slot& slot = q->slots[number % kLines];
    std::memset(slot.text, 0, kLineSize);
    std::memcpy(slot.text, text.data(), text.size());
    slot.claimed = 0;
    slot.number = number;
  }
  return number;
}

bool SingleInstanceData::Read(std::string& text, std::uint64_t& number, std::chrono::milliseconds patience) {
  Locked locked(*this, patience);
  Queue* q = locked.queue;
  if (q == nullptr || q->state != static_cast<std::uint64_t>(State::kOpen)) return false;
  for (std::uint64_t n = q->head; n < q->tail; ++n) {
    Queue::Slot& slot = q->slots[n % kLines];
    if (slot.number == n && claim_of(slot.claimed) == kUnclaimed) {
      text.assign(slot.text, strnlen(slot.text, kLineSize));
      slot.claimed = kClaimed;
      number = n;
      return true;
    }
  }
  return false;
}

bool SingleInstanceData::Confirm(std::uint64_t number, const std::string& refusal, std::chrono::milliseconds patience) {
  Locked locked(*this, patience);
  Queue* q = locked.queue;
  if (q == nullptr) return false;
  Queue::Slot& slot = q->slots[number % kLines];
  if (number != 0 && slot.number == number) {
    record(q->results[number % kResults], number, refusal, kLineSize);
    slot.number = 0;
  }
  advance(q);
  return true;
}

SingleInstanceData::Status SingleInstanceData::StatusOf(std::uint64_t number, std::chrono::milliseconds patience) {
  Status status{Line::kWaiting, State::kClosed, 0, 0, 0, false, false, Result::kUnknown, {}};
  std::uint64_t player_start = 0;
  {
    Locked locked(*this, patience);
    const Queue* q = locked.queue;
    if (q == nullptr) {
      status.busy = locked.busy;
      return status;
    }
    const Queue::Slot& slot = q->slots[number % kLines];
    status = {Line::kDone, static_cast<State>(q->state), 0, q->answers, q->player, true, false, Result::kUnknown, {}};
    player_start = q->player_start;
    if (number >= q->head && slot.number == number)
      status.line = claim_of(slot.claimed) != kUnclaimed ? Line::kClaimed : Line::kWaiting;
    for (std::uint64_t n = q->head; n < q->tail; ++n)
      if (q->slots[n % kLines].number == n && claim_of(q->slots[n % kLines].claimed) == kUnclaimed) ++status.waiting;
    const Queue::Result& result = q->results[number % kResults];
    if (status.line == Line::kDone && number != 0 && result.number == number) {
      status.result = result.refused != 0 ? Result::kRefused : Result::kOpened;
      status.refusal.assign(result.reason, strnlen(result.reason, kLineSize));
    }
  }
  // A player that has ended is not named: its number may be another process's by now.
  if (status.player != 0 && (player_start == 0 || process_start(status.player) != player_start)) status.player = 0;
  return status;
}

bool SingleInstanceData::Withdraw(std::uint64_t number, bool claimed, std::chrono::milliseconds patience) {
  Locked locked(*this, patience);
  Queue* q = locked.queue;
  if (q == nullptr) return false;
  Queue::Slot& slot = q->slots[number % kLines];
  const std::uint64_t claim = claim_of(slot.claimed);
  const bool waiting =
      number != 0 && q->head <= number && slot.number == number && (claimed ? claim <= kClaimed : claim == kUnclaimed);
  if (waiting) slot.number = 0;
  advance(q);
  return waiting;
}

bool SingleInstanceData::SetState(State state, std::chrono::milliseconds patience) {
  Locked locked(*this, patience);
  Queue* q = locked.queue;
  if (q == nullptr) return false;
  // Lines claimed until now go back: claimed by this player when it closes, or by one before it
  // (that ended without closing) when it starts.
  q->state = static_cast<std::uint64_t>(state);
  if (state == State::kStarting) {
    q->player = static_cast<std::uint64_t>(getpid());
    q->player_start = process_start(q->player);
  }
  for (Queue::Slot& slot : q->slots)
    if (claim_of(slot.claimed) == kClaimed) slot.claimed = kUnclaimed;
  return true;
}

bool SingleInstanceData::Answer(std::chrono::milliseconds patience) {
  Locked locked(*this, patience);
  if (locked.queue == nullptr) return false;
  ++locked.queue->answers;
  return true;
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
  void say(StartWait wait, bool in_hand, std::uint64_t player) {
    const auto now = Clock::now();
    if (!say_ || now < started_ + limits_.hand_over) return;
    const bool changed = !said_ || wait != last_ || in_hand != in_hand_;
    if (said_ && now < said_at_ + (changed ? limits_.hand_over : limits_.notes)) return;
    said_ = true;
    last_ = wait;
    in_hand_ = in_hand;
    said_at_ = now;
    say_({wait, std::chrono::duration_cast<std::chrono::milliseconds>(now - started_), player, in_hand});
  }

 private:
  const HandOverLimits& limits_;
  const std::function<void(const StartNote&)>& say_;
  const Clock::time_point started_;
  bool said_ = false;
  StartWait last_ = StartWait::kInHand;
  bool in_hand_ = false;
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
    event_.reset();
    data_.reset();
    lock_.reset();
    if (Clock::now() >= started + limits_.start || stopped()) return false;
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

SingleInstance::HandOverResult SingleInstance::HandOver(const std::string& commandLine, const StartHooks& hooks) {
  using Clock = std::chrono::steady_clock;
  using State = SingleInstanceData::State;
  using Status = SingleInstanceData::Status;
  using Line = SingleInstanceData::Line;
  const auto started = Clock::now();
  const auto stopped = [&hooks] { return hooks.stopped && hooks.stopped(); };
  // A player still starting gets the longer limit; one that has every line in hand has no limit
  // (it opens them once it can: a dialog of it may be open, or it reads large models).
  const auto limit = [this](const Status& status) {
    return status.state == State::kStarting ? limits_.start : limits_.hand_over;
  };
  // The player has ended when its lock can be taken; this start then holds it and becomes the
  // player, if the names still lead to what it opened.
  const auto player_ended = [this] { return lock_->try_take(); };
  // The names are checked now and then: a closing player removes them.
  auto next_look = Clock::now() + std::chrono::milliseconds(100);
  const auto names_gone = [this, &next_look] {
    if (Clock::now() < next_look) return false;
    next_look = Clock::now() + std::chrono::milliseconds(100);
    return !NamesCurrent();
  };
  // Whether the player answers: its listener is woken now and then and counts each look while
  // its window's thread runs; one that has not looked for the hand-over limit does not answer (it
  // is busy, stopped or hangs).
  std::uint64_t answers = 0;
  auto answered_at = Clock::now(), next_wake = Clock::now();
  const auto answering = [&](const Status& status) {
    const auto now = Clock::now();
    if (status.player != 0) player_ = status.player;
    if (status.answers != answers) {
      answers = status.answers;
      answered_at = now;
    }
    if (now >= next_wake) {
      event_->signal();
      next_wake = now + std::max(std::chrono::milliseconds(20), limits_.hand_over / 4);
    }
    return now < answered_at + limits_.hand_over;
  };
  WaitNotes notes(limits_, hooks.note, started);
  // What the start waits for, as it stands, when the wait can last longer than the hand-over
  // limit: a player still starting, a line in the player's hands, a queue whose lines are all in
  // its hands. Any other wait ends at that limit, and its end is said.
  const auto say = [&](const Status& status, bool answers_now, bool in_hand, bool all_in_hand) {
    if (status.state != State::kStarting && !in_hand && !all_in_hand) return;
    StartWait wait = StartWait::kQueueFull;
    if (!answers_now) {
      wait = StartWait::kNotAnswering;
    } else if (status.state == State::kStarting) {
      wait = StartWait::kStarting;
    } else if (in_hand) {
      wait = StartWait::kInHand;
    }
    notes.say(wait, in_hand, status.player);
  };
  // The queue has room for the starts of a burst; a full one is waited on like a line of its own.
  auto quiet_since = Clock::now();
  std::uint64_t number = 0;
  while ((number = data_->Write(commandLine)) == 0) {
    if (stopped()) return HandOverResult::kStopped;
    const Status status = data_->StatusOf(0);
    if (player_ended()) return NamesCurrent() ? HandOverResult::kBecame : HandOverResult::kClosed;
    if (status.busy) {
      notes.say(StartWait::kBlockBusy, false, 0);
      continue;
    }
    if (!status.known) {
      refusal_ = data_->refusal();
      return HandOverResult::kUnchecked;
    }
    if (status.state == State::kClosed) return HandOverResult::kClosed;
    if (names_gone()) return HandOverResult::kClosed;
    const bool answers_now = answering(status);
    if (status.waiting == 0) quiet_since = Clock::now();  // all in the player's hands
    say(status, answers_now, false, status.waiting == 0);
    if (Clock::now() >= quiet_since + limit(status))
      return answers_now ? HandOverResult::kNotTaken : HandOverResult::kNotAnswering;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  line_written_ = true;
  event_->signal();
  quiet_since = Clock::now();
  answered_at = Clock::now();
  for (;;) {
    if (stopped()) {
      // Taken back while it waits; once claimed, the player may still open it.
      if (data_->Withdraw(number)) return HandOverResult::kStopped;
      const Status status = data_->StatusOf(number);
      return status.known && status.line == Line::kDone ? Finished(status) : HandOverResult::kStoppedInHand;
    }
    const Status status = data_->StatusOf(number);
    bool answers_now = true;
    if (status.busy) {
      notes.say(StartWait::kBlockBusy, false, 0);
    } else if (!status.known) {
      refusal_ = data_->refusal();
      return HandOverResult::kUnchecked;
    } else if (status.line == Line::kDone) {
      return Finished(status);
    } else {
      answers_now = answering(status);
      const bool in_hand = status.line == Line::kClaimed;
      if (in_hand) quiet_since = Clock::now();
      say(status, answers_now, in_hand, false);
    }
    if (player_ended()) {
      // Whatever the ended player had in hand is taken back.
      if (NamesCurrent() && data_->Withdraw(number, true)) return HandOverResult::kBecame;
      if (data_->Withdraw(number)) return HandOverResult::kClosed;
      // A removed lock, and the line in the hands of the player that made the names anew: the
      // lock the name leads to now is the one to watch.
      lock_ = std::make_unique<platform::InstanceLock>(lock_name_);
      if (!lock_->valid()) return HandOverResult::kClosed;
      // No player lives at all: the line is taken back, and this start starts again.
      if (lock_->held() && lock_->current() && data_->Withdraw(number, true)) return HandOverResult::kClosed;
    } else if (names_gone() && data_->Withdraw(number)) {
      return HandOverResult::kClosed;
    }
    const bool closed = status.known && status.state == State::kClosed;
    if (status.known && (closed || Clock::now() >= quiet_since + limit(status)) && data_->Withdraw(number)) {
      if (closed) return HandOverResult::kClosed;
      return answers_now ? HandOverResult::kNotTaken : HandOverResult::kNotAnswering;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
      if (WindowAlive() && !data_->Answer()) done = false;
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

void SingleInstance::SetWindowThread(std::function<void(std::function<void()>)> post) {
  std::lock_guard<std::mutex> guard(window_lock_);
  post_ = std::move(post);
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
