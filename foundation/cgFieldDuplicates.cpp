// Duplicate-node removal of cgField: one sort and one scan instead of comparing all pairs. A
// point is compared with its group's representative only, so the grouping depends on the
// sorted order.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/LargeAllocator.h"
#include "foundation/cgField.h"

namespace {

void dump(const char* heading, cgPointList& work) {
  std::printf("%s", heading);
  for (int i = 0; i < work.size(); ++i) work[i].PrintPoint();
}

// Outside the band b +- tol (bounds included in the band), as the tolerant point comparison has it.
inline bool outside(double a, double b, double tol) { return a < b - tol || a > b + tol; }

// Doubles as unsigned integers in the same order: negative ones below positive ones, -0 as 0
// (no NaN).
inline std::uint64_t order_key(double v) {
  if (v == 0.0) v = 0.0;
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b >> 63) != 0 ? ~b : b | (std::uint64_t{1} << 63);
}
inline double from_key(std::uint64_t k) {
  const std::uint64_t b = (k >> 63) != 0 ? k & ~(std::uint64_t{1} << 63) : ~k;
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
inline std::uint64_t low_bits(int w) { return w >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << w) - 1; }
inline std::uint64_t shl(std::uint64_t v, int s) { return s >= 64 ? 0 : v << s; }
inline std::uint64_t shr(std::uint64_t v, int s) { return s >= 64 ? 0 : v >> s; }

// The bits of one axis's keys that differ from node to node: keys agree above and below them, so
// that these bits alone order the keys.
struct AxisBits {
  std::uint64_t first = 0;  // the key of node 0
  int low = 0, width = 0;
  std::uint64_t field(std::uint64_t key) const { return shr(key, low) & low_bits(width); }
  std::uint64_t key(std::uint64_t field) const { return (first & ~shl(low_bits(width), low)) | shl(field, low); }
};

// A key, the input index of its node and which of its coordinates are -0 (bit a for axis a),
// which the keys hold as 0.
struct Record {
  std::uint64_t key;
  std::uint32_t index;
  std::uint32_t negativeZeros;
};

inline std::uint32_t negative_zeros(const cgPoint& p) {
  return static_cast<std::uint32_t>(p.x() == 0.0 && std::signbit(p.x())) |
         static_cast<std::uint32_t>(p.y() == 0.0 && std::signbit(p.y())) << 1 |
         static_cast<std::uint32_t>(p.z() == 0.0 && std::signbit(p.z())) << 2;
}
// v, or -0 where bit `axis` of `zeros` says the coordinate was -0.
inline double with_sign(double v, std::uint32_t zeros, int axis) { return (zeros >> axis & 1) != 0 ? -0.0 : v; }

