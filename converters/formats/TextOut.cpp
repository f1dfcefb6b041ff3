#include "converters/formats/TextOut.h"

#include "foundation/ParallelTasks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace oxu::formats {

namespace {

__extension__ typedef unsigned __int128 u128;

// The six decimals of f (0 <= f < 1) rounded as printf rounds: to nearest, ties to even, from
// the exact binary value. The result may be 1000000 (carry into the integer part).
std::uint32_t six_decimals(double f) {
  std::uint64_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const int exp = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
  if (exp == 0 && frac == 0) return 0;
  const std::uint64_t m = exp == 0 ? frac : frac | (std::uint64_t{1} << 52);
  const int shift = exp == 0 ? 1074 : 1075 - exp;  // f = m / 2^shift, shift >= 53 as f < 1
  if (shift >= 127) return 0;  // below 2^-74: far under half a millionth
  const u128 p = static_cast<u128>(m) * 1000000u;  // below 2^73
  std::uint64_t q = static_cast<std::uint64_t>(p >> shift);
  const u128 rem = p & ((static_cast<u128>(1) << shift) - 1);
  const u128 half = static_cast<u128>(1) << (shift - 1);
  q += static_cast<std::uint64_t>(rem > half) | (static_cast<std::uint64_t>(rem == half) & q);
  return static_cast<std::uint32_t>(q);
}

}  // namespace

char* format_lf_other(char* dst, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int exp = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
  if (exp < 1023 + 44) {
    // The sign is written at once and taken back when there is none.
    *dst = '-';
    char* end = dst + (bits >> 63);
    // Below 2^44 (format_lf() itself takes 4 and more) the value in millionths, m * 10^6 /
    // 2^shift, needs 128 bits on the way; from 2^74 on, m * 10^6 < 2^73 is under half a millionth.
    const std::uint64_t m = exp == 0 ? frac : frac | (std::uint64_t{1} << 52);
    const int shift = exp == 0 ? 1074 : 1075 - exp;
    std::uint64_t q = 0;
    if (shift < 74) {
      const u128 p = static_cast<u128>(m) * 1000000u;
      q = static_cast<std::uint64_t>(p >> shift);
      const u128 rem = p & ((static_cast<u128>(1) << shift) - 1);
      const u128 half = static_cast<u128>(1) << (shift - 1);
      q += static_cast<std::uint64_t>(rem > half) | (static_cast<std::uint64_t>(rem == half) & q);
    }
    return digits::whole_and_decimals(end, q / 1000000, static_cast<std::uint32_t>(q % 1000000));
  }
  if (!std::isfinite(value)) {
    // printf spells these "nan", "-nan", "inf" and "-inf".
    if (std::signbit(value)) *dst++ = '-';
    std::memcpy(dst, std::isnan(value) ? "nan" : "inf", 3);
    return dst + 3;
  }
  const double a = std::fabs(value);
  if (a < 9007199254740992.0) {
    // Below 2^53 the integer part and the fraction split exactly; only the fraction is rounded.
    std::uint64_t whole = static_cast<std::uint64_t>(a);
    std::uint32_t decimals = six_decimals(a - static_cast<double>(whole));
    if (decimals == 1000000) ++whole, decimals = 0;
    char* end = dst;
    if (std::signbit(value)) *end++ = '-';
    end = std::to_chars(end, end + 24, whole).ptr;
    *end++ = '.';
    for (int i = 5; i >= 0; --i, decimals /= 10) end[i] = static_cast<char>('0' + decimals % 10);
    return end + 6;
  }
  return std::to_chars(dst, dst + kMaxLf, value, std::chars_format::fixed, 6).ptr;
}

void append_lf(std::string& out, double value) {
  char tmp[kMaxLf];
  out.append(tmp, format_value(tmp, value));
}

void append_d(std::string& out, int value) {
  char tmp[16];
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, value);
  out.append(tmp, res.ptr);
}

// ---- blocks and their formatting ----

namespace {

// Longest "%lf" text of a value below 2^53: the sign, 16 digits, the point and six decimals.
constexpr std::size_t kMaxSmallLf = 24;
// Full blocks written by the writing thread itself before a file takes worker threads.
constexpr int kBlocksBeforeThreads = 2;

std::atomic<int> g_formatThreads{-1};

}  // namespace

void set_format_threads(int threads) { g_formatThreads.store(threads < 0 ? -1 : std::min(threads, 64)); }

int format_threads() {
  const int set = g_formatThreads.load();
  if (set >= 0) return set;
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus <= 1 ? 0 : static_cast<int>(std::min(cpus - 1, 4u));
}

