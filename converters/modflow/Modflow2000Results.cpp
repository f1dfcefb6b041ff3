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
#include "converters/modflow/BudgetTerms.h"
#include "converters/modflow/HeadRules.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/modflow/ModflowResultFiles.h"
#include "converters/ProjectConverters.h"

namespace {

using oxu::budget::kSlotNames;
using oxu::budget::kSlots;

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
      } else if (rules.dry(l, static_cast<std::size_t>(n), values[n], b)) {
        dry.push_back(l * plane + n);
      }
    }
  };
  head_index->read_step(static_cast<std::size_t>(step), layer, target);
  mark_unread_heads(heads.data, filled, i + 1, j + 1);
  // From the last remembered back, so that a column of dry cells takes the first head below
  // that is not dry, or the model base.
  if (rules.can_dry == nullptr) heads_replaced_blind += static_cast<long>(dry.size());
  else heads_replaced_dry += static_cast<long>(dry.size());
  heads_read += cells;
  ++head_steps_read;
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
  index_budget_files(f, pass.unit, nj, oxu::budget::SlotOf, pass.lists_by_record);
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

  read_budget_step(pi, pj, base, pass.lists_by_record, true);
}

void ConverterFactory::tell_heads_replaced_dry() {
  if (heads_replaced_dry > 0)
    tell_status(
        "Heads: %ld of the %ld heads of %d time step%s were of dry cells (HDRY, or below their cell's bottom in a "
        "layer that can go dry) and were given the head below\n",
        heads_replaced_dry, heads_read, head_steps_read, head_steps_read == 1 ? "" : "s");
  heads_replaced_dry = heads_read = 0;
  head_steps_read = 0;
}
