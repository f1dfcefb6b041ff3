// Test helper: a reader of MODFLOW head and compact budget files, MT3D concentration files and
// flow-transport link files written straight from the published layouts, independent of the
// converter's readers, to check them against. Single precision; head, concentration and link
// files with or without Fortran record markers; budget files without them.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace plain {

// Loads a whole binary result file into memory and decodes it into lists of records, taking
// numbers in the machine's own byte order. Bytes holds the data and one cursor that its read calls
// move forward, so fields must be read in exactly the order they have in the file. The readers
// test that a full header is left, then let its grid size, type or label decide how long the body
// is. Head files have their record markers stepped over in place, while concentration and link
// files go through Unframe first and are then read as if they had none.
struct Bytes {
  std::string data;
  std::size_t at = 0;
  explicit Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool left(std::size_t n) const { return at + n <= data.size(); }
  // Does not test the range, so callers ask left() first. memcpy is needed because the cursor may
  // be unaligned, as it is after the 11-byte tag of a link file.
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
  // The header is 44 bytes: four numbers, a 16-byte text and three integers. Markers add 16, one
  // before and one after both the header and the values.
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
    // Steps over the marker that closes the header record and the one that opens the values.
    if (markers) b.i(), b.i();
    // A layer whose values are cut short is dropped and ends the reading. The cast comes first so
    // that the product is formed in size_t.
    if (!b.left(static_cast<std::size_t>(ncol) * nrow * 4)) break;
    for (int n = 0; n < ncol * nrow; ++n) h.values.push_back(b.f());
    if (markers) b.i();
    out.push_back(std::move(h));
  }
  return out;
}

// The type decides which lists are filled: cells for 2 and 5, layers for 3 only. With several
// values per cell, entry e starts at values[e * nval].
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
    // Compact records store the layer count negated, so a stored -3 becomes 3 layers.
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
      // nval counts the flow value itself, so only nval - 1 names follow: with nval 3, two 16-byte
      // names are skipped.
      for (int v = 1; v < t.nval; ++v) b.text();
      list(t.nval);
    } else {
      // The body length of an unknown type cannot be told, so the next record cannot be found and
      // reading ends.
      break;
    }
    out.push_back(std::move(t));
  }
  return out;
}

// The payload of every Fortran record, end to end (the markers taken away), and the length of
// the first record.
inline std::string Unframe(const std::string& bytes, int32_t* first = nullptr) {
  std::string out;
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    int32_t n;
    std::memcpy(&n, bytes.data() + at, 4);
    // Stops at a negative length or a record that runs past the end, keeping the payloads gathered
    // so far.
    if (n < 0 || at + 8 + static_cast<std::size_t>(n) > bytes.size()) break;
    if (first != nullptr && at == 0) *first = n;
    out.append(bytes, at + 4, static_cast<std::size_t>(n));
    // A payload of 44 bytes takes 52 with its two markers, so the next record starts 52 bytes on.
    at += 8 + static_cast<std::size_t>(n);
  }
  return out;
}

struct ConcLayer {
  int ntrans, kstp, kper, ilay;
  float time;
  std::vector<float> values;
};

inline std::vector<ConcLayer> ReadConcentrations(const std::string& path, bool markers) {
  Bytes b(path);
  if (markers) b.data = Unframe(b.data);
  std::vector<ConcLayer> out;
  while (b.left(44)) {
    ConcLayer c{};
    c.ntrans = b.i();
    c.kstp = b.i();
    c.kper = b.i();
    c.time = b.f();
    b.text();
    const int ncol = b.i(), nrow = b.i();
    c.ilay = b.i();
    if (!b.left(static_cast<std::size_t>(ncol) * nrow * 4)) break;
    for (int n = 0; n < ncol * nrow; ++n) c.values.push_back(b.f());
    out.push_back(std::move(c));
  }
  return out;
}

struct LinkRecord {
  int kper, kstp, ncol, nrow, nlay;
  std::string label;             // trimmed
  std::size_t ncol_offset = 0;   // in a file without markers
  std::vector<float> values;     // arrays; areal rates
  std::vector<int> layers;       // areal layer numbers
  std::vector<int> points;       // layer, row, column of each point
  std::vector<float> point_values;
};

struct LinkData {
  std::string tag;
  std::vector<int> header;
  std::vector<LinkRecord> records;
};

inline LinkData ReadLink(const std::string& path, bool markers) {
  Bytes b(path);
  int32_t first = 0;
  if (markers) b.data = Unframe(b.data, &first);
  LinkData d;
  d.tag = b.text(11);
  // With markers the first record's length gives the count: 95 bytes less the 11 of the tag leave
  // 21 integers. Without them the tag has to decide.
  const int count = markers ? (first - 11) / 4 : (d.tag == "MT3D3.00.99" ? 9 : 21);
  for (int i = 0; i < count; ++i) d.header.push_back(b.i());
  while (b.left(36)) {
    LinkRecord r{};
    r.kper = b.i();
    r.kstp = b.i();
    r.ncol_offset = b.at;
    r.ncol = b.i();
    r.nrow = b.i();
    r.nlay = b.i();
    r.label = Trim(b.text());
    const std::string& l = r.label;
    const int cells = r.ncol * r.nrow * r.nlay, plane = r.ncol * r.nrow;
    auto reals = [&](int n) {
      for (int k = 0; k < n && b.left(4); ++k) r.values.push_back(b.f());
    };
    // A flow term across a direction with a single cell is taken as a header without a body, so
    // the next record is read right after its label.
    if (l == "THKSAT" || l == "STO" || (l == "QXX" && r.ncol > 1) || (l == "QYY" && r.nrow > 1) ||
        (l == "QZZ" && r.nlay > 1)) {
      reals(cells);
    } else if (l == "RCH" || l == "EVT") {
      for (int k = 0; k < plane && b.left(4); ++k) r.layers.push_back(b.i());
      reals(plane);
    } else if (l == "CNH" || l == "WEL" || l == "DRN" || l == "RIV" || l == "GHB" || l == "STR" || l == "RES" ||
               l == "FHB") {
      const int n = b.left(4) ? b.i() : 0;
      // Each point takes 16 bytes, so point k has its layer, row and column from points[3 * k] and
      // its rate in point_values[k].
      for (int k = 0; k < n && b.left(16); ++k) {
        r.points.push_back(b.i());
        r.points.push_back(b.i());
        r.points.push_back(b.i());
        r.point_values.push_back(b.f());
      }
    }
    // Unlike a head layer, a record cut short is kept with the values that were there.
    d.records.push_back(std::move(r));
  }
  return d;
}

}  // namespace plain