struct TextOut::Block {
  std::unique_ptr<char[]> text{new char[kCapacity]};
  std::unique_ptr<Number[]> numbers{new Number[kNumbers]};
  std::size_t length = 0;  // bytes of text
  std::size_t count = 0;   // numbers
  // The finished bytes: the text with every number's "%lf" text in its place.
  std::unique_ptr<char[]> out;
  std::size_t outCapacity = 0;
  std::size_t outLength = 0;

  const char* bytes() const { return out.get(); }
  std::size_t size() const { return outLength; }

  // Formats the numbers into their places.
  void render() {
    const std::size_t need = bound();
    if (need > outCapacity) {
      out.reset(new char[need]);
      outCapacity = need;
    }
    outLength = render_to(out.get());
  }

  std::size_t bound() const {
    std::size_t need = length + count * kMaxSmallLf;
    for (std::size_t i = 0; i < count; ++i)
      if (!(std::fabs(numbers[i].value) < 9007199254740992.0)) need += kMaxLf - kMaxSmallLf;
    return need;
  }

  std::size_t render_to(char* dst) const {
    char* o = dst;
    const char* t = text.get();
    std::size_t from = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = numbers[i].at;
      std::memcpy(o, t + from, at - from);
      o = format_value(o + (at - from), numbers[i].value);
      from = at;
    }
    std::memcpy(o, t + from, length - from);
    o += length - from;
    return static_cast<std::size_t>(o - dst);
  }
};


namespace {

// Writes bytes whole; false when the file took no more.
bool write_all(StagedFile& file, const char* bytes, std::size_t n) {
  return file.is_open() && file.write(bytes, n);
}

}  // namespace

// Worker threads format the blocks handed on; one writer thread writes them in their order. At
// most `limit_` blocks are in flight: handing on another waits for the writer.
class TextOut::Pipeline {
 public:
  Pipeline(TextOut& out, std::atomic<bool>& failed, int workers)
      : out_(out), failed_(failed), limit_(static_cast<std::size_t>(workers) + 1) {
    try {
      writer_ = std::thread([this] { write_loop(); });
      for (int w = 0; w < workers; ++w) workers_.emplace_back([this] { work_loop(); });
    } catch (...) {
      finish();
      throw;
    }
  }
  ~Pipeline() { finish(); }

  // Queues a full block for formatting and writing; returns an empty block to fill next.
  std::unique_ptr<Block> hand_on(std::unique_ptr<Block> block) {
    std::unique_ptr<Block> next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      room_.wait(lock, [this] { return queue_.size() < limit_; });
      queue_.push_back(Slot{std::move(block), kWaiting});
      if (!spare_.empty()) {
        next = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    work_.notify_one();
    return next != nullptr ? std::move(next) : std::make_unique<Block>();
  }

  // Formats and writes every block handed on, then ends the threads.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    written_.notify_all();
    for (std::thread& t : workers_)
      if (t.joinable()) t.join();
    if (writer_.joinable()) writer_.join();
  }

 private:
  enum State { kWaiting, kFormatting, kFormatted };
  struct Slot {
    std::unique_ptr<Block> block;
    State state;
  };

  Slot* first_waiting() {
    for (Slot& s : queue_)
      if (s.state == kWaiting) return &s;
    return nullptr;
  }

  void work_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Slot* slot = nullptr;
      work_.wait(lock, [&] { return (slot = first_waiting()) != nullptr || stopping_; });
      if (slot == nullptr) return;
      // The slot stays in the queue (and in place) until it is formatted and written.
      slot->state = kFormatting;
      Block* block = slot->block.get();
      lock.unlock();
      block->render();
      lock.lock();
      slot->state = kFormatted;
      written_.notify_one();
    }
  }

  void write_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      written_.wait(lock, [this] {
        return (!queue_.empty() && queue_.front().state == kFormatted) || (stopping_ && queue_.empty());
      });
      if (queue_.empty()) return;
      Block* block = queue_.front().block.get();
      lock.unlock();
      if (!failed_.load() && !out_.put(block->bytes(), block->size())) failed_.store(true);
      lock.lock();
      spare_.push_back(std::move(queue_.front().block));
      queue_.pop_front();
      room_.notify_one();
    }
  }

  TextOut& out_;
  std::atomic<bool>& failed_;
  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable work_, written_, room_;
  std::deque<Slot> queue_;  // blocks handed on, in file order
  std::vector<std::unique_ptr<Block>> spare_;
  bool stopping_ = false;
  std::thread writer_;
  std::vector<std::thread> workers_;
};

TextOut::TextOut()
    : block_(std::make_unique<Block>()), buf_(block_->text.get()), capacity_(kCapacity),
      block_numbers_(block_->numbers.get()) {}

TextOut::TextOut(InMemory) : memory_(true) {}

