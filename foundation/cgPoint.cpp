/*
 * Implements a point of three coordinates that owns an optional array of extra values, together
 * with vector arithmetic and averaging. The count is kept at 0 whenever there is no array; copying
 * duplicates the array, while moving hands it over. Distances, equality and the ordering operators
 * look at the coordinates alone; ptCompareWithData and dataLessThan bring in the values. The
 * averaging functions combine values only when the points hold equally many.
 */
#include "foundation/cgPoint.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

cgVector cgVector::cgNULL(0.0, 0.0, 0.0);

namespace {

double* copy_values(int count, const double* values) {
  // A count of 0 or less gives null, and the callers then store 0 as their count. A positive count
  // with null values gives zeros. The caller owns the block.
  if (count <= 0) return nullptr;
  double* block = new double[static_cast<std::size_t>(count)]();
  if (values != nullptr) std::memcpy(block, values, sizeof(double) * static_cast<std::size_t>(count));
  return block;
}

// -1 when a lies below the band b +- tol, 1 above it, 0 inside (bounds included).
int band_compare(double a, double b, double tol) {
  if (a < b - tol) return -1;
  if (a > b + tol) return 1;
  return 0;
}

}  // namespace

cgPoint::cgPoint() = default;

cgPoint::cgPoint(double x, double y, double z, int count) : m_x(x), m_y(y), m_z(z) {
  m_data = copy_values(count, nullptr);
  m_ndata = m_data != nullptr ? count : 0;
}

cgPoint::cgPoint(double x, double y, double z, int count, const double* values)
    : m_x(x), m_y(y), m_z(z) {
  m_data = copy_values(count, values);
  m_ndata = m_data != nullptr ? count : 0;
}

cgPoint::cgPoint(const cgPoint& other)
    : cgElement(other), m_x(other.m_x), m_y(other.m_y), m_z(other.m_z) {
  m_data = copy_values(other.m_ndata, other.m_data);
  m_ndata = m_data != nullptr ? other.m_ndata : 0;
}

cgPoint::cgPoint(cgPoint&& other) noexcept
    : cgElement(other), m_x(other.m_x), m_y(other.m_y), m_z(other.m_z),
      m_ndata(other.m_ndata), m_data(other.m_data) {
  // other must let go of the block, or both destructors would free it.
  other.m_ndata = 0;
  other.m_data = nullptr;
}

cgPoint::~cgPoint() { delete[] m_data; }

// Returns a copy, not a reference, so changing the result leaves this point as it was.
cgPoint cgPoint::operator=(const cgPoint& other) {
  if (this != &other) SetPoint(other.m_x, other.m_y, other.m_z, other.m_ndata, other.m_data);
  return *this;
}

cgPoint& cgPoint::operator=(cgPoint&& other) noexcept {
  if (this != &other) {
    m_x = other.m_x, m_y = other.m_y, m_z = other.m_z;
    std::swap(m_ndata, other.m_ndata);
    std::swap(m_data, other.m_data);
  }
  return *this;
}

double cgPoint::operator[](const int& i) const {
  return i >= 0 && i < m_ndata ? m_data[i] : 0.0;
}

void cgPoint::SetPoint(double x, double y, double z, int count, const double* values) {
  m_x = x, m_y = y, m_z = z;
  if (m_data != nullptr && count > 0 && m_ndata == count) {
    const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(count);
    if (values == nullptr)
      std::memset(m_data, 0, bytes);
    else if (values != m_data)
      std::memmove(m_data, values, bytes);
    return;
  }
  // The new block is filled before the old one is freed, so values may point into the old block,
  // and a failed allocation leaves the old values in place.
  double* block = copy_values(count, values);
  delete[] m_data;
  m_data = block;
  m_ndata = block != nullptr ? count : 0;
}

void cgPoint::AvgWithPoint(cgPoint& other, double w) {
  // w is the share of other: with w = 0.25, x values 2 and 10 give 4. With unequal counts this
  // point keeps its own values unmixed.
  const double v = 1.0 - w;
  m_x = m_x * v + other.m_x * w;
  m_y = m_y * v + other.m_y * w;
  m_z = m_z * v + other.m_z * w;
  if (m_ndata == other.m_ndata)
    for (int i = 0; i < m_ndata; ++i) m_data[i] = m_data[i] * v + other.m_data[i] * w;
}

void cgPoint::PrintPoint() const {
  std::printf("Point: [%lf,%lf,%lf-%d]", m_x, m_y, m_z, m_ndata);
  for (int i = 0; i < m_ndata; ++i) std::printf(" [%1.1lf]", m_data[i]);
  std::printf("\n");
}

double cgPoint::GetDistance(const cgPoint& p) const { return std::sqrt(GetDistanceSquared(p)); }

double cgPoint::GetDistanceSquared(const cgPoint& p) const {
  const double dx = m_x - p.m_x, dy = m_y - p.m_y, dz = m_z - p.m_z;
  return dx * dx + dy * dy + dz * dz;
}

double cgPoint::GetDistance2D(const cgPoint& p) const { return std::sqrt(GetDistance2DSquared(p)); }

double cgPoint::GetDistance2DSquared(const cgPoint& p) const {
  const double dx = m_x - p.m_x, dy = m_y - p.m_y;
  return dx * dx + dy * dy;
}

// The result carries copies of this point's values; the sum and difference of two points are plain
// vectors without them.
cgPoint cgPoint::operator+(const cgVector& v) const {
  return cgPoint(m_x + v.x, m_y + v.y, m_z + v.z, m_ndata, m_data);
}

cgPoint cgPoint::operator-(const cgVector& v) const {
  return cgPoint(m_x - v.x, m_y - v.y, m_z - v.z, m_ndata, m_data);
}

