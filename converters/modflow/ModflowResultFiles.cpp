#include "converters/modflow/ModflowResultFiles.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "foundation/ParallelTasks.h"

namespace oxu {

// ---- ArrayResultFile ----

ArrayResultFile::ArrayResultFile(FILE* fp, bin::ArrayKind kind, const Reporter& reporter, std::string name,
                                 bin::Grid grid, bool by_number)
    : file_(fp, kind, reporter, name),
      reporter_(reporter),
      name_(std::move(name)),
      kind_(kind),
      nlay_(grid.nlay),
      byNumber_(by_number) {
  // Layers are checked here, record by record, so that one stray layer number does not end
  // the walk.
  file_.set_grid(bin::Grid{grid.ncol, grid.nrow, 0});
}

namespace {

// Bytes read ahead at a record header while a file is walked: a header in any form, and little
// more, as the walk jumps over the values that follow.
constexpr int64_t kHeaderRefill = 256;

// Makes a reader read little ahead while it lives.
class HeaderWalk {
 public:
  explicit HeaderWalk(bin::RecordReader& reader) : reader_(reader), kept_(reader.first_refill()) {
    reader_.set_first_refill(kHeaderRefill);
  }
  ~HeaderWalk() { reader_.set_first_refill(kept_); }
  HeaderWalk(const HeaderWalk&) = delete;
  HeaderWalk& operator=(const HeaderWalk&) = delete;