void TextOut::make_room(std::size_t n) {
  if (!memory_) {
    flush();
    return;
  }
  const std::size_t want = std::max(std::max<std::size_t>(2 * capacity_, 4096), pos_ + n);
  std::unique_ptr<char[]> grown(new char[want]);
  if (pos_ > 0) std::memcpy(grown.get(), buf_, pos_);
  memory_text_ = std::move(grown);
  buf_ = memory_text_.get();
  capacity_ = want;
}

TextOut::~TextOut() {
  // A file handed to close_later() was meant to be kept: it is waited for, not dropped.
  if (closedLater_) close();
  discard();
}

bool TextOut::open(const std::string& path, bool compressed) {
  if (memory_) return false;
  close();
  pos_ = 0;
  count_ = 0;
  blocks_ = 0;
  failed_.store(false);
  gzip_.reset();
  {
    std::lock_guard<std::mutex> lock(markMutex_);
    handed_ = 0;
    written_.store(0);
    nextMark_.store(~std::uint64_t{0});
    marks_.clear();
    reached_ = 0;
  }
  cutError_.clear();
  // A compressed file is written plain under its temporary name, its member made here.
  if (!file_.open(path, false)) return false;
  if (compressed) {
    try {
      gzip_ = std::make_unique<ParallelGzip>([this](const char* b, std::size_t n) { return write_all(file_, b, n); });
    } catch (const std::exception&) {
      file_.abort();
      return false;
    }
  }
  return true;
}

bool TextOut::put(const char* bytes, std::size_t n) {
  if (!(gzip_ != nullptr ? gzip_->write(bytes, n) : write_all(file_, bytes, n))) return false;
  advance(1);
  return true;
}

bool TextOut::put(std::span<const std::string_view> pieces) {
  if (gzip_ == nullptr) {
    if (!file_.is_open() || !file_.write(pieces)) return false;
  } else {
    for (const std::string_view piece : pieces)
      if (!gzip_->write(piece.data(), piece.size())) return false;
  }
  advance(pieces.size());
  return true;
}

void TextOut::advance(std::size_t items) {
  const std::uint64_t now = written_.fetch_add(items) + items;
  if (now >= nextMark_.load()) reach_marks(now);
}

void TextOut::reach_marks(std::uint64_t put) {
  std::lock_guard<std::mutex> lock(markMutex_);
  for (; reached_ < marks_.size() && marks_[reached_].items <= put; ++reached_)
    marks_[reached_].at = gzip_ != nullptr ? gzip_->mark() : file_.size();
  nextMark_.store(reached_ < marks_.size() ? marks_[reached_].items : ~std::uint64_t{0});
}

std::size_t TextOut::mark() {
  if (memory_) return 0;
  flush();
  std::size_t index;
  {
    std::lock_guard<std::mutex> lock(markMutex_);
    index = marks_.size();
    marks_.push_back(Mark{handed_});
    if (reached_ == index) nextMark_.store(handed_);
  }
  // Everything handed on is written already: the writers are idle, and the mark is reached here.
  const std::uint64_t put = written_.load();
  if (put >= handed_) reach_marks(put);
  return index;
}

std::size_t TextOut::marks_written() {
  if (closedLater_) close();
  finish_blocks();
  if (gzip_ != nullptr) gzip_->settle();
  std::lock_guard<std::mutex> lock(markMutex_);
  return gzip_ != nullptr ? std::min(reached_, gzip_->marks_reached()) : reached_;
}

long long TextOut::close_at(std::size_t mark) {
  if (closedLater_) close();
  finish_blocks();
  if (!file_.is_open()) return -1;
  // A compressed file's pieces still being deflated may yet fail: their outcome decides whether
  // the file is whole.
  if (gzip_ != nullptr) gzip_->settle();
  const bool failed = failed_.load() || (gzip_ != nullptr && gzip_->failed());
  bool whole;
  long long last;
  {
    std::lock_guard<std::mutex> lock(markMutex_);
    whole = !failed && !marks_.empty() && mark + 1 >= marks_.size() && marks_.back().items == handed_;
    last = static_cast<long long>(marks_.size()) - 1;
  }
  // Nothing after the last mark, and no failure: the file is closed as it stands.
  if (whole) return close_now() ? last : -1;
  if (failed) cutError_ = path() + ": write failed";
  // The reason of a failure of what is cut off, before the cut forgets it.
  auto cut = [this](std::size_t size) {
    if (file_.failed()) cutError_ = file_.error();
    return file_.cut(size);
  };
  long long at = -1;
  {
    std::lock_guard<std::mutex> lock(markMutex_);
    if (reached_ > 0) {
      const std::size_t upTo = std::min(mark, reached_ - 1);
      if (gzip_ != nullptr)
        at = gzip_->finish_at(upTo, [&](unsigned long long offset) { return cut(static_cast<std::size_t>(offset)); });
      else if (cut(marks_[upTo].at))
        at = static_cast<long long>(upTo);
    }
  }
  if (at < 0 && file_.failed()) cutError_.clear();
  gzip_.reset();
  failed_.store(at < 0);
  if (!close_now()) return -1;
  return at;
}

