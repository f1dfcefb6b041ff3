// ParallelGzip: one gzip member at level 9, deflated on several threads. The bytes are cut into
// pieces; each piece is deflated by a thread of its own with the last 32 KiB of the piece before
// it as its dictionary, and ended on a byte boundary (a sync flush) unless it is the last, so
// that the pieces joined in their order form one deflate stream. The member's CRC-32 is combined
// from the pieces'. The header is the one the gzip writer of zlib writes (no name, time 0, extra
// flags 2 for level 9, system 3), and an empty input is still one whole member.
//
// The compressed bytes go to the sink in their order, on the thread that calls write() or
// finish(). At most a few pieces per thread are in memory at once: write() waits for the oldest
// piece when that many are being deflated.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace oxu::formats {

// The threads that deflate one member (1: the calling thread does it all). The default, and
// any setting of 0 or less, is the machine's processors. For tools, tests and benchmarks.
void set_compress_threads(int threads);
int compress_threads();

class ParallelGzip {
 public:
  // Writes bytes whole; false when they could not be written.
  using Sink = std::function<bool(const char* bytes, std::size_t n)>;
  static constexpr std::size_t kPiece = std::size_t{512} << 10;
  static constexpr std::size_t kWindow = std::size_t{32} << 10;

  explicit ParallelGzip(Sink sink, int threads = compress_threads(), std::size_t piece = kPiece);
  // A member that was not finished is dropped unfinished.
  ~ParallelGzip();
  ParallelGzip(const ParallelGzip&) = delete;
  ParallelGzip& operator=(const ParallelGzip&) = delete;

  // Adds bytes to the member; false once anything failed.
  bool write(const char* bytes, std::size_t n);
  // Deflates what is left, writes it and the trailer; false when anything failed (a write, or
  // memory for a piece). The member takes no more bytes after it.
  bool finish();
  bool failed() const { return failed_.load(); }

 private:
  struct Piece;
  class Deflater;
  class Threads;

  // Hands the current piece on to be deflated (last: it ends the member).
  void hand_on(bool last);
  // Writes the finished pieces at the front in their order; wait: at least the first one.
  void write_finished(bool wait);
  // Writes a deflated piece (the header before the first, the trailer after the last).
  void emit(Piece& piece);
  void put(const char* bytes, std::size_t n);
  std::unique_ptr<Piece> take_piece();

  Sink sink_;
  const int threads_;
  const std::size_t piece_;
  std::unique_ptr<Piece> current_;
  std::vector<std::unique_ptr<Piece>> spare_;  // pieces written, to be filled again
  std::unique_ptr<Threads> pool_;        // started with the second piece
  std::unique_ptr<Deflater> here_;       // deflates on this thread when there are no threads
  unsigned long crc_ = 0;
  unsigned long long length_ = 0;
  bool headerWritten_ = false;
  bool finished_ = false;
  std::atomic<bool> failed_{false};
};

}  // namespace oxu::formats
