/*
 * Decodes binary model output in layers. RecordReader turns file positions into typed values:
 * framed() splits a request at record boundaries, raw_read() and raw_skip() move the position, and
 * read_at() fetches the bytes. BinaryFile adds the grid, the messages and the failure state, and
 * finds a file's layout by trial runs of a subclass's own decoding from one start position.
 * ArrayFile, BudgetFile and LinkFile then alternate a header from next() with a body that is read
 * or skipped. The layout must match the file before the first next(), and after a failure next()
 * refuses until a seek() succeeds.
 */
#include "converters/modflow/BinaryRecords.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <strings.h>

namespace oxu::bin {

namespace {

constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();

// Copies through memcpy because the bytes may stand at any alignment inside a buffer; a big-endian
// host reverses them first.
template <typename T>
T from_le(const unsigned char* bytes) {
  T value;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof(T));
  } else {
    unsigned char swapped[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) swapped[i] = bytes[sizeof(T) - 1 - i];
    std::memcpy(&value, swapped, sizeof(T));
  }
  return value;
}

// Bytes of 128 and above fail whether char is signed (they are negative) or unsigned. The
// plausible() checks use this to turn down a layout that puts the text field over numeric data.
bool printable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; });
}

// Product of non-negative extents, or -1 when it does not fit.
int64_t product(int64_t a, int64_t b) {
  // A negative input gives -1 again, so nested calls such as product(product(ncol, nrow), nlay)
  // carry an overflow through to can_hold(), which refuses it.
  if (a < 0 || b < 0) return -1;
  // Dividing the limit avoids the overflow that multiplying first would cause; a == 0 is kept away
  // from the division.
  if (a != 0 && b > kMaxInt64 / a) return -1;
  return a * b;
}

}  // namespace

// Blanks inside the label stay. For "  STO " the first kept index is 2 and the last is 4, so three
// characters from index 2 are returned.
std::string TrimLabel(const std::string& text) {
  const auto first = text.find_first_not_of("\n\r\t ");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of("\n\r\t ") - first + 1);
}

// ---- RecordReader ----

namespace {
// Read-ahead: small after a jump (first_refill_), growing to this while the file is read on.
constexpr int64_t kBufferSize = 128 * 1024;
}  // namespace

// A null stream, a failed fstat or anything but a regular file leaves size_ at 0, so left() is 0
// and reads fail as cut short instead of blocking on a pipe.
RecordReader::RecordReader(FILE* fp, Layout layout) : fp_(fp), layout_(layout) {
  if (fp_ == nullptr) return;
  fd_ = ::fileno(fp_);
  struct stat st;
  if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = st.st_size;
  const off_t at = ::ftello(fp_);
  pos_ = at < 0 ? 0 : at;
  // Keeps left() from going negative when the stream was placed beyond the end of the file.
  if (pos_ > size_) pos_ = size_;
}

// The copy shares the stream and descriptor but starts with an empty buffer of its own. Since
// pread takes an explicit offset, both readers can then stand at different positions without
// disturbing each other.
RecordReader::RecordReader(const RecordReader& other)
    : fp_(other.fp_),
      layout_(other.layout_),
      size_(other.size_),
      pos_(other.pos_),
      record_left_(other.record_left_),
      record_length_(other.record_length_),
      in_record_(other.in_record_),
      error_(other.error_),
      fd_(other.fd_),
      first_refill_(other.first_refill_) {}

RecordReader& RecordReader::operator=(const RecordReader& other) {
  if (this != &other) {
    RecordReader copy(other);
    std::swap(fp_, copy.fp_);
    layout_ = copy.layout_;
    size_ = copy.size_;
    pos_ = copy.pos_;
    record_left_ = copy.record_left_;
    record_length_ = copy.record_length_;
    in_record_ = copy.in_record_;
    error_ = copy.error_;
    fd_ = copy.fd_;
    first_refill_ = copy.first_refill_;
    buffered_ = 0;  // the buffer stays, emptied
  }
  return *this;
}

bool RecordReader::fail(const char* what) {
  error_ = what;
  return false;
}

// left() also counts record markers, so in a file with markers a true result is an upper bound: it
// makes an allocation reasonable, but the read that follows can still fail.
bool RecordReader::can_hold(int64_t count, int64_t width) const {
  const int64_t bytes = product(count, width);
  return bytes >= 0 && bytes <= left();
}

bool RecordReader::at_end() const {
  if (!layout_.markers) return pos_ >= size_;
  // In a file with markers the end marker is consumed only when the next value is asked for. After
  // the last value the position therefore stands 4 bytes before the end of the file, and that too
  // counts as the end.
  if (in_record_ && record_left_ > 0) return false;
  return in_record_ ? pos_ + 4 >= size_ : pos_ >= size_;
}

Position RecordReader::tell() const { return Position{pos_, record_left_, record_length_, in_record_}; }