void TextOut::close_later() {
  if (closedLater_ || memory_) return;
  closedLater_ = true;
  try {
    closer_ = std::thread([this] { closed_ = close_now(); });
  } catch (const std::system_error&) {
    closed_ = close_now();
  }
}

bool TextOut::wait_closed() {
  close();
  return !failed_.load();
}

bool TextOut::join_closer() {
  closer_.join();
  // The closing thread belongs to no output run: the run of this thread takes the file's
  // outcome, the file committed or the failure.
  if (closed_) {
    if (OutputRun* run = OutputRun::active()) run->note(file_.disk_path());
  } else if (failed_.load()) {
    OutputRun::note_write_failure();
  }
  return closed_;
}

std::string TextOut::name() const {
  const std::string p = path();
  const auto at = p.find_last_of('/');
  return at == std::string::npos ? p : p.substr(at + 1);
}

void TextOut::write_here() {
  block_->render();
  if (!failed_.load() && !put(block_->bytes(), block_->size())) failed_.store(true);
}

void TextOut::flush() {
  if (memory_ || (pos_ == 0 && count_ == 0)) return;  // a text in memory stays as it is
  settle();  // the ranges written before go first
  block_->length = pos_;
  block_->count = count_;
  pos_ = 0;
  count_ = 0;
  if (!file_.is_open()) return;  // nothing to write to: the text is dropped
  ++handed_;
  if (pipeline_ == nullptr && ++blocks_ > kBlocksBeforeThreads) {
    const int threads = format_threads();
    if (threads > 0) {
      try {
        pipeline_ = std::make_unique<Pipeline>(*this, failed_, threads);
      } catch (const std::exception&) {
        pipeline_.reset();  // no threads to be had: this thread goes on alone
      }
    }
  }
  if (pipeline_ == nullptr) {
    write_here();
    return;
  }
  hand_on();
}

void TextOut::hand_on() {
  block_ = pipeline_->hand_on(std::move(block_));
  buf_ = block_->text.get();
  block_numbers_ = block_->numbers.get();
}

bool TextOut::close() {
  if (!closedLater_) return close_now();
  closedLater_ = false;
  return closer_.joinable() ? join_closer() : closed_;
}

void TextOut::finish_blocks() {
  flush();
  settle();
  if (pipeline_ != nullptr) {
    pipeline_->finish();
    pipeline_.reset();
  }
  blocks_ = 0;
}

bool TextOut::close_now() {
  finish_blocks();
  // The member's last piece and its end go out on closing: a failure then fails the file too.
  if (gzip_ != nullptr) {
    if (!gzip_->finish()) failed_.store(true);
    gzip_.reset();
  }
  if (!file_.is_open()) return false;
  // The last buffered bytes go out on closing: a failure then fails the file too. A file that
  // failed never takes its final name.
  if (failed_.load()) {
    file_.abort();
    OutputRun::note_write_failure();
    return false;
  }
  if (!file_.commit()) {
    failed_.store(true);
    return false;
  }
  return true;
}

void TextOut::discard() {
  if (memory_) return;
  // A file closed on a thread of its own goes too, under its final name when it took it.
  if (closedLater_) {
    closedLater_ = false;
    if (closer_.joinable() ? join_closer() : closed_) ::unlink(file_.disk_path().c_str());
  }
  // What is in the blocks is dropped with the file.
  pos_ = 0;
  count_ = 0;
  finish_blocks();
  gzip_.reset();
  file_.abort();
}

TextOut& TextOut::lf_run(std::span<const double> values, std::string_view tail) {
  if (!memory_) {
    for (const double v : values) lf(v).bytes(tail);
    return *this;
  }
  char tailBytes[4] = {};
  std::memcpy(tailBytes, tail.data(), std::min<std::size_t>(tail.size(), sizeof tailBytes));
  constexpr std::size_t kRun = 64;  // values given room at a time
  // Only values of 10^16 and more, infinities and NaNs need the room of the longest text.
  constexpr double kShort = 1e16;
  std::uint64_t shortBits;
  std::memcpy(&shortBits, &kShort, sizeof shortBits);
  for (std::size_t at = 0; at < values.size(); at += kRun) {
    const std::size_t n = std::min(kRun, values.size() - at);
    std::uint64_t most = 0;
    for (std::size_t k = 0; k < n; ++k) {
      std::uint64_t bits;
      std::memcpy(&bits, &values[at + k], sizeof bits);
      most = std::max(most, bits & ~(std::uint64_t{1} << 63));
    }
    room(n * (most < shortBits ? kShortLfRun : kMaxLfRun));
    char* end = format_lf_run(buf() + pos_, values.data() + at, n, tailBytes, static_cast<int>(tail.size()));
    pos_ = static_cast<std::size_t>(end - buf());
  }
  return *this;
}

