/*
 * Builds, multiplies and inverts 4 x 4 transforms and applies them to points. The product, the
 * inverse and the point transform work in local storage and copy out at the end, which is why an
 * input may also serve as the output.
 */
#include "kit/kernel/mat4.h"

#include <cmath>
#include <cstring>
#include <utility>

extern "C" {

void MATmat4_identity(float m[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void MATmat4_translate(float m[4][4], float x, float y, float z) {
  const float t[3] = {x, y, z};
  // T differs from the identity just in row 3, so the full product shrinks to adding column 3
  // times the offset; column 3 itself stays as it was.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] += m[i][3] * t[j];
}

void MATmat4_multiply(const float a[4][4], const float b[4][4], float out[4][4]) {
  float r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
      r[i][j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

int MATmat4_inverse(float out[4][4], const float m[4][4]) {
  // Gauss-Jordan elimination with partial pivoting, in double precision.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m[i][j];
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // The negated test also catches a NaN pivot; out has not been written yet.
    if (!(std::fabs(a[pivot][c]) > 0.0) || !std::isfinite(a[pivot][c])) return 0;
    if (pivot != c)
      for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[pivot][j]);
    const double inv = 1.0 / a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] *= inv;
    for (int r = 0; r < 4; ++r) {
      // Skipping the pivot row keeps it from being subtracted from itself.
      if (r == c || a[r][c] == 0.0) continue;
      const double f = a[r][c];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = static_cast<float>(a[i][j + 4]);
  return 1;
}

void MATvec3_mat4_multiply(float v[3], const float m[4][4]) {
  float r[3];
  for (int j = 0; j < 3; ++j) r[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + m[3][j];
  v[0] = r[0], v[1] = r[1], v[2] = r[2];
}
}
