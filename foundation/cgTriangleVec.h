// cgTriangleVec: a vector of triangles kept by value.
#pragma once

#include <vector>

#include "foundation/cgTriangle.h"

class cgTriangleVec {
 public:
  cgTriangleVec();
  ~cgTriangleVec();

  int size() const { return static_cast<int>(triangles.size()); }
  // Exactly n triangles; new ones are default triangles.
  void resize(int n);
  // Triangle i; an index outside 0..size-1 throws std::invalid_argument.
  cgTriangle& operator[](int i);
  void append(cgTriangle& t) { triangles.push_back(t); }
  void prepend(cgTriangle& t) { triangles.insert(triangles.begin(), t); }

 private:
  std::vector<cgTriangle> triangles;
};
