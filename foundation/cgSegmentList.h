// cgSegmentList: a list of segments kept by value. Only construction is public; the list is
// used by the geometry classes themselves.
#pragma once

#include <vector>

#include "foundation/cgLine.h"
#include "foundation/cgPointList.h"

class cgSegmentList : public cgList {
  friend struct cgSegmentListAccess;

 public:
  cgSegmentList();
  ~cgSegmentList();

 private:
  int size() const { return static_cast<int>(segments.size()); }
  void clear() { segments.clear(); }
  void append(const cgSegment& s);
  void append(const cgElement& e) override;  // ignored unless e is a cgSegment
  void prepend(const cgSegment& s);
  void prepend(const cgElement& e) override;
  // The box over both end points of every segment; the zero box for an empty list.
  cgBox GetExtents() const override;
  // Clears target, then appends each segment moved by v.
  void ProjectToList(const cgVector& v, cgSegmentList& target) const;
  // Appends to target each segment, split into n = floor(L / maxLength + 1) equal pieces when
  // its length L exceeds maxLength (a maxLength that is not positive splits nothing).
  void CopyToList(cgSegmentList& target, double maxLength) const;
  // Extends both ends outward in pieces of at most |step| along the end segments while the end
  // points lie inside or on the box. Nothing happens for a zero step or a zero-length end.
  void ExtendToBox(const cgBox& box, double step);

  std::vector<cgSegment> segments;
};
