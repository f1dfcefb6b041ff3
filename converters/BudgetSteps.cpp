// The cell-by-cell budget reader of ConverterFactory: a first pass indexes where every budget
// term of every time step lies; each output step then reads its terms by seeking to them.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "converters/BudgetTerms.h"
#include "converters/ConverterFactory.h"
#include "converters/ModflowLimits.h"
#include "converters/ModflowResultFiles.h"

namespace {

using oxu::budget::kSlotNames;
using oxu::budget::kSlots;

// The term slot of a compact record, or -1 for a record of no term.
int slot_of(const oxu::BudgetRecord& r) {
  if (!r.compact) return -1;
  switch (r.itype) {
    case 1:
      return oxu::budget::LabelSlot(r.label, {0, 1, 2, 3});
    case 2:
      return 4;
    case 3:
    case 4:
      return oxu::budget::LabelSlot(r.label, {7, 8});
    case 5:
      return oxu::budget::LabelSlot(r.label, {5, 6, 9, 10});
    default:
      return -1;
  }
}

// out[3k + s] = v_s[k] * d_s for the three faces.
void interleave3(float* __restrict out, const float* __restrict a, const float* __restrict b,
                 const float* __restrict c, float da, float db, float dc, int64_t n) {
  int64_t k = 0;
#if defined(__SSE2__)
  // Four cells at a time: three vectors of a b c a | b c a b | c a b c.
  const __m128 va = _mm_set1_ps(da), vb = _mm_set1_ps(db), vc = _mm_set1_ps(dc);
  for (; k + 4 <= n; k += 4) {
    const __m128 x = _mm_mul_ps(_mm_loadu_ps(a + k), va);
    const __m128 y = _mm_mul_ps(_mm_loadu_ps(b + k), vb);
    const __m128 z = _mm_mul_ps(_mm_loadu_ps(c + k), vc);
    const __m128 xy0 = _mm_shuffle_ps(x, y, _MM_SHUFFLE(0, 0, 0, 0));  // x0 x0 y0 y0
    const __m128 zx1 = _mm_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0));  // z0 z0 x1 x1
    const __m128 yz1 = _mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1));  // y1 y1 z1 z1
    const __m128 xy2 = _mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 2, 2, 2));  // x2 x2 y2 y2
    const __m128 zx3 = _mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2));  // z2 z2 x3 x3
    const __m128 yz3 = _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3));  // y3 y3 z3 z3
    float* o = out + 3 * k;
    _mm_storeu_ps(o, _mm_shuffle_ps(xy0, zx1, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(o + 4, _mm_shuffle_ps(yz1, xy2, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_storeu_ps(o + 8, _mm_shuffle_ps(zx3, yz3, _MM_SHUFFLE(2, 0, 2, 0)));
  }
#endif
  for (; k < n; ++k) {
    out[k * 3] = a[k] * da;
    out[k * 3 + 1] = b[k] * db;
    out[k * 3 + 2] = c[k] * dc;
  }
}

}  // namespace

void ConverterFactory::parseCCF_datapos() {
  std::printf("Generic parseCCF_datapos\t\t\t\t\t\t\t\t\t\t\t\r");
  budget_index.reset();
  budget_record_of.clear();
  budget_faces_seen = 0;
  FILE* f = budget_unit == -1 ? nullptr : unit_stream(budget_unit);
  if (f == nullptr) {
    oxu::Reporter::console().error("%s file not found\n", budget_file_name().c_str());
    return;
  }
  const int nj = step_times.data != nullptr ? step_times.nj : 0;
  if (!oxu::GridSizeAcceptable(nlay, nrow, ncol) || nper < 1 || nj < 1 || step_times.ni != nper) {
    oxu::Reporter::console().error("Budget file [%s] not read: %s.\n", stream_name(f).c_str(),
                                   !oxu::GridSizeAcceptable(nlay, nrow, ncol)
                                       ? "no grid to read it for"
                                       : "it is no MT3D flow-transport link file, and the model gives no time steps "
                                         "to read it for");
    return;
  }
  budget_positions.SetDimensions(nper, nj, 1, kSlots, -1);
  budget_record_of.assign(static_cast<std::size_t>(nper) * nj * kSlots, -1);
  has_head_dep_bounds = has_wells = has_drains = has_recharge = has_et = has_river_leakage = false;

  index_budget_terms(f, budget_unit, nj, slot_of, false, true);
  index_step_times();
}

void ConverterFactory::index_budget_terms(FILE* f, int unit, int nj, int (*term_slot)(const oxu::BudgetRecord&),
                                          bool lists_by_record, bool face_bits) {
  const std::string name = unit_name(unit);
  oxu::bin::Grid grid{ncol, nrow, nlay};
  grid.lists_own_extent = lists_by_record;
  auto index = std::make_shared<oxu::BudgetResultFile>(f, oxu::Reporter::console(), name.c_str(), grid);
  index->scan();
  oxu::budget::ReportUnplacedTerms(index->records(), name.c_str(), oxu::Reporter::console());
  // The table holds one record of a term per stress period and time step, whatever its time.
  oxu::budget::ReportRepeatedTerms(index->records(), name.c_str(), oxu::Reporter::console(), true);
  bool* const flags[kSlots] = {&out_ccf_cells, &out_ccf_cells, &out_ccf_cells,       &has_storage,
                               &has_constant_head, &has_wells, &has_drains,         &has_recharge,
                               &has_et,         &has_river_leakage, &has_head_dep_bounds, nullptr};
  const auto& records = index->records();
  for (std::size_t r = 0; r < records.size(); ++r) {
    const int slot = term_slot(records[r]);
    if (slot < 0) continue;
    int i = 0, j = 0;
    if (!oxu::StepTableEntry(records[r].kper, records[r].kstp, nper, nj, i, j)) {
      oxu::Reporter::console().error(
          "MODFLOW::read_CCF %s of stress period %d, time step %d in [%s] lies outside the %d periods of %d steps; "
          "term skipped\n",
          records[r].label.c_str(), records[r].kper, records[r].kstp, name.c_str(), nper, nj);
      continue;
    }
    *flags[slot] = true;
    if (face_bits && slot < 3) budget_faces_seen |= 1u << slot;
    budget_record_of[(static_cast<std::size_t>(i) * nj + j) * kSlots + slot] = static_cast<long>(r);
    const int64_t offset = records[r].position.offset + 8;  // the TEXT field
    budget_positions(i, j, 0, slot) = offset <= INT_MAX ? static_cast<int>(offset) : INT_MAX;
  }
  budget_index = index;
}

void ConverterFactory::parseCCF_data() {
  std::printf("Generic parseCCF_data\t\t\t\t\t\t\t\t\t\t\t\t\r");
  const int nj = step_times.data != nullptr ? step_times.nj : 0;
  int pi = 0, pj = 0;
  if (!find_step(pi, pj)) return;
  const std::size_t base = (static_cast<std::size_t>(pi) * nj + pj) * kSlots;
  if (budget_index == nullptr || base + kSlots > budget_record_of.size() || !oxu::GridSizeAcceptable(nlay, nrow, ncol))
    return;

  const int plane = nrow * ncol;
  const int cells = plane * nlay;
  oxu::bin::BudgetHeader header;
  oxu::bin::BudgetBody& body = budget_index->scratch();
  const bool step_saved = budget_step_saved(base);
  // The budget record of a slot in this step, or -1, with a message, when it holds none.
  auto record = [&](int slot) -> long {
    const long r = budget_record_of[base + slot];
    // A face the file never holds (the lower face of a one-layer model) goes unmentioned.
    if (r < 0 && !(slot < 3 && (budget_faces_seen & (1u << slot)) == 0)) report_missing_term(slot, pi, pj, step_saved);
    return r;
  };
  auto unreadable = [&](int slot) {
    report_unreadable_term(slot, pi, pj);
    return false;
  };
  // Reads the term of a slot; false, with a message, when the step holds none or it is damaged.
  auto term = [&](int slot) {
    const long r = record(slot);
    if (r < 0) return false;
    if (!budget_index->read(static_cast<std::size_t>(r), header, body)) return unreadable(slot);
    return true;
  };
  // A term the step does not hold (a step the model saved no budget for, too) or that cannot be
  // read is written without rows: never as the term of another step.
  auto list = [&](int slot, SkArray<float>& target) {
    if (!term(slot)) {
      target.SetDimensions(0, 1, 1, 4, 0.0f);
      return;
    }
    const int nlist = static_cast<int>(body.cells.size());
    const int nval = body.nval;
    target.SetDimensions(nlist, 1, 1, 4, 0.0f);
    for (int e = 0; e < nlist; ++e) {
      int layer = 0, row = 0, col = 0;
      get_cell_pos(body.cells[e] - 1, layer, row, col);
      float* out = target.data + static_cast<std::size_t>(e) * 4;
      out[0] = static_cast<float>(col);
      out[1] = static_cast<float>(row);
      out[2] = static_cast<float>(layer);
      out[3] = body.values[static_cast<std::size_t>(e) * nval];
    }
  };
  auto areal = [&](int slot, SkArray<float>& target) {
    if (!term(slot)) {
      target.SetDimensions(0, 1, 1, 2, 0.0f);
      return;
    }
    if (target.ni != plane || target.nv != 2 || target.count() != plane * 2) target.SetDimensions(plane, 1, 1, 2, 0.0f);
    if (target.data == nullptr) return;
    if (body.values.size() != static_cast<std::size_t>(plane)) {
      std::fill(target.data, target.data + 2 * plane, 0.0f);
      return;
    }
    const bool layered = header.itype == 3 && body.layers.size() == static_cast<std::size_t>(plane);
    for (int n = 0; n < plane; ++n) {
      target.data[2 * n] = layered ? static_cast<float>(body.layers[n] - 1) : 0.0f;
      target.data[2 * n + 1] = body.values[n];
    }
  };

  // Storage, when wanted, is read beside the faces (each cell's values of all four terms at
  // once); its messages keep their place after those of the faces.
  long storage_record = out_flow_data && has_storage ? budget_record_of[base + 3] : -1;
  bool storage_read = false, storage_ok = false;
  if (storage_record >= 0 && storage.size != cells) storage.set_size(cells, 0.0f);
  if (storage.data == nullptr) storage_record = -1;

  if (out_ccf_cells) {
    if (face_flows.ni != cells || face_flows.nv != 3 || face_flows.count() != cells * 3)
      face_flows.SetDimensions(cells, 1, 1, 3, 0.0f);
    float* faces = face_flows.data;
    if (faces != nullptr) {
      const float dir[3] = {static_cast<float>(dir_x), static_cast<float>(dir_y), static_cast<float>(dir_z)};
      long r[4];
      bool ok[4];
      for (int s = 0; s < 3; ++s) r[s] = record(s);
      r[3] = storage_record;
      float* const into[4] = {nullptr, nullptr, nullptr, storage.data};
      // The three faces side by side, so that each cell's three values are written together.
      budget_index->read_arrays(
          r, ok, 4, cells,
          [&](int64_t first, const float* const v[], int64_t n) {
            float* out = faces + first * 3;
            if (v[0] != nullptr && v[1] != nullptr && v[2] != nullptr) {
              interleave3(out, v[0], v[1], v[2], dir[0], dir[1], dir[2], n);
              return;
            }
            for (int s = 0; s < 3; ++s) {
              const float* in = v[s];
              for (int64_t k = 0; k < n; ++k) out[k * 3 + s] = in != nullptr ? in[k] * dir[s] : 0.0f;
            }
          },
          into);
      for (int s = 0; s < 3; ++s) {
        if (r[s] >= 0 && !ok[s]) {
          unreadable(s);
          for (int n = 0; n < cells; ++n) faces[static_cast<std::size_t>(n) * 3 + s] = 0.0f;
        }
      }
      storage_read = storage_record >= 0;
      storage_ok = ok[3];
    }
  }
  if (!out_flow_data) return;
  if (has_storage) {
    const long r = record(3);
    // No storage in the step (a steady-state period, or no budget saved): none is written for it.
    if (r < 0 && storage.data != nullptr) std::fill(storage.data, storage.data + storage.size, 0.0f);
    if (r >= 0 && storage.data != nullptr) {
      if (!(storage_read ? storage_ok : budget_index->read_array(static_cast<std::size_t>(r), cells, storage.data))) {
        unreadable(3);
        std::fill(storage.data, storage.data + storage.size, 0.0f);
      }
    }
  }
  read_step_terms(list, areal);
}

void ConverterFactory::read_step_terms(const std::function<void(int, SkArray<float>&)>& list,
                                       const std::function<void(int, SkArray<float>&)>& areal) {
  if (has_constant_head) list(4, constant_head);
  if (has_recharge) areal(7, recharge);
  if (has_et) areal(8, et);
  if (has_drains) list(6, drains);
  if (has_river_leakage) list(9, river_leakage);
  if (has_head_dep_bounds) list(10, head_dep_bounds);
  if (has_wells) list(5, wells);
}

bool ConverterFactory::budget_step_saved(std::size_t base) const {
  for (int s = 0; s < kSlots; ++s)
    if (base + s < budget_record_of.size() && budget_record_of[base + s] >= 0) return true;
  return false;
}

void ConverterFactory::report_missing_term(int slot, int pi, int pj, bool step_saved) {
  const std::string file = budget_file_name();
  const std::size_t steps = nper > 0 ? budget_record_of.size() / kSlots / static_cast<std::size_t>(nper) : 0;
  // A step the model saved no budget for is sound: the steps without any are said once.
  if (!step_saved) {
    if (budget_index != nullptr)
      oxu::budget::TellStepsWithoutFlows(
          step_times, nper,
          [&](int i, int j) {
            return static_cast<std::size_t>(j) < steps &&
                   budget_step_saved((static_cast<std::size_t>(i) * steps + j) * kSlots);
          },
          "Budget file [" + file + "]", budget_index->steps_without_records_told, oxu::Reporter::console());
    return;
  }
  // Storage in a steady-state period is no damage; storage missing where another step of the same
  // period holds it is.
  bool period_storage = false;
  for (std::size_t j = 0; slot == 3 && j < steps && !period_storage; ++j)
    period_storage = budget_record_of[(static_cast<std::size_t>(pi) * steps + j) * kSlots + 3] >= 0;
  if (slot == 3 && !period_storage) {
    std::printf("MODFLOW::read_CCF no %s in stress period %d, time step %d of [%s]; term skipped\n", kSlotNames[slot],
                pi + 1, pj + 1, file.c_str());
    return;
  }
  oxu::Reporter::console().error(
      "MODFLOW::read_CCF Budget file [%s]: stress period %d, time step %d holds other terms but no %s; %s\n",
      file.c_str(), pi + 1, pj + 1, kSlotNames[slot],
      slot < 3 ? "its flows are written as 0" : "its section is written without rows");
}

void ConverterFactory::report_unreadable_term(int slot, int pi, int pj) {
  const std::string file = budget_file_name();
  oxu::Reporter::console().error(
      "MODFLOW::read_CCF Budget file [%s]: %s of stress period %d, time step %d cannot be read; %s\n", file.c_str(),
      kSlotNames[slot], pi + 1, pj + 1,
      slot < 4 ? "its values are written as 0" : "its section is written without rows");
}
