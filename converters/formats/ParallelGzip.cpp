#include "converters/formats/ParallelGzip.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace oxu::formats {

namespace {

std::atomic<int> g_compressThreads{0};

// The gzip header zlib's writer puts before a member at level 9: no name, no time, extra flags 2
// (the slowest compression), system 3.
constexpr unsigned char kHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 3};

}  // namespace

void set_compress_threads(int threads) { g_compressThreads.store(std::min(threads, 256)); }

int compress_threads() {
  const int set = g_compressThreads.load();
  if (set > 0) return set;
  const unsigned cpus = std::thread::hardware_concurrency();
  return cpus == 0 ? 1 : static_cast<int>(std::min(cpus, 256u));
}

struct ParallelGzip::Piece {
  explicit Piece(std::size_t capacity) : in(new char[capacity]), dictionary(new unsigned char[kWindow]) {}
  std::unique_ptr<char[]> in;
  std::size_t length = 0;
  std::unique_ptr<unsigned char[]> dictionary;  // the end of the piece before
  std::size_t dictionaryLength = 0;
  std::unique_ptr<unsigned char[]> out;
  std::size_t outCapacity = 0;
  std::size_t outLength = 0;
  unsigned long crc = 0;
  bool last = false;
  bool failed = false;  // no memory for its output, or deflate refused it
};

// One deflate stream, kept from piece to piece.
class ParallelGzip::Deflater {
 public:
  Deflater() {
    ok_ = deflateInit2(&z_, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ok_) deflateEnd(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Deflates the piece into its output; marks it failed when that cannot be done.
  void run(Piece& p) {
    p.outLength = 0;
    p.failed = !deflate_piece(p);
    p.crc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(p.in.get()), p.length);
  }

 private:
  bool deflate_piece(Piece& p) {
    if (!ok_ || deflateReset(&z_) != Z_OK) return false;
    if (p.dictionaryLength > 0 &&
        deflateSetDictionary(&z_, p.dictionary.get(), static_cast<uInt>(p.dictionaryLength)) != Z_OK)
      return false;
    // The bound of a finished stream, and room for the sync flush's empty block.
    const std::size_t bound = deflateBound(&z_, static_cast<uLong>(p.length)) + 64;
    if (!grow(p, bound)) return false;
    z_.next_in = reinterpret_cast<Bytef*>(p.in.get());
    z_.avail_in = static_cast<uInt>(p.length);
    const int flush = p.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      z_.next_out = p.out.get() + p.outLength;
      z_.avail_out = static_cast<uInt>(p.outCapacity - p.outLength);
      const int rc = deflate(&z_, flush);
      p.outLength = p.outCapacity - z_.avail_out;
      if (rc == Z_STREAM_END) return true;
      if (rc == Z_BUF_ERROR) {
        // Called again after a flush that had filled the output exactly: nothing was left.
        if (!p.last && z_.avail_in == 0) return true;
        if (z_.avail_out > 0) return false;
      } else if (rc != Z_OK) {
        return false;
      }
      // A sync flush is complete once the input is taken and room was left over.
      if (!p.last && z_.avail_in == 0 && z_.avail_out > 0) return true;
      if (z_.avail_out == 0 && !grow(p, 2 * p.outCapacity)) return false;
    }
  }

  static bool grow(Piece& p, std::size_t capacity) {
    if (capacity <= p.outCapacity) return true;
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[capacity]);
    if (out == nullptr) return false;
    if (p.outLength > 0) std::memcpy(out.get(), p.out.get(), p.outLength);
    p.out = std::move(out);
    p.outCapacity = capacity;
    return true;
  }

  z_stream z_{};
  bool ok_ = false;
};

// Threads that deflate the pieces handed on, in any order; the pieces stay in the queue in file
// order until the writing thread takes the finished ones off its front.
class ParallelGzip::Threads {
 public:
  Threads(int n, const std::atomic<bool>& failed) : failed_(failed) {
    try {
      for (int t = 0; t < n; ++t) threads_.emplace_back([this] { loop(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked; none at all is told by count().
    }
  }
  ~Threads() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  int count() const { return static_cast<int>(threads_.size()); }

  std::size_t in_flight() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }

  void push(std::unique_ptr<Piece> piece) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(Slot{std::move(piece), kWaiting});
    }
    work_.notify_one();
  }