TextOut& TextOut::d(int v) {
  room(16);
  pos_ = static_cast<std::size_t>(digits::int_digits(buf() + pos_, v) - buf());
  return *this;
}

TextOut& TextOut::d_between(std::span<const int> values, bool blankAfterLast) {
  // What int_digits() may store, and the blank.
  constexpr std::size_t kMost = 16, kRun = 64;
  for (std::size_t at = 0; at < values.size(); at += kRun) {
    const std::size_t n = std::min(kRun, values.size() - at);
    room(n * kMost);
    char* end = buf() + pos_;
    for (const int v : values.subspan(at, n)) {
      end = digits::int_digits(end, v);
      *end++ = ' ';
    }
    pos_ = static_cast<std::size_t>(end - buf());
  }
  if (!blankAfterLast && !values.empty()) --pos_;
  return *this;
}

TextOut& TextOut::text(std::string_view s) {
  for (char c : s) {
    // Short texts are the rule; a long one simply flushes as it goes.
    room(2);
    if (c == '\n') buf()[pos_++] = '\r';
    buf()[pos_++] = c;
  }
  return *this;
}

TextOut& TextOut::field_name(std::string_view s) {
  std::string name = line_name(s);
  std::replace(name.begin(), name.end(), ' ', '_');
  return text(name);
}

TextOut& TextOut::quoted(std::string_view s) { return text("\"").text(line_name(s)).text("\""); }

std::string line_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '"') continue;
    const auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7F ? '_' : c;
  }
  return out;
}

TextOut& TextOut::lf_each(std::span<const double> values) {
  for (double v : values) lf(v).blank();
  return *this;
}

TextOut& TextOut::lf_between(std::span<const double> values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) blank();
    lf(values[i]);
  }
  return *this;
}

TextOut& TextOut::bytes(std::string_view s) {
  while (!s.empty()) {
    room(1);
    const std::size_t k = std::min(s.size(), capacity_ - pos_);
    std::memcpy(buf() + pos_, s.data(), k);
    pos_ += k;
    s.remove_prefix(k);
  }
  return *this;
}

// The parts of ranges(): a range takes one (a new one when none is spare) and its writer gives it
// back, so that no more parts are kept than were ever in use at once, for every text that shares
// the store. The spare part with the most room goes first: the few large ranges of a text then
// keep using the same parts, and the others stay small.
//
// A new part starts with the room of the largest part given back so far: it is then filled in
// place instead of growing by halves, each growth a copy into memory touched for the first time.
//
// Texts that share no store take their parts from one store of the process, which keeps up to
// kKeepBytes of spare parts from file to file: a file's ranges are then made in memory already in
// use, where new memory would cost a page fault every few KB (more than the text's formatting, on
// some virtual machines). Its new parts start empty and grow to what their ranges take, as the
// parts of unrelated texts differ in size: the largest range of one text does not set the room of
// every part of the others.
struct TextOut::PartStore {
  static constexpr std::size_t kKeepBytes = std::size_t{32} << 20;
  static constexpr std::size_t kAll = static_cast<std::size_t>(-1);

  explicit PartStore(std::size_t keep = kAll) : keepBytes(keep) {}

  std::mutex mutex;
  std::vector<std::unique_ptr<TextOut>> all;
  std::vector<TextOut*> spare;
  std::size_t largest = 0;  // the room of the largest part given back
  std::size_t spareBytes = 0;
  const std::size_t keepBytes;  // spare parts beyond this room are freed

  TextOut* take() {
    std::unique_lock<std::mutex> lock(mutex);
    if (spare.empty()) {
      const std::size_t room = keepBytes == kAll ? largest : 0;
      lock.unlock();
      auto part = std::make_unique<TextOut>(InMemory{});
      if (room > 0) part->make_room(room);
      lock.lock();
      all.push_back(std::move(part));
      return all.back().get();
    }
    auto most = std::max_element(spare.begin(), spare.end(),
                                 [](const TextOut* a, const TextOut* b) { return a->capacity_ < b->capacity_; });
    std::iter_swap(most, spare.end() - 1);
    TextOut* part = spare.back();
    spare.pop_back();
    spareBytes -= part->capacity_;
    return part;
  }
  void give(TextOut* part) {
    std::unique_ptr<TextOut> freed;
    std::lock_guard<std::mutex> lock(mutex);
    largest = std::max(largest, part->capacity_);
    if (spareBytes + part->capacity_ <= keepBytes) {
      spare.push_back(part);
      spareBytes += part->capacity_;
      return;
    }
    const auto at = std::find_if(all.begin(), all.end(), [part](const auto& p) { return p.get() == part; });
    if (at == all.end()) return;
    freed = std::move(*at);
    all.erase(at);
  }

