// Test helper: the real models' own result files read straight from their record layout, with
// or without Fortran record markers, independent of the converter's readers; and the numbers of
// a converted field file read back.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace real {

// One array record of a head file (KSTP, KPER, PERTIM, TOTIM, ...) or of an MT3D concentration
// file (NTRANS, KSTP, KPER, TIME, ...): a 44-byte header, then NCOL x NROW reals.
struct ArrayRecord {
  int32_t first = 0, second = 0;  // KSTP and KPER, or NTRANS and KSTP
  float time = 0.0f;              // TOTIM or TIME
  int32_t ncol = 0, nrow = 0, ilay = 0;
  std::size_t header_at = 0;  // byte offset of the header in the file (KSTP or NTRANS)
  std::size_t values_at = 0;  // byte offset of the first value in the file
  std::vector<float> values;
};

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline int32_t IntAt(const std::string& b, std::size_t at) {
  int32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

inline float RealAt(const std::string& b, std::size_t at) {
  float v = 0.0f;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Every whole record of the file. A file whose first four bytes are 44 frames each header and each
// array in markers (the record's length before and after it).
inline std::vector<ArrayRecord> ReadArrayRecords(const std::string& path) {
  const std::string b = FileBytes(path);
  const bool markers = b.size() >= 4 && IntAt(b, 0) == 44;
  const std::size_t frame = markers ? 4 : 0;
  std::vector<ArrayRecord> out;
  std::size_t at = 0;
  while (at + 44 + 2 * frame <= b.size()) {
    ArrayRecord r;
    const std::size_t h = at + frame;
    r.header_at = h;
    r.first = IntAt(b, h);
    r.second = IntAt(b, h + 4);
    r.time = RealAt(b, h + 12);
    r.ncol = IntAt(b, h + 32);
    r.nrow = IntAt(b, h + 36);
    r.ilay = IntAt(b, h + 40);
    const std::size_t n = static_cast<std::size_t>(r.ncol) * static_cast<std::size_t>(r.nrow);
    r.values_at = h + 44 + 2 * frame;
    if (r.ncol < 1 || r.nrow < 1 || r.values_at + 4 * n + frame > b.size()) break;
    for (std::size_t k = 0; k < n; ++k) r.values.push_back(RealAt(b, r.values_at + 4 * k));
    at = r.values_at + 4 * n + frame;
    out.push_back(std::move(r));
  }
  return out;
}

// The records grouped into steps of `nlay` layers each, in file order.
inline std::vector<std::vector<ArrayRecord>> Steps(const std::vector<ArrayRecord>& records, int nlay) {
  std::vector<std::vector<ArrayRecord>> steps;
  for (std::size_t k = 0; k + static_cast<std::size_t>(nlay) <= records.size(); k += static_cast<std::size_t>(nlay))
    steps.emplace_back(records.begin() + static_cast<long>(k), records.begin() + static_cast<long>(k) + nlay);
  return steps;
}

// Overwrites the four bytes at `at` of the file with `value` (a float or an int32).
template <class T>
inline void PatchAt(const std::string& path, std::size_t at, T value) {
  static_assert(sizeof(T) == 4);
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(at));
  io.write(reinterpret_cast<const char*>(&value), 4);
}

// Overwrites value `cell` of `record` of the file with `value`.
inline void PatchValue(const std::string& path, const ArrayRecord& record, std::size_t cell, float value) {
  PatchAt(path, record.values_at + 4 * cell, value);
}

// A number as a field file writes it, and how far the text may lie from the value it stands for:
// half a unit of its last digit.
struct Written {
  double value = 0.0;
  double half_unit = 0.0;
};

inline bool ParseWritten(const std::string& word, Written& w) {
  char* end = nullptr;
  w.value = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0') return false;
  const auto point = word.find('.');
  const auto exp = word.find_first_of("eE");
  const std::size_t mantissaEnd = exp == std::string::npos ? word.size() : exp;
  const int decimals =
      point == std::string::npos || point > mantissaEnd ? 0 : static_cast<int>(mantissaEnd - point - 1);
  const int exponent = exp == std::string::npos ? 0 : std::atoi(word.c_str() + exp + 1);
  w.half_unit = 0.5 * std::pow(10.0, exponent - decimals);
  return true;
}

// The numbers of the lines after `start` up to the next line that is no numbers (or the end): one
// list per line (a line without numbers gives an empty list).
inline std::vector<std::vector<Written>> SectionRows(const std::string& path, const std::string& start) {
  std::istringstream in(FileBytes(path));
  std::vector<std::vector<Written>> rows;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inside) {
      inside = line == start;
      continue;
    }
    std::istringstream words(line);
    std::vector<Written> row;
    bool numbers = true;
    for (std::string word; words >> word;) {
      Written w;
      if (!ParseWritten(word, w)) {
        numbers = false;
        break;
      }
      row.push_back(w);
    }
    if (!numbers) break;
    rows.push_back(row);
  }
  return rows;
}

// Whether `written` stands for `expected`: within the last digit it shows and the rounding of
// single precision.
inline bool Matches(const Written& written, double expected) {
  return std::fabs(written.value - expected) <= written.half_unit * 1.0001 + 2e-7 * std::fabs(expected);
}

}  // namespace real
