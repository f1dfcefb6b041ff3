/*
 * Bounds-checked storage of triangles by value; a negative size counts as 0, and resizing may
 * invalidate references obtained from operator[].
 */
#include "foundation/cgTriangleVec.h"

#include <stdexcept>

cgTriangleVec::cgTriangleVec() = default;
cgTriangleVec::~cgTriangleVec() = default;

void cgTriangleVec::resize(int n) { triangles.resize(n > 0 ? static_cast<std::size_t>(n) : 0); }

cgTriangle& cgTriangleVec::operator[](int i) {
  if (i < 0 || i >= size()) throw std::invalid_argument("cgTriangleVec: index out of range");
  return triangles[static_cast<std::size_t>(i)];
}