// Calls visit(x, y, z, input index) with each node's own coordinates (-0 included) for the n nodes
// in the order of a stable sort by x, then y, then z with exact comparisons (the order of
// cgPointList::Compare, equal points in input order).
// Without NaN the coordinates' keys are sorted: packed into one 64-bit key by a radix sort, else
// in full. A NaN compares neither below nor above anything, so that the order depends on the
// sort's course: those nodes are sorted with the comparison itself by the same stable sort as the
// point list's.
template <class Visit>
void sorted_points(const cgPoint* points, int n, Visit&& visit) {
  const std::size_t count = static_cast<std::size_t>(n);
  AxisBits axis[3];
  std::uint64_t diff[3] = {0, 0, 0};
  bool nan = false;
  for (int a = 0; a < 3; ++a) axis[a].first = order_key(a == 0 ? points[0].x() : a == 1 ? points[0].y() : points[0].z());
  for (std::size_t i = 0; i < count; ++i) {
    const cgPoint& p = points[i];
    nan |= std::isnan(p.x()) || std::isnan(p.y()) || std::isnan(p.z());
    diff[0] |= order_key(p.x()) ^ axis[0].first;
    diff[1] |= order_key(p.y()) ^ axis[1].first;
    diff[2] |= order_key(p.z()) ^ axis[2].first;
  }
  if (nan) {
    struct Point {
      double x, y, z;
      std::uint32_t index;
    };
    std::vector<Point> work(count);
    for (std::size_t i = 0; i < count; ++i)
      work[i] = Point{points[i].x(), points[i].y(), points[i].z(), static_cast<std::uint32_t>(i)};
    std::stable_sort(work.begin(), work.end(), [](const Point& a, const Point& b) {
      if (a.x != b.x) return a.x < b.x;
      if (a.y != b.y) return a.y < b.y;
      return a.z != b.z && a.z < b.z;
    });
    for (const Point& p : work) visit(p.x, p.y, p.z, p.index);
    return;
  }
  int width = 0;
  for (int a = 0; a < 3; ++a) {
    if (diff[a] == 0) continue;
    axis[a].low = std::countr_zero(diff[a]);
    axis[a].width = std::bit_width(diff[a]) - axis[a].low;
    width += axis[a].width;
  }
  if (width > 64) {
    struct Keys {
      std::uint64_t x, y, z;
      std::uint32_t index, negativeZeros;
    };
    std::vector<Keys> work(count);
    for (std::size_t i = 0; i < count; ++i)
      work[i] = Keys{order_key(points[i].x()), order_key(points[i].y()), order_key(points[i].z()),
                     static_cast<std::uint32_t>(i), negative_zeros(points[i])};
    std::sort(work.begin(), work.end(), [](const Keys& a, const Keys& b) {
      if (a.x != b.x) return a.x < b.x;
      if (a.y != b.y) return a.y < b.y;
      if (a.z != b.z) return a.z < b.z;
      return a.index < b.index;
    });
    for (const Keys& k : work)
      visit(with_sign(from_key(k.x), k.negativeZeros, 0), with_sign(from_key(k.y), k.negativeZeros, 1),
            with_sign(from_key(k.z), k.negativeZeros, 2), k.index);
    return;
  }
  // One key of x's bits, then y's, then z's. The keys are spread by their top bits into buckets
  // (one pass through memory), and each bucket, small enough to stay in the processor's cache, is
  // sorted a byte at a time from the lowest byte up: equal keys stay in input order. Bytes the
  // same in every key of a bucket are passed over.
  const int yShift = axis[2].width, xShift = axis[1].width + axis[2].width;
  oxu::LargeVector<Record> work(count), other(count);
  const int topBits = std::min(width, 12);
  const int topShift = width - topBits;
  std::vector<std::size_t> start((std::size_t{1} << topBits) + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const cgPoint& p = points[i];
    const std::uint64_t key = shl(axis[0].field(order_key(p.x())), xShift) |
                              shl(axis[1].field(order_key(p.y())), yShift) | axis[2].field(order_key(p.z()));
    work[i] = Record{key, static_cast<std::uint32_t>(i), negative_zeros(p)};
    ++start[shr(key, topShift) + 1];
  }
  for (std::size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  {
    std::vector<std::size_t> at(start.begin(), start.end() - 1);
    for (std::size_t i = 0; i < count; ++i) other[at[shr(work[i].key, topShift)]++] = work[i];
  }
  const int lowDigits = (topShift + 7) / 8;
  std::array<std::size_t, 256> histogram[8];
  for (std::size_t b = 0; b + 1 < start.size(); ++b) {
    Record* from = other.data() + start[b];
    Record* to = work.data() + start[b];
    const std::size_t n = start[b + 1] - start[b];
    if (n < 2) continue;
    for (int d = 0; d < lowDigits; ++d) histogram[d].fill(0);
    for (std::size_t i = 0; i < n; ++i)
      for (int d = 0; d < lowDigits; ++d) ++histogram[d][(from[i].key >> (8 * d)) & 0xff];
    bool moved = false;
    for (int d = 0; d < lowDigits; ++d) {
      std::array<std::size_t, 256>& h = histogram[d];
      if (h[(from[0].key >> (8 * d)) & 0xff] == n) continue;
      std::size_t at = 0;
      for (std::size_t& c : h) at += std::exchange(c, at);
      for (std::size_t i = 0; i < n; ++i) to[h[(from[i].key >> (8 * d)) & 0xff]++] = from[i];
      std::swap(from, to);
      moved = !moved;
    }
    // Every bucket ends in `other`.
    if (moved) std::memcpy(other.data() + start[b], from, n * sizeof(Record));
  }
  oxu::LargeVector<Record>().swap(work);
  for (std::size_t i = 0; i < count; ++i) {
    const Record& r = other[i];
    visit(with_sign(from_key(axis[0].key(shr(r.key, xShift) & low_bits(axis[0].width))), r.negativeZeros, 0),
          with_sign(from_key(axis[1].key(shr(r.key, yShift) & low_bits(axis[1].width))), r.negativeZeros, 1),
          with_sign(from_key(axis[2].key(r.key & low_bits(axis[2].width))), r.negativeZeros, 2), r.index);
  }
}

}  // namespace


template <typename Map>
void cgField::Renumber(int n, Map map) {
  for (int s = 0; s < cellSets.size; ++s) {
    cgCellVec& set = cellSets.data[s];
    for (int c = 0; c < set.size(); ++c) {
      cgCell* cell = set[c];
      if (cell == nullptr || cell->connect() == nullptr) continue;
      int* connect = cell->connect();
      for (int k = 0; k < cell->nodesPerCell(); ++k) {
        const int node = connect[k];
        if (node < 0) std::printf("[%d] index out of bounds.\n", node);
        connect[k] = node >= 0 && node < n ? map(node) : 0;
      }
    }
  }
}