  // The store of the texts that share none.
  static std::shared_ptr<PartStore> of_process() {
    static const std::shared_ptr<PartStore> store = std::make_shared<PartStore>(kKeepBytes);
    return store;
  }
};

void TextOut::share_parts(TextOut& other) {
  if (other.parts_ == nullptr) other.parts_ = std::make_shared<PartStore>();
  parts_ = other.parts_;
}

// A writer that finds the range it is to write next not made yet makes another range itself, when
// one may be made at once: where making, not writing, sets the pace (the first step's weights,
// the rows of node numbers), the writer's processor then makes text too. It makes ranges only
// while ranges_of() runs, through `make`, and ranges_of() waits for it before it returns.
struct TextOut::RangeHelp {
  std::atomic<bool> open{true};
  std::atomic<int> inside{0};
  const std::function<bool()>* make = nullptr;  // makes one range if one may be made now

  // Makes one range through `make` while ranges_of() runs; false when none was made.
  bool make_one() {
    inside.fetch_add(1, std::memory_order_seq_cst);
    const bool made = open.load(std::memory_order_seq_cst) && (*make)();
    inside.fetch_sub(1, std::memory_order_seq_cst);
    return made;
  }
  // No range is made through `make` any more once this returns.
  void close() {
    open.store(false, std::memory_order_seq_cst);
    while (inside.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  }
};

// The ranges are made by the task threads, each into a part (one for each text they are made for),
// and written in their order by a writer thread for each text, so that writing goes on while the
// ranges are made, and texts made together are written side by side. A range may be made while it
// lies fewer than `near` ranges ahead of every writer, and further ahead (up to `ring`) while the
// parts made ahead of each writer hold at most kAheadBytes: small parts then run far enough ahead
// to ride out a run of slow ranges and still lie in the processor's cache when they are written,
// and large ones keep the lead they had. A writer writes the parts made in a row (up to about a MB)
// in one call. Once every range is made the call returns, and the writers go on with the parts
// left; whatever touches a file next waits for its writer (settle()). Alone (one thread, the tasks
// busy elsewhere, or no writer thread to be had) the caller makes and writes each range in turn.
//
// A thread that waits first spins (yielding) for a few milliseconds, which covers nearly every
// wait of a writer for a slow range or of the makers for room, then sleeps; the other side
// signals only when someone sleeps. Waking a sleeping thread costs the waker a system call, and
// the writer, which sets the pace, would otherwise pay one for almost every part; on a virtual
// machine whose idle processors halt, the sleeper also wakes late, often by more than a part's
// time.
struct TextOut::RangeWriter {
  RangeWriter(PartStore& store, std::size_t count, std::size_t near, std::size_t ring, std::shared_ptr<RangeHelp> help)
      : n(count), near(near), done(ring), slot(ring), parts(store), help(std::move(help)) {}
  const std::size_t n, near;
  std::vector<std::atomic<bool>> done;  // slot i % ring holds range i, made and not yet written
  std::vector<TextOut*> slot;           // the part of each range in the ring, until it is written
  std::atomic<std::size_t> written{0};  // ranges written
  std::atomic<std::size_t> ahead{0};    // bytes in the parts made and not yet written
  std::atomic<bool> stopped{false};     // a make threw: nothing more is made or written
  std::mutex mutex;
  std::condition_variable freed;     // a part was written
  std::condition_variable finished;  // the range the writer waits for is made
  int makersAsleep = 0;              // on freed (under mutex)
  bool writerAsleep = false;         // on finished (under mutex)
  PartStore& parts;
  std::shared_ptr<RangeHelp> help;
  std::thread writer;

  // The part range i is made into (after wait_for_part(i)).
  TextOut& take_part(std::size_t i) {
    TextOut* part = parts.take();
    part->pos_ = 0;
    slot[i % slot.size()] = part;
    return *part;
  }
  // Gives back the parts of the ranges not written (once no thread runs for the ranges).
  void give_back_parts() {
    for (TextOut*& part : slot)
      if (part != nullptr) parts.give(std::exchange(part, nullptr));
  }

