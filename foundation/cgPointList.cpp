/*
 * Keeps points by value in a vector whose first count slots are the list and whose remaining slots
 * are spare default points. Growth goes through grow_to or resize, which keep capacity equal to
 * points.size(). Growth may relocate the slots, so a reference from operator[] holds only until
 * the list next grows. The data sorts first store their range and tolerances in static members,
 * from which the comparison callbacks read them, so two such sorts must not overlap.
 */
#include "foundation/cgPointList.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <utility>

int cgPointList::comp_start = 0;
int cgPointList::comp_end = 0;
double cgPointList::comp_xtol = 0.0;
double cgPointList::comp_ytol = 0.0;
double cgPointList::comp_ztol = 0.0;
double* cgPointList::comp_dtol = nullptr;

cgPointList::cgPointList() = default;
cgPointList::~cgPointList() = default;

// Rounds the shortfall up to whole steps, in long long so that the sum cannot overflow before the
// INT_MAX check. With capacity 100, growSize 100 and n = 250, two steps are needed and the
// capacity becomes 300.
void cgPointList::grow_to(long long n) {
  if (n <= capacity) return;
  const long long step = growSize > 0 ? growSize : 1;
  const long long steps = (n - capacity + step - 1) / step;
  const long long wanted = capacity + steps * step;
  if (wanted > INT_MAX) throw std::length_error("cgPointList: too many points");
  capacity = static_cast<int>(wanted);
  points.resize(static_cast<std::size_t>(capacity));
}

cgPoint& cgPointList::operator[](int i) {
  if (i < 0) throw std::invalid_argument("cgPointList: negative index");
  grow_to(static_cast<long long>(i) + 1);
  // Even a read past the end lengthens the list: with count 3, index 7 makes count 8.
  if (i >= count) count = i + 1;
  return points[static_cast<std::size_t>(i)];
}

void cgPointList::resize(int n) {
  if (capacity >= n) return;
  // Only the capacity changes, not count. An unreserved list with growSize 100 gets 350 slots for
  // n = 250, where grow_to would stop at 300.
  const long long wanted = static_cast<long long>(n) + growSize;
  if (wanted > INT_MAX) throw std::length_error("cgPointList: too many points");
  capacity = static_cast<int>(wanted);
  points.resize(static_cast<std::size_t>(capacity));
}

void cgPointList::append(const cgPoint& p) {
  cgPoint copy(p);  // p may be a point of this list
  grow_to(static_cast<long long>(count) + 1);
  points[static_cast<std::size_t>(count)] = std::move(copy);
  ++count;
}

void cgPointList::append(const cgElement& e) {
  if (const cgPoint* p = dynamic_cast<const cgPoint*>(&e)) append(*p);
}

void cgPointList::prepend(const cgPoint& p) { insert(0, p, 1); }

void cgPointList::prepend(const cgElement& e) {
  if (const cgPoint* p = dynamic_cast<const cgPoint*>(&e)) prepend(*p);
}

// p comes by value because the caller may pass a point of this list, which the growth and the
// shift would move.
void cgPointList::insert(int index, cgPoint p, int n) {
  if (index < 0) throw std::invalid_argument("cgPointList: negative index");
  if (n < 1) return;
  if (index > count) index = count;
  grow_to(static_cast<long long>(count) + n);
  const auto first = points.begin() + index;
  // The ranges may overlap, so the tail moves from its back end. With count 5, index 2 and n = 2,
  // points 4, 3, 2 go to slots 6, 5, 4, and slots 2 and 3 take p.
  std::move_backward(first, points.begin() + count, points.begin() + count + n);
  for (int k = 0; k < n; ++k) points[static_cast<std::size_t>(index + k)] = p;
  count += n;
}

void cgPointList::clear() {
  // Swapping with an empty vector gives the storage back, so that empty() becomes true.
  decltype(points)().swap(points);
  capacity = 0;
  count = 0;
}

void cgPointList::CopyFromList(cgPointList& source) {
  if (&source == this) return;
  clear();
  if (source.capacity > 0) {
    capacity = source.capacity + growSize;
    points.resize(static_cast<std::size_t>(capacity));
  }
  for (int i = 0; i < source.count; ++i) append(source.points[static_cast<std::size_t>(i)]);
}

void cgPointList::ProjectToList(const cgVector& v, cgPointList& target) const {
  const int n = count;  // target may be this list
  for (int i = 0; i < n; ++i) target.append(points[static_cast<std::size_t>(i)] + v);
}

cgBox cgPointList::GetExtents() const {
  if (count < 1) return cgBox(0, 0, 0, 0, 0, 0);
  const cgPoint& first = points[0];
  double lo[3] = {first.x(), first.y(), first.z()}, hi[3] = {lo[0], lo[1], lo[2]};
  for (int i = 1; i < count; ++i) {
    const cgPoint& p = points[static_cast<std::size_t>(i)];
    const double c[3] = {p.x(), p.y(), p.z()};
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
  }
  return cgBox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

void cgPointList::do_sort(CompareFunction compare) {
  // A merge sort: the tolerant comparisons are not transitive, which a quicksort does not survive.
  std::stable_sort(points.begin(), points.begin() + count,
                   [compare](const cgPoint& a, const cgPoint& b) { return compare(&a, &b) < 0; });
}

void cgPointList::do_sort_by_data(int first, int last) {
  comp_start = first;
  comp_end = last;
  do_sort(CompareByData);
}

// comp_dtol keeps the pointer, not a copy, so the array must outlive the sort and every later
// comparison made with these settings.
void cgPointList::do_sort_with_data(int first, int last, double xtol, double ytol, double ztol, double* dtol) {
  comp_start = first;
  comp_end = last;
  comp_xtol = xtol;
  comp_ytol = ytol;
  comp_ztol = ztol;
  comp_dtol = dtol;
  do_sort(CompareWithData);
}

int cgPointList::Compare(const cgPoint* a, const cgPoint* b) { return a->ptCompare(*b); }

int cgPointList::CompareByData(const cgPoint* a, const cgPoint* b) {
  // Past the values of both points every value counts as 0.0: nothing more can differ.
  const int last = std::min(comp_end, std::max(a->num_data(), b->num_data()) - 1);
  // For comp_end 9 and points with 2 and 4 values, last is 3, and the shorter point reads as 0.0
  // at indices 2 and 3.
  for (int i = comp_start < 0 ? 0 : comp_start; i <= last; ++i) {
    const double va = (*a)[i], vb = (*b)[i];
    if (va < vb) return -1;
    if (va > vb) return 1;
  }
  return 0;
}

int cgPointList::CompareWithData(const cgPoint* a, const cgPoint* b) {
  return a->ptCompareWithData(*b, comp_start, comp_end, comp_xtol, comp_ytol, comp_ztol, comp_dtol);
}
