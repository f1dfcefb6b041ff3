// SkMatrix: a small dense row-major matrix of doubles for linear systems (row echelon forms),
// inverses, products and the 3 x 3 symmetric eigen-decomposition. Nothing throws: a misuse
// prints a fixed message on standard output and the operation goes on with a neutral value.
#pragma once

class SkMatrix {
 public:
  // Every element 0.0; a square matrix starts as the identity. Negative sizes count as 0.
  SkMatrix(int rows, int cols);
  SkMatrix(const SkMatrix& other);
  ~SkMatrix();

  SkMatrix& operator=(const SkMatrix& other);
  // this x b; on a dimension mismatch the message is printed and the result is a copy of this.
  SkMatrix operator*(const SkMatrix& b) const;

  // New size, zero-filled, keeping the overlapping top-left block.
  void reset_dim(int rows, int cols);
  // Resizes when needed, then copies rows * cols values row by row.
  void SetMat(int rows, int cols, const double* values);

  // 1, or 0 (after a message) when the index is outside the matrix.
  int set_element(int row, int col, double value);
  // The element, or 0.0 (after a message) when the index is outside the matrix.
  double return_elem(int row, int col) const;

  int set_to_identity();
  void swap_rows(int r1, int r2);
  void swap_columns(int c1, int c2);
  void divide_row(int row, double divisor);
  // Row echelon form in place (pivots tested for zero at 8 decimal places); returns 1.
  int set_to_ref();
  // Reduced row echelon form of an augmented system (last column = right-hand side); returns 1.
  int set_to_rref();
  // Inverse by Gauss-Jordan; prints a warning when this x result is not the identity.
  SkMatrix inverse();
  // Identity test with every element rounded at 8 decimal places.
  bool is_identity() const;
  void display() const;
  // Eigenvalues (unsorted, into values[3]) and eigenvectors (columns of vectors, 3 x 3) of this
  // symmetric 3 x 3 matrix by the cyclic Jacobi method. Destroys the upper off-diagonal elements.
  void jacobi(SkMatrix& vectors, double* values);

  int num_rows() const { return rows; }
  int num_cols() const { return cols; }

 protected:
  int rows = 0;
  int cols = 0;
  double** data = nullptr;  // `rows` row arrays of `cols` doubles each

 private:
  void allocate(int r, int c);
  void release();
  void set_row(int row, const double* values);
  void rot(double s, double tau, int i, int j, int k, int l);
};
