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

#include "converters/modflow/BinaryRecords.h"
#include "converters/modflow/BudgetTerms.h"
#include "converters/ConverterFactory.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/modflow/ModflowResultFiles.h"
#include "converters/modflow/ResultFileKind.h"

namespace {

using oxu::budget::kSlotNames;
using oxu::budget::kSlots;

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

float ConverterFactory::face_sign(int face) const { return oxu::budget::FaceSign(face, dir_x, dir_y, dir_z); }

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

  index_budget_files(f, budget_unit, nj, oxu::budget::SlotOf, false);
  index_step_times();
}

void ConverterFactory::index_budget_files(FILE* f, int unit, int nj, int (*term_slot)(const oxu::BudgetRecord&),
                                          bool lists_by_record) {
  budget_index = std::make_shared<oxu::BudgetFileSet>();
  budget_faces_seen = 0;
  std::vector<std::pair<int, FILE*>> files{{unit, f}};
  if (unit == budget_unit)
    for (int u : budget_units) {
      FILE* other = u == unit ? nullptr : unit_stream(u);
      if (other == nullptr) continue;
      const std::string name = unit_name(u);
      if (oxu::bin::IsLinkFile(other)) {
        oxu::Reporter::console().error(
            "MODFLOW:: [%s] is an MT3D flow-transport link file beside the budget file [%s]; file skipped.\n",
            name.c_str(), unit_name(unit).c_str());
        continue;
      }
      files.emplace_back(u, other);
    }
  bool faces = false;
  oxu::budget::SharedTerms shared;
  for (const auto& [u, stream] : files) {
    // A file told a budget by its first record alone (an unknown extension) is one only when that
    // record is a budget record of this grid.
    const auto rank = budget_ranks.find(u);
    if (rank != budget_ranks.end() && rank->second == 0 && !oxu::IsBudgetOfGrid(stream, ncol, nrow, nlay)) {
      oxu::Reporter::console().status("MODFLOW:: [%s] is neither a head nor a budget file of this model; file skipped.\n",
                                      unit_name(u).c_str());
      continue;
    }
    std::fseek(stream, 0, SEEK_SET);
    faces = index_budget_terms(stream, u, nj, term_slot, lists_by_record, shared) || faces;
  }
  shared.tell(oxu::Reporter::console());
  std::size_t records = 0;
  for (std::size_t k = 0; k < budget_index->size(); ++k) records += budget_index->file(k).records().size();
  if (records > 0 && !faces)
    oxu::Reporter::console().error("%s %s no face flows; their columns are written as 0\n",
                                   budget_files_named().c_str(), budget_index->size() > 1 ? "hold" : "holds");
}

bool ConverterFactory::index_budget_terms(FILE* f, int unit, int nj, int (*term_slot)(const oxu::BudgetRecord&),
                                          bool lists_by_record, oxu::budget::SharedTerms& shared) {
  const std::string name = unit_name(unit);
  oxu::bin::Grid grid{ncol, nrow, nlay};
  grid.lists_own_extent = lists_by_record;
  auto index = std::make_shared<oxu::BudgetResultFile>(f, oxu::Reporter::console(), name.c_str(), grid);
  index->scan();
  const std::size_t k = budget_index->size();
  budget_index->add(index);
  if (k == budget_index->size()) return false;  // no room for another file
  // Face flows missing are said once for all files (index_budget_files).
  const bool faces = oxu::budget::ReportUnplacedTerms(index->records(), name.c_str(), oxu::Reporter::console(), false);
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
    if (slot < 3) budget_faces_seen |= 1u << slot;
    long& entry = budget_record_of[(static_cast<std::size_t>(i) * nj + j) * kSlots + slot];
    if (entry >= 0 && oxu::BudgetFileSet::file_of(entry) != k) shared.add(records[r], budget_index->name(entry), name);
    entry = oxu::BudgetFileSet::id(k, r);
    const int64_t offset = records[r].position.offset + 8;  // the TEXT field
    budget_positions(i, j, 0, slot) = offset <= INT_MAX ? static_cast<int>(offset) : INT_MAX;
  }
  return faces;
}