  // Waits until ready() holds, asleep on cv once the spin is over (`asleep` tells the other side).
  template <class Ready, class Asleep, class Meanwhile>
  void wait(std::condition_variable& cv, Ready ready, Asleep asleep, Meanwhile meanwhile) {
    for (int k = 0; k < kSpins; ++k) {
      if (ready()) return;
      if (!meanwhile()) std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex);
    asleep(+1);
    cv.wait(lock, ready);
    asleep(-1);
  }
  // Range i may be made into its part now.
  bool room_for(std::size_t i) const {
    const std::size_t w = written.load(std::memory_order_acquire);
    return i < w + near || (i < w + done.size() && ahead.load(std::memory_order_acquire) <= kAheadBytes);
  }
  // Waits until range i may be made into its part.
  void wait_for_part(std::size_t i) {
    auto ready = [&] { return room_for(i) || stopped.load(std::memory_order_acquire); };
    wait(freed, ready, [&](int d) { makersAsleep += d; }, [] { return false; });
  }
  // Range i is made into its part of `bytes` bytes.
  void made(std::size_t i, std::size_t bytes) {
    ahead.fetch_add(bytes, std::memory_order_acq_rel);
    done[i % done.size()].store(true, std::memory_order_release);
    std::unique_lock<std::mutex> lock(mutex);
    const bool wake = writerAsleep && i == written.load(std::memory_order_acquire);
    lock.unlock();
    if (wake) finished.notify_one();
  }
  // Range i is made and not yet written (after range i - 1 was made, or waited for).
  bool is_made(std::size_t i) const { return i < n && done[i % done.size()].load(std::memory_order_acquire); }
  // The writer: waits until range w is made; false when stopped first.
  bool wait_made(std::size_t w) {
    auto ready = [&] {
      return done[w % done.size()].load(std::memory_order_acquire) || stopped.load(std::memory_order_acquire);
    };
    wait(finished, ready, [&](int d) { writerAsleep = d > 0; }, [&] { return help->make_one(); });
    return done[w % done.size()].load(std::memory_order_acquire);
  }
  // The writer wrote range w, of `bytes` bytes.
  void wrote(std::size_t w, std::size_t bytes) {
    done[w % done.size()].store(false, std::memory_order_relaxed);
    ahead.fetch_sub(bytes, std::memory_order_acq_rel);
    parts.give(std::exchange(slot[w % slot.size()], nullptr));
    std::unique_lock<std::mutex> lock(mutex);
    written.store(w + 1, std::memory_order_release);
    // Sleeping makers are woken once half the room ahead is free again, or when the writer has
    // nothing made to go on with: not for every part, each wake-up being a system call on the
    // writer's path.
    const bool wake = makersAsleep > 0 && (ahead.load(std::memory_order_acquire) <= kAheadBytes / 2 ||
                                           !done[(w + 1) % done.size()].load(std::memory_order_acquire));
    lock.unlock();
    if (wake) freed.notify_all();
  }
  void stop() {
    stopped.store(true, std::memory_order_release);
    { std::lock_guard<std::mutex> lock(mutex); }
    finished.notify_all();
    freed.notify_all();
  }

