// 4 x 4 single-precision matrices of the kernel, stored row by row, in the row-vector
// convention: a point is the row (x, y, z, 1) times the matrix, so a translation sits in row 3
// and the product a x b applies a first, then b.
#pragma once

extern "C" {

// m becomes the identity.
void MATmat4_identity(float m[4][4]);
// m becomes m x T, T being the translation by (x, y, z): applied to an identity, row 3 holds
// x, y and z.
void MATmat4_translate(float m[4][4], float x, float y, float z);
// out becomes a x b; out may be a or b.
void MATmat4_multiply(const float a[4][4], const float b[4][4], float out[4][4]);
// out becomes the inverse of m (out may be m) and 1 is returned; a singular m leaves out
// unchanged and returns 0.
int MATmat4_inverse(float out[4][4], const float m[4][4]);
// v becomes the first three components of (v.x, v.y, v.z, 1) x m.
void MATvec3_mat4_multiply(float v[3], const float m[4][4]);
}
