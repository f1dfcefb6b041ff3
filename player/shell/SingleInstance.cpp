#include "player/shell/SingleInstance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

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
// n modulo kLines and holds n while the line waits or is claimed (0 once done or withdrawn). Whatever
// the block holds is checked before use: it is shared with every process of the user.
struct SingleInstanceData::Queue {
  std::uint64_t mark;
  std::uint64_t head;   // the oldest line not done yet
  std::uint64_t tail;   // the number the next line gets
  std::uint64_t state;  // a State
  struct Slot {
    std::uint64_t number;
    std::uint64_t claimed;
    char text[kLineSize];
  } slots[kLines];
};

const std::size_t SingleInstanceData::kBlockSize = sizeof(SingleInstanceData::Queue);

namespace {
constexpr std::uint64_t kQueueMark = 0x6f78752d71756575ull;  // "oxu-queu"
// The revision of the queue's layout: a new one whenever Queue changes, so that the names change
// with it (the size alone may stay).
constexpr int kQueueRevision = 2;
// Line numbers stay far below the point where they would wrap.
constexpr std::uint64_t kNumberLimit = 1ull << 62;
}

std::string SingleInstanceData::ObjectName(const std::string& id, const std::string& object) {
  return id + "-v" + std::to_string(kQueueRevision) + "." + std::to_string(kBlockSize) + "-" + object;
}

SingleInstanceData::SingleInstanceData(const std::string& id) : block_(ObjectName(id, "Data-Mapping-File"), kBlockSize) {}

SingleInstanceData::Queue* SingleInstanceData::locked_queue() {
  if (!block_.valid() || !block_.lock()) return nullptr;
  auto* q = reinterpret_cast<Queue*>(block_.data());
  if (q->mark != kQueueMark || q->head == 0 || q->head > q->tail || q->tail - q->head > kLines ||
      q->tail >= kNumberLimit || q->state > static_cast<std::uint64_t>(State::kClosed)) {
    std::memset(block_.data(), 0, kBlockSize);
    q->mark = kQueueMark;
    q->head = q->tail = 1;
  }
  return q;
}

void SingleInstanceData::advance(Queue* q) {
  while (q->head < q->tail && q->slots[q->head % kLines].number != q->head) ++q->head;
}

std::uint64_t SingleInstanceData::Write(const std::string& text) {
  if (text.size() >= kLineSize || text.find('\0') != std::string::npos) return 0;
  Queue* q = locked_queue();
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
  block_.unlock();
  return number;
}

bool SingleInstanceData::Read(std::string& text, std::uint64_t& number) {
  Queue* q = locked_queue();
  if (q == nullptr) return false;
  bool found = false;
  const bool open = q->state == static_cast<std::uint64_t>(State::kOpen);
  for (std::uint64_t n = q->head; open && !found && n < q->tail; ++n) {
    Queue::Slot& slot = q->slots[n % kLines];
    if (slot.number == n && slot.claimed == 0) {
      text.assign(slot.text, strnlen(slot.text, kLineSize));
      slot.claimed = 1;
      number = n;
      found = true;
    }
  }
  block_.unlock();
  return found;
}

void SingleInstanceData::Confirm(std::uint64_t number) {
  Queue* q = locked_queue();
  if (q == nullptr) return;
  Queue::Slot& slot = q->slots[number % kLines];
  if (number != 0 && slot.number == number) slot.number = 0;
  advance(q);
  block_.unlock();
}

SingleInstanceData::Status SingleInstanceData::StatusOf(std::uint64_t number) {
  Queue* q = locked_queue();
  if (q == nullptr) return {Line::kWaiting, State::kClosed, 0, false};
  const Queue::Slot& slot = q->slots[number % kLines];
  Status status{Line::kDone, static_cast<State>(q->state), 0, true};
  if (number >= q->head && slot.number == number) status.line = slot.claimed != 0 ? Line::kClaimed : Line::kWaiting;
  for (std::uint64_t n = q->head; n < q->tail; ++n)
    if (q->slots[n % kLines].number == n && q->slots[n % kLines].claimed == 0) ++status.waiting;
  block_.unlock();
  return status;
}

bool SingleInstanceData::Withdraw(std::uint64_t number, bool claimed) {
  Queue* q = locked_queue();
  if (q == nullptr) return false;
  Queue::Slot& slot = q->slots[number % kLines];
  const bool waiting = number != 0 && q->head <= number && slot.number == number && (claimed || slot.claimed == 0);
  if (waiting) slot.number = 0;
  advance(q);
  block_.unlock();
  return waiting;
}

void SingleInstanceData::SetState(State state) {
  Queue* q = locked_queue();
  if (q == nullptr) return;
  // Lines claimed until now go back: claimed by this player when it closes, or by one before it
  // (that ended without closing) when it opens.
  q->state = static_cast<std::uint64_t>(state);
  for (Queue::Slot& slot : q->slots) slot.claimed = 0;
  block_.unlock();
}

