// The budget terms the converters keep, each in a slot of the budget tables: the labels that
// name them in cell-by-cell budget records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "converters/modflow/ModflowResultFiles.h"
#include "converters/Reporter.h"
#include "foundation/SkArray.h"

namespace oxu::budget {

constexpr int kSlots = 12;
inline const char* const kSlotNames[kSlots] = {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE", "STORAGE",
                                               "CONSTANT HEAD",   "WELLS",           "DRAINS",          "RECHARGE",
                                               "ET",              "RIVER LEAKAGE",   "HEAD DEP BOUNDS", ""};

// The sign a face flow (0 right, 1 front, 2 lower face) is written with: the direction of its
// axis in the converted grid. Budget and link files both record a face flow as positive toward
// the next column, row and layer, so every reader of face flows takes its sign from here and the
// same flows are written alike whatever file holds them.
inline float FaceSign(int face, int dir_x, int dir_y, int dir_z) {
  return static_cast<float>(face == 0 ? dir_x : face == 1 ? dir_y : dir_z);
}

// The first of `slots` whose label is `label`, or -1.
inline int LabelSlot(const std::string& label, std::initializer_list<int> slots) {
  for (int s : slots)
    if (label == kSlotNames[s]) return s;
  return -1;
}

// The term slot of a budget record, or -1 for a record of no term: a record in the full form (a
// labelled 3-D array, MODFLOW's default) by its label alone, a compact one by its label and type.
inline int SlotOf(const BudgetRecord& r) {
  if (!r.compact || r.itype == 0) return LabelSlot(r.label, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  switch (r.itype) {
    case 1: return LabelSlot(r.label, {0, 1, 2, 3});
    case 2: return 4;
    case 3:
    case 4: return LabelSlot(r.label, {7, 8});
    case 5: return LabelSlot(r.label, {5, 6, 9, 10});
    default: return -1;
  }
}

// Says, once for the file, each label of its records that names no term the converters keep
// (those records are skipped), and, unless `tell_no_faces` is off, that it holds no face flows
// when it holds none. True when it holds face flows.
inline bool ReportUnplacedTerms(const std::vector<BudgetRecord>& records, const char* file, const Reporter& reporter,
                                bool tell_no_faces = true) {
  std::vector<std::string> said;
  bool faces = false;
  for (const BudgetRecord& r : records) {
    const int slot = LabelSlot(r.label, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    faces = faces || (slot >= 0 && slot < 3);
    if (slot >= 0 || std::find(said.begin(), said.end(), r.label) != said.end()) continue;
    said.push_back(r.label);
    reporter.error("Budget file [%s]: the term \"%s\" has no place in the converted files; its records are "
                   "skipped\n",
                   file, r.label.c_str());
  }
  if (tell_no_faces && !records.empty() && !faces)
    reporter.error("Budget file [%s] holds no face flows; their columns are written as 0\n", file);
  return faces;
}

// A term that two budget files of one model hold in the same step: said once for the model, by
// its first case and how many more followed. The later file's record is the one converted.
class SharedTerms {
 public:
  void add(const BudgetRecord& r, const std::string& before, const std::string& now) {
    if (!first_.empty()) {
      ++more_;
      return;
    }
    first_ = "Budget files [" + before + "] and [" + now + "] both hold \"" + r.label + "\" of stress period " +
             std::to_string(r.kper) + ", time step " + std::to_string(r.kstp) + "; the record of [" + now +
             "] is converted";
  }
  void tell(const Reporter& reporter) const {
    if (first_.empty()) return;
    const std::string more = more_ > 0 ? " (and " + std::to_string(more_) + " more like it)" : std::string();
    reporter.error("%s%s\n", first_.c_str(), more.c_str());
  }

 private:
  std::string first_;
  long more_ = 0;
};

// Says, once for the file, that a step holds a term twice (two records of one label in one stress
// period and time step, at one time; at any time when `by_number`, for readers that keep a table of
// stress periods and time steps): the last of them is the one converted.
inline void ReportRepeatedTerms(const std::vector<BudgetRecord>& records, const char* file, const Reporter& reporter,
                                bool by_number = false) {
  std::string also;
  const BudgetRecord* r = FirstRepeat(
      records,
      [by_number](const BudgetRecord& b) {
        return std::make_tuple(b.kper, b.kstp, by_number ? uint64_t{0} : TimeKey(b.totim), b.label);
      },
      also);
  if (r == nullptr) return;
  reporter.error("Budget file [%s]: stress period %d, time step %d holds \"%s\" twice; its last record is "
                 "converted%s\n",
                 file, r->kper, r->kstp, r->label.c_str(), also.c_str());
}

// Says, once for the file (`told`), which time steps of `times` (stress period i, time step j, from
// 0; -1 or not a number: no step) hold no flows, `saved(i, j)` false: a model whose output control
// saved its budget at fewer steps than its heads. A status line, no damage: those steps' flow
// sections are written without rows and their face flows as 0, never with another step's values.
// `file` begins the line ("Budget file [x]").
template <class Saved>
void TellStepsWithoutFlows(const SkArray<double>& times, int nper, Saved saved, const std::string& file, bool& told,
                           const Reporter& reporter) {
  if (told || times.data == nullptr) return;
  told = true;
  std::size_t steps = 0, without = 0;
  std::string listed;
  constexpr std::size_t kListed = 6;
  for (int i = 0; i < nper && i < times.ni; ++i)
    for (int j = 0; j < times.nj; ++j) {
      const double t = times.data[(static_cast<long long>(j) * times.ni + i) * times.nv];
      if (t == -1.0 || t != t) continue;
      ++steps;
      if (saved(i, j)) continue;
      if (++without <= kListed)
        listed += (without > 1 ? "; " : "") + std::string("stress period ") + std::to_string(i + 1) + ", time step " +
                  std::to_string(j + 1);
    }
  if (without == 0) return;
  if (without > kListed) listed += "; and " + std::to_string(without - kListed) + " more";
  reporter.status("%s holds no flows of %zu of the %zu time steps (%s); their flow sections are written without rows\n",
                  file.c_str(), without, steps, listed.c_str());
}

}  // namespace oxu::budget
