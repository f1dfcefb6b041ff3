// TextOut: the output stream of every converted text file. Lines are collected in memory and handed
// to a StagedFile in large blocks, plain or as one gzip member at level 9 deflated on several
// threads (ParallelGzip); every line ends in CR LF. Numbers are appended in the exact forms of the
// C conversions "%d" and "%lf" (fixed, six decimals), the values that "%lf" would cut (not zero,
// below 0.1 in size) as "%e" (format_value(), NumberText.h), without going through printf. The
// "lf" in the names below stands for that value form.
//
// Values are kept as values in the block and turned into text when the block is handed
// on. A file larger than a few blocks is then formatted by worker threads, block by block, while
// a writer thread writes (or compresses) the finished blocks in their order; the number of blocks
// in flight is bounded, and the bytes are the same whatever the number of threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "converters/formats/NumberText.h"
#include "converters/formats/ParallelGzip.h"
#include "converters/formats/StagedFile.h"
#include "foundation/SkInputFile.h"

namespace oxu::formats {

// Appends the text of a value in a converted file: as printf("%lf") writes it in the "C" locale,
// or as "%e" where "%lf" would cut its digits (format_value()).
void append_lf(std::string& out, double value);
// Appends value as printf("%d") writes it.
void append_d(std::string& out, int value);

class TextOut {
 public:
  TextOut();
  // A text kept in memory, for pieces made apart and copied into a file's text later.
  struct InMemory {};
  explicit TextOut(InMemory);
  ~TextOut();
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;

  // Creates the file anew (never appends), under a temporary name until it is closed. Writing
  // to a stream that failed to open is harmless: the text is dropped.
  bool open(const std::string& path, bool compressed);
  bool is_open() const { return file_.is_open(); }
  // The name and path of the file last opened.
  std::string name() const;
  std::string path() const { return file_.path(); }
  // Flushes and closes; the file takes its final name when every byte was written and the file
  // closed without error. False when nothing was open or the file failed (it is then removed).
  bool close();
  // Closes on a thread of its own: the bytes still to be written go out and the file is closed
  // (and takes its final name when it was written whole) while the caller goes on (with another
  // file). wait_closed() waits for it and is true when the file was written whole; close(),
  // open() and discard() wait for it too.
  void close_later();
  bool wait_closed();
  // Drops the file being written: no file is left under its temporary or its final name. A
  // file neither closed nor dropped is dropped when the stream goes.
  void discard();
  // A point of the file to close it at later, numbered from 0 in order: the text written so far.
  // It costs no wait; a compressed file's member gets a piece boundary there.
  std::size_t mark();
  // Closes the file as it stood at a mark: at `mark`, or at the last mark before it whose text
  // was written whole when a write failed before `mark` (what follows the mark is cut off, and
  // its failure forgotten). The file then takes its final name as close() gives it. The mark
  // the file was closed at; -1 when it failed (no mark up to `mark` written, or the cut, the
  // close or the rename failed: the file is then removed).
  long long close_at(std::size_t mark);
  // The marks whose text is written whole so far, after waiting for what is being written: a
  // failure stops them (a file that takes no byte has none).
  std::size_t marks_written();
  // True when bytes could not be written since the file was opened (a full disk, say); complete
  // once the file is closed.
  bool failed() const { return failed_.load(); }
  // "<path>: <reason>" of the failure, when failed() (else empty).
  // After close_at(): the failure of the text cut off.
  std::string error() const {
    if (file_.failed()) return file_.error();
    if (!cutError_.empty()) return cutError_;
    return failed() ? path() + ": write failed" : std::string();
  }
  // The reason alone, as the system gave it (a file that could not be opened, say).
  std::string reason() const {
    if (file_.failed()) return file_.reason();
    return failed() ? "write failed" : std::string();
  }

