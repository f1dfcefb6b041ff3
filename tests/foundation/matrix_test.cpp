/*
 * Exercises SkMatrix from construction and element access up to row reduction, inversion and
 * eigenvalues. Literal rows go through from_rows into a matrix, and expect_rows reads an outcome
 * back element by element. Errors appear as text on standard output, so those tests start a
 * capture before the calls and compare the whole text afterwards; googletest allows one capture of
 * stdout at a time, so it has to be read before the next begins. The eigenvalue tests check the
 * defining equation instead of fixed vectors.
 */
#include "foundation/SkMatrix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

using Rows = std::vector<std::vector<double>>;

// The column count comes from the first row, so there must be at least one row and no later row
// may be shorter.
SkMatrix from_rows(const Rows& rows) {
  SkMatrix m(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (int i = 0; i < m.num_rows(); ++i)
    for (int j = 0; j < m.num_cols(); ++j) m.set_element(i, j, rows[i][j]);
  return m;
}

// A failed ASSERT leaves only this helper, and the calling test goes on. The sizes are checked
// first because the loops run to the matrix's own size and would read past want if that were
// larger.
void expect_rows(const SkMatrix& m, const Rows& want, double tolerance = 1e-12) {
  ASSERT_EQ(m.num_rows(), static_cast<int>(want.size()));
  ASSERT_EQ(m.num_cols(), static_cast<int>(want[0].size()));
  for (int i = 0; i < m.num_rows(); ++i)
    for (int j = 0; j < m.num_cols(); ++j)
      EXPECT_NEAR(m.return_elem(i, j), want[i][j], tolerance) << "element " << i << "," << j;
}

TEST(SkMatrix, SquareStartsAsIdentityOthersAsZero) {
  expect_rows(SkMatrix(3, 3), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  expect_rows(SkMatrix(2, 3), {{0, 0, 0}, {0, 0, 0}});
  SkMatrix empty(0, 0);
  EXPECT_EQ(empty.num_rows(), 0);
  EXPECT_TRUE(empty.is_identity());
  EXPECT_EQ(SkMatrix(-2, 4).num_rows(), 0);
}

TEST(SkMatrix, OutsideAccessPrintsAndGoesOn) {
  SkMatrix m(2, 2);
  CaptureStdout();
  EXPECT_EQ(m.set_element(2, 0, 5.0), 0);
  EXPECT_EQ(m.return_elem(0, -1), 0.0);
  m.swap_rows(0, 2);
  m.swap_columns(-1, 1);
  m.divide_row(3, 2.0);
  // This message ends without a line feed, so in the expected text the next one follows on the
  // same line.
  m.divide_row(0, 0.0);
  EXPECT_EQ(SkMatrix(2, 3).set_to_identity(), 0);
  EXPECT_FALSE(SkMatrix(2, 3).is_identity());
  EXPECT_EQ(GetCapturedStdout(),
            "Set Element Bounds Error: either row index or column index exceeds matrix bounds.\n"
            "Return Element -  Element exceeds bounds. [0,-1] bounds - [2,2]\n"
            "Swap Rows Bounds error: row index exceeds matrix bounds.\n"
            "Swap Columns Bounds error:  column index exceeds matrix bounds.\n"
            "Divide Row Bounds error: row index exceeds matrix bounds.\n"
            "Divison error: cannot divide row by zero."
            "Must be a square matrix.\n"
            "Is_Identity Error : The number of rows in the matrix must equal the number of "
            "columns.\n");
  expect_rows(m, {{1, 0}, {0, 1}});
}

TEST(SkMatrix, CopiesAreDeepAndAssignmentResizes) {
  SkMatrix a = from_rows({{1, 2}, {3, 4}});
  SkMatrix b(a);
  b.set_element(0, 0, 9);
  EXPECT_EQ(a.return_elem(0, 0), 1.0);
  SkMatrix c(5, 1);
  c = a;
  expect_rows(c, {{1, 2}, {3, 4}});
  // Self-assignment must keep the contents; releasing the target's storage before reading the
  // source would lose them.
  c = c;
  expect_rows(c, {{1, 2}, {3, 4}});

  // Elements keep their row and column: 1 and 3 from column 0 survive, column 1 is cut off and the
  // added row is zero.
  c.reset_dim(3, 1);
  expect_rows(c, {{1}, {3}, {0}});
  const double values[] = {1, 2, 3, 4, 5, 6};
  c.SetMat(2, 3, values);
  expect_rows(c, {{1, 2, 3}, {4, 5, 6}});
}

TEST(SkMatrix, ProductAndMismatch) {
  const SkMatrix a = from_rows({{1, 2, 3}, {4, 5, 6}});
  const SkMatrix b = from_rows({{1, 0}, {0, 1}, {1, 1}});
  expect_rows(a * b, {{4, 5}, {10, 11}});

  CaptureStdout();
  // Three columns meet two rows, so there is no product; the result then holds the operand's
  // values and is not empty.
  const SkMatrix copy = a * a;
  EXPECT_EQ(GetCapturedStdout(),
            "Multiplication error: dimension mismatch. Columns of Matrix A need to equal Rows of "
            "Matrix B.\n");
  expect_rows(copy, {{1, 2, 3}, {4, 5, 6}});
}

TEST(SkMatrix, RowEchelonForms) {
  SkMatrix m = from_rows({{2, 4, 10}, {1, 3, 7}});
  EXPECT_EQ(m.set_to_rref(), 1);
  expect_rows(m, {{1, 0, 1}, {0, 1, 2}});

  // The square form drops the last right-hand side and starts back-substitution at (1, 1).
  SkMatrix square = from_rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}});
  // The first two rows, read as x + 2y = 3 and 4x + 5y = 6, give the x = -1 and y = 2 expected in
  // the last column.
  square.set_to_rref();
  expect_rows(square, {{1, 0, -1}, {0, 1, 2}, {0, 0, 0}});

  // A pivot candidate of 1e-9 is zero at 8 places: the next row is swapped in.
  SkMatrix tiny = from_rows({{1e-9, 1, 1}, {2, 0, 4}});
  // After the swap, row 0 is {2, 0, 4} / 2 = {1, 0, 2}; subtracting 1e-9 times it from the other
  // row leaves 1 - 2e-9 at the end.
  tiny.set_to_ref();
  expect_rows(tiny, {{1, 0, 2}, {0, 1, 1 - 2e-9}}, 1e-15);
  SkMatrix small = from_rows({{1e-8, 1, 1}, {2, 0, 4}});
  // 1e-8 is still nonzero at 8 places, so it stays the pivot and the division gives 1 / 1e-8 =
  // 1e8.
  small.set_to_ref();
  EXPECT_NEAR(small.return_elem(0, 1), 1e8, 1e-4);

  // More rows than columns: the last column is still read as the right-hand side.
  SkMatrix tall = from_rows({{1, 1, 3}, {1, -1, 1}, {2, 0, 4}, {0, 2, 2}});
  tall.set_to_rref();
  EXPECT_NEAR(tall.return_elem(0, 2), 2.0, 1e-12);
  EXPECT_NEAR(tall.return_elem(1, 2), 1.0, 1e-12);
}

