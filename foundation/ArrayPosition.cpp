/*
 * Turns a four-part index into one position after checking each part against its dimension, in the
 * order i, j, k, v. The first part out of range is printed and gives 0, so with ni = 4 an i of 4
 * stops there and j is not looked at.
 */
#include <cstdio>

#include "foundation/SkArray.h"

ArrayPosition::ArrayPosition(int ni_, int nj_, int nk_, int nv_) : ni(ni_), nj(nj_), nk(nk_), nv(nv_) {}

ArrayPosition::ArrayPosition(const ArrayPosition& other) = default;

// Returns a copy, so a = b = c works but a change made to the result of (a = b) does not reach a.
ArrayPosition ArrayPosition::operator=(const ArrayPosition& other) {
  ni = other.ni, nj = other.nj, nk = other.nk, nv = other.nv;
  return *this;
}

int ArrayPosition::operator()(int i, int j, int k, int v) const {
  if (i < 0 || i >= ni) {
    std::printf("Index out of bounds! (i: %d>=%d)\n", i, ni);
    return 0;
  }
  if (j < 0 || j >= nj) {
    std::printf("Index out of bounds! (j: %d>=%d)\n", j, nj);
    return 0;
  }
  if (k < 0 || k >= nk) {
    std::printf("Index out of bounds! (k: %d>=%d)\n", k, nk);
    return 0;
  }
  if (v < 0 || v >= nv) {
    std::printf("Index out of bounds! (v: %d>=%d)\n", v, nv);
    return 0;
  }
  return index(i, j, k, v);
}

void ArrayPosition::SetDimensions(int ni_, int nj_, int nk_, int nv_) {
  ni = ni_, nj = nj_, nk = nk_, nv = nv_;
}
