// Sk4X4Matrix: the affine transform of the system, a 4 x 4 SkMatrix acting on column vectors
// with the translation in column 3. Two cached flags (identity, x/y translation only) let the
// common cases skip the arithmetic, and the inverse is cached until the next change.
#pragma once

#include "foundation/SkMatrix.h"

class Sk4X4Matrix : public SkMatrix {
 public:
  Sk4X4Matrix();  // the identity
  explicit Sk4X4Matrix(const float* values);  // 16 floats, row by row
  Sk4X4Matrix(const Sk4X4Matrix& other);
  ~Sk4X4Matrix();

  Sk4X4Matrix& operator=(const Sk4X4Matrix& other);
  Sk4X4Matrix operator*(const Sk4X4Matrix& b) const;

  // The SkMatrix operations, each followed by a recomputation of the flags (also after a
  // rejected write).
  int set_element(int row, int col, double value);
  void set_to_rref();
  void set_to_identity();
  void swap_rows(int r1, int r2);
  void swap_columns(int c1, int c2);
  void divide_row(int row, double divisor);
  double get_element(int row, int col) const { return return_elem(row, col); }
  void display() const { SkMatrix::display(); }

  void MatToFloat(float* out) const;  // 16 floats, row by row
  void SetMat(const float* values);   // 16 floats, row by row
  void MakeIdentity();
  // The identity with (0, 3) = x and (1, 3) = y.
  void SetXYTranslates(double x, double y);
  bool is_Identity() const { return isIdentity; }
  bool is_xylateOnly() const { return isXlateOnly; }
  double xxlate() const { return return_elem(0, 3); }
  double yxlate() const { return return_elem(1, 3); }

  Sk4X4Matrix Inverse();
  Sk4X4Matrix Transpose();
  // (x, y, z) becomes M * (x, y, z, 1) (rows 0 to 2).
  void transformPoint(double& x, double& y, double& z) const;
  void invTransformPoint(double& x, double& y, double& z);

  // Each composition replaces M by T * M: the new step acts after everything already in M.
  void Translate(double dx, double dy, double dz);
  void Scale(double sx, double sy, double sz);
  void XRot(double radians);
  void YRot(double radians);
  void ZRot(double radians);
  void XRot(double sine, double cosine);
  void YRot(double sine, double cosine);
  void ZRot(double sine, double cosine);
  void XRotDeg(double degrees);
  void YRotDeg(double degrees);
  void ZRotDeg(double degrees);
  // Shears by the cotangent of the angle (90 degrees gives no shear).
  void XShear(double radians);
  void YShear(double radians);
  void ZShear(double radians);
  void XShearDeg(double degrees);
  void YShearDeg(double degrees);
  void ZShearDeg(double degrees);

 private:
  using SkMatrix::reset_dim;  // always 4 x 4

  explicit Sk4X4Matrix(const SkMatrix& m);
  static void fTod(const float* in, double* out);
  void compose(const SkMatrix& t);
  void update();
  static void apply(const SkMatrix& m, double& x, double& y, double& z);

  SkMatrix* cachedInverse = nullptr;  // owned; null until an inverse is needed
  bool isIdentity = true;
  bool isXlateOnly = true;
};