  // The first piece once it is deflated; without wait, null while it is not.
  std::unique_ptr<Piece> pop_front(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) done_.wait(lock, [this] { return queue_.empty() || queue_.front().state == kDone; });
    if (queue_.empty() || queue_.front().state != kDone) return nullptr;
    std::unique_ptr<Piece> piece = std::move(queue_.front().piece);
    queue_.pop_front();
    return piece;
  }

 private:
  enum State { kWaiting, kWorking, kDone };
  struct Slot {
    std::unique_ptr<Piece> piece;
    State state;
  };

  void loop() {
    Deflater deflater;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Slot* slot = nullptr;
      work_.wait(lock, [&] {
        for (Slot& s : queue_)
          if (s.state == kWaiting) return (slot = &s) != nullptr;
        return stopping_;
      });
      if (slot == nullptr) return;
      slot->state = kWorking;
      Piece* piece = slot->piece.get();  // the slot stays in place until it is done
      lock.unlock();
      // After a failure nothing more is written: the pieces are only passed along.
      if (!failed_.load()) deflater.run(*piece);
      lock.lock();
      slot->state = kDone;
      done_.notify_all();
    }
  }

  const std::atomic<bool>& failed_;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Slot> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

ParallelGzip::ParallelGzip(Sink sink, int threads, std::size_t piece)
    : sink_(std::move(sink)), threads_(std::max(threads, 1)),
      piece_(std::clamp<std::size_t>(piece, 1, std::size_t{64} << 20)) {
  current_ = take_piece();
  if (current_ == nullptr) failed_.store(true);
}

ParallelGzip::~ParallelGzip() { pool_.reset(); }