std::string ConverterFactory::budget_files_named() const {
  if (budget_index == nullptr || budget_index->size() == 0) return "Budget file [" + budget_file_name() + "]";
  std::string named = budget_index->size() > 1 ? "Budget files " : "Budget file ";
  for (std::size_t k = 0; k < budget_index->size(); ++k)
    named += (k > 0 ? ", [" : "[") + budget_index->file(k).name() + "]";
  return named;
}

std::string ConverterFactory::budget_slot_file_name(int slot) const {
  if (budget_index != nullptr && budget_index->size() > 1)
    for (std::size_t e = static_cast<std::size_t>(slot); e < budget_record_of.size(); e += kSlots)
      if (budget_record_of[e] >= 0) return budget_index->name(budget_record_of[e]);
  return budget_file_name();
}

void ConverterFactory::tell_budget_steps_without_heads() {
  if (budget_index == nullptr || head_index == nullptr || step_times.data == nullptr || nper < 1) return;
  const std::size_t steps = budget_record_of.size() / kSlots / static_cast<std::size_t>(nper);
  std::size_t without = 0;
  std::string listed;
  constexpr std::size_t kListed = 6;
  for (int i = 0; i < nper; ++i)
    for (std::size_t j = 0; j < steps; ++j) {
      if (!budget_step_saved((static_cast<std::size_t>(i) * steps + j) * kSlots)) continue;
      const bool heads = i < step_times.ni && static_cast<int>(j) < step_times.nj &&
                         step_times.data[(j * static_cast<std::size_t>(step_times.ni) + i) * step_times.nv] != -1.0;
      if (heads) continue;
      if (++without <= kListed)
        listed += (without > 1 ? "; " : "") + std::string("stress period ") + std::to_string(i + 1) + ", time step " +
                  std::to_string(j + 1);
    }
  if (without == 0) return;
  if (without > kListed) listed += "; and " + std::to_string(without - kListed) + " more";
  const std::string files = budget_files_named();
  oxu::Reporter::console().status(
      "%s %s flows of %zu time step%s that the head file holds no heads of (%s); %s not "
      "converted\n",
      files.c_str(), budget_index->size() > 1 ? "hold" : "holds", without, without > 1 ? "s" : "", listed.c_str(),
      without > 1 ? "they are" : "it is");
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
      const float dir[3] = {face_sign(0), face_sign(1), face_sign(2)};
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
      if (!(storage_read ? storage_ok : budget_index->read_array(r, cells, storage.data))) {
        unreadable(3);
        std::fill(storage.data, storage.data + storage.size, 0.0f);
      }
    }
  }
  read_budget_step(pi, pj, base, false, false);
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
  const std::string file = budget_slot_file_name(slot);
  const std::size_t steps = nper > 0 ? budget_record_of.size() / kSlots / static_cast<std::size_t>(nper) : 0;
  // Of several files, the one that holds the term decides whether the model saved it in this step.
  if (step_saved && budget_index != nullptr && budget_index->size() > 1) {
    long held = -1;
    for (std::size_t e = static_cast<std::size_t>(slot); e < budget_record_of.size() && held < 0; e += kSlots)
      held = budget_record_of[e];
    const std::size_t base = (static_cast<std::size_t>(pi) * steps + static_cast<std::size_t>(pj)) * kSlots;
    if (held >= 0) {
      step_saved = false;
      for (int s = 0; s < kSlots && base + s < budget_record_of.size(); ++s)
        step_saved = step_saved ||
                     (budget_record_of[base + s] >= 0 &&
                      oxu::BudgetFileSet::file_of(budget_record_of[base + s]) == oxu::BudgetFileSet::file_of(held));
    }
  }
  // A step the model saved no budget for is sound: the steps without any are said once.
  if (!step_saved) {
    if (budget_index != nullptr)
      oxu::budget::TellStepsWithoutFlows(
          step_times, nper,
          [&](int i, int j) {
            return static_cast<std::size_t>(j) < steps &&
                   budget_step_saved((static_cast<std::size_t>(i) * steps + j) * kSlots);
          },
          budget_files_named(), budget_index->steps_without_records_told, oxu::Reporter::console());
    return;
  }
  // Storage in a steady-state period is no damage; storage missing where another step of the same
  // period holds it is.
  bool period_storage = false;
  for (std::size_t j = 0; slot == 3 && j < steps && !period_storage; ++j)
    period_storage = budget_record_of[(static_cast<std::size_t>(pi) * steps + j) * kSlots + 3] >= 0;
  if (slot == 3 && !period_storage) {
    oxu::Reporter::console().status("MODFLOW::read_CCF no %s in stress period %d, time step %d of [%s]; term skipped\n",
                                    kSlotNames[slot], pi + 1, pj + 1, file.c_str());
    return;
  }
  oxu::Reporter::console().error(
      "MODFLOW::read_CCF Budget file [%s]: stress period %d, time step %d holds other terms but no %s; %s\n",
      file.c_str(), pi + 1, pj + 1, kSlotNames[slot],
      slot < 3 ? "its flows are written as 0" : "its section is written without rows");
}