// Read-ahead bytes are kept, so a short jump back or forth can still be served from the buffer. A
// refused position changes nothing but the error text.
bool RecordReader::seek(const Position& p) {
  if (fp_ == nullptr) return fail("file not open");
  // The offset is known to lie in 0..size_ before it is subtracted, so the last comparison cannot
  // overflow even with a wild record_left.
  if (p.offset < 0 || p.offset > size_ || p.record_left < 0 || p.record_left > size_ - p.offset)
    return fail("position outside the file");
  pos_ = p.offset;
  record_left_ = p.record_left;
  record_length_ = p.record_length;
  // Without markers the record state is dropped, since framed() would never count it down.
  in_record_ = p.in_record && layout_.markers;
  error_.clear();
  return true;
}

bool RecordReader::seek(int64_t offset) { return seek(Position{offset, 0, 0, false}); }

// pread may return fewer bytes than asked, so the loop goes on until all have arrived. An
// interrupted call is repeated, while a return of 0 means the file ended early and counts as a
// failure.
bool RecordReader::read_at(void* destination, int64_t offset, int64_t n) {
  auto* out = static_cast<unsigned char*>(destination);
  while (n > 0) {
    const ssize_t got = ::pread(fd_, out, static_cast<std::size_t>(std::min<int64_t>(n, 1 << 30)), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += got;
    n -= got;
  }
  return true;
}

// Serves n bytes from the buffer as far as it reaches, then either reads the rest directly or
// refills. On a read error pos_ goes back to where the call began, though the destination may be
// partly written.
bool RecordReader::raw_read(void* destination, int64_t n) {
  if (fp_ == nullptr) return fail("file not open");
  if (n < 0 || n > left()) return fail("record cut short by the end of the file");
  auto* out = static_cast<unsigned char*>(destination);
  const int64_t start = pos_;
  // What the buffer holds of it first.
  if (pos_ >= buffer_at_ && pos_ < buffer_at_ + buffered_) {
    const int64_t k = std::min(n, buffer_at_ + buffered_ - pos_);
    std::memcpy(out, buffer_.get() + (pos_ - buffer_at_), static_cast<std::size_t>(k));
    out += k;
    pos_ += k;
    n -= k;
  }
  // With first_refill_ at 4096, small reads straight on refill 4096, 8192, 16384 and so on up to
  // 131072 bytes. A jump out of the buffer, or a large direct read that empties it, starts again
  // at 4096.
  if (n == 0) return true;
  // Read straight on from the buffer's end: the next refill may be larger.
  refill_ = pos_ == buffer_at_ + buffered_ && buffered_ > 0 ? std::min(kBufferSize, 2 * std::max(refill_, first_refill_))
                                                          : std::min(kBufferSize, first_refill_);
  if (n >= refill_ || n >= kBufferSize / 2) {
    // Large reads go straight to their destination.
    buffered_ = 0;
    if (!read_at(out, pos_, n)) {
      pos_ = start;
      return fail("read error");
    }
    pos_ += n;
    return true;
  }
  if (!buffer_) buffer_.reset(new unsigned char[kBufferSize]);
  // At least n bytes are wanted here: n is below refill_ after the branch above, and the check
  // against left() bounds it by the rest of the file.
  const int64_t want = std::min(refill_, size_ - pos_);
  // The window is declared empty before its memory is overwritten, so a failed refill cannot leave
  // half-replaced bytes that a later read takes for file content.
  buffered_ = 0;
  if (!read_at(buffer_.get(), pos_, want)) {
    pos_ = start;
    return fail("read error");
  }
  buffer_at_ = pos_;
  buffered_ = want;
  std::memcpy(out, buffer_.get(), static_cast<std::size_t>(n));
  pos_ += n;
  return true;
}

// Moves the position only. The buffer stays valid, and the next read finds out whether the new
// position still lies inside it.
bool RecordReader::raw_skip(int64_t n) {
  if (fp_ == nullptr) return fail("file not open");
  if (n < 0 || n > left()) return fail("record cut short by the end of the file");
  pos_ += n;
  return true;
}

// Reads the leading marker. The record must fit together with its 4-byte end marker: a length of
// 100 needs 104 bytes left.
bool RecordReader::open_record() {
  unsigned char bytes[4];
  if (!raw_read(bytes, 4)) return false;
  const int32_t length = from_le<int32_t>(bytes);
  if (length < 0) return fail("negative record length");
  if (static_cast<int64_t>(length) + 4 > left()) return fail("record length exceeds the file");
  record_length_ = record_left_ = length;
  in_record_ = true;
  return true;
}

// The trailing marker must repeat the leading length. This is also what exposes a file without
// markers that is being read as if it had them.
bool RecordReader::close_record() {
  unsigned char bytes[4];
  if (!raw_read(bytes, 4)) return false;
  if (from_le<int32_t>(bytes) != record_length_) return fail("record markers disagree");
  in_record_ = false;
  record_length_ = 0;
  return true;
}

// Hands step() the largest pieces that lie inside one record and crosses the markers between them.
// With 10 bytes left in a record, a request for 16 becomes step(10), close_record(),
// open_record(), step(6). A request for 0 bytes touches no marker, which is why a finished record
// stays open until more is read.
template <typename Step>
bool RecordReader::framed(int64_t n, Step step) {
  if (n < 0) return fail("negative length");
  if (!layout_.markers) return step(n);
  while (n > 0) {
    if (in_record_ && record_left_ == 0 && !close_record()) return false;
    if (!in_record_ && !open_record()) return false;
    const int64_t k = std::min(n, record_left_);
    if (!step(k)) return false;
    record_left_ -= k;
    n -= k;
  }
  return true;
}

bool RecordReader::read(void* destination, int64_t n) {
  auto* out = static_cast<unsigned char*>(destination);
  return framed(n, [&](int64_t k) {
    if (!raw_read(out, k)) return false;
    out += k;
    return true;
  });
}

// Markers on the way are still read and compared, so skipping a body checks the framing as reading
// it does, only the data bytes are passed over.
bool RecordReader::skip(int64_t n) {
  return framed(n, [&](int64_t k) { return raw_skip(k); });
}

bool RecordReader::read_int(int32_t& value) {
  unsigned char bytes[4];
  if (!read(bytes, 4)) return false;
  value = from_le<int32_t>(bytes);
  return true;
}

bool RecordReader::read_float(float& value) {
  unsigned char bytes[4];
  if (!read(bytes, 4)) return false;
  value = from_le<float>(bytes);
  return true;
}

// Only the first 4 of the 8 bytes are filled in single precision; the float is then widened.
bool RecordReader::read_real(double& value) {
  unsigned char bytes[8];
  if (!read(bytes, layout_.real_size())) return false;
  value = layout_.doubles ? from_le<double>(bytes) : from_le<float>(bytes);
  return true;
}

// The text ends at its first NUL, whatever follows it. Blank padding is kept, so a label of 3
// letters padded to 16 characters must go through TrimLabel before it is compared.
bool RecordReader::read_label(std::string& text, int n) {
  text.assign(static_cast<std::size_t>(n), '\0');
  if (!read(text.data(), n)) return false;
  const auto end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  return true;
}

bool RecordReader::read_reals(float* out, int64_t n) {
  // Checked before the multiplication below, which makes n * 4 free of overflow and turns a
  // negative n into an error.
  if (!can_hold(n, layout_.real_size())) return fail("record cut short by the end of the file");
  // Single precision goes straight into the caller's array; only a big-endian host needs the
  // second pass that swaps in place.
  if (!layout_.doubles) {
    if (!read(out, n * 4)) return false;
    if constexpr (std::endian::native != std::endian::little) {
      for (int64_t i = 0; i < n; ++i) out[i] = from_le<float>(reinterpret_cast<unsigned char*>(out + i));
    }
    return true;
  }
  // Doubles need twice the room of the output, so they pass through an 8 KiB chunk, 1024 values at
  // a time.
  unsigned char chunk[8 * 1024];
  while (n > 0) {
    const int64_t k = std::min<int64_t>(n, sizeof chunk / 8);
    if (!read(chunk, k * 8)) return false;
    for (int64_t i = 0; i < k; ++i) *out++ = static_cast<float>(from_le<double>(chunk + 8 * i));
    n -= k;
  }
  return true;
}

bool RecordReader::read_ints(int32_t* out, int64_t n) {
  if (!can_hold(n, 4)) return fail("record cut short by the end of the file");
  if (!read(out, n * 4)) return false;
  if constexpr (std::endian::native != std::endian::little) {
    for (int64_t i = 0; i < n; ++i) out[i] = from_le<int32_t>(reinterpret_cast<unsigned char*>(out + i));
  }
  return true;
}

// ---- BinaryFile ----

namespace {
// Ignores case and looks at 11 characters at most; the caller provides that many bytes or a
// zero-filled buffer.
bool is_link_tag(const char* text) {
  return strncasecmp(text, "MT3D3.00.99", 11) == 0 || strncasecmp(text, "MT3D4.00.00", 11) == 0;
}
}  // namespace


// The reporter is held by reference and must outlive this object. The reader starts in the default
// layout, without markers and in single precision.
BinaryFile::BinaryFile(FILE* fp, const Reporter& reporter, std::string name)
    : reader_(fp), reporter_(reporter), name_(std::move(name)) {}

// Sets the failure state even while quiet_ suppresses the message, because the layout trials
// depend on it. The reader's own error, if there is one, is put after the text.
bool BinaryFile::fail(const char* what) {
  failed_ = true;
  if (!quiet_) {
    const char* detail = reader_.error().empty() ? "" : reader_.error().c_str();
    reporter_.error("Binary file [%s] : %s%s%s at byte %lld\n", name_.c_str(), what, *detail ? ": " : "",
                    detail, static_cast<long long>(reader_.tell().offset));
  }
  return false;
}

bool BinaryFile::seek(const Position& position) {
  if (!reader_.seek(position)) return fail("cannot seek");
  // Clearing the state here lets a caller go on from a known good position after damage elsewhere
  // in the file.
  failed_ = false;
  return true;
}

// Returns true when the value is in range, and otherwise reports it with its bounds and marks the
// file failed. A limit of 0 means that only the lower bound of 1 is checked.
bool BinaryFile::check_extent(const char* what, int32_t value, int limit) {
  if (value < 1 || (limit > 0 && value > limit)) {
    if (!quiet_ && limit > 0) {
      reporter_.error("Binary file [%s] : %s %d outside 1..%d at byte %lld\n", name_.c_str(), what, value, limit,
                      static_cast<long long>(reader_.tell().offset));
    } else if (!quiet_) {
      reporter_.error("Binary file [%s] : %s %d below 1 at byte %lld\n", name_.c_str(), what, value,
                      static_cast<long long>(reader_.tell().offset));
    }
    failed_ = true;
    return false;
  }
  return true;
}

// Settles on a layout in three steps: a form that reads the first records, else one whose first
// record alone is whole, else a refusal that what_else() may explain.
bool BinaryFile::detect_layout(const char* refusal) {
  const Position start = reader_.tell();
  if (reader_.size() == start.offset) {
    reader_.set_layout({});
    return true;  // an empty file holds no record in any form
  }
  // A form in which the first record is whole but the next one is not: the file is of this kind
  // and cut or damaged after its first record, which its walk then says.
  bool cut = false;
  Layout cut_layout;
  bool found = try_layouts(start, cut, cut_layout);
  if (!found && cut) {
    reader_.set_layout(cut_layout);
    found = true;
  }
  // Besides restoring the position, a successful seek clears the reader's error, so a message left
  // by the last trial is not attached to what is reported next.
  reader_.seek(start);
  if (!found) {
    const std::string told = refusal + what_else(start);
    reader_.set_layout({});
    return fail(told.c_str());
  }
  return true;
}

bool BinaryFile::try_layouts(const Position& start, bool& cut, Layout& cut_layout) {
  quiet_ = true;
  bool found = false;
  cut = false;
  // Forms with markers are tried first, as a wrong guess there fails quickly. A file without
  // markers that begins with the integers 1 and 1 would seem to hold a record of 1 byte; its end
  // marker would be read from the bytes 00 00 00 and the one after, which can never equal 1.
  for (const Layout layout : {Layout{true, false}, Layout{true, true}, Layout{false, false}, Layout{false, true}}) {
    failed_ = false;
    first_whole_ = false;
    // Values still pending from the previous trial would otherwise be skipped by next() in this
    // one, at a place and width that mean nothing here.
    forget_record();
    reader_.set_layout(layout);
    reader_.seek(start);
    if (try_first_records()) {
      found = true;
      break;
    }
    // Only the first such form is remembered, and it matters only if no later form reads the first
    // records completely.
    if (first_whole_ && !cut) {
      cut = true;
      cut_layout = layout;
    }
  }
  // The trials leave failure marks and, after a success, the pending values of a second record.
  // Both go, because the caller returns to the start position.
  quiet_ = false;
  failed_ = false;
  forget_record();
  return found;
}

std::string BinaryFile::what_else(const Position& start) {
  // A formatted (text) link file begins with its tag, after blanks or a quote.
  char bytes[64] = {};
  // Without markers the bytes come through raw, as a text file needs.
  reader_.set_layout({});
  reader_.seek(start);
  const int64_t n = std::min<int64_t>(sizeof bytes, reader_.left());
  std::string told;
  if (n > 0 && reader_.read(bytes, n)) {
    int64_t k = 0;
    while (k < n && (bytes[k] == ' ' || bytes[k] == '\t' || bytes[k] == '\'' || bytes[k] == '"')) ++k;
    // Fewer than 11 characters after the blanks cannot hold a tag.
    if (n - k >= 11 && is_link_tag(bytes + k))
      told = " (it is a formatted MT3D flow-transport link file: only unformatted link files are read)";
  }
  // Records that fit once the grid is not checked: a file of another model's grid.
  if (told.empty() && (grid_.ncol > 0 || grid_.nrow > 0 || grid_.nlay > 0)) {
    // The extents are set to 0, which switches the grid checks off, and put back right after the
    // trial. A form in which just the first record is whole is enough evidence here.
    const Grid kept = grid_;
    grid_.ncol = grid_.nrow = grid_.nlay = 0;
    bool cut = false;
    Layout cut_layout;
    const bool fits = try_layouts(start, cut, cut_layout) || cut;
    grid_ = kept;
    if (fits)
      told = " (its records are of another grid than the model's: " +
             (kept.nlay > 0 ? std::to_string(kept.nlay) + " layers, " : std::string()) +
             std::to_string(kept.nrow) + " rows, " + std::to_string(kept.ncol) + " columns)";
  }
  reader_.seek(start);
  return told;
}

// ---- ArrayFile ----

ArrayFile::ArrayFile(FILE* fp, ArrayKind kind, const Reporter& reporter, std::string name)
    : BinaryFile(fp, reporter, std::move(name)), kind_(kind) {}

// Tells a real header from bytes read in the wrong layout. Head records must count steps and
// periods from 1, while concentration records may hold 0. An extent the grid leaves at 0 is not
// compared.
bool ArrayFile::plausible(const ArrayHeader& h) const {
  if (h.kstp < 0 || h.kper < 0 || h.ncol < 1 || h.nrow < 1 || h.ilay < 1) return false;
  if (kind_ == ArrayKind::Head && (h.kstp < 1 || h.kper < 1)) return false;
  if (kind_ == ArrayKind::Concentration && h.ntrans < 0) return false;
  if (grid_.ncol > 0 && h.ncol != grid_.ncol) return false;
  if (grid_.nrow > 0 && h.nrow != grid_.nrow) return false;
  if (grid_.nlay > 0 && h.ilay > grid_.nlay) return false;
  return printable(h.text);
}

bool ArrayFile::next(ArrayHeader& h) {
  if (failed_) return false;
  // Values the caller did not take are passed over here, so a loop of next() calls alone walks the
  // headers.
  if (values_ > 0 && !skip_values()) return false;
  if (reader_.at_end()) return false;
  h = ArrayHeader();
  // In a file with markers this can stand before the end marker of the previous record, which is
  // still open. The Position carries that state; its bare offset would not be enough to return
  // here.
  h.position = reader_.tell();
  RecordReader& r = reader_;
  bool ok = true;
  if (kind_ == ArrayKind::Concentration) {
    ok = r.read_int(h.ntrans) && r.read_int(h.kstp) && r.read_int(h.kper) && r.read_real(h.totim);
  } else {
    ok = r.read_int(h.kstp) && r.read_int(h.kper) && r.read_real(h.pertim) && r.read_real(h.totim);
  }
  ok = ok && r.read_label(h.text) && r.read_int(h.ncol) && r.read_int(h.nrow) && r.read_int(h.ilay);
  if (!ok) return fail("damaged record header");
  if (!plausible(h)) {
    // Names the extent at fault where it can. In a grid of 10 columns, NCOL 12 is reported as
    // outside 1..10, but NCOL 5 passes this check and ends in the general message below.
    if (!check_extent("NCOL", h.ncol, grid_.ncol) || !check_extent("NROW", h.nrow, grid_.nrow) ||
        !check_extent("layer", h.ilay, grid_.nlay))
      return false;
    return fail("damaged record header");
  }
  values_ = product(h.ncol, h.nrow);
  if (!reader_.can_hold(values_, layout().real_size())) {
    // Nothing is left pending that a later call would try to skip.
    values_ = 0;
    return fail("record values cut short by the end of the file");
  }
  return true;
}

// The caller provides room for NCOL x NROW floats. The pending count is cleared before reading, so
// a second call for the same header returns false without a message.
bool ArrayFile::read_values(float* out) {
  if (failed_ || values_ <= 0) return false;
  const int64_t n = values_;
  values_ = 0;
  if (!reader_.read_reals(out, n)) return fail("cannot read the record values");
  return true;
}

// With nothing pending this skips 0 bytes and succeeds.
bool ArrayFile::skip_values() {
  if (failed_) return false;
  const int64_t n = values_;
  values_ = 0;
  if (!reader_.skip(n * layout().real_size())) return fail("cannot skip the record values");
  return true;
}

// A second record, when there is one, must have a sound header and room for its values. If it has
// not, first_whole_ still marks the form as a possible one.
bool ArrayFile::try_first_records() {
  ArrayHeader h;
  if (!next(h) || !skip_values()) return false;
  first_whole_ = true;
  if (reader_.at_end()) return true;
  return next(h);
}

bool ArrayFile::detect() {
  return detect_layout(kind_ == ArrayKind::Head ? "not a binary head file" : "not a binary concentration file");
}

// ---- BudgetFile ----

int64_t BudgetHeader::cells() const {
  // Widened to 64 bits before the sign is changed, since the smallest 32-bit value has no positive
  // counterpart. NCOL 10, NROW 20 and NLAY -3 give 600; an overflow gives -1.
  return product(product(ncol, nrow), nlay < 0 ? -static_cast<int64_t>(nlay) : nlay);
}

BudgetFile::BudgetFile(FILE* fp, const Reporter& reporter, std::string name)
    : BinaryFile(fp, reporter, std::move(name)) {}

bool BudgetFile::plausible(const BudgetHeader& h) const {
  if (h.kstp < 1 || h.kper < 1 || h.ncol < 1 || h.nrow < 1 || h.nlay == 0) return false;
  // Must come before the negation below, which would overflow for this value.
  if (h.nlay == std::numeric_limits<int32_t>::min()) return false;
  const int32_t layers = h.nlay < 0 ? -h.nlay : h.nlay;
  // The exemption covers NCOL and NROW of list records only; the number of layers must match the
  // grid in any case.
  const bool own_extent = grid_.lists_own_extent && h.compact && (h.itype == 2 || h.itype == 5);
  if (!own_extent && grid_.ncol > 0 && h.ncol != grid_.ncol) return false;
  if (!own_extent && grid_.nrow > 0 && h.nrow != grid_.nrow) return false;
  if (grid_.nlay > 0 && layers != grid_.nlay) return false;
  return printable(h.text);
}

// Reads the header and nothing of the body. The caller must read or skip the body, or seek, before
// the next call, since unlike ArrayFile no pending values are tracked here.
bool BudgetFile::next(BudgetHeader& h) {
  if (failed_ || reader_.at_end()) return false;
  h = BudgetHeader();
  h.position = reader_.tell();
  RecordReader& r = reader_;
  bool ok = r.read_int(h.kstp) && r.read_int(h.kper);
  h.text_position = r.tell();
  ok = ok && r.read_label(h.text) && r.read_int(h.ncol) && r.read_int(h.nrow) && r.read_int(h.nlay);
  // A negative NLAY announces the four further fields. For full records itype stays 0, which
  // body() treats as a plain array.
  if (ok && h.nlay < 0) {
    h.compact = true;
    ok = r.read_int(h.itype) && r.read_real(h.delt) && r.read_real(h.pertim) && r.read_real(h.totim);
  }
  if (!ok) return fail("damaged budget record header");
  if (!plausible(h)) {
    // The one value that cannot be negated is passed on as it is and reported as below 1.
    const int32_t layers = h.nlay < 0 && h.nlay != std::numeric_limits<int32_t>::min() ? -h.nlay : h.nlay;
    if (!check_extent("NCOL", h.ncol, grid_.ncol) || !check_extent("NROW", h.nrow, grid_.nrow) ||
        !check_extent("NLAY", layers, grid_.nlay))
      return false;
    return fail("damaged budget record header");
  }
  return true;
}

// Reading and skipping share this one decoder, so they consume the same bytes for a record; a null
// out selects skipping. ICELL and layer numbers are checked only when reading.
bool BudgetFile::body(const BudgetHeader& h, BudgetBody* out) {
  if (failed_) return false;
  RecordReader& r = reader_;
  const int w = layout().real_size();
  const int64_t cells = h.cells();
  const int64_t plane = product(h.ncol, h.nrow);
  if (out != nullptr) {
    // Emptied, keeping the vectors' memory for the next record read into the same body.
    out->values.clear();
    out->layers.clear();
    out->cells.clear();
    out->names.clear();
    out->nval = 1;
  }
  auto reals = [&](int64_t n) {
    // Comes before the resize, so a damaged extent cannot ask for more memory than the file could
    // fill. A cell count of -1 from an overflow is refused here as well.
    if (!r.can_hold(n, w)) return fail("budget values cut short by the end of the file");
    if (out == nullptr) return r.skip(n * w) || fail("cannot skip budget values");
    out->values.resize(static_cast<std::size_t>(n));
    return r.read_reals(out->values.data(), n) || fail("cannot read budget values");
  };
  auto list = [&](int32_t nval) {
    int32_t nlist = 0;
    if (!r.read_int(nlist)) return fail("cannot read the list length");
    // An entry is one ICELL and nval reals: with nval 3 in single precision, 4 + 3 * 4 = 16 bytes.
    const int64_t entry = 4 + static_cast<int64_t>(nval) * w;
    if (nlist < 0 || !r.can_hold(nlist, entry)) return fail("list length exceeds the file");
    if (out == nullptr) return r.skip(nlist * entry) || fail("cannot skip the list");
    out->cells.resize(static_cast<std::size_t>(nlist));
    out->values.resize(static_cast<std::size_t>(nlist) * static_cast<std::size_t>(nval));
    for (int32_t e = 0; e < nlist; ++e) {
      if (!r.read_int(out->cells[e]) || !r.read_reals(out->values.data() + static_cast<int64_t>(e) * nval, nval))
        return fail("cannot read a list entry");
      if (!grid_.keep_stray_cells && (out->cells[e] < 1 || out->cells[e] > cells)) return check_extent("ICELL", out->cells[e], static_cast<int>(cells));
    }
    return true;
  };
  if (!h.compact || h.itype == 0 || h.itype == 1) return reals(cells);
  switch (h.itype) {
    case 2:
      return list(1);
    case 3: {
      // Both parts are checked together, a 4-byte layer number and a real for each column and row.
      // The layer numbers all come first, then the values.
      if (!r.can_hold(plane, 4 + w)) return fail("budget values cut short by the end of the file");
      if (out == nullptr) return r.skip(plane * (4 + w)) || fail("cannot skip budget values");
      out->layers.resize(static_cast<std::size_t>(plane));
      if (!r.read_ints(out->layers.data(), plane)) return fail("cannot read the layer numbers");
      // Positive, because a record is compact only when its NLAY is negative.
      const int32_t layers = -h.nlay;
      for (int32_t layer : out->layers)
        if (!grid_.keep_stray_cells && (layer < 1 || layer > layers)) return check_extent("layer", layer, layers);
      return reals(plane);
    }
    case 4:
      return reals(plane);
    case 5: {
      int32_t nval = 0;
      if (!r.read_int(nval)) return fail("cannot read the value count");
      // The count includes the flow value itself, so nval 3 is followed by 2 names of 16 bytes.
      // Checking them against the file first bounds the loop below.
      if (nval < 1 || !r.can_hold(nval - 1, 16)) return fail("value count exceeds the file");
      std::vector<std::string> names;
      for (int32_t v = 1; v < nval; ++v) {
        std::string name;
        if (!r.read_label(name)) return fail("cannot read a value name");
        names.push_back(std::move(name));
      }
      if (!list(nval)) return false;
      // Set only after the list was read, so on a failure nval is still 1 and names is empty.
      if (out != nullptr) {
        out->nval = nval;
        out->names = std::move(names);
      }
      return true;
    }
    default:
      return fail("unknown budget record type");
  }
}

bool BudgetFile::read_body(const BudgetHeader& header, BudgetBody& out) {
  if (!body(header, &out)) return false;
  NonFiniteValues odd;
  odd.zero(std::span<float>(out.values));
  tell_nonfinite(header.position, TrimLabel(header.text), header.kper, header.kstp, odd);
  return true;
}

void BudgetFile::tell_nonfinite(const Position& record, const std::string& label, int32_t kper, int32_t kstp,
                                NonFiniteValues& odd) {
  // The order matters: a record enters told_ only when it has something to tell. A record read
  // again, after a seek for instance, is found there and stays silent.
  if (!odd.any() || !told_.insert(record.offset).second) return;
  odd.tell(reporter_, label + " of stress period " + std::to_string(kper) + ", time step " + std::to_string(kstp) +
                          " in [" + name_ + "]");
}
bool BudgetFile::skip_body(const BudgetHeader& header) { return body(header, nullptr); }

// The first body is passed by its computed size, so a wrong width of reals usually shows up as an
// implausible second header. The body of the second record is not looked at.
bool BudgetFile::try_first_records() {
  BudgetHeader h;
  if (!next(h) || !skip_body(h)) return false;
  first_whole_ = true;
  if (reader_.at_end()) return true;
  return next(h);
}

bool BudgetFile::detect() { return detect_layout("not a cell-by-cell budget file"); }

// ---- LinkFile ----

bool IsLinkFile(FILE* fp) {
  if (fp == nullptr) return false;
  const off_t at = ::ftello(fp);
  char bytes[15] = {};
  const std::size_t n = std::fread(bytes, 1, sizeof bytes, fp);
  ::clearerr(fp);
  if (at >= 0) ::fseeko(fp, at, SEEK_SET);
  return (n >= 11 && is_link_tag(bytes)) || (n >= 15 && is_link_tag(bytes + 4));
}

LinkFile::LinkFile(FILE* fp, const Reporter& reporter, std::string name)
    : BinaryFile(fp, reporter, std::move(name)) {}

// Probes the first 15 bytes without framing, then goes back and reads the tag and integers again
// in the layout found. Reals are taken as single precision from here on.
bool LinkFile::read_header(LinkHeader& header) {
  header = LinkHeader();
  const Position start = reader_.tell();
  char bytes[15] = {};
  reader_.set_layout({});
  if (!reader_.read(bytes, std::min<int64_t>(15, reader_.left()))) return fail("not a flow-transport link file");
  const bool markers = !is_link_tag(bytes) && is_link_tag(bytes + 4);
  if (!markers && !is_link_tag(bytes)) return fail(("not a flow-transport link file" + what_else(start)).c_str());
  reader_.seek(start);
  reader_.set_layout({markers, false});
  // The integers after the tag: 9 in the "MT3D3.00.99" form, 21 in the "MT3D4.00.00" form. A
  // file with markers gives their count by its record length.
  const char* tag = markers ? bytes + 4 : bytes;
  int count = strncasecmp(tag, "MT3D3.00.99", 11) == 0 ? 9 : 21;
  if (markers) {
    int32_t length = 0;
    std::memcpy(&length, bytes, 4);
    length = from_le<int32_t>(reinterpret_cast<unsigned char*>(&length));
    // The record holds 11 tag bytes and 4 per integer: a length of 47 gives 9 integers and 95
    // gives 21. Fewer than 9 are refused because values[8] is read below.
    if (length < 11 + 9 * 4 || (length - 11) % 4 != 0) return fail("damaged link file header");
    count = (length - 11) / 4;
  }
  if (!reader_.read_label(header.tag, 11)) return fail("damaged link file header");
  if (!reader_.can_hold(count, 4)) return fail("link file header cut short by the end of the file");
  header.values.resize(static_cast<std::size_t>(count));
  if (!reader_.read_ints(header.values.data(), count)) return fail("damaged link file header");
  header.nper = header.values[8];
  // Zero periods are let through; only a negative count is reported.
  if (header.nper < 0) return check_extent("NPER", header.nper, 0);
  return true;
}

// Ranges and extents alone decide here; the label is not examined.
bool LinkFile::plausible(const LinkRecordHeader& h) const {
  if (h.kper < 1 || h.kstp < 1 || h.ncol < 1 || h.nrow < 1 || h.nlay < 1) return false;
  if (grid_.ncol > 0 && h.ncol != grid_.ncol) return false;
  if (grid_.nrow > 0 && h.nrow != grid_.nrow) return false;
  if (grid_.nlay > 0 && h.nlay != grid_.nlay) return false;
  return true;
}

bool LinkFile::next(LinkRecordHeader& h) {
  if (failed_ || reader_.at_end()) return false;
  h = LinkRecordHeader();
  h.position = reader_.tell();
  RecordReader& r = reader_;
  bool ok = r.read_int(h.kper) && r.read_int(h.kstp);
  h.ncol_position = r.tell();
  ok = ok && r.read_int(h.ncol) && r.read_int(h.nrow) && r.read_int(h.nlay) && r.read_label(h.label);
  if (!ok) return fail("damaged link record header");
  // skip_body() compares labels exactly, so the blank padding must be gone first.
  h.label = TrimLabel(h.label);
  // Kept for read_points(), which is given no header but must name the record in its message.
  last_ = h;
  if (!plausible(h)) {
    if (!check_extent("NCOL", h.ncol, grid_.ncol) || !check_extent("NROW", h.nrow, grid_.nrow) ||
        !check_extent("NLAY", h.nlay, grid_.nlay))
      return false;
    return fail("damaged link record header");
  }
  return true;
}

// Bodies are sized by the record's own extents, which next() has compared with the grid where that
// is set. A product that overflows arrives as -1 and is refused before the resize.
bool LinkFile::read_array(const LinkRecordHeader& h, std::vector<float>& values) {
  const int64_t n = product(product(h.ncol, h.nrow), h.nlay);
  if (!reader_.can_hold(n, 4)) return fail("link values cut short by the end of the file");
  values.resize(static_cast<std::size_t>(n));
  if (!reader_.read_reals(values.data(), n)) return fail("cannot read link values");
  NonFiniteValues odd;
  odd.zero(std::span<float>(values));
  tell_nonfinite(h, odd);
  return true;
}

bool LinkFile::read_areal(const LinkRecordHeader& h, std::vector<int32_t>& layers, std::vector<float>& values) {
  const int64_t plane = product(h.ncol, h.nrow);
  // A body cut short is said by the caller, which names the term.
  if (!reader_.can_hold(plane, 8)) return false;
  layers.resize(static_cast<std::size_t>(plane));
  values.resize(static_cast<std::size_t>(plane));
  if (!reader_.read_ints(layers.data(), plane) || !reader_.read_reals(values.data(), plane)) return false;
  NonFiniteValues odd;
  odd.zero(std::span<float>(values));
  tell_nonfinite(h, odd);
  return true;
}

void LinkFile::tell_nonfinite(const LinkRecordHeader& h, NonFiniteValues& odd) {
  if (!odd.any() || !told_.insert(h.position.offset).second) return;
  odd.tell(reporter_, h.label + " of stress period " + std::to_string(h.kper) + ", time step " +
                          std::to_string(h.kstp) + " in [" + name_ + "]");
}

bool LinkFile::read_points(std::vector<LinkPoint>& points) {
  points.clear();
  int32_t count = 0;
  if (!reader_.read_int(count)) return fail("cannot read the point count");
  // A count of zero or less stands for an empty list, not for damage.
  if (count <= 0) return true;
  // A point is three integers and a float, 16 bytes.
  if (!reader_.can_hold(count, 16)) return fail("point count exceeds the file");
  points.resize(static_cast<std::size_t>(count));
  for (LinkPoint& p : points) {
    if (!reader_.read_int(p.layer) || !reader_.read_int(p.row) || !reader_.read_int(p.column) ||
        !reader_.read_float(p.value))
      return fail("cannot read a point");
    // Where the grid leaves an extent at 0, the index must merely be at least 1. After a failure
    // the vector holds the points read so far and defaults after them.
    if (!check_extent("layer", p.layer, grid_.nlay) || !check_extent("row", p.row, grid_.nrow) ||
        !check_extent("column", p.column, grid_.ncol))
      return false;
  }
  NonFiniteValues odd;
  // The values lie apart inside the points, so each goes in as a span of one together with its
  // index in the list.
  for (std::size_t e = 0; e < points.size(); ++e) odd.zero(std::span<float>(&points[e].value, 1), e);
  tell_nonfinite(last_, odd);
  return true;
}

// The size of a body follows from its label alone and must match what the record holds, or the
// next header is read from the wrong place.
bool LinkFile::skip_body(const LinkRecordHeader& h) {
  if (failed_) return false;
  RecordReader& r = reader_;
  const std::string& l = h.label;
  const int64_t cells = product(product(h.ncol, h.nrow), h.nlay);
  const int64_t plane = product(h.ncol, h.nrow);
  auto skip = [&](int64_t count, int64_t width) {
    if (!r.can_hold(count, width)) return fail("link values cut short by the end of the file");
    return r.skip(count * width) || fail("cannot skip link values");
  };
  if (l == "THKSAT" || l == "STO") return skip(cells, 4);
  // A flow term between neighbours has no body when the grid has a single column, row or layer in
  // its direction. With 10 columns, 1 row and 3 layers, QXX takes 30 * 4 = 120 bytes and QYY none.
  if (l == "QXX") return h.ncol > 1 ? skip(cells, 4) : true;
  if (l == "QYY") return h.nrow > 1 ? skip(cells, 4) : true;
  if (l == "QZZ") return h.nlay > 1 ? skip(cells, 4) : true;
  // One layer number and one value per column, as read_areal() reads them.
  if (l == "RCH" || l == "EVT") return skip(plane, 8);
  if (l == "CNH" || l == "WEL" || l == "DRN" || l == "RIV" || l == "GHB" || l == "STR" || l == "RES" ||
      l == "FHB") {
    int32_t count = 0;
    if (!r.read_int(count)) return fail("cannot read the point count");
    // Mirrors read_points(): a count of zero or less has no points after it.
    return count <= 0 || skip(count, 16);
  }
  return true;
}

}  // namespace oxu::bin