std::unique_ptr<ParallelGzip::Piece> ParallelGzip::take_piece() {
  if (!spare_.empty()) {
    std::unique_ptr<Piece> p = std::move(spare_.back());
    spare_.pop_back();
    p->length = 0;
    p->dictionaryLength = 0;
    p->last = false;
    p->failed = false;
    return p;
  }
  try {
    return std::make_unique<Piece>(piece_);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool ParallelGzip::write(const char* bytes, std::size_t n) {
  try {
    while (n > 0 && !finished_ && !failed_.load()) {
      if (current_->length == piece_) hand_on(false);
      if (failed_.load()) break;
      const std::size_t take = std::min(n, piece_ - current_->length);
      std::memcpy(current_->in.get() + current_->length, bytes, take);
      current_->length += take;
      bytes += take;
      n -= take;
    }
  } catch (const std::bad_alloc&) {
    failed_.store(true);
  }
  return !failed_.load() && !finished_;
}

void ParallelGzip::hand_on(bool last) {
  std::unique_ptr<Piece> piece = std::move(current_);
  piece->last = last;
  ++handed_;
  if (!last) {
    current_ = take_piece();
    if (current_ == nullptr) {
      failed_.store(true);
      current_ = std::move(piece);  // kept, so that the object stays whole
      return;
    }
    // The next piece's dictionary: the end of this one.
    const std::size_t keep = std::min(piece->length, kWindow);
    std::memcpy(current_->dictionary.get(), piece->in.get() + piece->length - keep, keep);
    current_->dictionaryLength = keep;
  }
  // A member of one piece, or one thread: deflated here.
  if (pool_ == nullptr && (last || threads_ == 1)) {
    if (here_ == nullptr) here_ = std::make_unique<Deflater>();
    here_->run(*piece);
    emit(*piece);
    spare_.push_back(std::move(piece));
    return;
  }
  if (pool_ == nullptr) {
    pool_ = std::make_unique<Threads>(threads_, failed_);
    if (pool_->count() == 0) {
      pool_.reset();
      if (here_ == nullptr) here_ = std::make_unique<Deflater>();
      here_->run(*piece);
      emit(*piece);
      spare_.push_back(std::move(piece));
      return;
    }
  }
  // A few pieces a thread in flight: enough that a slow piece seldom holds the others up.
  const std::size_t limit = 2 * static_cast<std::size_t>(pool_->count());
  while (pool_->in_flight() >= limit) write_finished(true);
  pool_->push(std::move(piece));
  write_finished(false);
}

void ParallelGzip::write_finished(bool wait) {
  if (pool_ == nullptr) return;
  for (;;) {
    std::unique_ptr<Piece> piece = pool_->pop_front(wait);
    if (piece == nullptr) return;
    wait = false;
    emit(*piece);
    spare_.push_back(std::move(piece));
  }
}

void ParallelGzip::emit(Piece& piece) {
  if (emitted_++ >= dropFrom_) return;
  if (piece.failed) failed_.store(true);
  if (failed_.load()) return;
  if (!headerWritten_) {
    headerWritten_ = true;
    put(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
  }
  put(reinterpret_cast<const char*>(piece.out.get()), piece.outLength);
  crc_ = crc32_combine(crc_, piece.crc, static_cast<z_off_t>(piece.length));
  length_ += piece.length;
  if (failed_.load()) return;
  for (; reached_ < marks_.size() && marks_[reached_].pieces == emitted_; ++reached_) {
    Mark& m = marks_[reached_];
    m.offset = written_, m.crc = crc_, m.length = length_;
  }
  if (!piece.last) return;
  unsigned char trailer[8];
  for (int i = 0; i < 4; ++i) {
    trailer[i] = static_cast<unsigned char>(crc_ >> (8 * i));
    trailer[4 + i] = static_cast<unsigned char>(length_ >> (8 * i));
  }
  put(reinterpret_cast<const char*>(trailer), sizeof trailer);
}

void ParallelGzip::put(const char* bytes, std::size_t n) {
  if (n == 0 || failed_.load()) return;
  if (!sink_(bytes, n)) failed_.store(true);
  written_ += n;
}

std::size_t ParallelGzip::mark() {
  if (!finished_ && !failed_.load() && current_->length > 0) {
    try {
      hand_on(false);
    } catch (const std::bad_alloc&) {
      failed_.store(true);
    }
  }
  marks_.push_back(Mark{handed_});
  // Every piece before it is written already: reached now (the header written, as before any
  // piece).
  if (!failed_.load() && emitted_ == handed_ && reached_ + 1 == marks_.size()) {
    if (!headerWritten_) {
      headerWritten_ = true;
      put(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
    }
    if (!failed_.load()) {
      Mark& m = marks_.back();
      m.offset = written_, m.crc = crc_, m.length = length_;
      ++reached_;
    }
  }
  return marks_.size() - 1;
}

void ParallelGzip::settle() {
  while (pool_ != nullptr && pool_->in_flight() > 0) write_finished(true);
}

long long ParallelGzip::finish_at(std::size_t mark, const std::function<bool(unsigned long long)>& cut) {
  finished_ = true;
  if (mark < marks_.size()) dropFrom_ = marks_[mark].pieces;
  while (pool_ != nullptr && pool_->in_flight() > 0) write_finished(true);
  pool_.reset();
  if (reached_ == 0) return -1;
  const std::size_t at = std::min(mark, reached_ - 1);
  const Mark& m = marks_[at];
  if (!cut(m.offset)) return -1;
  written_ = m.offset;
  failed_.store(false);
  return write_end(m.crc, m.length) ? static_cast<long long>(at) : -1;
}

bool ParallelGzip::write_end(unsigned long crc, unsigned long long length) {
  // A last block, empty, of fixed codes; then the CRC-32 and the length, low bytes first.
  unsigned char end[10] = {0x03, 0x00};
  for (int i = 0; i < 4; ++i) {
    end[2 + i] = static_cast<unsigned char>(crc >> (8 * i));
    end[6 + i] = static_cast<unsigned char>(length >> (8 * i));
  }
  put(reinterpret_cast<const char*>(end), sizeof end);
  return !failed_.load();
}

bool ParallelGzip::finish() {
  if (finished_) return !failed_.load();
  finished_ = true;
  if (!failed_.load()) {
    try {
      hand_on(true);
    } catch (const std::bad_alloc&) {
      failed_.store(true);
    }
  }
  while (pool_ != nullptr && pool_->in_flight() > 0) write_finished(true);
  pool_.reset();
  return !failed_.load();
}

}  // namespace oxu::formats
