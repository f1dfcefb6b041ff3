// Binary model files: head, concentration, cell-by-cell budget and flow-transport link files
// written by MODFLOW and MT3D. They come in four forms: with or without Fortran record markers
// (each record framed by its byte length before and after) and with single or double precision
// reals. RecordReader reads little-endian values from a C stream with 64-bit positions, makes
// the record markers invisible and checks every read against the bytes left; ArrayFile,
// BudgetFile and LinkFile decode the record headers of the three kinds, detect the form of a
// file from its first records and check every count and index against the grid and the bytes
// left. Problems are reported through a Reporter and end the walk; nothing is allocated from
// a count before the file is known to hold that many values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "converters/NonFiniteValues.h"
#include "converters/Reporter.h"

namespace oxu::bin {

struct Layout {
  bool markers = false;  // Fortran record markers around each record
  bool doubles = false;  // reals are 8 bytes
  int real_size() const { return doubles ? 8 : 4; }
  bool operator==(const Layout&) const = default;
};

// A read position: the file offset and, in a file with record markers, where it stands in its
// record. Seeking to a Position taken with tell() resumes reading exactly there.
struct Position {
  int64_t offset = 0;
  int64_t record_left = 0;
  int64_t record_length = 0;
  bool in_record = false;
};

class RecordReader {
 public:
  // Reads from the stream's current position; the stream stays the caller's and is read only
  // through this reader while the reader is in use. The reader reads the stream's descriptor by
  // offset through a buffer of its own: the stream's position does not move.
  explicit RecordReader(FILE* fp, Layout layout = {});
  RecordReader(const RecordReader& other);
  RecordReader& operator=(const RecordReader& other);

  void set_layout(Layout layout) { layout_ = layout; }
  const Layout& layout() const { return layout_; }
  bool is_open() const { return fp_ != nullptr; }
  int64_t size() const { return size_; }
  // Bytes of the file after the current position (markers included).
  int64_t left() const { return size_ - pos_; }
  // True when no further value can be read (only a pending end marker may follow).
  bool at_end() const;
  // True when count items of width bytes can still follow (overflow-safe).
  bool can_hold(int64_t count, int64_t width) const;

  Position tell() const;
  bool seek(const Position& position);
  // Seeks to a file offset at the start of a record (or anywhere in a file without markers).
  bool seek(int64_t offset);

  bool read(void* destination, int64_t n);
  bool skip(int64_t n);
  bool read_int(int32_t& value);
  bool read_float(float& value);
  // One real of the layout's precision.
  bool read_real(double& value);
  // n characters, trailing NULs dropped.
  bool read_label(std::string& text, int n = 16);
  // n reals of the layout's precision (doubles are narrowed to float).
  bool read_reals(float* out, int64_t n);
  bool read_ints(int32_t* out, int64_t n);

  // Bytes read ahead by the first small read after a jump (more follow while the file is read
  // straight on). A walk that reads a record header and then jumps over its values wants little.
  void set_first_refill(int64_t bytes) { first_refill_ = bytes < 16 ? 16 : bytes; }
  int64_t first_refill() const { return first_refill_; }

  // What went wrong with the last failed read ("" when nothing did).
  const std::string& error() const { return error_; }

 private:
  bool raw_read(void* destination, int64_t n);
  bool raw_skip(int64_t n);
  // Reads file bytes [offset, offset + n) with pread; false on an error or a short file.
  bool read_at(void* destination, int64_t offset, int64_t n);
  bool open_record();
  bool close_record();
  bool fail(const char* what);
  template <typename Step>
  bool framed(int64_t n, Step step);