TEST(SkMatrix, WideRowsSwapWithoutLimit) {
  SkMatrix m(2, 3000);
  m.set_element(0, 2999, 1.0);
  m.set_element(1, 0, 2.0);
  m.swap_rows(0, 1);
  EXPECT_EQ(m.return_elem(0, 0), 2.0);
  EXPECT_EQ(m.return_elem(1, 2999), 1.0);
  EXPECT_EQ(m.return_elem(0, 2999), 0.0);
}

TEST(SkMatrix, InverseWithAndWithoutWarning) {
  SkMatrix a = from_rows({{4, 7}, {2, 6}});
  CaptureStdout();
  // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is {{6, -7}, {-2, 4}} / 10.
  const SkMatrix inv = a.inverse();
  EXPECT_EQ(GetCapturedStdout(), "");
  expect_rows(inv, {{0.6, -0.7}, {-0.2, 0.4}});
  expect_rows(a, {{4, 7}, {2, 6}});

  // Row 1 is twice row 0, so the determinant is 0. The caller still gets a matrix of the same
  // size, whose values are left open here.
  SkMatrix singular = from_rows({{1, 2}, {2, 4}});
  CaptureStdout();
  const SkMatrix result = singular.inverse();
  EXPECT_EQ(GetCapturedStdout(), "Warning! Matrix has no real inverse solution!\n");
  EXPECT_EQ(result.num_rows(), 2);
  EXPECT_EQ(result.num_cols(), 2);

  SkMatrix three = from_rows({{2, 0, 1}, {1, 3, 0}, {0, 1, 4}});
  EXPECT_TRUE((three * three.inverse()).is_identity());
}

