// Test helper: a reader of MODFLOW head and compact budget files written straight from the
// published layouts, independent of the converter's readers, to check them against. Single
// precision; head files with or without Fortran record markers; budget files without them.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace plain {

struct Bytes {
  std::string data;
  std::size_t at = 0;
  explicit Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool left(std::size_t n) const { return at + n <= data.size(); }
  int32_t i() {
    int32_t v;
    std::memcpy(&v, data.data() + at, 4);
    at += 4;
    return v;
  }
  float f() {
    float v;
    std::memcpy(&v, data.data() + at, 4);
    at += 4;
    return v;
  }
  std::string text(std::size_t n = 16) {
    std::string s = data.substr(at, n);
    at += n;
    return s;
  }
};

struct HeadLayer {
  int kstp, kper, ilay;
  float totim;
  std::vector<float> values;
};

inline std::vector<HeadLayer> ReadHeads(const std::string& path, bool markers) {
  Bytes b(path);
  std::vector<HeadLayer> out;
  while (b.left(44 + (markers ? 16 : 0))) {
    if (markers) b.i();
    HeadLayer h{};
    h.kstp = b.i();
    h.kper = b.i();
    b.f();
    h.totim = b.f();
    b.text();
    const int ncol = b.i(), nrow = b.i();
    h.ilay = b.i();
    if (markers) b.i(), b.i();
    if (!b.left(static_cast<std::size_t>(ncol) * nrow * 4)) break;
    for (int n = 0; n < ncol * nrow; ++n) h.values.push_back(b.f());
    if (markers) b.i();
    out.push_back(std::move(h));
  }
  return out;
}

struct BudgetTerm {
  int kstp, kper, itype, nval = 1;
  float totim;
  std::string label;  // trimmed
  std::vector<float> values;
  std::vector<int> cells, layers;
};

inline std::string Trim(const std::string& s) {
  const auto a = s.find_first_not_of(" ");
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(" ") - a + 1);
}

// Compact records only (every record of the file must be compact).
inline std::vector<BudgetTerm> ReadBudget(const std::string& path) {
  Bytes b(path);
  std::vector<BudgetTerm> out;
  while (b.left(52)) {
    BudgetTerm t{};
    t.kstp = b.i();
    t.kper = b.i();
    t.label = Trim(b.text());
    const int ncol = b.i(), nrow = b.i(), nlay = -b.i();
    t.itype = b.i();
    b.f();
    b.f();
    t.totim = b.f();
    const int plane = ncol * nrow;
    auto list = [&](int nval) {
      const int n = b.i();
      for (int e = 0; e < n; ++e) {
        t.cells.push_back(b.i());
        for (int v = 0; v < nval; ++v) t.values.push_back(b.f());
      }
    };
    if (t.itype == 0 || t.itype == 1) {
      for (int n = 0; n < plane * nlay; ++n) t.values.push_back(b.f());
    } else if (t.itype == 2) {
      list(1);
    } else if (t.itype == 3 || t.itype == 4) {
      if (t.itype == 3)
        for (int n = 0; n < plane; ++n) t.layers.push_back(b.i());
      for (int n = 0; n < plane; ++n) t.values.push_back(b.f());
    } else if (t.itype == 5) {
      t.nval = b.i();
      for (int v = 1; v < t.nval; ++v) b.text();
      list(t.nval);
    } else {
      break;
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace plain