  // Text as it stands, every "\n" written as CR LF.
  TextOut& text(std::string_view s);
  // Text and a line end.
  TextOut& line(std::string_view s) { return text(s).end(); }
  // A name taken from the input (a data set, species, material, unit word, title or file) as
  // line_name() makes it, its blanks made "_", so that it stays one field of its line (an HDF5
  // material "sandy clay" is "sandy_clay"); quoted() puts it in double quotes as line_name()
  // makes it, blanks kept: the quotes keep it one field.
  TextOut& field_name(std::string_view s);
  TextOut& quoted(std::string_view s);
  TextOut& end() {
    room(2);
    char* at = buf() + pos_;
    at[0] = '\r', at[1] = '\n';
    pos_ += 2;
    return *this;
  }
  TextOut& blank() {
    room(1);
    buf()[pos_] = ' ';
    ++pos_;
    return *this;
  }
  TextOut& lf(double v) {
    if (memory_) {
      // A text in memory (a part of ranges(), say) is made on a thread of its own: its numbers
      // are formatted at once.
      room(kMaxLf);
      pos_ = static_cast<std::size_t>(format_value(buf() + pos_, v) - buf());
      return *this;
    }
    if (count_ == kNumbers) flush();
    block_numbers_[count_++] = Number{static_cast<std::uint32_t>(pos_), v};
    return *this;
  }
  // "%lf" and a blank; "%lf" and the line end (the rows of the largest files).
  TextOut& lf_blank(double v) { return lf_then(v, ' ', 1); }
  TextOut& lf_end(double v) { return lf_then(v, '\r', 2); }
  TextOut& d(int v);
  // The values as "%d", separated by single blanks, with one more blank after the last when
  // `blankAfterLast` (the rows of node numbers).
  TextOut& d_between(std::span<const int> values, bool blankAfterLast);
  // Each value as "%lf" followed by `tail` (one to four bytes, as they stand): a text in memory
  // formats them a run at a time.
  TextOut& lf_run(std::span<const double> values, std::string_view tail);
  // "%lf " (the value and one blank) for each value.
  TextOut& lf_each(std::span<const double> values);
  // The values as "%lf", separated by single blanks.
  TextOut& lf_between(std::span<const double> values);
  // Bytes as they stand (no line-end conversion).
  TextOut& bytes(std::string_view s);
  // Items [0, count) written by make(first, end, part) for ranges of `grain` items: the ranges are
  // made side by side on several threads, each into a text of its own (`part`, which make alone
  // writes to), and written in their order as they are finished, a few ranges in memory at a
  // time; make must not touch shared state it does not only read. Every range is made when it
  // returns; the last ones may still be being written (what is written next waits for them).
  void ranges(std::size_t count, std::size_t grain,
              const std::function<void(std::size_t first, std::size_t end, TextOut& part)>& make);
  // The same for two texts made together (the rows of two files that follow the same items, say):
  // make writes range [first, end) of each into its part of each, and the two files are written
  // side by side, each by a writer of its own.
  static void ranges(TextOut& a, TextOut& b, std::size_t count, std::size_t grain,
                     const std::function<void(std::size_t first, std::size_t end, TextOut& partA, TextOut& partB)>& make);
  // The ranges of this text take their parts from the same store as those of `other` (texts
  // written one after the other, or a file written while the next is made), so that the parts'
  // memory, once grown, serves them all. Texts that share none take their parts from a store of the
  // process, which keeps a few MB of them from file to file.
  void share_parts(TextOut& other);
  // printf-style, for the rare lines that are not plain text and numbers; "\n" as in text().
  TextOut& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // A text kept in memory: its bytes so far (valid until it is written to again), their number,
  // and starting again empty.
  std::string_view kept() const { return {buf_, memory_ ? pos_ : 0}; }
  std::size_t size() const { return memory_ ? pos_ : 0; }
  void clear() {
    if (memory_) pos_ = 0;
  }

 private:
  // A "%lf" number of a block: its value and where its text goes among the block's bytes.
  struct Number {
    std::uint32_t at;
    double value;
  };
  struct Block;
  class Pipeline;
  struct RangeWriter;
  struct RangeHelp;
  struct PartStore;