cgVector cgPoint::operator+(const cgPoint& p) const { return cgVector(m_x + p.m_x, m_y + p.m_y, m_z + p.m_z); }

cgVector cgPoint::operator-(const cgPoint& p) const { return cgVector(m_x - p.m_x, m_y - p.m_y, m_z - p.m_z); }

bool cgPoint::operator==(const cgPoint& p) const { return m_x == p.m_x && m_y == p.m_y && m_z == p.m_z; }
bool cgPoint::operator!=(const cgPoint& p) const { return !(*this == p); }
bool cgPoint::operator<(const cgPoint& p) const { return ptCompare(p) < 0; }
bool cgPoint::operator>(const cgPoint& p) const { return ptCompare(p) > 0; }
bool cgPoint::operator<=(const cgPoint& p) const { return ptCompare(p) <= 0; }
bool cgPoint::operator>=(const cgPoint& p) const { return ptCompare(p) >= 0; }

int cgPoint::ptCompare(const cgPoint& p) const {
  // x decides first, then y, then z: (1, 5, 0) comes before (2, 0, 0).
  if (m_x != p.m_x) return m_x < p.m_x ? -1 : 1;
  if (m_y != p.m_y) return m_y < p.m_y ? -1 : 1;
  if (m_z != p.m_z) return m_z < p.m_z ? -1 : 1;
  return 0;
}

// Being equal within a tolerance does not carry over: with dx = 0.1, x values 0 and 0.08 match, as
// do 0.08 and 0.16, but 0 and 0.16 do not. Sorting needs a strict order such as ptCompare.
int cgPoint::ptCompareWithData(const cgPoint& p, int first, int last, double dx, double dy, double dz,
                               const double* tol) const {
  if (int c = band_compare(m_x, p.m_x, dx)) return c;
  if (int c = band_compare(m_y, p.m_y, dy)) return c;
  if (int c = band_compare(m_z, p.m_z, dz)) return c;
  if (m_ndata != p.m_ndata) return m_ndata < p.m_ndata ? -1 : 1;
  // first and last are both included and are cut to the values present; tol is indexed by value
  // number, not counted from first, and a null tol means exact comparison.
  const int from = first > 0 ? first : 0;
  const int to = last < m_ndata - 1 ? last : m_ndata - 1;
  for (int i = from; i <= to; ++i)
    if (int c = band_compare(m_data[i], p.m_data[i], tol != nullptr ? tol[i] : 0.0)) return c;
  return 0;
}

bool cgPoint::dataLessThan(cgPoint& p, const int& i) {
  // A value missing on either side gives false in both directions, so neither point comes before
  // the other.
  if (i < 0 || i >= m_ndata || i >= p.m_ndata) return false;
  return m_data[i] < p.m_data[i];
}

cgVector cgVector::operator*=(const double& s) {
  x *= s, y *= s, z *= s;
  return *this;
}

cgVector cgVector::CrossProduct(const cgVector& v) const {
  return cgVector(y * v.z - v.y * z, z * v.x - x * v.z, v.y * x - y * v.x);
}

void cgVector::Normalize(double length) {
  const double current = Length();
  // The floor avoids a division by zero, so a zero vector stays zero. For (3, 4, 0) and length 10,
  // f is 2 and the result (6, 8, 0).
  const double divisor = current > 1e-20 ? current : 1e-20;
  const double f = length / divisor;
  x *= f, y *= f, z *= f;
}

double cgVector::Length() const { return std::sqrt(SquaredLength()); }

cgPoint AverageTwoPoints(cgPoint& a, cgPoint& b) {
  // With unequal counts the result keeps a's values, whereas mean_of returns a point without any.
  cgPoint result(a);
  result.AvgWithPoint(b, 0.5);
  return result;
}

namespace {

// The mean of n points given by pointer, data values only when every point holds as many as the
// first. Sums are taken in argument order, then multiplied by factor or divided by it once.
cgPoint mean_of(int n, cgPoint* const* pts, bool multiply, double factor) {
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (int i = 0; i < n; ++i) sx += pts[i]->x(), sy += pts[i]->y(), sz += pts[i]->z();
  auto apply = [&](double s) { return multiply ? s * factor : s / factor; };
  // n must be at least 1, since pts[0] is read here.
  const int count = pts[0]->num_data();
  bool same = true;
  for (int i = 1; i < n; ++i) same = same && pts[i]->num_data() == count;
  if (!same || count == 0) return cgPoint(apply(sx), apply(sy), apply(sz), 0);
  cgPoint result(apply(sx), apply(sy), apply(sz), count);
  for (int v = 0; v < count; ++v) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += pts[i]->safe_data()[v];
    result.data()[v] = apply(s);
  }
  return result;
}

}  // namespace

cgPoint AverageThreePoints(cgPoint& a, cgPoint& b, cgPoint& c) {
  cgPoint* pts[] = {&a, &b, &c};
  // Dividing by 3.0 rounds once; multiplying by an already rounded third would round twice.
  return mean_of(3, pts, false, 3.0);
}

cgPoint AverageFourPoints(cgPoint& a, cgPoint& b, cgPoint& c, cgPoint& d) {
  cgPoint* pts[] = {&a, &b, &c, &d};
  return mean_of(4, pts, true, 0.25);
}

cgPoint AveragePoints(int n, cgPoint* points) {
  if (n < 1 || points == nullptr) return cgPoint();
  // Pointers let mean_of serve arrays and separate points alike without copying the points.
  std::vector<cgPoint*> pts(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) pts[static_cast<std::size_t>(i)] = &points[i];
  return mean_of(n, pts.data(), false, static_cast<double>(n));
}
