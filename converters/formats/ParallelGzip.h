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

  // A point of the member to end it at later: the bytes added so far end a piece of their own
  // (a few bytes of compression lost at most). Marks are numbered from 0 in their order; a mark
  // is reached once the bytes before it are written, and never after a failure before it.
  std::size_t mark();
  std::size_t marks_reached() const { return reached_; }
  // Waits for the pieces in flight and writes them: marks_reached() is then final for the bytes
  // added so far.
  void settle();
  // Ends the member at a mark instead of at its end, at the last one reached up to `mark`
  // (after the pieces in flight are done): the pieces after it are dropped, `cut(offset)` takes
  // the output back to the bytes written up to it, and the member's end follows them. The mark
  // it ended at; -1 when none up to `mark` was reached or cutting or writing failed. The member
  // takes no more bytes after it.
  long long finish_at(std::size_t mark, const std::function<bool(unsigned long long offset)>& cut);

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
  // Ends the member: its last empty block and the trailer, written without a look at failed_.
  bool write_end(unsigned long crc, unsigned long long length);

  unsigned long crc_ = 0;
  unsigned long long length_ = 0;
  unsigned long long written_ = 0;  // bytes given to the sink
  std::size_t handed_ = 0, emitted_ = 0;  // pieces
  // Per mark: the pieces before it; once reached, the bytes, CRC and length at it.
  struct Mark {
    std::size_t pieces;
    unsigned long long offset = 0;
    unsigned long crc = 0;
    unsigned long long length = 0;
  };
  std::vector<Mark> marks_;
  std::size_t reached_ = 0;
  std::size_t dropFrom_ = static_cast<std::size_t>(-1);  // pieces from this one on are not written
  bool headerWritten_ = false;
  bool finished_ = false;
  std::atomic<bool> failed_{false};
};

}  // namespace oxu::formats