  static constexpr int kSpins = 2000;  // yields of about a microsecond each
  static constexpr std::size_t kAheadBytes = 8u << 20;
};

void TextOut::settle() {
  if (rangeWriter_ == nullptr) return;
  rangeWriter_->writer.join();
  rangeWriter_.reset();
}

void TextOut::ranges(std::size_t count, std::size_t grain,
                     const std::function<void(std::size_t, std::size_t, TextOut&)>& make) {
  TextOut* const texts[] = {this};
  ranges_of(texts, count, grain, [&](std::size_t first, std::size_t end, TextOut* const* parts) {
    make(first, end, *parts[0]);
  });
}

void TextOut::ranges(TextOut& a, TextOut& b, std::size_t count, std::size_t grain,
                     const std::function<void(std::size_t, std::size_t, TextOut&, TextOut&)>& make) {
  TextOut* const texts[] = {&a, &b};
  ranges_of(texts, count, grain, [&](std::size_t first, std::size_t end, TextOut* const* parts) {
    make(first, end, *parts[0], *parts[1]);
  });
}

void TextOut::ranges_of(std::span<TextOut* const> texts, std::size_t count, std::size_t grain,
                        const std::function<void(std::size_t, std::size_t, TextOut* const*)>& make) {
  if (grain == 0) grain = 1;
  const std::size_t n = count / grain + (count % grain != 0);
  const int width = task_threads();
  bool alone = n <= 1 || width <= 1;
  for (TextOut* t : texts) alone = alone || t->memory_ || !t->file_.is_open();
  if (alone) {
    make(0, count, texts.data());
    return;
  }
  // What was written before the ranges goes first.
  for (TextOut* t : texts) {
    t->flush();
    if (t->pipeline_ != nullptr) {
      t->pipeline_->finish();
      t->pipeline_.reset();
    }
    t->settle();
  }
  // Room for the parts being made and as many finished ahead of the writer, and for twice as many
  // small ones: a range slower than its neighbours, or a run of ranges quicker than the rest, then
  // seldom holds the others up.
  const std::size_t near = 2 * static_cast<std::size_t>(width) + 4, ring = 2 * near;
  auto help = std::make_shared<RangeHelp>();
  std::vector<std::unique_ptr<RangeWriter>> states;
  for (TextOut* t : texts) {
    if (t->parts_ == nullptr) t->parts_ = PartStore::of_process();
    states.push_back(std::make_unique<RangeWriter>(*t->parts_, n, near, ring, help));
  }
  std::atomic<std::size_t> next{0};
  // Range i into the parts taken for it, for every text.
  auto make_range = [&](std::size_t i, std::vector<TextOut*>& parts) {
    for (std::size_t k = 0; k < texts.size(); ++k) parts[k] = &states[k]->take_part(i);
    const std::size_t first = i * grain;
    try {
      make(first, std::min(count, first + grain), parts.data());
    } catch (...) {
      // The threads that wait for parts this range would have freed wake and leave.
      for (auto& st : states) st->stop();
      throw;
    }
    for (std::size_t k = 0; k < texts.size(); ++k) states[k]->made(i, parts[k]->pos_);
  };
  // A writer's range: the next one, when every text has room for it now.
  std::exception_ptr writerError;
  std::mutex writerErrorMutex;
  const std::function<bool()> writerMakes = [&] {
    std::size_t i = next.load(std::memory_order_relaxed);
    if (i >= n) return false;
    for (auto& st : states)
      if (st->stopped.load(std::memory_order_acquire) || !st->room_for(i)) return false;
    if (!next.compare_exchange_strong(i, i + 1)) return false;
    std::vector<TextOut*> parts(texts.size());
    try {
      make_range(i, parts);
    } catch (...) {
      std::lock_guard<std::mutex> lock(writerErrorMutex);
      if (!writerError) writerError = std::current_exception();
    }
    return true;
  };
  help->make = &writerMakes;
  // The writers make no range once the ranges are made (or given up), whatever way this returns.
  struct CloseHelp {
    RangeHelp& help;
    ~CloseHelp() { help.close(); }
  } closeHelp{*help};
  auto stop_all = [&] {
    help->close();
    for (auto& st : states) {
      st->stop();
      if (st->writer.joinable()) st->writer.join();
      st->give_back_parts();
    }
  };
  try {
    for (std::size_t k = 0; k < texts.size(); ++k) {
      TextOut* t = texts[k];
      RangeWriter& st = *states[k];
      st.writer = std::thread([t, &st, ring] {
        // The parts made in a row, up to about a MB, go out in one call.
        constexpr std::size_t kMostParts = 16, kMostBytes = 1u << 20;
        std::string_view pieces[kMostParts];
        for (std::size_t w = 0; w < st.n;) {
          if (!st.wait_made(w)) return;
          std::size_t k = 0, bytes = 0;
          do {
            const TextOut& part = *st.slot[(w + k) % ring];
            pieces[k++] = std::string_view(part.buf_, part.pos_);
            bytes += part.pos_;
          } while (k < kMostParts && bytes < kMostBytes && st.is_made(w + k));
          if (!t->failed_.load() && !t->put(std::span<const std::string_view>(pieces, k))) t->failed_.store(true);
          for (std::size_t j = 0; j < k; ++j) st.wrote(w + j, pieces[j].size());
          w += k;
        }
      });
    }
  } catch (const std::system_error&) {
    stop_all();
    make(0, count, texts.data());
    return;
  }
  try {
    // One task thread fewer than there are: the writers take the place of the last.
    run_tasks(width - 1, [&](int) {
      std::vector<TextOut*> parts(texts.size());
      for (std::size_t i; (i = next.fetch_add(1)) < n;) {
        for (auto& st : states) {
          st->wait_for_part(i);
          if (st->stopped.load()) return;
        }
        make_range(i, parts);
      }
    });
  } catch (...) {
    stop_all();
    throw;
  }
  help->close();
  if (writerError) {
    stop_all();
    std::rethrow_exception(writerError);
  }
  // Every range is made; the writers write the rest while the caller goes on.
  for (std::size_t k = 0; k < texts.size(); ++k) {
    texts[k]->handed_ += n;
    texts[k]->rangeWriter_ = std::move(states[k]);
  }
}

TextOut& TextOut::format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return *this;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    va_end(again);
    return text(std::string_view(small, static_cast<std::size_t>(n)));
  }
  std::vector<char> big(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, again);
  va_end(again);
  return text(std::string_view(big.data(), static_cast<std::size_t>(n)));
}

std::string general_ref(std::string_view name, bool prefixed) {
  std::string ref = prefixed ? "..\\GENERAL\\" : "";
  ref += name;
  return ref;
}

std::size_t range_rows(long long items, int rowLength, int lineBytes) {
  const long long perThread = items / (8LL * std::max(1, task_threads()));
  const long long most = std::max<long long>(2048, 16384LL * 12 / std::max(1, lineBytes));
  const long long perRange = std::clamp<long long>(perThread, 2048, most);
  return static_cast<std::size_t>(std::max<long long>(1, perRange / std::max(1, rowLength)));
}

}  // namespace oxu::formats
