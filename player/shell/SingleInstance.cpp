#include "player/shell/SingleInstance.h"

#include <cstdio>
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
// n modulo kLines and holds n while the line waits (0 once taken or withdrawn). Whatever the block
// holds is checked before use: it is shared with every process of the user.
struct SingleInstanceData::Queue {
  std::uint64_t mark;
  std::uint64_t head;  // the oldest line not taken yet
  std::uint64_t tail;  // the number the next line gets
  struct Slot {
    std::uint64_t number;
    char text[kLineSize];
  } slots[kLines];
};

const std::size_t SingleInstanceData::kBlockSize = sizeof(SingleInstanceData::Queue);

namespace {
constexpr std::uint64_t kQueueMark = 0x6f78752d71756575ull;  // "oxu-queu"
// Line numbers stay far below the point where they would wrap.
constexpr std::uint64_t kNumberLimit = 1ull << 62;
}

SingleInstanceData::SingleInstanceData(const std::string& id) : block_(id + "-Data-Mapping-File", kBlockSize) {}

SingleInstanceData::Queue* SingleInstanceData::locked_queue() {
  if (!block_.valid() || !block_.lock()) return nullptr;
  auto* q = reinterpret_cast<Queue*>(block_.data());
  if (q->mark != kQueueMark || q->head == 0 || q->head > q->tail || q->tail - q->head > kLines ||
      q->tail >= kNumberLimit) {
    std::memset(block_.data(), 0, kBlockSize);
    q->mark = kQueueMark;
    q->head = q->tail = 1;
  }
  return q;
}

std::uint64_t SingleInstanceData::Write(const std::string& text) {
  if (text.size() >= kLineSize || text.find('\0') != std::string::npos) return 0;
  Queue* q = locked_queue();
  if (q == nullptr) return 0;
  std::uint64_t number = 0;
  if (q->tail - q->head < kLines) {
    number = q->tail++;
    Queue::Slot& slot = q->slots[number % kLines];
    std::memset(slot.text, 0, kLineSize);
    std::memcpy(slot.text, text.data(), text.size());
    slot.number = number;
  }
  block_.unlock();
  return number;
}

bool SingleInstanceData::Read(std::string& text) {
  Queue* q = locked_queue();
  if (q == nullptr) return false;
  bool found = false;
  while (!found && q->head < q->tail) {
    Queue::Slot& slot = q->slots[q->head % kLines];
    if (slot.number == q->head) {  // else withdrawn
      text.assign(slot.text, strnlen(slot.text, kLineSize));
      found = true;
    }
    slot.number = 0;
    ++q->head;
  }
  block_.unlock();
  return found;
}

bool SingleInstanceData::Taken(std::uint64_t number) {
  Queue* q = locked_queue();
  if (q == nullptr) return false;
  const bool taken = q->head > number;
  block_.unlock();
  return taken;
}

bool SingleInstanceData::Withdraw(std::uint64_t number) {
  Queue* q = locked_queue();
  if (q == nullptr) return false;
  Queue::Slot& slot = q->slots[number % kLines];
  const bool waiting = number != 0 && q->head <= number && slot.number == number;
  if (waiting) slot.number = 0;
  block_.unlock();
  return waiting;
}

bool SingleInstance::Create(const std::string& id, const std::string& commandLine, WakeUp wake, bool privateId) {
  data_ = std::make_unique<SingleInstanceData>(id);
  event_ = std::make_unique<platform::NamedEvent>(id + "-Event");
  lock_ = std::make_unique<platform::InstanceLock>(id + "-Instance-Lock");
  if (!event_->valid() || !lock_->valid() || !data_->valid()) {
    for (const std::string* why : {&lock_->refusal(), &data_->refusal(), &event_->refusal()})
      if (refusal_.empty()) refusal_ = *why;
    if (refusal_.empty()) refusal_ = "the instance's objects cannot be made";
    // This start gives up the instance: the objects it made go (the refused one, made by
    // someone else, stays).
    if (event_->created()) event_->unlink();
    if (data_->created()) data_->unlink();
    if (lock_->created()) lock_->unlink();
    event_.reset();
    return false;
  }
  if (!lock_->held()) {
    // A later instance: hand the command line over and end.
    if (commandLine.size() >= SingleInstanceData::kLineSize) {
      too_long_ = true;
    } else {
      not_taken_ = !HandOver(commandLine);
    }
    event_.reset();
    return false;
  }
  event_->drain();  // signals left by starts that found a crashed first instance; their lines wait
  if (privateId) {
    // No other start will ever name this id: the names go now, the objects live while open.
    UnlinkNames();
  } else {
    // The names go however the process ends; the destructor removes them itself.
    at_exit_ = exit_cleanup::add([this] { UnlinkNames(); });
  }
  wake_ = std::move(wake);
  listener_ = std::thread([this] { Listen(); });
  return true;
}

bool SingleInstance::HandOver(const std::string& commandLine) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kHandOverLimit;
  // The queue has room for the starts of a burst; a full one is waited on as well.
  std::uint64_t number = 0;
  while ((number = data_->Write(commandLine)) == 0) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  event_->signal();
  while (!data_->Taken(number)) {
    // A line taken just now cannot be withdrawn: it counts as handed over.
    if (Clock::now() >= deadline) return !data_->Withdraw(number);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void SingleInstance::Listen() {
  // Lines added before this start became the instance (while the one before it ended) are taken
  // first.
  std::string line;
  for (;;) {
    while (!stop_.load() && data_->Read(line)) {
      if (wake_) wake_(line);
    }
    if (stop_.load() || !event_->wait() || stop_.load()) break;
  }
}

void SingleInstance::UnlinkNames() {
  event_->unlink();
  data_->unlink();
  lock_->unlink();
}

SingleInstance::~SingleInstance() {
  if (listener_.joinable()) {
    stop_.store(true);
    event_->signal();  // reaches the listener whether it waits or hands a line over right now
    listener_.join();
    // The instance that owns the names removes them while it still holds the lock: a start
    // from now on makes fresh ones and becomes the instance.
    exit_cleanup::remove(at_exit_);
    UnlinkNames();
  }
}