 private:
  bin::RecordReader& reader_;
  int64_t kept_;
};

}  // namespace

bool ArrayResultFile::scan(const RecordSeen& seen) {
  records_.clear();
  steps_.clear();
  HeaderWalk walk(file_.reader());
  if (!file_.detect()) return false;
  if (file_.at_end()) reporter_.error("Binary file [%s] is empty\n", name_.c_str());
  bin::ArrayHeader h;
  bool skipped = false;
  // The layer and label the current step began with: the step's records beginning again from
  // there (at its time, or at any time for steps known by number) are the step recorded twice;
  // any other record of the step belongs to it (drawdowns after the heads, a layer repeated).
  std::pair<int32_t, std::string> began;
  NonFiniteTimes times;
  while (file_.next(h)) {
    if (nlay_ > 0 && h.ilay > nlay_) {
      reporter_.error("Binary file [%s] : layer %d outside 1..%d, record skipped\n", name_.c_str(), h.ilay, nlay_);
      skipped = true;
      if (!file_.skip_values()) break;
      continue;
    }
    // A record whose time is no number belongs to no step (told once, below).
    if (!times.sound({h.pertim, h.totim}, h.kper, h.kstp, kind_ == bin::ArrayKind::Concentration ? h.ntrans : -1)) {
      skipped = true;
      if (!file_.skip_values()) break;
      continue;
    }
    ArrayRecord r{h, file_.tell()};
    const bool first = steps_.empty() || steps_.back().kstp != h.kstp || steps_.back().kper != h.kper ||
                       steps_.back().ntrans != h.ntrans ||
                       (began == std::make_pair(h.ilay, h.text) && (byNumber_ || steps_.back().totim == h.totim));
    if (first) began = {h.ilay, h.text};
    if (first) {
      steps_.push_back(ArrayStep{h.ntrans, h.kstp, h.kper, h.pertim, h.totim, records_.size(), 0, false});
    } else if (skipped) {
      steps_.back().gaps = true;
    }
    skipped = false;
    ++steps_.back().count;
    records_.push_back(r);
    if (seen) seen(h, first);
    if (!file_.skip_values()) break;
  }
  times.tell(reporter_, (kind_ == bin::ArrayKind::Head ? "Head file [" : "Concentration file [") + name_ + "]");
  report_repeated_steps();
  return true;
}

void ArrayResultFile::report_repeated_steps() const {
  std::string also;
  const ArrayStep* s = FirstRepeat(
      steps_,
      [this](const ArrayStep& a) {
        return std::make_tuple(a.ntrans, a.kper, a.kstp, byNumber_ ? uint64_t{0} : TimeKey(a.totim));
      },
      also);
  if (s == nullptr) return;
  reporter_.error("Binary file [%s]: stress period %d, time step %d is recorded twice; its last record is "
                  "converted%s\n",
                  name_.c_str(), s->kper, s->kstp, also.c_str());
}

bool ArrayResultFile::read_step(std::size_t s, const LayerRead& layer, const LayerTarget& target) {
  if (s >= steps_.size()) return false;
  const ArrayStep& step = steps_[s];
  if (!file_.seek(records_[step.first].position)) return false;
  bin::ArrayHeader h;
  for (std::size_t r = step.first; r < step.first + step.count; ++r) {
    // Records left out by the walk are passed over.
    if (step.gaps && r > step.first && !file_.seek(records_[r].position)) return false;
    if (!file_.next(h)) {
      if (!file_.failed()) reporter_.error("Binary file [%s] : step records missing\n", name_.c_str());
      return false;
    }
    float* out = nullptr;
    if (target) {
      out = target(h);
      if (out == nullptr) {
        if (!file_.skip_values()) return false;
        continue;
      }
    } else {
      values_.resize(static_cast<std::size_t>(h.ncol) * static_cast<std::size_t>(h.nrow));
      out = values_.data();
    }
    if (!file_.read_values(out)) return false;
    if (layer) layer(h, out);
  }
  return true;
}

bool ArrayResultFile::read_step_into(std::size_t s, const LayerRead& layer, const LayerTarget& target,
                                     const LayerRead& ready) {
  if (s >= steps_.size()) return false;
  const ArrayStep& step = steps_[s];
  // The headers come from the walk; the file is read only for the values.
  placed_.clear();
  for (std::size_t r = step.first; r < step.first + step.count; ++r) {
    bin::ArrayHeader h = records_[r];
    float* out = target(h);
    if (out != nullptr) placed_.push_back(Placed{std::move(h), records_[r].values, out});
  }
  bin::ArrayHeader h;
  const std::size_t n = placed_.size();
  while (readers_.size() < n) readers_.push_back(file_.reader());
  std::vector<char> ok(n, 0);
  for (std::size_t k = 0; k < n; ++k) readers_[k] = file_.reader();
  run_tasks(static_cast<int>(n), [&](int k) {
    const Placed& p = placed_[static_cast<std::size_t>(k)];
    bin::RecordReader& reader = readers_[static_cast<std::size_t>(k)];
    const int64_t count = static_cast<int64_t>(p.header.ncol) * p.header.nrow;
    ok[static_cast<std::size_t>(k)] = reader.seek(p.values) && reader.read_reals(p.out, count);
    if (ok[static_cast<std::size_t>(k)] && ready) ready(p.header, p.out);
  });
  for (std::size_t k = 0; k < n; ++k) {
    const Placed& p = placed_[k];
    if (!ok[k]) {
      if (!(file_.seek(p.header.position) && file_.next(h) && file_.read_values(p.out))) return false;
      if (ready) ready(p.header, p.out);
    }
    if (layer) layer(p.header, p.out);
  }
  return true;
}

long ArrayResultFile::find_time(float time) const {
  for (std::size_t s = 0; s < steps_.size(); ++s)
    if (static_cast<float>(steps_[s].totim) == time) return static_cast<long>(s);
  return -1;
}

// ---- BudgetResultFile ----

BudgetResultFile::BudgetResultFile(FILE* fp, const Reporter& reporter, std::string name, bin::Grid grid)
    : file_(fp, reporter, name), reporter_(reporter), name_(std::move(name)) {
  file_.set_grid(grid);
}

bool BudgetResultFile::scan() {
  records_.clear();
  HeaderWalk walk(file_.reader());
  if (!file_.detect()) return false;
  if (file_.at_end()) reporter_.error("Binary file [%s] is empty\n", name_.c_str());
  bin::BudgetHeader h;
  NonFiniteTimes times;
  while (file_.next(h)) {
    if (h.compact && (h.itype < 0 || h.itype > 5)) {
      // The body's length is unknown: nothing after it can be found.
      reporter_.error("MODFLOW::read_CCF found unidentified case %d\n", h.itype);
      break;
    }
    // A record whose time is no number belongs to no step (told once, below).
    if (h.compact && !times.sound({h.delt, h.pertim, h.totim}, h.kper, h.kstp)) {
      if (!file_.skip_body(h)) break;
      continue;
    }
    records_.push_back(BudgetRecord{h.kstp, h.kper, h.compact, h.compact ? h.itype : 0, h.totim, bin::TrimLabel(h.text),
                                    h.position, h.cells(), file_.tell()});
    if (!file_.skip_body(h)) {
      records_.pop_back();
      break;
    }
  }
  times.tell(reporter_, "Budget file [" + name_ + "]");
  return true;
}

bool BudgetResultFile::read(std::size_t r, bin::BudgetHeader& header, bin::BudgetBody& body) {
  if (r >= records_.size() || !file_.seek(records_[r].position)) return false;
  if (!file_.next(header)) {
    if (!file_.failed()) reporter_.error("Binary file [%s] : budget record missing\n", name_.c_str());
    return false;
  }
  return file_.read_body(header, body);
}

bool BudgetResultFile::open_array(std::size_t r, int64_t cells) {
  if (r >= records_.size()) return false;
  const BudgetRecord& record = records_[r];
  if ((record.compact && record.itype != 0 && record.itype != 1) || record.cells != cells) {
    reporter_.error("Binary file [%s] : budget record %s is no array of %lld cells\n", name_.c_str(),
                    record.label.c_str(), static_cast<long long>(cells));
    return false;
  }
  bin::RecordReader& reader = file_.reader();
  if (!reader.seek(record.values) || !reader.can_hold(cells, file_.layout().real_size())) {
    reporter_.error("Binary file [%s] : budget values cut short by the end of the file\n", name_.c_str());
    return false;
  }
  return true;
}

namespace {

// Values read at once by one part of an array read side by side.
constexpr int64_t kChunk = 32 * 1024;

// Parts of an array of `cells` values read side by side: a chunk each at most while there are
// fewer than four per thread, so that the threads share the work evenly whatever they are
// given.
int parts_of(int64_t cells) {
  const int64_t most = 4LL * task_threads();
  const int64_t parts = (cells + kChunk - 1) / kChunk;
  return static_cast<int>(std::clamp<int64_t>(parts, 1, most));
}

// Part p of n of [0, cells): its first value and its end.
void part_range(int64_t cells, int p, int n, int64_t& first, int64_t& end) {
  first = cells * p / n;
  end = cells * (p + 1) / n;
}

}  // namespace

bin::RecordReader& BudgetResultFile::part_reader(std::size_t k) {
  while (readers_.size() <= k) readers_.push_back(file_.reader());
  return readers_[k];
}

bool BudgetResultFile::read_array(std::size_t r, int64_t cells, float* out) {
  if (!open_array(r, cells)) return false;
  const bin::Position at = records_[r].values;
  const int parts = parts_of(cells);
  const int64_t width = file_.layout().real_size();
  for (int p = 0; p < parts; ++p) part_reader(static_cast<std::size_t>(p)) = file_.reader();
  std::vector<char> ok(static_cast<std::size_t>(parts), 0);
  std::vector<NonFiniteValues> odd(static_cast<std::size_t>(parts));  // values that are no numbers
  // Each part reads its values with a reader of its own, straight into place.
  run_tasks(parts, [&](int p) {
    int64_t first = 0, end = 0;
    part_range(cells, p, parts, first, end);
    bin::RecordReader& reader = readers_[static_cast<std::size_t>(p)];
    const std::size_t k = static_cast<std::size_t>(p);
    ok[k] = reader.seek(at) && reader.skip(first * width) && reader.read_reals(out + first, end - first);
    if (ok[k]) odd[k].zero(std::span<float>(out + first, static_cast<std::size_t>(end - first)), first);
  });
  if (std::find(ok.begin(), ok.end(), 0) != ok.end()) {
    reporter_.error("Binary file [%s] : budget values cut short by the end of the file\n", name_.c_str());
    return false;
  }
  tell_nonfinite(r, odd.data(), odd.size(), 1);
  return true;
}

void BudgetResultFile::tell_nonfinite(std::size_t r, NonFiniteValues* parts, std::size_t count, std::size_t stride) {
  NonFiniteValues odd;
  for (std::size_t p = 0; p < count; ++p) odd.merge(parts[p * stride]);
  const BudgetRecord& record = records_[r];
  file_.tell_nonfinite(record.position, record.label, record.kper, record.kstp, odd);
}

void BudgetResultFile::read_arrays(const long* r, bool* ok, int n, int64_t cells, const Chunks& chunk,
                                   float* const* into) {
  const std::size_t records = static_cast<std::size_t>(n);
  std::vector<bin::Position> at(records);
  for (int i = 0; i < n; ++i) {
    ok[i] = r[i] >= 0 && open_array(static_cast<std::size_t>(r[i]), cells);
    if (ok[i]) at[static_cast<std::size_t>(i)] = records_[static_cast<std::size_t>(r[i])].values;
  }
  const int parts = parts_of(cells);
  const int64_t width = file_.layout().real_size();
  for (int p = 0; p < parts; ++p)
    for (std::size_t i = 0; i < records; ++i) part_reader(static_cast<std::size_t>(p) * records + i) = file_.reader();
  // A part that cannot read a record marks it; the record is reported once, afterwards.
  std::vector<char> broken(records * static_cast<std::size_t>(parts), 0);
  std::vector<NonFiniteValues> odd(records * static_cast<std::size_t>(parts));  // values that are no numbers
  run_tasks(parts, [&](int p) {
    int64_t first = 0, end = 0;
    part_range(cells, p, parts, first, end);
    const std::size_t base = static_cast<std::size_t>(p) * records;
    // The chunks go to a buffer of the thread that runs the part, small enough for the chunks of
    // all records to stay in the cache and kept for the next array (memory touched for the first
    // time costs a page fault per page). A read made from `chunk` on the same thread uses a
    // buffer of its own.
    thread_local std::vector<float> kept;
    thread_local bool kept_busy = false;
    std::vector<float> own;
    std::vector<float>& chunks = kept_busy ? own : kept;
    const bool took = !kept_busy;
    kept_busy = true;
    struct Release {
      bool took;
      ~Release() {
        if (took) kept_busy = false;
      }
    } release{took};
    if (chunks.size() < records * kChunk) chunks.resize(records * kChunk);
    float* buffer = chunks.data();
    const float* values[8] = {};
    std::vector<const float*> many;
    const float** v = records <= 8 ? values : (many.resize(records), many.data());
    bool started[8] = {};
    for (int64_t from = first; from < end; from += kChunk) {
      const int64_t count = std::min(kChunk, end - from);
      for (std::size_t i = 0; i < records; ++i) {
        v[i] = nullptr;
        if (!ok[i] || broken[base + i]) continue;
        bin::RecordReader& reader = readers_[base + i];
        // can_hold was checked for the whole record when it was opened.
        const bool placed = (i < 8 && started[i]) || (reader.seek(at[i]) && reader.skip(from * width));
        if (i < 8) started[i] = true;
        float* const to = into != nullptr && into[i] != nullptr ? into[i] + from : buffer + i * kChunk;
        if (!placed || !reader.read_reals(to, count)) {
          broken[base + i] = 1;
          continue;
        }
        odd[base + i].zero(std::span<float>(to, static_cast<std::size_t>(count)), static_cast<std::uint64_t>(from));
        v[i] = to;
      }
      chunk(from, v, count);
    }
  });
  for (std::size_t i = 0; i < records; ++i) {
    bool lost = false;
    for (int p = 0; p < parts; ++p) lost = lost || broken[static_cast<std::size_t>(p) * records + i];
    if (lost) {
      reporter_.error("Binary file [%s] : budget values cut short by the end of the file\n", name_.c_str());
      ok[i] = false;
    }
    if (ok[i]) tell_nonfinite(static_cast<std::size_t>(r[i]), odd.data() + i, static_cast<std::size_t>(parts), records);
  }
}

// ---- BudgetFileSet ----

void BudgetFileSet::add(std::shared_ptr<BudgetResultFile> file) {
  if (static_cast<long>(files_.size()) < kMostFiles) files_.push_back(std::move(file));
}

bool BudgetFileSet::read(long id, bin::BudgetHeader& header, bin::BudgetBody& body) {
  return id >= 0 && file_of(id) < files_.size() && files_[file_of(id)]->read(record_of(id), header, body);
}

bool BudgetFileSet::read_array(long id, int64_t cells, float* out) {
  return id >= 0 && file_of(id) < files_.size() && files_[file_of(id)]->read_array(record_of(id), cells, out);
}

void BudgetFileSet::read_arrays(const long* ids, bool* ok, int n, int64_t cells, const BudgetResultFile::Chunks& chunk,
                                float* const* into) {
  std::set<std::size_t> files;
  for (int i = 0; i < n; ++i)
    if (ids[i] >= 0) files.insert(file_of(ids[i]));
  std::vector<long> records(static_cast<std::size_t>(n), -1);
  for (int i = 0; i < n; ++i)
    if (ids[i] >= 0) records[static_cast<std::size_t>(i)] = static_cast<long>(record_of(ids[i]));
  if (files.size() <= 1) {
    const std::size_t f = files.empty() ? 0 : *files.begin();
    if (f < files_.size()) {
      files_[f]->read_arrays(records.data(), ok, n, cells, chunk, into);
    } else {
      for (int i = 0; i < n; ++i) ok[i] = false;
    }
    return;
  }
  whole_.resize(static_cast<std::size_t>(n));
  std::vector<const float*> values(static_cast<std::size_t>(n), nullptr);
  for (int i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    ok[i] = false;
    if (ids[i] < 0 || file_of(ids[i]) >= files_.size()) continue;
    float* out = into != nullptr ? into[i] : nullptr;
    if (out == nullptr) {
      whole_[k].resize(static_cast<std::size_t>(cells));
      out = whole_[k].data();
    }
    ok[i] = files_[file_of(ids[i])]->read_array(record_of(ids[i]), cells, out);
    if (ok[i]) values[k] = out;
  }
  chunk(0, values.data(), cells);
}

}  // namespace oxu