void ConverterFactory::report_unreadable_term(int slot, int pi, int pj) {
  // The file that holds the term's record of this step.
  std::string file = budget_file_name();
  const int nj = nper > 0 ? static_cast<int>(budget_record_of.size() / kSlots / static_cast<std::size_t>(nper)) : 0;
  const std::size_t e = (static_cast<std::size_t>(pi) * nj + pj) * kSlots + slot;
  if (budget_index != nullptr && pj < nj && e < budget_record_of.size() && budget_record_of[e] >= 0)
    file = budget_index->name(budget_record_of[e]);
  oxu::Reporter::console().error(
      "MODFLOW::read_CCF Budget file [%s]: %s of stress period %d, time step %d cannot be read; %s\n", file.c_str(),
      kSlotNames[slot], pi + 1, pj + 1,
      slot < 4 ? "its values are written as 0" : "its section is written without rows");
}

bool ConverterFactory::read_budget_term(int slot, int pi, int pj, std::size_t base, bool step_saved,
                                        oxu::bin::BudgetHeader& header) {
  const long r = budget_record_of[base + slot];
  if (r < 0) {
    report_missing_term(slot, pi, pj, step_saved);
    return false;
  }
  if (!budget_index->read(r, header, budget_index->scratch())) {
    report_unreadable_term(slot, pi, pj);
    return false;
  }
  return true;
}

void ConverterFactory::read_budget_step(int pi, int pj, std::size_t base, bool lists_by_record, bool arrays) {
  const int plane = nrow * ncol;
  const int cells = plane * nlay;
  oxu::bin::BudgetHeader header;
  oxu::bin::BudgetBody& body = budget_index->scratch();
  const bool step_saved = budget_step_saved(base);
  auto term = [&](int slot) { return read_budget_term(slot, pi, pj, base, step_saved, header); };
  // A record of one value per cell: the full form, or compact type 0 or 1.
  auto is_array = [&]() { return !header.compact || header.itype == 0 || header.itype == 1; };
  auto cell_array = [&]() { return is_array() && body.values.size() == static_cast<std::size_t>(cells); };

  if (arrays) {
    // A face of the grid (its columns, rows or layers more than one) that the file holds at other
    // steps.
    auto face_held = [&](int s) {
      if ((s == 0 && ncol < 2) || (s == 1 && nrow < 2) || (s == 2 && nlay < 2)) return false;
      return (budget_faces_seen & (1u << s)) != 0;
    };

    if (out_ccf_cells) {
      face_flows.SetDimensions(cells, 1, 1, 3, 0.0f);
      const float dir[3] = {face_sign(0), face_sign(1), face_sign(2)};
      for (int s = 0; s < 3 && face_flows.data != nullptr; ++s) {
        if (budget_record_of[base + s] < 0 && !face_held(s)) continue;
        if (!term(s) || !cell_array()) continue;
        for (int n = 0; n < cells; ++n) face_flows.data[static_cast<std::size_t>(n) * 3 + s] = body.values[n] * dir[s];
      }
    }
    if (out_flow_data && has_storage) {
      // A step without storage (a steady-state period, or no budget saved) writes none, never
      // another step's.
      const bool read = term(3) && cell_array();
      storage.set_size(0, 0.0f);
      storage.set_size(cells, 0.0f);
      if (read && storage.data != nullptr) std::copy(body.values.begin(), body.values.end(), storage.data);
    }
  }
  if (!out_flow_data) return;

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
      if (lists_by_record) {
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
