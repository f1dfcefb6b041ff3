/*
 * Implements a 4 x 4 transform for points taken as column vectors, with the translation in column
 * 3, on top of the general SkMatrix. The flags isIdentity and isXlateOnly and the owned
 * cachedInverse are derived from the elements, so code that changes elements has to bring them up
 * to date, mostly through update(). Translate, Scale, the rotations and the shears build a matrix
 * with make() and hand it to compose(). Points take a short path when a flag allows it, else they
 * go through apply().
 */
#include "foundation/Sk4X4Matrix.h"

#include <cmath>
#include <initializer_list>

#include "foundation/NumericHelpers.h"

namespace {

// A 4 x 4 identity with the given elements set: {row, col, value} triples.
struct Entry {
  int row, col;
  double value;
};

SkMatrix make(std::initializer_list<Entry> entries) {
  SkMatrix t(4, 4);
  for (const Entry& e : entries) t.set_element(e.row, e.col, e.value);
  return t;
}

}  // namespace

Sk4X4Matrix::Sk4X4Matrix() : SkMatrix(4, 4) {}

Sk4X4Matrix::Sk4X4Matrix(const float* values) : SkMatrix(4, 4) {
  if (values != nullptr) {
    double d[16];
    fTod(values, d);
    SkMatrix::SetMat(4, 4, d);
  }
  update();
}

// The inverse is copied in depth because each object deletes its own; a shared pointer would be
// freed twice.
Sk4X4Matrix::Sk4X4Matrix(const Sk4X4Matrix& other)
    : SkMatrix(other),
      cachedInverse(other.cachedInverse ? new SkMatrix(*other.cachedInverse) : nullptr),
      isIdentity(other.isIdentity),
      isXlateOnly(other.isXlateOnly) {}

Sk4X4Matrix::Sk4X4Matrix(const SkMatrix& m) : SkMatrix(4, 4) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) data[i][j] = m.return_elem(i, j);
  update();
}

Sk4X4Matrix::~Sk4X4Matrix() { delete cachedInverse; }

Sk4X4Matrix& Sk4X4Matrix::operator=(const Sk4X4Matrix& other) {
  // Without this test, self-assignment would delete the inverse and then copy from the freed
  // block.
  if (this == &other) return *this;
  SkMatrix::operator=(other);
  delete cachedInverse;
  cachedInverse = other.cachedInverse ? new SkMatrix(*other.cachedInverse) : nullptr;
  isIdentity = other.isIdentity;
  isXlateOnly = other.isXlateOnly;
  return *this;
}

// Applied to a point, the product acts as b first and then as this matrix.
Sk4X4Matrix Sk4X4Matrix::operator*(const Sk4X4Matrix& b) const {
  return Sk4X4Matrix(SkMatrix::operator*(b));
}

// The base class changes the element; update() then brings flags and inverse back in step, as in
// the row and column operations below.
int Sk4X4Matrix::set_element(int row, int col, double value) {
  const int result = SkMatrix::set_element(row, col, value);
  update();
  return result;
}

void Sk4X4Matrix::set_to_rref() {
  SkMatrix::set_to_rref();
  update();
}

void Sk4X4Matrix::set_to_identity() {
  SkMatrix::set_to_identity();
  update();
}

void Sk4X4Matrix::swap_rows(int r1, int r2) {
  SkMatrix::swap_rows(r1, r2);
  update();
}

void Sk4X4Matrix::swap_columns(int c1, int c2) {
  SkMatrix::swap_columns(c1, c2);
  update();
}

void Sk4X4Matrix::divide_row(int row, double divisor) {
  SkMatrix::divide_row(row, divisor);
  update();
}

void Sk4X4Matrix::fTod(const float* in, double* out) {
  for (int i = 0; i < 16; ++i) out[i] = static_cast<double>(in[i]);
}

// Written row by row: the x translation, data[0][3], lands in out[3].
void Sk4X4Matrix::MatToFloat(float* out) const {
  if (out == nullptr) return;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<float>(data[i][j]);
}

void Sk4X4Matrix::SetMat(const float* values) {
  if (values != nullptr) {
    double d[16];
    fTod(values, d);
    SkMatrix::SetMat(4, 4, d);
  }
  update();
}

void Sk4X4Matrix::MakeIdentity() {
  SkMatrix::set_to_identity();
  delete cachedInverse;
  cachedInverse = nullptr;
  isIdentity = true;
  isXlateOnly = true;
}

void Sk4X4Matrix::SetXYTranslates(double x, double y) {
  SkMatrix::set_to_identity();
  data[0][3] = x;
  data[1][3] = y;
  // The elements were written directly, so the flags and the inverse are stale until this call.
  update();
}

void Sk4X4Matrix::update() {
  delete cachedInverse;
  cachedInverse = nullptr;
  if (rows != 4 || cols != 4) {  // only reachable through the base class; never trust the flags
    isIdentity = isXlateOnly = false;
    return;
  }
  isIdentity = is_identity();
  const double* r0 = data[0];
  const double* r1 = data[1];
  const double* r2 = data[2];
  const double* r3 = data[3];
  // An identity sets both flags, so the users of the flags test isIdentity first. A translation in
  // z fails the r2[3] test and takes the general path.
  isXlateOnly = r0[0] == 1.0 && r1[1] == 1.0 && r2[2] == 1.0 && r3[3] == 1.0 && r0[1] == 0.0 &&
                r0[2] == 0.0 && r1[0] == 0.0 && r1[2] == 0.0 && r2[0] == 0.0 && r2[1] == 0.0 &&
                r2[3] == 0.0 && r3[0] == 0.0 && r3[1] == 0.0 && r3[2] == 0.0;
}