void cgField::RemoveDuplicateNodes(double dx, double dy, double dz) {
  const int n = nodes.size();
  if (n < 1) return;
  // Groups: a point in x, y, z order joins the current representative's group when its
  // coordinates lie within the tolerances of the representative's, else it starts the next group.
  // A group's members follow one another, so that node g takes the coordinates of the member of
  // group g with the highest input index as they pass.
  oxu::LargeVector<int> group(static_cast<std::size_t>(n));
  std::vector<double> merged;
  int groups = 0;
  std::uint32_t latest = 0;
  double rx = 0.0, ry = 0.0, rz = 0.0;
  sorted_points(nodes.points.data(), n, [&](double x, double y, double z, std::uint32_t index) {
    if (groups == 0 || outside(x, rx, dx) || outside(y, ry, dy) || outside(z, rz, dz)) {
      rx = x, ry = y, rz = z;
      ++groups;
      latest = index;
      merged.insert(merged.end(), {x, y, z});
    } else if (index > latest) {
      latest = index;
      double* at = merged.data() + merged.size() - 3;
      at[0] = x, at[1] = y, at[2] = z;
    }
    group[index] = groups - 1;
  });

  // The list as appending the groups one by one leaves it, without data values.
  nodes.clear();
  nodes.grow_to(groups);
  for (int g = 0; g < groups; ++g) {
    const double* at = &merged[3 * static_cast<std::size_t>(g)];
    nodes.points[static_cast<std::size_t>(g)].SetPoint(at[0], at[1], at[2], 0, nullptr);
  }
  nodes.count = groups;
  Renumber(n, [&](int node) { return group[static_cast<std::size_t>(node)]; });
}

void cgField::RemoveDuplicateNodes(double dx, double dy, double dz, double* tol) {
  if (tol == nullptr) {
    RemoveDuplicateNodes(dx, dy, dz);
    return;
  }
  const int n = nodes.size();
  if (n < 1) return;
  const int m = nodes[0].num_data();
  // Working tolerances: the values', then the input index (exact while sorting), the group value
  // and the mark (never deciding).
  std::vector<double> w(tol, tol + m);
  w.insert(w.end(), {0.0, 1e9, 1e9});

  // Each node with its first m values (0.0 for a value it lacks), its input index, the group
  // value and the mark.
  cgPointList work;
  work.resize(n);
  std::vector<double> values(static_cast<std::size_t>(m) + 3);
  for (int i = 0; i < n; ++i) {
    const cgPoint& node = nodes[i];
    for (int v = 0; v < m; ++v) values[static_cast<std::size_t>(v)] = node[v];
    values[static_cast<std::size_t>(m)] = i;
    values[static_cast<std::size_t>(m) + 1] = i;
    values[static_cast<std::size_t>(m) + 2] = 1.0;
    work.append(cgPoint(node.x(), node.y(), node.z(), m + 3, values.data()));
  }
  work.do_sort_with_data(0, m, dx, dy, dz, w.data());
  dump("\n\nAfter do_sort_with_data\n\n", work);

  // Round 1: the representatives, and for every point the input index of its representative.
  w[static_cast<std::size_t>(m)] = 1e9;
  int matches = 0, representative = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 0 || cgPointList::CompareWithData(&work[i], &work[representative]) != 0) {
      representative = i;
    } else {
      work[i].data()[m + 2] = 0.0;
      ++matches;
    }
    work[i].data()[m + 1] = work[representative][m];
  }
  w[static_cast<std::size_t>(m)] = 0.0;
  dump("\n\nAfter round 1\n\n", work);
  std::printf("Found %d matches! [%d nnodes]\n", matches, n - matches);

  // Groups together, in ascending input index of their representatives, numbered in that order.
  work.do_sort_by_data(m + 1, m + 1);
  dump("\n\nAfter do_sort_with_data 2\n\n", work);
  std::vector<double> number(static_cast<std::size_t>(n));
  int groups = 0;
  for (int i = 0; i < n; ++i) {
    if (i == 0 || work[i][m + 1] != work[i - 1][m + 1]) ++groups;
    number[static_cast<std::size_t>(i)] = groups - 1;
  }
  dump("\n\nAfter change 2\n\n", work);
  for (int i = 0; i < n; ++i) work[i].data()[m + 1] = number[static_cast<std::size_t>(i)];
  dump("\n\nAfter round2\n\n", work);

  // Back into input order.
  work.do_sort_by_data(m, m + 1);
  dump("After do_sort_by_data\n\n", work);
  cgPointList::comp_dtol = nullptr;  // w goes with this call

  Renumber(n, [&](int node) { return static_cast<int>(work[node][m + 1]); });
  nodes.clear();
  for (int i = 0; i < n; ++i) {
    cgPoint& p = work[i];
    if (p[m + 2] != 0.0) nodes.append(cgPoint(p.x(), p.y(), p.z(), m, p.data()));
  }
}
