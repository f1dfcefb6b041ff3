// The MT3D flow-transport link file reader of ConverterFactory: a first pass indexes where every
// term record of every (stress period, time step) starts; each output step then reads its terms
// by seeking straight to them. The file's form (record markers or none) is found from its
// first bytes, its header length from its version tag, and every count is checked against the
// grid and the bytes left before anything is sized by it.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "converters/Reporter.h"
#include "converters/modflow/BinaryRecords.h"
#include "converters/modflow/BudgetTerms.h"
#include "converters/ConverterFactory.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/modflow/ModflowResultFiles.h"

namespace oxu {

// The link file with the record of each term of each step.
class LinkFileIndex {
 public:
  LinkFileIndex(FILE* fp, std::string name) : file(fp, Reporter::console(), std::move(name)) {}

  bin::LinkFile file;
  int nj = 0;  // time steps per stress period in the keys
  // (key, record start), key = (stress period * nj + time step) * slots + slot, all from 0;
  // sorted by key, the last record of a key kept.
  std::vector<std::pair<long long, bin::Position>> records;
  unsigned terms_seen = 0;  // bit s: the term of slot s stands in some step
  std::string name;         // the file as messages name it
  bool steps_without_records_told = false;

  const bin::Position* find(int i, int j, int slot) const;
};

}  // namespace oxu

namespace {

constexpr int kSlots = 12;
// The most (stress period, time step) entries of the position table: step numbers that would
// make it larger are refused rather than allocated.
constexpr long long kMaxLinkSteps = 1'000'000;

struct Term {
  const char* label;
  int slot;  // -1: no slot
};

// The labels of the link file with their slots; STR and RES are skipped with a message.
constexpr Term kTerms[] = {{"THKSAT", -1}, {"QXX", 0}, {"QYY", 1}, {"QZZ", 2},  {"STO", 3},
                           {"CNH", 4},     {"WEL", 5}, {"DRN", 6}, {"RCH", 7},  {"EVT", 8},
                           {"RIV", 9},     {"GHB", 10}, {"STR", -1}, {"RES", -1}, {"FHB", 11}};

const char* const kSlotLabels[kSlots] = {"QXX", "QYY", "QZZ", "STO", "CNH", "WEL",
                                         "DRN", "RCH", "EVT", "RIV", "GHB", "FHB"};

const Term* term_of(const std::string& label) {
  for (const Term& t : kTerms)
    if (label == t.label) return &t;
  return nullptr;
}

}  // namespace

const oxu::bin::Position* oxu::LinkFileIndex::find(int i, int j, int slot) const {
  const long long key = (static_cast<long long>(i) * nj + j) * kSlots + slot;
  const auto at = std::lower_bound(records.begin(), records.end(), key,
                                   [](const auto& r, long long k) { return r.first < k; });
  return at != records.end() && at->first == key ? &at->second : nullptr;
}