  FILE* fp_ = nullptr;
  Layout layout_;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  int64_t record_left_ = 0;
  int64_t record_length_ = 0;
  bool in_record_ = false;
  std::string error_;
  int fd_ = -1;
  // Bytes read ahead: file bytes [buffer_at_, buffer_at_ + buffered_). Refills grow while the
  // file is read straight on and start small again after a jump (an index walk reads headers).
  std::unique_ptr<unsigned char[]> buffer_;
  int64_t buffer_at_ = 0;
  int64_t buffered_ = 0;
  int64_t refill_ = 0;
  int64_t first_refill_ = 4096;
};

// The grid the values must fit; 0 leaves an extent unchecked.
struct Grid {
  int ncol = 0, nrow = 0, nlay = 0;
  // Budget list records (compact types 2 and 5) may give other NCOL and NROW than the grid's:
  // their ICELL numbers then count in the record's own extent.
  bool lists_own_extent = false;
  // ICELL numbers of lists and layer numbers of compact type 3 records that lie outside the
  // grid are kept as read, for the caller to leave out, instead of ending the file as damage.
  bool keep_stray_cells = false;
};

// Base of the three file kinds: the reader, the reporter, the file's name for messages and the
// failure state.
class BinaryFile {
 public:
  BinaryFile(FILE* fp, const Reporter& reporter, std::string name);
  virtual ~BinaryFile() = default;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;
  void set_grid(Grid grid) { grid_ = grid; }
  const Grid& grid() const { return grid_; }
  const Layout& layout() const { return reader_.layout(); }
  void set_layout(Layout layout) { reader_.set_layout(layout); }
  // True once a damaged or truncated record was met; every later call then fails.
  bool failed() const { return failed_; }
  bool at_end() const { return reader_.at_end(); }
  bool seek(const Position& position);
  Position tell() const { return reader_.tell(); }
  RecordReader& reader() { return reader_; }

 protected:
  // Reports "what" with the file name and position; always false.
  bool fail(const char* what);
  bool check_extent(const char* what, int32_t value, int limit);
  // Tries the four forms on the first records (two of them, or one that ends the file) from
  // the current position and keeps the first that fits; the position is restored.
  bool detect_layout(const char* refusal);
  // Reads the first records in the current layout without reporting.
  virtual bool try_first_records() { return false; }
  // Tries every form from `start` quietly: true when one reads the first records. `cut` tells a
  // form in which only the first record is whole (the first such in `cut_layout`).
  bool try_layouts(const Position& start, bool& cut, Layout& cut_layout);
  // What a file of no known form from `start` is, when it can be told, as a text to follow the
  // refusal (a formatted link file, records of another grid); "" otherwise.
  std::string what_else(const Position& start);
  // Drops what is known of the record being read.
  virtual void forget_record() {}

  RecordReader reader_;
  const Reporter& reporter_;
  std::string name_;
  Grid grid_;
  bool failed_ = false;
  bool quiet_ = false;  // while trying layouts
  bool first_whole_ = false;  // try_first_records read the first record whole
};

enum class ArrayKind { Head, Concentration };

// Header of one layer record of a head (KSTP, KPER, PERTIM, TOTIM, TEXT, NCOL, NROW, ILAY) or
// concentration file (NTRANS, KSTP, KPER, TIME, TEXT, NCOL, NROW, ILAY).
struct ArrayHeader {
  int32_t ntrans = 0;
  int32_t kstp = 0;
  int32_t kper = 0;
  double pertim = 0.0;
  double totim = 0.0;  // TOTIM of a head record, TIME of a concentration record
  std::string text;
  int32_t ncol = 0;
  int32_t nrow = 0;
  int32_t ilay = 0;
  Position position;  // start of the record
};

class ArrayFile : public BinaryFile {
 public:
  ArrayFile(FILE* fp, ArrayKind kind, const Reporter& reporter, std::string name);
  // Finds the file's form from its first records, starting at the current position, and goes
  // back there. False, with a message, when no form fits.
  bool detect();
  // The next record header; false at the end of the file (no message) or on a damaged header
  // (message, failed()).
  bool next(ArrayHeader& header);
  // The NCOL x NROW values of the record whose header was read last.
  bool read_values(float* out);
  bool skip_values();

 private:
  bool try_first_records() override;
  void forget_record() override { values_ = 0; }
  bool plausible(const ArrayHeader& h) const;