  // lf(v), then the blank (n = 1, c = ' ') or the line end (n = 2, c = '\r'). A text in memory
  // takes it in one step.
  TextOut& lf_then(double v, char c, int n) {
    if (!memory_) return n == 1 ? lf(v).blank() : lf(v).end();
    room(kMaxLf + 2);
    char* end = format_value(buf() + pos_, v);
    end[0] = c, end[1] = '\n';
    pos_ = static_cast<std::size_t>(end + n - buf());
    return *this;
  }
  // Makes room for n more bytes, handing the block on when it is full (a text in memory grows).
  void room(std::size_t n) {
    if (pos_ + n > capacity_) make_room(n);
  }
  void make_room(std::size_t n);
  void flush();
  // ranges() for one text or more.
  static void ranges_of(std::span<TextOut* const> texts, std::size_t count, std::size_t grain,
                        const std::function<void(std::size_t, std::size_t, TextOut* const*)>& make);
  // Waits until the ranges written last are written.
  void settle();
  bool close_now();
  // Waits for close_later()'s thread; what its close returned.
  bool join_closer();
  // Writes what is held and ends the writer threads.
  void finish_blocks();
  // Formats the current block and writes it on this thread.
  void write_here();
  // Hands the current block to the pipeline and takes an empty one.
  void hand_on();
  // Writes finished bytes to the file, through the compression when it is compressed; false
  // when they could not be written.
  bool put(const char* bytes, std::size_t n);
  // put() for several pieces in turn (each one item of the file's order).
  bool put(std::span<const std::string_view> pieces);
  // `items` more were written: the marks they reach take the file's place.
  void advance(std::size_t items);
  void reach_marks(std::uint64_t put);
  char* buf() { return buf_; }

  static constexpr std::size_t kBlock = 1 << 16;
  static constexpr std::size_t kCapacity = kBlock + 2 * kMaxLf;
  static constexpr std::size_t kNumbers = 1 << 12;
  StagedFile file_;  // opened uncompressed: a compressed file's member is made by gzip_
  std::unique_ptr<ParallelGzip> gzip_;  // a compressed file's member, while it is open
  std::unique_ptr<Block> block_;
  char* buf_ = nullptr;  // the current block's text, or the text in memory
  std::size_t capacity_ = 0;  // bytes at buf_
  Number* block_numbers_ = nullptr;
  std::unique_ptr<Pipeline> pipeline_;
  std::size_t pos_ = 0;
  std::size_t count_ = 0;      // numbers of the current block
  int blocks_ = 0;             // blocks handed on since the file was opened
  std::atomic<bool> failed_{false};
  // A text in memory (as the parts of ranges()): its numbers are formatted at once, into one
  // buffer that grows.
  bool memory_ = false;
  std::unique_ptr<char[]> memory_text_;
  std::shared_ptr<PartStore> parts_;  // the parts of ranges(), made when first needed
  std::unique_ptr<RangeWriter> rangeWriter_;  // the ranges' writer, while it writes the last ones
  std::thread closer_;                        // close_later()'s thread
  bool closed_ = false;                       // what its close returned
  bool closedLater_ = false;                  // close_later() was called and not waited for
  // Marks: the items (blocks, or parts of ranges) handed on to be written before each, on the
  // thread that writes the text; the items written so far, on the thread writing them. A mark
  // is reached once its items are written: then the file's size at it (a compressed file: the
  // number of its member's mark) is known.
  struct Mark {
    std::uint64_t items;
    std::size_t at = 0;
  };
  std::uint64_t handed_ = 0;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> nextMark_{~std::uint64_t{0}};  // the items of the first mark not reached
  std::mutex markMutex_;
  std::vector<Mark> marks_;
  std::size_t reached_ = 0;  // under markMutex_
  std::string cutError_;     // see error()
};

// A name as it stands in a line of a written file: double quotes dropped and control characters
// (CR, LF, tab and the others) made "_", as in the names of the files the converters write, so
// that no name ends its field or its line.
std::string line_name(std::string_view name);

// The name of a file placed beside or below another: "..\GENERAL\<name>" (Windows form, as the
// files' readers expect) when prefixed, else the name alone.
std::string general_ref(std::string_view name, bool prefixed);

// Rows of `rowLength` items a range of TextOut::ranges() should hold, for `items` items in all of
// about `lineBytes` bytes of text each: about 192 KiB of text (16k lines of a dozen bytes), fewer
// items (down to 2k) where that gives each task thread fewer than eight ranges; ranges large
// enough that the threads seldom meet, small enough that the ranges in memory stay a few MB, and
// of about the same size in every file, so that the parts they are made in, kept from file to
// file, seldom need to grow.
std::size_t range_rows(long long items, int rowLength, int lineBytes = 12);

// The threads that format the numbers of a large file (0: the writing thread formats and writes
// them itself). By default one less than the processors, at most 4. For tests and tools.
void set_format_threads(int threads);
int format_threads();

}  // namespace oxu::formats