void ConverterFactory::parseMT3D_CCF_datapos() {
  std::printf("Generic parseMT3D_FLO_datapos\t\t\t\t\t\t\t\t\t\t\r");
  FILE* f = budget_unit == -1 ? nullptr : unit_stream(budget_unit);
  const std::string name = budget_file_name();
  if (f == nullptr) {
    oxu::Reporter::console().error("%s file not found\n", name.c_str());
    return;
  }
  link_index.reset();
  if (!oxu::GridSizeAcceptable(nlay, nrow, ncol)) {
    oxu::Reporter::console().error("MT3D link file [%s] not read: no grid to read it for.\n", name.c_str());
    return;
  }
  std::fseek(f, 0, SEEK_SET);
  auto index = std::make_shared<oxu::LinkFileIndex>(f, name);
  index->name = name;
  oxu::bin::LinkFile& file = index->file;
  file.set_grid(oxu::bin::Grid{ncol, nrow, nlay});
  oxu::bin::LinkHeader header;
  if (!file.read_header(header)) return;
  if (header.nper < 1 || header.nper > kMaxLinkSteps) {
    oxu::Reporter::console().error("MT3D link file [%s] names %d stress periods. File not read.\n", name.c_str(),
                                   header.nper);
    return;
  }
  // The periods and steps the model gave before, if any: a link file that cannot be walked
  // whole, or holds fewer of them, costs its own data only.
  const int model_nper = nper, model_steps = total_steps;
  const bool model_table = oxu::StepTableAcceptable(model_nper, model_steps);
  nper = header.nper;
  has_head_dep_bounds = has_wells = has_drains = has_recharge = has_et = has_river_leakage = false;

  bool* const flags[kSlots] = {&out_ccf_cells, &out_ccf_cells, &out_ccf_cells, &has_storage,
                               &has_constant_head, &has_wells, &has_drains, &has_recharge,
                               &has_et, &has_river_leakage, &has_head_dep_bounds, nullptr};
  struct Found {
    int i, j, slot;
    oxu::bin::Position position, ncol_position;
  };
  std::vector<Found> found;
  int largest = 0;
  oxu::bin::LinkRecordHeader h;
  bool stream_said = false, reservoir_said = false;
  while (file.next(h)) {
    const Term* term = term_of(h.label);
    if (term != nullptr && (h.label == "STR" || h.label == "RES")) {
      // The message only for a list that holds points, once for the file.
      const oxu::bin::Position at = file.tell();
      int32_t count = 0;
      bool& said = h.label == "STR" ? stream_said : reservoir_said;
      if (!said && file.reader().read_int(count) && count > 0) {
        said = true;
        oxu::Reporter::console().error("MT3D link file [%s]: %s\n", name.c_str(),
                                       h.label == "STR" ? "Stream data not supported... Skipping."
                                                        : "Reservoir data not supported... Skipping.");
      }
      if (!file.seek(at)) break;
    }
    // A record cut short by the end of the file (said as it is met) is no term of its step.
    const bool whole = file.skip_body(h);
    if (term != nullptr && term->slot >= 0 && whole) {
      const bool inTable = h.kper >= 1 && h.kper <= nper && h.kstp >= 1 &&
                           static_cast<long long>(nper) * h.kstp <= kMaxLinkSteps;
      if (!inTable) {
        oxu::Reporter::console().error(
            "MT3D link file [%s]: %s of stress period %d, time step %d lies outside the %d periods of at "
            "most %lld steps; term skipped\n",
            name.c_str(), h.label.c_str(), h.kper, h.kstp, nper, kMaxLinkSteps / nper);
      } else {
        if (flags[term->slot] != nullptr) *flags[term->slot] = true;
        index->terms_seen |= 1u << term->slot;
        largest = std::max(largest, static_cast<int>(h.kstp));
        found.push_back(Found{h.kper - 1, h.kstp - 1, term->slot, h.position, h.ncol_position});
      }
    }
    if (!whole) break;
  }

  total_steps = largest;
  if (model_table) {
    // The steps are checked period by period against the model's. A period whose last steps have
    // no records (a run that ended early, flows saved at fewer steps) is no damage: the steps
    // written without flows are said in one status line as they are written.
    std::string more;
    if (periods.size == model_nper) {
      std::vector<int> most(static_cast<std::size_t>(model_nper), 0);
      for (const Found& r : found)
        if (r.i < model_nper)
          most[static_cast<std::size_t>(r.i)] = std::max(most[static_cast<std::size_t>(r.i)], r.j + 1);
      for (int p = 0; p < model_nper && more.empty(); ++p)
        if (most[static_cast<std::size_t>(p)] > periods.data[p].nstp)
          more = "holds " + std::to_string(most[static_cast<std::size_t>(p)]) + " time steps of stress period " +
                 std::to_string(p + 1) + ", which the model gives " + std::to_string(periods.data[p].nstp);
    }
    if (file.failed() || nper < model_nper || !more.empty())
      oxu::Reporter::console().error("MT3D link file [%s] %s; the model's %d stress periods of %d steps are kept.\n",
                                     name.c_str(),
                                     file.failed()       ? "is damaged"
                                     : nper < model_nper ? "holds fewer stress periods than the model"
                                                         : more.c_str(),
                                     model_nper, model_steps);
    nper = std::max(nper, model_nper);
    total_steps = std::max(total_steps, model_steps);
  }
  budget_positions.SetDimensions(nper, total_steps, 1, kSlots, -1);
  index->nj = total_steps;
  index->records.reserve(found.size());
  for (const Found& r : found) {
    const int64_t offset = r.ncol_position.offset;
    budget_positions(r.i, r.j, 0, r.slot) = offset <= INT_MAX ? static_cast<int>(offset) : INT_MAX;
    index->records.emplace_back((static_cast<long long>(r.i) * total_steps + r.j) * kSlots + r.slot, r.position);
  }
  // A later record of the same term and step replaces the earlier one, which is said once.
  std::string more;
  const Found* twice = oxu::FirstRepeat(found, [](const Found& r) { return std::make_tuple(r.i, r.j, r.slot); }, more);
  if (twice != nullptr)
    oxu::Reporter::console().error(
        "MT3D link file [%s]: stress period %d, time step %d holds \"%s\" twice; its last record is converted%s\n",
        name.c_str(), twice->i + 1, twice->j + 1, kSlotLabels[twice->slot], more.c_str());
  std::stable_sort(index->records.begin(), index->records.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<long long, oxu::bin::Position>> kept;
  kept.reserve(index->records.size());
  for (std::size_t k = 0; k < index->records.size(); ++k)
    if (k + 1 == index->records.size() || index->records[k + 1].first != index->records[k].first)
      kept.push_back(index->records[k]);
  index->records.swap(kept);
  link_index = index;
}

void ConverterFactory::parseMT3D_CCF_data() {
  std::printf("Generic parseMT3D_FLO_data\t\t\t\t\t\t\t\t\t\t\t\r");
  int pi = 0, pj = 0;
  if (!find_step(pi, pj)) return;
  if (link_index == nullptr || !oxu::GridSizeAcceptable(nlay, nrow, ncol)) return;
  oxu::LinkFileIndex& index = *link_index;
  oxu::bin::LinkFile& file = index.file;
  const int plane = nrow * ncol;
  const int cells = plane * nlay;
  oxu::bin::LinkRecordHeader h;

  // A step the file holds no record of (the model saved its flows at fewer steps) is sound: its
  // terms are written without rows, and the steps without any are said once for the file.
  auto holds_any = [&](int i, int j) {
    for (int slot = 0; slot < kSlots; ++slot)
      if (j < index.nj && index.find(i, j, slot) != nullptr) return true;
    return false;
  };
  const bool step_saved = holds_any(pi, pj);
  if (!step_saved)
    oxu::budget::TellStepsWithoutFlows(step_times, nper, holds_any, "MT3D link file [" + index.name + "]",
                                       index.steps_without_records_told, oxu::Reporter::console());

  // Seeks to the term's record of this step and reads its header. A term the step lacks is said
  // when the step holds others.
  auto open = [&](int slot) {
    const oxu::bin::Position* at = pj < index.nj ? index.find(pi, pj, slot) : nullptr;
    if (at == nullptr) {
      // A face the file never holds (one the grid does not have, say) and storage in a
      // steady-state period are no damage; another term missing from the step is.
      const bool held = (index.terms_seen & (1u << slot)) != 0;
      const bool face_of_grid = slot == 0 ? ncol > 1 : slot == 1 ? nrow > 1 : slot == 2 ? nlay > 1 : true;
      if (held && face_of_grid && slot != 3 && step_saved)
        oxu::Reporter::console().error(
            "MT3D link file [%s]: stress period %d, time step %d holds no %s; %s\n", index.name.c_str(), pi + 1,
            pj + 1, kSlotLabels[slot], slot < 3 ? "its flows are written as 0" : "its section is written without rows");
      return false;
    }
    if (!file.seek(*at)) {
      oxu::Reporter::console().error("Error seeking CCF data position in [%s]\n", index.name.c_str());
      return false;
    }
    return file.next(h);
  };
  auto unreadable = [&](int slot) {
    oxu::Reporter::console().error(
        "MT3D link file [%s]: %s of stress period %d, time step %d cannot be read; term skipped\n",
        index.name.c_str(), kSlotLabels[slot], pi + 1, pj + 1);
  };
  std::vector<float> values;
  std::vector<oxu::bin::LinkPoint> points;

  if (out_ccf_cells) {
    face_flows.SetDimensions(cells, 1, 1, 3, 0.0f);
    for (int s = 0; s < 3 && face_flows.data != nullptr; ++s) {
      if (!open(s)) continue;
      const bool body = s == 0 ? h.ncol > 1 : s == 1 ? h.nrow > 1 : h.nlay > 1;
      if (!body) continue;
      if (!file.read_array(h, values) || values.size() != static_cast<std::size_t>(cells)) {
        unreadable(s);
        continue;
      }
      const float sign = face_sign(s);
      for (int n = 0; n < cells; ++n) face_flows.data[static_cast<std::size_t>(n) * 3 + s] = values[n] * sign;
    }
  }
  if (!out_flow_data) return;

  // A step without storage (a steady-state period) writes none, never another step's.
  if (has_storage) {
    storage.set_size(0, 0.0f);
    storage.set_size(cells, 0.0f);
  }
  if (has_storage && open(3)) {
    if (!file.read_array(h, values) || values.size() != static_cast<std::size_t>(cells) || storage.data == nullptr)
      unreadable(3);
    else
      std::copy(values.begin(), values.end(), storage.data);
  }

  // A point list. A step that holds none, or an empty one (a count of 0 or less), or one that
  // cannot be read, writes its section without rows: never the list of another step.
  auto list = [&](int slot, SkArray<float>& target) {
    target.SetDimensions(0, 1, 1, 4, 0.0f);
    if (!open(slot)) return false;
    if (!file.read_points(points)) {
      unreadable(slot);
      return false;
    }
    if (points.empty()) return false;
    target.SetDimensions(static_cast<int>(points.size()), 1, 1, 4, 0.0f);
    if (target.data == nullptr) return false;
    for (std::size_t e = 0; e < points.size(); ++e) {
      float* out = target.data + e * 4;
      out[0] = static_cast<float>(points[e].column - 1);
      out[1] = static_cast<float>(points[e].row - 1);
      out[2] = static_cast<float>(points[e].layer - 1);
      out[3] = points[e].value;
    }
    return true;
  };
  if (has_constant_head) list(4, constant_head);
  if (has_wells) list(5, wells);
  if (has_drains) list(6, drains);

  auto areal = [&](int slot, SkArray<float>& target) {
    if (!open(slot)) {
      target.SetDimensions(0, 1, 1, 2, 0.0f);
      return;
    }
    target.SetDimensions(plane, 1, 1, 2, 0.0f);
    if (target.data == nullptr) return;
    std::vector<int32_t> layers;
    if (!file.read_areal(h, layers, values) || layers.size() != static_cast<std::size_t>(plane)) {
      unreadable(slot);
      return;
    }
    for (int n = 0; n < plane; ++n) {
      // A column where no cell takes the term (none active) is written with layer 0 and rate 0.
      if (layers[n] == 0 && values[n] == 0.0f) layers[n] = 1;
      if (layers[n] < 1 || layers[n] > nlay) {
        oxu::Reporter::console().error(
            "MT3D link file [%s]: %s of stress period %d, time step %d names layer %d of %d; term skipped\n",
            index.name.c_str(), kSlotLabels[slot], pi + 1, pj + 1, layers[n], nlay);
        std::fill(target.data, target.data + 2 * plane, 0.0f);
        return;
      }
      target.data[2 * n] = static_cast<float>(layers[n] - 1);
      target.data[2 * n + 1] = values[n];
    }
  };
  if (has_recharge) areal(7, recharge);
  if (has_et) areal(8, et);

  if (has_river_leakage) list(9, river_leakage);
  if (has_head_dep_bounds) list(10, head_dep_bounds);
}