  ArrayKind kind_;
  int64_t values_ = 0;  // values of the current record still unread
};

// Header of one budget record: KSTP, KPER, TEXT, NCOL, NROW, NLAY and, in the compact form
// (NLAY < 0), ITYPE, DELT, PERTIM, TOTIM.
struct BudgetHeader {
  int32_t kstp = 0;
  int32_t kper = 0;
  std::string text;
  int32_t ncol = 0;
  int32_t nrow = 0;
  int32_t nlay = 0;
  bool compact = false;
  int32_t itype = 0;
  double delt = 0.0;
  double pertim = 0.0;
  double totim = 0.0;
  Position position;       // start of the record (KSTP)
  Position text_position;  // the TEXT field
  int64_t cells() const;   // NCOL x NROW x |NLAY|
};

// The data of one budget record. Arrays (full form, types 0 and 1): `values` per cell. Type 3:
// `layers` and `values` per column and row; type 4: `values` per column and row. Lists (types
// 2 and 5): `cells` holds ICELL of each entry and `values` its `nval` reals, entry by entry;
// `names` the extra value names of type 5.
struct BudgetBody {
  std::vector<float> values;
  std::vector<int32_t> layers;
  std::vector<int32_t> cells;
  std::vector<std::string> names;
  int32_t nval = 1;
};

class BudgetFile : public BinaryFile {
 public:
  BudgetFile(FILE* fp, const Reporter& reporter, std::string name);
  bool detect();
  bool next(BudgetHeader& header);
  // Values that are no numbers are read as 0 and told once for the term (tell_nonfinite).
  bool read_body(const BudgetHeader& header, BudgetBody& body);
  bool skip_body(const BudgetHeader& header);
  // Tells the values of the term whose record starts at `record` that were read as 0, the first
  // time they are told for that record: "value 'nan' at [<i>] of <label> of stress period <kper>,
  // time step <kstp> in [<file>] read as 0 (and <k> more like it)". Every reader of a term's
  // values (whole, or in parts side by side) tells them through here.
  void tell_nonfinite(const Position& record, const std::string& label, int32_t kper, int32_t kstp,
                      NonFiniteValues& odd);

 private:
  std::set<int64_t> told_;  // records whose values that are no numbers were told
  bool try_first_records() override;
  bool body(const BudgetHeader& header, BudgetBody* body);
  bool plausible(const BudgetHeader& h) const;
};

// The head of an MT3D flow-transport link file: its version tag and the integers after it.
struct LinkHeader {
  std::string tag;
  std::vector<int32_t> values;
  int32_t nper = 0;  // the ninth integer
};

// Header of one link record: KPER, KSTP, NCOL, NROW, NLAY, LABEL.
struct LinkRecordHeader {
  int32_t kper = 0;
  int32_t kstp = 0;
  int32_t ncol = 0;
  int32_t nrow = 0;
  int32_t nlay = 0;
  std::string label;  // trimmed
  Position position;      // start of the record
  Position ncol_position; // the NCOL field
};

// One point of a link file's point list.
struct LinkPoint {
  int32_t layer = 0, row = 0, column = 0;
  float value = 0.0f;
};

class LinkFile : public BinaryFile {
 public:
  LinkFile(FILE* fp, const Reporter& reporter, std::string name);
  // Detects record markers from the first bytes and reads the header. A tag other than
  // "MT3D3.00.99" or "MT3D4.00.00" (any case) is refused.
  bool read_header(LinkHeader& header);
  bool next(LinkRecordHeader& header);
  // Skips the body that the label announces; a label the link format does not know has no
  // body (false is returned only for a damaged file).
  bool skip_body(const LinkRecordHeader& header);
  // A point list (the body of the record whose header was read last): its count, then the points.
  // Values that are no numbers are read as 0 and told once for the record, as budget terms are
  // (BudgetFile::tell_nonfinite).
  bool read_points(std::vector<LinkPoint>& points);
  // Values of a three-dimensional body (NCOL x NROW x NLAY of the record), no numbers read as 0.
  bool read_array(const LinkRecordHeader& header, std::vector<float>& values);
  // An areal body: a layer number and a value for each of the record's NCOL x NROW columns, no
  // numbers read as 0. False, without a message, when the file does not hold it.
  bool read_areal(const LinkRecordHeader& header, std::vector<int32_t>& layers, std::vector<float>& values);

 private:
  bool plausible(const LinkRecordHeader& h) const;
  void tell_nonfinite(const LinkRecordHeader& h, NonFiniteValues& odd);
  LinkRecordHeader last_;  // the header read last
  std::set<int64_t> told_;
};

// True when the first 11 bytes of the file, from its current position, are a link-file tag
// (with or without a record marker before it); the position is kept.
bool IsLinkFile(FILE* fp);

// The label without surrounding line ends, tabs and blanks.
std::string TrimLabel(const std::string& text);

}  // namespace oxu::bin
