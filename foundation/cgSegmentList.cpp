/*
 * Stores segments by value and measures, moves, splits or lengthens them. Extension treats the
 * list as a chain whose outer ends are the first p0 and the last p1, so the order of the segments
 * matters there. Moving replaces the target's contents, while splitting adds to them.
 */
#include "foundation/cgSegmentList.h"

#include <algorithm>
#include <cmath>

cgSegmentList::cgSegmentList() = default;
cgSegmentList::~cgSegmentList() = default;

void cgSegmentList::append(const cgSegment& s) { segments.push_back(s); }

void cgSegmentList::append(const cgElement& e) {
  if (const cgSegment* s = dynamic_cast<const cgSegment*>(&e)) append(*s);
}

void cgSegmentList::prepend(const cgSegment& s) { segments.insert(segments.begin(), s); }

void cgSegmentList::prepend(const cgElement& e) {
  if (const cgSegment* s = dynamic_cast<const cgSegment*>(&e)) prepend(*s);
}

cgBox cgSegmentList::GetExtents() const {
  if (segments.empty()) return cgBox(0, 0, 0, 0, 0, 0);
  const cgPoint& start = segments.front().p0;
  double lo[3] = {start.x(), start.y(), start.z()}, hi[3] = {lo[0], lo[1], lo[2]};
  for (const cgSegment& s : segments) {
    const double a[3] = {s.p0.x(), s.p0.y(), s.p0.z()}, b[3] = {s.p1.x(), s.p1.y(), s.p1.z()};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], std::min(a[k], b[k]));
      hi[k] = std::max(hi[k], std::max(a[k], b[k]));
    }
  }
  return cgBox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
}

void cgSegmentList::ProjectToList(const cgVector& v, cgSegmentList& target) const {
  // The result is built aside and swapped in, so target may be this list.
  std::vector<cgSegment> moved;
  moved.reserve(segments.size());
  for (const cgSegment& s : segments) moved.push_back(s.ProjectBy(v));
  target.segments.swap(moved);
}

void cgSegmentList::CopyToList(cgSegmentList& target, double maxLength) const {
  const std::vector<cgSegment> source(segments);  // target may be this list
  for (const cgSegment& s : source) {
    const double length = s.Length();
    if (!(maxLength > 0.0) || length <= maxLength) {
      target.append(s);
      continue;
    }
    // Length 10 with maxLength 4 gives floor(3.5) = 3 pieces; an exact multiple gets one more than
    // needed, so length 8 also gives 3.
    const double n = std::floor(length / maxLength + 1.0);
    const cgVector d = s.p1 - s.p0;
    const cgVector step(d.x / n, d.y / n, d.z / n);
    cgPoint current(s.p0);
    for (double k = 1; k < n; ++k) {
      cgPoint next = current + step;
      target.append(cgSegment(current, next));
      current = std::move(next);
    }
    // The last piece ends at s.p1 itself, so rounding in the summed steps leaves no gap.
    target.append(cgSegment(current, s.p1));
  }
}

void cgSegmentList::ExtendToBox(const cgBox& box, double step) {
  const double length = std::fabs(step);
  if (segments.empty() || !(length > 0.0) || !std::isfinite(length)) return;
  // The piece added at an end: the end segment's direction, at most |step| long.
  auto piece = [length](cgVector d) {
    if (d.Length() > length) d.Normalize(length);
    return d;
  };
  const cgVector back = piece(segments.front().p0 - segments.front().p1);
  // A zero piece would never carry the end out of the box, and the loop would not finish.
  if (back.SquaredLength() > 0.0)
    while (box.ContainsPoint(segments.front().p0)) {
      // Copied first, because prepend shifts the segments under any reference to the front.
      const cgPoint start(segments.front().p0);
      prepend(cgSegment(start + back, start));
    }
  // Prepending has left the last segment unchanged, so this direction is still the original one,
  // even for a list that began with one segment.
  const cgVector ahead = piece(segments.back().p1 - segments.back().p0);
  if (ahead.SquaredLength() > 0.0)
    while (box.ContainsPoint(segments.back().p1)) {
      const cgPoint end(segments.back().p1);
      append(cgSegment(end, end + ahead));
    }
}
