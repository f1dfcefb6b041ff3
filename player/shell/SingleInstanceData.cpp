#include "player/shell/SingleInstanceData.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  std::uint64_t doing;         // a PlayerDoing: what holds the player, as its listener last said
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
constexpr int kQueueRevision = 5;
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
  Status status{
      Line::kWaiting, State::kClosed, 0, 0, 0, false, false, Result::kUnknown, {}, PlayerDoing::kNothingKnown};
  std::uint64_t player_start = 0;
  {
    Locked locked(*this, patience);
    const Queue* q = locked.queue;
    if (q == nullptr) {
      status.busy = locked.busy;
      return status;
    }
    const Queue::Slot& slot = q->slots[number % kLines];
    status = {Line::kDone, static_cast<State>(q->state), 0, q->answers, q->player, true, false, Result::kUnknown,
              {},          PlayerDoing::kNothingKnown};
    // Any other value (a block written by someone else) tells nothing.
    if (q->doing <= static_cast<std::uint64_t>(PlayerDoing::kEarlierFiles))
      status.doing = static_cast<PlayerDoing>(q->doing);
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

bool SingleInstanceData::Answer(bool answers, PlayerDoing doing, std::chrono::milliseconds patience) {
  Locked locked(*this, patience);
  if (locked.queue == nullptr) return false;
  if (answers) ++locked.queue->answers;
  locked.queue->doing = static_cast<std::uint64_t>(doing);
  return true;
}
