// The largest MODFLOW models the converters take: grids and time-step tables beyond these are
// refused with a message rather than allocated.
#pragma once

#include <new>

namespace oxu {

constexpr int kMaxUnitNumber = 9999;
constexpr long long kMaxGridCells = 20'000'000;
constexpr long long kMaxStepEntries = 10'000'000;

inline bool UnitNumberAcceptable(int unit) { return unit >= 0 && unit <= kMaxUnitNumber; }

// Every dimension at least 1 and the cells, with one surface more than layers, within the limit.
inline bool GridSizeAcceptable(int nlay, int nrow, int ncol) {
  if (nlay < 1 || nrow < 1 || ncol < 1) return false;
  const long long plane = static_cast<long long>(nrow) * ncol;
  return plane <= kMaxGridCells && plane * (static_cast<long long>(nlay) + 1) <= kMaxGridCells;
}

// An array of the model could not be had: the conversion stops (Converter::create_converter says
// so) rather than write through an empty array.
inline void Allocated(bool ok) {
  if (!ok) throw std::bad_alloc();
}

// A table of nper stress periods by the largest step count.
inline bool StepTableAcceptable(int nper, int most_steps) {
  return nper >= 1 && most_steps >= 1 && static_cast<long long>(nper) * most_steps <= kMaxStepEntries;
}

// The entry (i, j) of a step table of nper periods by nj steps that a record's 1-based stress
// period and time step name, or false when they lie outside the table. The numbers come from
// files: they are checked before anything is computed from them.
inline bool StepTableEntry(int kper, int kstp, int nper, int nj, int& i, int& j) {
  if (kper < 1 || kper > nper || kstp < 1 || kstp > nj) return false;
  i = kper - 1;
  j = kstp - 1;
  return true;
}

}  // namespace oxu
