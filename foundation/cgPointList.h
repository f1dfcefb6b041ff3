// cgList, the abstract list of geometry elements, and cgPointList, a growable list of points
// kept by value. The point list reserves storage in steps of growSize and sorts its points
// through process-wide comparison settings (one sort at a time).
#pragma once

#include <vector>

#include "foundation/LargeAllocator.h"
#include "foundation/cgBox.h"
#include "foundation/cgPoint.h"

class cgList {
 public:
  cgList() = default;
  cgList(const cgList&) {}
  cgList& operator=(const cgList&) { return *this; }

  virtual cgBox GetExtents() const = 0;
  virtual void prepend(const cgElement& e) = 0;
  virtual void append(const cgElement& e) = 0;

 protected:
  ~cgList() = default;
};

class cgPointList : public cgList {
  friend class cgField;  // duplicate-node removal sorts and compares through the settings

 public:
  typedef int (*CompareFunction)(const cgPoint*, const cgPoint*);

  cgPointList();
  ~cgPointList();
  cgPointList(const cgPointList&) = delete;
  cgPointList& operator=(const cgPointList&) = delete;

  int size() const { return count; }
  // True when no storage is reserved (a list reserved by resize is not empty).
  bool empty() const { return points.size() < 1; }
  int& grow_size() { return growSize; }

  // Point i; the list grows to include i (default points in between). A negative index throws
  // std::invalid_argument.
  cgPoint& operator[](int i);
  cgPoint& at(int i) { return (*this)[i]; }

  // Reserves room for n points (n + growSize when the capacity is below n).
  void resize(int n);
  void append(const cgPoint& p);
  void append(const cgElement& e) override;  // ignored unless e is a cgPoint
  void prepend(const cgPoint& p);
  void prepend(const cgElement& e) override;
  // Inserts n copies of p before index (an index past the end inserts at the end; a negative
  // one throws std::invalid_argument).
  void insert(int index, cgPoint p, int n);
  void clear();
  void CopyFromList(cgPointList& source);
  // Appends to target (without clearing it) each point moved by v.
  void ProjectToList(const cgVector& v, cgPointList& target) const;
  // The box from the smallest to the largest coordinates; the zero box for an empty list.
  cgBox GetExtents() const override;

  // Sorts the points in place by the comparison (negative: first argument goes first).
  void do_sort(CompareFunction compare);
  void do_sort_by_data(int first, int last);
  void do_sort_with_data(int first, int last, double xtol, double ytol, double ztol, double* dtol);

  static int Compare(const cgPoint* a, const cgPoint* b);
  // Data values comp_start..comp_end in order; the first that differs decides. A value that a
  // point does not hold counts as 0.0.
  static int CompareByData(const cgPoint* a, const cgPoint* b);
  static int CompareWithData(const cgPoint* a, const cgPoint* b);

 protected:
  static int comp_start, comp_end;
  static double comp_xtol, comp_ytol, comp_ztol;
  static double* comp_dtol;

  // The slots: points.size() is the reserved capacity; the first `count` hold the list. A list of
  // a million points takes 48 MB: on huge pages where the system gives them.
  std::vector<cgPoint, oxu::LargeAllocator<cgPoint>> points;
  int capacity = 0;
  int growSize = 100;
  int count = 0;

 private:
  // Grows the capacity in steps of growSize until it is at least n.
  void grow_to(long long n);
};
