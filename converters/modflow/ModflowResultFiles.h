// Indexes of MODFLOW's binary result files: a head (or concentration) file and a cell-by-cell
// budget file are walked once, each record's header and 64-bit position kept, and a time step's
// records are then read by seeking straight to them. The converter classes and the project
// conversion library read the same files through these classes; what differs between them
// (where messages go, how steps are matched, what is stored) stays with the caller.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "converters/modflow/BinaryRecords.h"
#include "converters/Reporter.h"

namespace oxu {

// A time as a key that orders every value, not-a-number too: its bits.
inline uint64_t TimeKey(double time) { return std::bit_cast<uint64_t>(time); }

// The first of `items` whose key(item) an earlier item has, or null, and the text that counts the
// later such items (" (and 2 more like it)", or "").
template <class Items, class Key>
auto FirstRepeat(const Items& items, Key key, std::string& more_text) {
  std::set<decltype(key(*items.begin()))> seen;
  const typename Items::value_type* first = nullptr;
  long more = 0;
  for (const auto& item : items) {
    if (seen.insert(key(item)).second) continue;
    if (first == nullptr)
      first = &item;
    else
      ++more;
  }
  more_text = more > 0 ? " (and " + std::to_string(more) + " more like it)" : std::string();
  return first;
}

// One layer record of a head or concentration file: its header as the walk read it (`position`
// is where the header starts) and where its values start.
struct ArrayRecord : bin::ArrayHeader {
  bin::Position values;
};

// The records of one time step: a run of consecutive records with the same step numbers.
struct ArrayStep {
  int32_t ntrans = 0, kstp = 0, kper = 0;
  double pertim = 0.0, totim = 0.0;
  std::size_t first = 0, count = 0;  // records [first, first + count)
  bool gaps = false;                 // records left out lie between them
};

class ArrayResultFile {
 public:
  // `grid` gives the extent of every record (NCOL, NROW) and the layers (1..nlay) it may name.
  // `by_number`: a step is known by its numbers alone (readers that keep a table of stress periods
  // and time steps), so that its records recorded again at another time are the step recorded
  // twice; otherwise by its numbers and its time (readers that take steps by their time).
  ArrayResultFile(FILE* fp, bin::ArrayKind kind, const Reporter& reporter, std::string name, bin::Grid grid,
                  bool by_number = false);

  using RecordSeen = std::function<void(const bin::ArrayHeader&, bool first_of_step)>;
  // Finds the file's form and walks it once. A record whose layer lies outside the grid is
  // reported and left out, and so is one whose time is no number (NonFiniteTimes); a damaged
  // record ends the walk with a message, keeping the steps before it. False only when the file
  // is of no known form.
  bool scan(const RecordSeen& seen = nullptr);

  const std::vector<ArrayStep>& steps() const { return steps_; }
  const std::vector<ArrayRecord>& records() const { return records_; }

  using LayerRead = std::function<void(const bin::ArrayHeader&, const float* values)>;
  using LayerTarget = std::function<float*(const bin::ArrayHeader&)>;
  // Reads the records of step s in file order, NCOL x NROW values each, and hands each to
  // `layer`. `target`, when given, names where a record's values go (null: the record is passed
  // over); otherwise they go to a buffer of the reader. False, with a message, when the file no
  // longer holds them.
  bool read_step(std::size_t s, const LayerRead& layer, const LayerTarget& target = nullptr);

  // Reads step s as read_step does, with the values of its records read side by side on several
  // threads: `target` is asked for every record first, in file order, from its header as the
  // walk read it (it must not wait for `layer` of an earlier record); the values are then read
  // into the targets, and `layer` sees the records in file order. `ready`, when given, sees each
  // record as soon as its values are in place, on the thread that read them (records apart may
  // be seen at the same time), before `layer` sees it. A record that cannot be read is read
  // again alone, as read_step reads it, so that it fails with the same message; `layer` sees
  // the records before it.
  bool read_step_into(std::size_t s, const LayerRead& layer, const LayerTarget& target,
                      const LayerRead& ready = nullptr);
  // The first step whose time, in single precision, equals `time`; -1 when none does.
  long find_time(float time) const;

 private:
  bin::ArrayFile file_;
  const Reporter& reporter_;
  std::string name_;
  bin::ArrayKind kind_;
  int nlay_;
  bool byNumber_;
  std::vector<ArrayRecord> records_;
  std::vector<ArrayStep> steps_;
  std::vector<float> values_;
  // read_step_into: the records of the step being read and a reader for each.
  struct Placed {
    bin::ArrayHeader header;
    bin::Position values;
    float* out;
  };
  std::vector<Placed> placed_;
  std::vector<bin::RecordReader> readers_;