// Not const because it fills the cache, which invTransformPoint also uses. For a shift by (5, -2)
// the inverse shifts by (-5, 2). The caller gets a new matrix, so changing it leaves the cache
// alone.
Sk4X4Matrix Sk4X4Matrix::Inverse() {
  if (isIdentity) return *this;
  if (cachedInverse == nullptr) {
    if (isXlateOnly) {
      cachedInverse = new SkMatrix(*this);
      cachedInverse->set_element(0, 3, -data[0][3]);
      cachedInverse->set_element(1, 3, -data[1][3]);
    } else {
      cachedInverse = new SkMatrix(SkMatrix::inverse());
    }
  }
  return Sk4X4Matrix(*cachedInverse);
}

Sk4X4Matrix Sk4X4Matrix::Transpose() {
  Sk4X4Matrix t;
  // The base class setter is named in the loop so that update() runs once at the end, not for each
  // element.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) t.SkMatrix::set_element(j, i, data[i][j]);
  t.update();
  return t;
}

// The inputs are copied first because x, y and z are overwritten. Row 3 of m is not read, and
// there is no division by w.
void Sk4X4Matrix::apply(const SkMatrix& m, double& x, double& y, double& z) {
  const double in[3] = {x, y, z};
  double out[3];
  for (int r = 0; r < 3; ++r)
    out[r] = m.return_elem(r, 0) * in[0] + m.return_elem(r, 1) * in[1] +
             m.return_elem(r, 2) * in[2] + m.return_elem(r, 3);
  x = out[0];
  y = out[1];
  z = out[2];
}

void Sk4X4Matrix::transformPoint(double& x, double& y, double& z) const {
  if (isIdentity) return;
  if (isXlateOnly) {
    x += data[0][3];
    y += data[1][3];
    return;
  }
  apply(*this, x, y, z);
}

void Sk4X4Matrix::invTransformPoint(double& x, double& y, double& z) {
  if (isIdentity) return;
  // A pure shift is undone by subtraction, without building the cached inverse.
  if (isXlateOnly) {
    x -= data[0][3];
    y -= data[1][3];
    return;
  }
  if (cachedInverse == nullptr) cachedInverse = new SkMatrix(SkMatrix::inverse());
  apply(*cachedInverse, x, y, z);
}

// The new transform is multiplied on the left, so it acts after those already held: Translate(1,
// 0, 0) and then Scale(2, 2, 2) take the origin to (2, 0, 0); in the other order it goes to (1, 0,
// 0).
void Sk4X4Matrix::compose(const SkMatrix& t) {
  SkMatrix::operator=(t * static_cast<const SkMatrix&>(*this));
  update();
}

void Sk4X4Matrix::Translate(double dx, double dy, double dz) {
  compose(make({{0, 3, dx}, {1, 3, dy}, {2, 3, dz}}));
}

void Sk4X4Matrix::Scale(double sx, double sy, double sz) {
  compose(make({{0, 0, sx}, {1, 1, sy}, {2, 2, sz}}));
}

void Sk4X4Matrix::XRot(double sine, double cosine) {
  compose(make({{1, 1, cosine}, {1, 2, -sine}, {2, 1, sine}, {2, 2, cosine}}));
}

void Sk4X4Matrix::YRot(double sine, double cosine) {
  compose(make({{0, 0, cosine}, {0, 2, sine}, {2, 0, -sine}, {2, 2, cosine}}));
}

// The pair is used as given, without normalising. Sine 1 and cosine 0 take (1, 0, 0) to (0, 1, 0).
void Sk4X4Matrix::ZRot(double sine, double cosine) {
  compose(make({{0, 0, cosine}, {0, 1, -sine}, {1, 0, sine}, {1, 1, cosine}}));
}

void Sk4X4Matrix::XRot(double radians) { XRot(std::sin(radians), std::cos(radians)); }
void Sk4X4Matrix::YRot(double radians) { YRot(std::sin(radians), std::cos(radians)); }
void Sk4X4Matrix::ZRot(double radians) { ZRot(std::sin(radians), std::cos(radians)); }
void Sk4X4Matrix::XRotDeg(double degrees) { XRot(degrees * PI() / 180.0); }
void Sk4X4Matrix::YRotDeg(double degrees) { YRot(degrees * PI() / 180.0); }
void Sk4X4Matrix::ZRotDeg(double degrees) { ZRot(degrees * PI() / 180.0); }

// Adds y / tan(radians) to x: at 45 degrees (0, 1, 0) goes to about (1, 1, 0).
void Sk4X4Matrix::XShear(double radians) { compose(make({{0, 1, 1.0 / std::tan(radians)}})); }
void Sk4X4Matrix::YShear(double radians) { compose(make({{1, 0, 1.0 / std::tan(radians)}})); }
void Sk4X4Matrix::ZShear(double radians) { compose(make({{2, 1, 1.0 / std::tan(radians)}})); }
void Sk4X4Matrix::XShearDeg(double degrees) { XShear(degrees * PI() / 180.0); }
void Sk4X4Matrix::YShearDeg(double degrees) { YShear(degrees * PI() / 180.0); }
void Sk4X4Matrix::ZShearDeg(double degrees) { ZShear(degrees * PI() / 180.0); }