TEST(SkMatrix, IdentityAtEightPlaces) {
  const struct {
    double diagonal, offDiagonal;
    bool identity;
  } cases[] = {
      {1.000000004, 0, true},  {1.00000001, 0, false}, {0.999999996, 0, true},
      {1, 4.9e-9, true},       {1, -4.9e-9, true},     {1, 1e-8, false},
  };
  // Elements are compared as rounded to 8 decimals: 1.000000004 becomes 1 and 4.9e-9 becomes 0,
  // while 1e-8 is one unit in the last place and remains.
  for (const auto& c : cases) {
    SkMatrix m(2, 2);
    m.set_element(1, 1, c.diagonal);
    m.set_element(0, 1, c.offDiagonal);
    EXPECT_EQ(m.is_identity(), c.identity) << c.diagonal << " " << c.offDiagonal;
  }
}

TEST(SkMatrix, DisplayUsesEightDecimals) {
  const SkMatrix m = from_rows({{1, -0.5}, {1.0 / 3, 2}});
  CaptureStdout();
  m.display();
  EXPECT_EQ(GetCapturedStdout(), "1.00000000 -0.50000000 \n0.33333333 2.00000000 \n");
}

// The tests do not rely on the order in which jacobi returns the three values, so they compare
// them in ascending order.
std::vector<double> sorted(const double* v) {
  std::vector<double> out(v, v + 3);
  std::sort(out.begin(), out.end());
  return out;
}

// Each column of `vectors` must be an eigenvector of `original` for its value.
void expect_eigenpairs(const SkMatrix& original, const SkMatrix& vectors, const double* values) {
  // Both sides scale with the vector, so the check holds for whatever sign or length a column has.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) {
      double av = 0.0;
      for (int j = 0; j < 3; ++j) av += original.return_elem(i, j) * vectors.return_elem(j, k);
      EXPECT_NEAR(av, values[k] * vectors.return_elem(i, k), 1e-9);
    }
}

TEST(SkMatrix, JacobiEigenvalues) {
  SkMatrix identity(3, 3);
  SkMatrix vectors(3, 3);
  double values[3];
  CaptureStdout();
  identity.jacobi(vectors, values);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_THAT(sorted(values), ::testing::ElementsAre(1, 1, 1));
  EXPECT_TRUE(vectors.is_identity());

  // The upper block has the eigenvalues 2 - 1 = 1 and 2 + 1 = 3. With the separate 3 that value
  // occurs twice, so its eigenvectors are not unique.
  const SkMatrix original = from_rows({{2, 1, 0}, {1, 2, 0}, {0, 0, 3}});
  SkMatrix m = original;
  m.jacobi(vectors, values);
  const auto v = sorted(values);
  EXPECT_NEAR(v[0], 1, 1e-12);
  EXPECT_NEAR(v[1], 3, 1e-12);
  EXPECT_NEAR(v[2], 3, 1e-12);
  expect_eigenpairs(original, vectors, values);
  // The lower triangle and the diagonal are left alone.
  EXPECT_EQ(m.return_elem(1, 0), 1.0);
  EXPECT_EQ(m.return_elem(0, 0), 2.0);

  const SkMatrix general = from_rows({{4, 1, 2}, {1, 3, 0.5}, {2, 0.5, 5}});
  m = general;
  m.jacobi(vectors, values);
  expect_eigenpairs(general, vectors, values);
  // The eigenvalues add up to the trace, 4 + 3 + 5 = 12.
  EXPECT_NEAR(values[0] + values[1] + values[2], 12.0, 1e-9);
}

TEST(SkMatrix, JacobiEqualDiagonalWithTinyCoupling) {
  // Equal diagonal values and an off-diagonal element below the small-element bound: the
  // approximation a / h would divide by zero.
  const SkMatrix original = from_rows({{1, 1e-8, 0}, {1e-8, 1, 0}, {0, 0, 2}});
  SkMatrix m = original;
  SkMatrix vectors(3, 3);
  double values[3];
  m.jacobi(vectors, values);
  for (double v : values) EXPECT_TRUE(std::isfinite(v));
  const auto v = sorted(values);
  // The tolerance is far below the coupling of 1e-8, so taking that element as zero and returning
  // 1 twice would fail.
  EXPECT_NEAR(v[0], 1 - 1e-8, 1e-15);
  EXPECT_NEAR(v[1], 1 + 1e-8, 1e-15);
  EXPECT_NEAR(v[2], 2, 1e-15);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(vectors.return_elem(i, j)));
  expect_eigenpairs(original, vectors, values);
}

}  // namespace