HandOverLimits HandOverLimits::FromEnvironment() {
  HandOverLimits limits;
  // A limit can be made shorter (tests do), never longer.
  const auto shorter = [](const char* variable, std::chrono::milliseconds& limit) {
    const char* text = std::getenv(variable);
    if (text == nullptr || *text == '\0') return;
    char* end = nullptr;
    const long long ms = std::strtoll(text, &end, 10);
    if (*end == '\0' && ms > 0 && ms < limit.count()) limit = std::chrono::milliseconds(ms);
  };
  shorter("OXU_HAND_OVER_LIMIT_MS", limits.hand_over);
  shorter("OXU_START_LIMIT_MS", limits.start);
  return limits;
}

bool SingleInstance::NamesCurrent() const { return lock_->current() && data_->current() && event_->current(); }

bool SingleInstance::Create(const std::string& id, const std::string& commandLine, WakeUp wake, bool privateId,
                            std::function<void()> still_waiting) {
  using Clock = std::chrono::steady_clock;
  const auto started = Clock::now();
  limits_ = HandOverLimits::FromEnvironment();
  // Another try a moment later, while the start limit lasts: a closing player's names are being
  // removed, or made anew by the next start.
  const auto again = [&] {
    event_.reset();
    data_.reset();
    lock_.reset();
    if (Clock::now() >= started + limits_.start) return false;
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
      outcome_ = Outcome::kPlayerClosed;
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
      outcome_ = Outcome::kPlayerClosed;
      break;
    }
    const HandOverResult result = HandOver(commandLine, still_waiting);
    if (result == HandOverResult::kBecame) break;  // the player ended: this start holds its lock now
    // The running player closed before it opened the line: this start takes its place once the
    // names are gone.
    if (result == HandOverResult::kClosed && again()) continue;
    outcome_ = result == HandOverResult::kTaken       ? Outcome::kHandedOver
               : result == HandOverResult::kClosed    ? Outcome::kPlayerClosed
               : result == HandOverResult::kUnchecked ? Outcome::kUnchecked
                                                      : Outcome::kNotTaken;
    if (result == HandOverResult::kUnchecked) refusal_ = data_->refusal();
    break;
  }
  waited_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  if (outcome_ != Outcome::kFirst) {
    event_.reset();
    data_.reset();
    lock_.reset();
    return false;
  }
  event_->drain();  // signals left by starts that found a crashed first instance; their lines wait
  data_->SetState(SingleInstanceData::State::kStarting);  // whatever an instance before it left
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

SingleInstance::HandOverResult SingleInstance::HandOver(const std::string& commandLine,
                                                        const std::function<void()>& still_waiting) {
  using Clock = std::chrono::steady_clock;
  using State = SingleInstanceData::State;
  // A player still starting gets the longer limit; one that has every line in hand has no limit
  // (it opens them once it can: a dialog of it may be open, or it reads large models).
  const auto limit = [this](const SingleInstanceData::Status& status) {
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
  // The queue has room for the starts of a burst; a full one is waited on like a line of its own.
  auto quiet_since = Clock::now();
  std::uint64_t number = 0;
  while ((number = data_->Write(commandLine)) == 0) {
    const SingleInstanceData::Status status = data_->StatusOf(0);
    if (!status.known) return HandOverResult::kUnchecked;
    if (status.state == State::kClosed) return HandOverResult::kClosed;
    if (player_ended()) return NamesCurrent() ? HandOverResult::kBecame : HandOverResult::kClosed;
    if (names_gone()) return HandOverResult::kClosed;
    if (status.waiting == 0) quiet_since = Clock::now();  // all in the player's hands
    if (Clock::now() >= quiet_since + limit(status)) return HandOverResult::kNotTaken;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  event_->signal();
  const auto written = Clock::now();
  quiet_since = written;
  bool said = false;
  for (;;) {
    const SingleInstanceData::Status status = data_->StatusOf(number);
    if (!status.known) return HandOverResult::kUnchecked;
    if (status.line == SingleInstanceData::Line::kDone) return HandOverResult::kTaken;
    if (status.line == SingleInstanceData::Line::kClaimed) {
      quiet_since = Clock::now();
      if (!said && Clock::now() >= written + limits_.hand_over) {
        said = true;
        if (still_waiting) still_waiting();
      }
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
    const bool closed = status.state == State::kClosed;
    if ((closed || Clock::now() >= quiet_since + limit(status)) && data_->Withdraw(number))
      return closed ? HandOverResult::kClosed : HandOverResult::kNotTaken;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void SingleInstance::Listen() {
  while (!stop_.load() && event_->wait() && !stop_.load()) {
    if (wake_) wake_();
  }
}

void SingleInstance::Open() {
  if (!data_ || !listener_.joinable()) return;
  data_->SetState(SingleInstanceData::State::kOpen);
  event_->signal();  // lines added while this player started are taken now
}

bool SingleInstance::Take(std::string& line, std::uint64_t& number) {
  return listener_.joinable() && data_->Read(line, number);
}

void SingleInstance::Confirm(std::uint64_t number) {
  if (listener_.joinable()) data_->Confirm(number);
}

void SingleInstance::Close() {
  if (listener_.joinable()) data_->SetState(SingleInstanceData::State::kClosed);
}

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
    // The instance that owns the names removes them while it still holds the lock: a start
    // from now on makes fresh ones and becomes the instance.
    exit_cleanup::remove(at_exit_);
    UnlinkNames();
  }
}
