/*
 * Indexes binary array and budget files in one walk, then reads chosen records back by seeking to
 * their stored positions. ArrayResultFile groups consecutive layer records into steps, while
 * BudgetResultFile keeps one entry per budget record. scan() has to come first: the reads look
 * records up by index and fail for one past the end. All calls on an object share the position of
 * its file_, so every read begins with a seek.
 */
#include "converters/ModflowResultFiles.h"

namespace oxu {

std::string TrimLabel(const std::string& text) {
  const auto first = text.find_first_not_of("\n\r\t ");
  // Blank text has to leave here, because substr would throw when given npos as its start.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of("\n\r\t ") - first + 1);
}

// ---- ArrayResultFile ----

ArrayResultFile::ArrayResultFile(FILE* fp, bin::ArrayKind kind, const Reporter& reporter, std::string name,
                                 bin::Grid grid)
    : file_(fp, kind, reporter, name), reporter_(reporter), name_(std::move(name)), nlay_(grid.nlay) {
  // Layers are checked here, record by record, so that one stray layer number does not end
  // the walk.
  file_.set_grid(bin::Grid{grid.ncol, grid.nrow, 0});
}

// False means only that the format was not detected. A walk that stops early still returns true
// and keeps the records entered so far.
bool ArrayResultFile::scan(const RecordSeen& seen) {
  records_.clear();
  steps_.clear();
  if (!file_.detect()) return false;
  bin::ArrayHeader h;
  bool skipped = false;
  while (file_.next(h)) {
    if (nlay_ > 0 && h.ilay > nlay_) {
      reporter_.error("Binary file [%s] : layer %d outside 1..%d, record skipped\n", name_.c_str(), h.ilay, nlay_);
      skipped = true;
      if (!file_.skip_values()) break;
      continue;
    }
    ArrayRecord r{h.ntrans, h.kstp, h.kper, h.ilay, h.pertim, h.totim, h.position};
    // Only the previous record is compared, so a step is a run of neighbouring records. Three
    // layers of time step 1 followed by layer 1 of time step 2 give steps with first 0, count 3
    // and first 3, count 1.
    const bool first = steps_.empty() || steps_.back().kstp != h.kstp || steps_.back().kper != h.kper ||
                       steps_.back().ntrans != h.ntrans;
    if (first) {
      steps_.push_back(ArrayStep{h.ntrans, h.kstp, h.kper, h.pertim, h.totim, records_.size(), 0, false});
    } else if (skipped) {
      // A skipped record between two layers of one step breaks the run in the file, so read_step
      // must seek to each record. One skipped before a step's first layer needs no mark, as
      // read_step seeks there anyway.
      steps_.back().gaps = true;
    }
    skipped = false;
    ++steps_.back().count;
    records_.push_back(r);
    if (seen) seen(h, first);
    if (!file_.skip_values()) break;
  }
  return true;
}

// With a target, the caller picks where each layer goes, and null passes over the layer without
// calling layer for it. Without one, values_ is reused, so the pointer given to layer holds only
// until the next record. Layers delivered before a failure stay delivered.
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
  if (!file_.detect()) return false;
  bin::BudgetHeader h;
  while (file_.next(h)) {
    if (h.compact && (h.itype < 0 || h.itype > 5)) {
      // The body's length is unknown: nothing after it can be found.
      reporter_.error("MODFLOW::read_CCF found unidentified case %d\n", h.itype);
      break;
    }
    records_.push_back(BudgetRecord{h.kstp, h.kper, h.compact, h.compact ? h.itype : 0, h.totim, TrimLabel(h.text),
                                    h.position});
    if (!file_.skip_body(h)) {
      // A record whose body cannot be passed is taken out again, so the index holds only records
      // that were walked to their end.
      records_.pop_back();
      break;
    }
  }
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

// On success the file stands at the record's first value, which read_array and read_arrays rely
// on.
bool BudgetResultFile::open_array(std::size_t r, int64_t cells) {
  bin::BudgetHeader h;
  if (r >= records_.size() || !file_.seek(records_[r].position)) return false;
  if (!file_.next(h)) {
    if (!file_.failed()) reporter_.error("Binary file [%s] : budget record missing\n", name_.c_str());
    return false;
  }
  if ((h.compact && h.itype != 0 && h.itype != 1) || h.cells() != cells) {
    reporter_.error("Binary file [%s] : budget record %s is no array of %lld cells\n", name_.c_str(),
                    TrimLabel(h.text).c_str(), static_cast<long long>(cells));
    return false;
  }
  if (!file_.reader().can_hold(cells, file_.layout().real_size())) {
    reporter_.error("Binary file [%s] : budget values cut short by the end of the file\n", name_.c_str());
    return false;
  }
  return true;
}

bool BudgetResultFile::read_array(std::size_t r, int64_t cells, float* out) {
  if (!open_array(r, cells)) return false;
  if (!file_.reader().read_reals(out, cells)) {
    reporter_.error("Binary file [%s] : budget values cut short by the end of the file\n", name_.c_str());
    return false;
  }
  return true;
}

// Walks n records in parallel chunks: 150000 cells arrive as 65536, 65536 and 18928 values. A
// record that is absent or failed has a null pointer in values. The pointers hold only during the
// call, since the next chunk overwrites the buffers.
void BudgetResultFile::read_arrays(const long* r, bool* ok, int n, int64_t cells, const Chunks& chunk) {
  // Large chunks: each costs a seek and a read per record.
  constexpr int64_t kChunk = 64 * 1024;
  chunks_.resize(static_cast<std::size_t>(n));
  std::vector<bin::Position> at(static_cast<std::size_t>(n));
  std::vector<const float*> values(static_cast<std::size_t>(n), nullptr);
  for (int i = 0; i < n; ++i) {
    ok[i] = r[i] >= 0 && open_array(static_cast<std::size_t>(r[i]), cells);
    // Opening the next record moves the shared file position, so each record's own place is kept
    // here.
    if (ok[i]) at[i] = file_.tell();
  }
  for (int64_t first = 0; first < cells; first += kChunk) {
    const int64_t count = cells - first < kChunk ? cells - first : kChunk;
    for (int i = 0; i < n; ++i) {
      values[i] = nullptr;
      if (!ok[i]) continue;
      chunks_[i].resize(kChunk);
      // can_hold was checked for the whole record when it was opened.
      if (!file_.seek(at[i]) || !file_.reader().read_reals(chunks_[i].data(), count)) {
        reporter_.error("Binary file [%s] : budget values cut short by the end of the file\n", name_.c_str());
        // The record stays null for all later chunks, though earlier ones were already handed
        // over, so ok is final only after the last chunk.
        ok[i] = false;
        continue;
      }
      at[i] = file_.tell();
      values[i] = chunks_[i].data();
    }
    chunk(first, values.data(), count);
  }
}

}  // namespace oxu