  // Says once for the file that a step stands in it twice (the last is the one converted).
  void report_repeated_steps() const;
};

// One record of a budget file.
struct BudgetRecord {
  int32_t kstp = 0, kper = 0;
  bool compact = false;
  int32_t itype = 0;  // 0 for a record in the full form
  double totim = 0.0;
  std::string label;  // TEXT without surrounding blanks, tabs and line ends
  bin::Position position;
  int64_t cells = 0;     // NCOL x NROW x |NLAY| of the header
  bin::Position values;  // where the body starts
};

class BudgetResultFile {
 public:
  // Records must match the grid's NCOL, NROW and number of layers.
  BudgetResultFile(FILE* fp, const Reporter& reporter, std::string name, bin::Grid grid);

  // Finds the file's form and walks it once, keeping every record but those whose times are no
  // numbers (NonFiniteTimes). A record type outside 0..5 is reported ("MODFLOW::read_CCF found
  // unidentified case %d\n") and ends the walk, as does a damaged record (with a message). False
  // only when the file is of no known form.
  bool scan();

  const std::vector<BudgetRecord>& records() const { return records_; }
  // The file as messages name it.
  const std::string& name() const { return name_; }
  // Kept for the caller: whether it said which time steps the file holds no records of.
  bool steps_without_records_told = false;

  // Reads the body of record r. False, with a message, when it is damaged or cut short.
  bool read(std::size_t r, bin::BudgetHeader& header, bin::BudgetBody& body);
  // A body for the caller to read records into, kept with the file so that its memory serves
  // every step.
  bin::BudgetBody& scratch() { return scratch_; }
  // Reads the values of record r, an array of `cells` values (full form, or compact of type 0
  // or 1), into `out`. False, with a message, for a record of another kind or size, or one cut
  // short.
  bool read_array(std::size_t r, int64_t cells, float* out);
  using Chunks = std::function<void(int64_t first, const float* const values[], int64_t count)>;
  // Reads several array records side by side, in chunks: `chunk` sees values [first, first +
  // count) of each record named in `r` (-1: none; null in `values`). `ok` tells which records
  // were read; a record that cannot be opened is reported and left out before any chunk, one
  // that breaks off while it is read is reported afterwards. Chunks of a large array are read
  // on several threads at once: `chunk` must handle different ranges concurrently. `into`, when
  // given, names for each record an array of `cells` values that its values are read straight
  // into (null: a buffer of the reader); `values` then points into it.
  void read_arrays(const long* r, bool* ok, int n, int64_t cells, const Chunks& chunk,
                   float* const* into = nullptr);

 private:
  bin::BudgetFile file_;
  const Reporter& reporter_;
  std::string name_;
  std::vector<BudgetRecord> records_;
  bin::BudgetBody scratch_;
  std::vector<bin::RecordReader> readers_;  // per part (and record) of an array
  bin::RecordReader& part_reader(std::size_t k);

  // Checks that record r is an array of `cells` values that the file holds whole, from what the
  // walk read of it; reported when it is not.
  bool open_array(std::size_t r, int64_t cells);
  // Tells the values of record r read as 0 (no numbers), counted by `count` parts that lie
  // `stride` apart.
  void tell_nonfinite(std::size_t r, NonFiniteValues* parts, std::size_t count, std::size_t stride);
};

// The budget files of one model (MODFLOW-2005 models often save one per package), read as one:
// a record is named by an id that holds its file and its place in that file.
class BudgetFileSet {
 public:
  // Files beyond this count are not added.
  static constexpr long kMostFiles = 1 << 12;

  // Adds a file that was walked (scan); its records get ids from then on.
  void add(std::shared_ptr<BudgetResultFile> file);
  std::size_t size() const { return files_.size(); }
  BudgetResultFile& file(std::size_t k) { return *files_[k]; }
  const BudgetResultFile& file(std::size_t k) const { return *files_[k]; }

  static long id(std::size_t file, std::size_t record) {
    return static_cast<long>(record) * kMostFiles + static_cast<long>(file);
  }
  static std::size_t file_of(long id) { return static_cast<std::size_t>(id % kMostFiles); }
  static std::size_t record_of(long id) { return static_cast<std::size_t>(id / kMostFiles); }
  const BudgetRecord& record(long id) const { return files_[file_of(id)]->records()[record_of(id)]; }
  const std::string& name(long id) const { return files_[file_of(id)]->name(); }

  // As BudgetResultFile's, for the record of `id`.
  bool read(long id, bin::BudgetHeader& header, bin::BudgetBody& body);
  bool read_array(long id, int64_t cells, float* out);
  // As BudgetResultFile::read_arrays, for records of any of the files (-1: none). Records of
  // one file are read side by side in chunks; records of several files are read whole, one
  // after the other, and `chunk` sees them once.
  void read_arrays(const long* ids, bool* ok, int n, int64_t cells, const BudgetResultFile::Chunks& chunk,
                   float* const* into = nullptr);
  bin::BudgetBody& scratch() { return scratch_; }

  // Kept for the caller: whether it said which time steps the files hold no records of.
  bool steps_without_records_told = false;

 private:
  std::vector<std::shared_ptr<BudgetResultFile>> files_;
  bin::BudgetBody scratch_;
  std::vector<std::vector<float>> whole_;  // records read whole, when they lie in several files
};

}  // namespace oxu
