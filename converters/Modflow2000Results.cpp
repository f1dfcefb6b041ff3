// The binary head and cell-by-cell budget readers of MODFLOW2000_Converter, which
// GMS_HDF5_Converter shares (its files sit in other entries of unit_files and its list entries
// count ICELL in the record's own extent). Each file is indexed
// once with 64-bit positions; each output step then reads its records by seeking straight to
// them. Budget files in the compact form and in the full form (every term a labelled 3-D
// array, MODFLOW's default) are both read; a full-form record of a list or areal term is turned
// into the term's list or layer-and-rate table.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "converters/Reporter.h"
#include "converters/BudgetTerms.h"
#include "converters/HeadRules.h"
#include "converters/ModflowLimits.h"
#include "converters/ModflowResultFiles.h"
#include "converters/ProjectConverters.h"

namespace {

using oxu::budget::kSlotNames;
using oxu::budget::kSlots;
using oxu::budget::LabelSlot;

// The term slot of a budget record, or -1 for a record of no term.
int slot_of(const oxu::BudgetRecord& r) {
  if (!r.compact || r.itype == 0) return LabelSlot(r.label, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  switch (r.itype) {
    case 1:
      return LabelSlot(r.label, {0, 1, 2, 3});
    case 2:
      return 4;
    case 3:
    case 4:
      return LabelSlot(r.label, {7, 8});
    case 5:
      return LabelSlot(r.label, {5, 6, 9, 10});
    default:
      return -1;
  }
}

}  // namespace

void MODFLOW2000_Converter::parseHED_datapos() {
  modflow2000_head_scan({head_unit == -1 ? nullptr : unit_stream(head_unit), head_unit,
                         "MODFLOW2000_Converter parseHED_datapos\t\t\t\t\t\t\t\t\r"});
}

void MODFLOW2000_Converter::parseHED_data() {
  modflow2000_head_data({head_unit == -1 ? nullptr : unit_stream(head_unit), head_unit,
                         "MODFLOW2000_Converter parseHED_data\t\t\t\t\t\t\t\t\t\r"});
}

void MODFLOW2000_Converter::parseCCF_datapos() {
  modflow2000_budget_scan({budget_unit == -1 ? nullptr : unit_stream(budget_unit), budget_unit,
                           "MODFLOW2000_Converter parseCCF_datapos\t\t\t\t\t\t\t\t\t\t\t\r"});
}

void MODFLOW2000_Converter::parseCCF_data() {
  modflow2000_budget_data({budget_unit == -1 ? nullptr : unit_stream(budget_unit), budget_unit,
                           "MODFLOW2000_Converter parseCCF\t\t\t\t\t\t\t\t\t\t\t\t\t\r"});
}

void ConverterFactory::modflow2000_head_scan(const ResultPass& pass) {
  std::printf("%s", pass.trace);
  head_index.reset();
  head_step_of.clear();
  if (!oxu::StepTableAcceptable(nper, total_steps)) {
    if (pass.file != nullptr)
      oxu::Reporter::console().error("Head file [%s] not read: the model gives no time steps to read it for.\n",
                                     stream_name(pass.file).c_str());
    return;
  }
  head_positions.SetDimensions(nper, total_steps, 1, 1, -1);
  step_times.SetDimensions(nper, total_steps, 1, 1, -1.0);
  index_step_times();
  FILE* f = pass.file;
  if (f == nullptr || !oxu::GridSizeAcceptable(nlay, nrow, ncol)) return;
  std::fseek(f, 0, SEEK_SET);
  index_head_steps(f, pass.unit, total_steps, false);
}

void ConverterFactory::modflow2000_head_data(const ResultPass& pass) {
  std::printf("%s", pass.trace);
  int i = 0, j = 0;
  if (!find_step(i, j)) return;
  const std::size_t e = static_cast<std::size_t>(i) * step_times.nj + j;
  const long step = e < head_step_of.size() ? head_step_of[e] : -1;
  if (head_positions.data == nullptr || head_index == nullptr || step < 0 ||
      !oxu::GridSizeAcceptable(nlay, nrow, ncol)) {
    report_step_without_heads(i, j);
    return;
  }
  const int plane = nrow * ncol;
  const int cells = plane * nlay;
  const int surfaces = nlay + 1;
  const bool elevated = elevations.data != nullptr && elevations.count() == plane * surfaces;
  auto elevation = [&](int cell2d, int surface) {
    return elevated ? elevations.data[cell2d * surfaces + surface] : 0.0;
  };
  heads.set_size(0, 0.0f);
  heads.set_size(cells, 0.0f);
  if (heads.data == nullptr) return;

  const oxu::HeadCellRules rules = head_cell_rules();
  std::vector<int> dry;  // 3-D cell indices, in reading order
  std::vector<char> filled(static_cast<std::size_t>(nlay), 0);
  int expected = 0;
  auto target = [&](const oxu::bin::ArrayHeader& h) -> float* {
    // Layers out of order still land where they belong; one the step lacks is told afterwards.
    if (h.ilay - 1 != expected) std::printf("Layer check failed\n");
    ++expected;
    // A second record of a layer in the same step (a drawdown after the heads) is not heads.
    if (filled[static_cast<std::size_t>(h.ilay - 1)]) return nullptr;
    return heads.data + static_cast<std::size_t>(h.ilay - 1) * plane;
  };
  auto layer = [&](const oxu::bin::ArrayHeader& h, const float* values) {
    const int l = h.ilay - 1;
    filled[static_cast<std::size_t>(l)] = 1;
    float* out = heads.data + static_cast<std::size_t>(l) * plane;
    for (int n = 0; n < plane; ++n) {
      const double b = elevation(n, h.ilay);
      if (values[n] == -888.0f) {
        out[n] = static_cast<float>(b);
      } else if (rules.dry(l, values[n], b)) {
        dry.push_back(l * plane + n);
      }
    }
  };
  head_index->read_step(static_cast<std::size_t>(step), layer, target);
  mark_unread_heads(heads.data, filled, i + 1, j + 1);
  // From the last remembered back, so that a column of dry cells takes the first head below
  // that is not dry, or the model base.
  if (rules.can_dry == nullptr) heads_replaced_blind += static_cast<long>(dry.size());
  for (auto at = dry.rbegin(); at != dry.rend(); ++at) {
    const int l = *at / plane, n = *at % plane;
    heads.data[*at] = rules.head_below(heads.data, l, static_cast<std::size_t>(n), static_cast<std::size_t>(plane),
                                       elevation(n, nlay));
  }
}

void ConverterFactory::modflow2000_budget_scan(const ResultPass& pass) {
  std::printf("%s", pass.trace);
  has_head_dep_bounds = has_wells = has_drains = has_recharge = has_et = has_river_leakage = false;
  budget_index.reset();
  budget_record_of.clear();
  FILE* f = pass.file;
  if (f == nullptr || !oxu::GridSizeAcceptable(nlay, nrow, ncol) || !oxu::StepTableAcceptable(nper, total_steps)) {
    if (f != nullptr)
      oxu::Reporter::console().error("Budget file [%s] not read: %s.\n", stream_name(f).c_str(),
                                     oxu::GridSizeAcceptable(nlay, nrow, ncol)
                                         ? "the model gives no time steps to read it for"
                                         : "no grid to read it for");
    return;
  }
  const int nj = total_steps;
  budget_positions.SetDimensions(nper, nj, 1, kSlots, -1);
  budget_record_of.assign(static_cast<std::size_t>(nper) * nj * kSlots, -1);
  std::fseek(f, 0, SEEK_SET);
  budget_faces_seen = 0;
  index_budget_terms(f, pass.unit, nj, slot_of, pass.lists_by_record, true);
}

void ConverterFactory::modflow2000_budget_data(const ResultPass& pass) {
  std::printf("%s", pass.trace);
  if (pass.file == nullptr) {
    // A model without a budget file is sound; one listed that cannot be opened was said by the
    // name-file reader.
    if (pass.unit != -1) std::printf("%s file not found\n", unit_name(pass.unit).c_str());
    return;
  }
  int pi = 0, pj = 0;
  if (!find_step(pi, pj)) return;
  const int nj = budget_positions.data != nullptr ? budget_positions.nj : 0;
  const std::size_t base = (static_cast<std::size_t>(pi) * nj + pj) * kSlots;
  if (budget_index == nullptr || pj >= nj || base + kSlots > budget_record_of.size() ||
      !oxu::GridSizeAcceptable(nlay, nrow, ncol))
    return;

  const int plane = nrow * ncol;
  const int cells = plane * nlay;
  oxu::bin::BudgetHeader header;
  oxu::bin::BudgetBody& body = budget_index->scratch();
  const bool step_saved = budget_step_saved(base);
  // Reads the term of a slot; false, with a message, when the step holds none or it is damaged.
  auto term = [&](int slot) {
    const long r = budget_record_of[base + slot];
    if (r < 0) {
      report_missing_term(slot, pi, pj, step_saved);
      return false;
    }
    if (!budget_index->read(static_cast<std::size_t>(r), header, body)) {
      report_unreadable_term(slot, pi, pj);
      return false;
    }
    return true;
  };
  // A face of the grid (its columns, rows or layers more than one) that the file holds at other
  // steps.
  auto face_held = [&](int s) {
    if ((s == 0 && ncol < 2) || (s == 1 && nrow < 2) || (s == 2 && nlay < 2)) return false;
    return (budget_faces_seen & (1u << s)) != 0;
  };
  // A record of one value per cell: the full form, or compact type 0 or 1.
  auto is_array = [&]() { return !header.compact || header.itype == 0 || header.itype == 1; };
  auto cell_array = [&]() { return is_array() && body.values.size() == static_cast<std::size_t>(cells); };

  if (out_ccf_cells) {
    face_flows.SetDimensions(cells, 1, 1, 3, 0.0f);
    const float dir[3] = {static_cast<float>(dir_x), static_cast<float>(dir_y), static_cast<float>(dir_z)};
    for (int s = 0; s < 3 && face_flows.data != nullptr; ++s) {
      if (budget_record_of[base + s] < 0 && !face_held(s)) continue;
      if (!term(s) || !cell_array()) continue;
      for (int n = 0; n < cells; ++n) face_flows.data[static_cast<std::size_t>(n) * 3 + s] = body.values[n] * dir[s];
    }
  }
  if (!out_flow_data) return;

  if (has_storage) {
    // A step without storage (a steady-state period, or no budget saved) writes none, never
    // another step's.
    const bool read = term(3) && cell_array();
    storage.set_size(0, 0.0f);
    storage.set_size(cells, 0.0f);
    if (read && storage.data != nullptr) std::copy(body.values.begin(), body.values.end(), storage.data);
  }

  // A list term: the entries of a list record, or the cells of a 3-D array whose value is not 0.
  // A term the step does not hold (a step the model saved no budget for, too) or that cannot be
  // read is written without rows: never as the term of another step.
  auto list = [&](int slot, SkArray<float>& target) {
    if (!term(slot)) {
      target.SetDimensions(0, 1, 1, 4, 0.0f);
      return;
    }
    std::vector<std::pair<int, float>> entries;  // (ICELL - 1, first value)
    // The extent ICELL counts in: the grid's, or for a list read by its own numbering the
    // record's (a 3-D array always has the grid's extent).
    int list_rows = nrow, list_cols = ncol;
    if (is_array()) {
      for (int n = 0; n < static_cast<int>(body.values.size()); ++n)
        if (body.values[n] != 0.0f) entries.emplace_back(n, body.values[n]);
    } else if (header.itype == 2 || header.itype == 5) {
      for (std::size_t e = 0; e < body.cells.size(); ++e)
        entries.emplace_back(body.cells[e] - 1, body.values[e * static_cast<std::size_t>(body.nval)]);
      if (pass.lists_by_record) {
        list_rows = header.nrow;
        list_cols = header.ncol;
      }
    } else {
      oxu::Reporter::console().error(
          "MODFLOW::read_CCF %s of stress period %d, time step %d is no list; term skipped\n", kSlotNames[slot], pi + 1,
          pj + 1);
      return;
    }
    target.SetDimensions(static_cast<int>(entries.size()), 1, 1, 4, 0.0f);
    for (std::size_t e = 0; e < entries.size() && target.data != nullptr; ++e) {
      // The record's extents are at least 1 and its ICELL within them (checked when read).
      const int cell = entries[e].first;
      const long long layer_cells = static_cast<long long>(list_rows) * list_cols;
      const int layer = static_cast<int>(cell / layer_cells);
      const int row = static_cast<int>((cell % layer_cells) / list_cols);
      const int col = static_cast<int>((cell % layer_cells) % list_cols);
      float* out = target.data + e * 4;
      out[0] = static_cast<float>(col);
      out[1] = static_cast<float>(row);
      out[2] = static_cast<float>(layer);
      out[3] = entries[e].second;
    }
  };
  // An areal term: layer and rate per column and row. A 3-D array gives each column and row the
  // first layer from the top whose value is not 0.
  auto areal = [&](int slot, SkArray<float>& target) {
    if (!term(slot)) {
      target.SetDimensions(0, 1, 1, 2, 0.0f);
      return;
    }
    target.SetDimensions(plane, 1, 1, 2, 0.0f);
    if (target.data == nullptr) return;
    if (is_array()) {
      if (!cell_array()) return;
      for (int n = 0; n < plane; ++n)
        for (int l = 0; l < nlay; ++l) {
          const float v = body.values[static_cast<std::size_t>(l) * plane + n];
          if (v == 0.0f) continue;
          target.data[2 * n] = static_cast<float>(l);
          target.data[2 * n + 1] = v;
          break;
        }
      return;
    }
    if (body.values.size() != static_cast<std::size_t>(plane)) return;
    const bool layered = header.itype == 3 && body.layers.size() == static_cast<std::size_t>(plane);
    for (int n = 0; n < plane; ++n) {
      target.data[2 * n] = layered ? static_cast<float>(body.layers[n] - 1) : 0.0f;
      target.data[2 * n + 1] = body.values[n];
    }
  };

  read_step_terms(list, areal);
}
