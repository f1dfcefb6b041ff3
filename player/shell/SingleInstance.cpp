#include "player/shell/SingleInstance.h"

#include <cstdio>
#include <cstring>
#include <random>

const char* const kPlayerInstanceId = "ce6f8394-71f1-4391-a557-dbf5b1d6abd9";

namespace {
constexpr std::size_t kBlockSize = 256;
}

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

SingleInstanceData::SingleInstanceData(const std::string& id) : block_(id + "-Data-Mapping-File", kBlockSize) {
  if (block_.valid() && block_.lock()) {
    std::memset(block_.data(), 0, kBlockSize);
    block_.unlock();
  }
}

void SingleInstanceData::Write(const std::string& text) {
  if (!block_.valid() || !block_.lock()) return;
  if (text.size() < kBlockSize && text.find('\0') == std::string::npos) {
    std::memset(block_.data(), 0, kBlockSize);
    std::memcpy(block_.data(), text.c_str(), text.size() + 1);
  }
  block_.unlock();
}

std::string SingleInstanceData::Read() {
  if (!block_.valid() || !block_.lock()) return std::string();
  std::string text(block_.data(), strnlen(block_.data(), kBlockSize));
  block_.unlock();
  return text;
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
    if (commandLine.size() >= kBlockSize) {
      too_long_ = true;
      event_.reset();
      return false;
    }
    data_->Write(commandLine);
    event_->signal();
    event_.reset();
    return false;
  }
  event_->drain();  // signals left by starts that found a crashed first instance
  if (privateId) {
    // No other start will ever name this id: the names go now, the objects live while open.
    event_->unlink();
    data_->unlink();
    lock_->unlink();
  }
  wake_ = std::move(wake);
  listener_ = std::thread([this] { Listen(); });
  return true;
}

void SingleInstance::Listen() {
  while (event_->wait()) {
    if (stop_.load()) break;
    std::string line = data_->Read();
    if (wake_) wake_(line);
  }
}

SingleInstance::~SingleInstance() {
  if (listener_.joinable()) {
    stop_.store(true);
    event_->signal();  // reaches the listener whether it waits or hands a line over right now
    listener_.join();
    // The instance that owns the names removes them while it still holds the lock: a start
    // from now on makes fresh ones and becomes the instance.
    event_->unlink();
    data_->unlink();
    lock_->unlink();
  }
}
