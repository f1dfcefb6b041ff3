/*
 * Implements a dense matrix of doubles whose rows are separate heap arrays, with row reduction,
 * inversion and a Jacobi eigenvalue solver for the 3 x 3 symmetric case. allocate and release
 * manage the storage, and resizing goes through a temporary matrix. inverse relies on set_to_rref,
 * which first runs set_to_ref; jacobi works apart from these and turns element pairs through rot.
 * Failed bounds checks are reported on standard output and nothing is thrown for them.
 */
#include "foundation/SkMatrix.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "foundation/NumericHelpers.h"
#include "foundation/String.h"

namespace {

// Values count as zero when they round to 0 at the given number of places, so elimination residue
// is not taken for a pivot.
bool zero_at(double x, int places) { return RoundDouble(x, places) == 0.0; }

}  // namespace

// Overwrites data without freeing it, so the matrix must own no rows when this is called. The
// dimensions are set last: after a failed allocation they are still 0 and loops over the rows do
// nothing.
void SkMatrix::allocate(int r, int c) {
  rows = 0;
  cols = 0;
  if (r < 0) r = 0;
  if (c < 0) c = 0;
  if (r == 0) {  // no rows: no row array either
    cols = c;
    return;
  }
  data = new (std::nothrow) double*[static_cast<std::size_t>(r)];
  if (data == nullptr) return;
  for (int i = 0; i < r; ++i) {
    data[i] = new (std::nothrow) double[static_cast<std::size_t>(c)]();
    if (data[i] == nullptr) {  // out of memory: give up and stay empty
      for (int k = 0; k < i; ++k) delete[] data[k];
      delete[] data;
      data = nullptr;
      return;
    }
  }
  rows = r;
  cols = c;
}

void SkMatrix::release() {
  if (data != nullptr) {
    for (int i = 0; i < rows; ++i) delete[] data[i];
    delete[] data;
  }
  data = nullptr;
  rows = 0;
  cols = 0;
}

// The rows start zeroed, so a square matrix begins as the identity and other shapes as all zeros.
SkMatrix::SkMatrix(int r, int c) {
  allocate(r, c);
  if (rows == cols)
    for (int i = 0; i < rows; ++i) data[i][i] = 1.0;
}

SkMatrix::SkMatrix(const SkMatrix& other) {
  allocate(other.rows, other.cols);
  for (int i = 0; i < rows; ++i) set_row(i, other.data[i]);
}

SkMatrix::~SkMatrix() { release(); }

SkMatrix& SkMatrix::operator=(const SkMatrix& other) {
  // Without this test, self-assignment would rely on the shape check below to keep the source rows
  // alive.
  if (this == &other) return *this;
  if (rows != other.rows || cols != other.cols) {
    release();
    allocate(other.rows, other.cols);
  }
  for (int i = 0; i < rows && i < other.rows; ++i) set_row(i, other.data[i]);
  return *this;
}

SkMatrix SkMatrix::operator*(const SkMatrix& b) const {
  // On a mismatch the caller gets a copy of the left operand, not an empty matrix.
  if (cols != b.rows) {
    std::printf(
        "Multiplication error: dimension mismatch. Columns of Matrix A need to equal Rows of "
        "Matrix B.\n");
    return *this;
  }
  SkMatrix result(rows, b.cols);
  for (int i = 0; i < result.rows; ++i)
    for (int j = 0; j < result.cols; ++j) {
      double sum = 0.0;
      for (int k = 0; k < cols; ++k) sum += data[i][k] * b.data[k][j];
      result.data[i][j] = sum;
    }
  return result;
}

// Keeps the overlapping top-left part and zeroes new cells: going from 2 x 2 to 2 x 4 adds two
// zero columns on the right. After the swaps, the destructor of fresh frees the old rows.
void SkMatrix::reset_dim(int r, int c) {
  SkMatrix fresh(0, 0);
  fresh.release();
  fresh.allocate(r, c);
  for (int i = 0; i < fresh.rows && i < rows; ++i)
    for (int j = 0; j < fresh.cols && j < cols; ++j) fresh.data[i][j] = data[i][j];
  std::swap(rows, fresh.rows);
  std::swap(cols, fresh.cols);
  std::swap(data, fresh.data);
}

// values is read row by row and must hold r * c numbers; row 1 of a 2 x 3 matrix starts at values
// + 3. A null pointer still resizes but leaves the kept elements alone.
void SkMatrix::SetMat(int r, int c, const double* values) {
  if (r != rows || c != cols) reset_dim(r, c);
  if (values == nullptr) return;
  for (int i = 0; i < rows; ++i) set_row(i, values + static_cast<long>(i) * cols);
}

void SkMatrix::set_row(int row, const double* values) {
  for (int j = 0; j < cols; ++j) data[row][j] = values[j];
}

int SkMatrix::set_element(int row, int col, double value) {
  if (row < 0 || row >= rows || col < 0 || col >= cols) {
    std::printf(
        "Set Element Bounds Error: either row index or column index exceeds matrix bounds.\n");
    return 0;
  }
  data[row][col] = value;
  return 1;
}

double SkMatrix::return_elem(int row, int col) const {
  if (row < 0 || row >= rows || col < 0 || col >= cols) {
    std::printf("Return Element -  Element exceeds bounds. [%d,%d] bounds - [%d,%d]\n", row, col,
                rows, cols);
    return 0.0;
  }
  return data[row][col];
}

int SkMatrix::set_to_identity() {
  if (rows != cols) {
    std::printf("Must be a square matrix.\n");
    return 0;
  }
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) data[i][j] = i == j ? 1.0 : 0.0;
  return 1;
}

void SkMatrix::swap_rows(int r1, int r2) {
  if (r1 < 0 || r1 >= rows || r2 < 0 || r2 >= rows) {
    std::printf("Swap Rows Bounds error: row index exceeds matrix bounds.\n");
    return;
  }
  // Exchanging the row pointers is enough; no elements are copied.
  std::swap(data[r1], data[r2]);
}

void SkMatrix::swap_columns(int c1, int c2) {
  if (c1 < 0 || c1 >= cols || c2 < 0 || c2 >= cols) {
    std::printf("Swap Columns Bounds error:  column index exceeds matrix bounds.\n");
    return;
  }
  for (int i = 0; i < rows; ++i) std::swap(data[i][c1], data[i][c2]);
}

void SkMatrix::divide_row(int row, double divisor) {
  if (row < 0 || row >= rows) {
    std::printf("Divide Row Bounds error: row index exceeds matrix bounds.\n");
    return;
  }
  if (divisor == 0.0) {
    std::printf("Divison error: cannot divide row by zero.");
    return;
  }
  for (int j = 0; j < cols; ++j) data[row][j] /= divisor;
}

// Brings the matrix to row echelon form with leading ones, taking the first usable pivot in a
// column rather than the largest. For rows (2, 4) and (1, 5), the first becomes (1, 2), the second
// (0, 3) and then (0, 1).
int SkMatrix::set_to_ref() {
  int r = 0;
  int c = 0;
  while (r < rows && c < cols) {
    if (zero_at(return_elem(r, c), 8)) {
      for (int k = r + 1; k < rows; ++k)
        if (!zero_at(return_elem(k, c), 8)) {
          swap_rows(k, r);
          break;
        }
    }
    // Still zero after the search, so this column has no pivot; the same row is tried against the
    // next column.
    if (zero_at(return_elem(r, c), 8)) {
      ++c;
      continue;
    }
    divide_row(r, return_elem(r, c));
    for (int i = r + 1; i < rows; ++i) {
      // Saved before the loop, whose first step overwrites this very element.
      const double f = return_elem(i, c);
      for (int j = c; j < cols; ++j) set_element(i, j, return_elem(i, j) - return_elem(r, j) * f);
    }
    ++r;
    ++c;
  }
  return 1;
}

int SkMatrix::set_to_rref() {
  set_to_ref();
  if (rows == 0 || cols == 0) return 1;
  int r;
  if (rows < cols) {
    r = rows - 1;
  } else if (rows == cols) {
    // One equation more than variables: the last right-hand side is dropped.
    set_element(rows - 1, cols - 1, 0.0);
    r = rows - 2;
  } else {
    r = cols - 2;  // more rows than columns: the last column is still the right-hand side
  }
  // r and c start equal and move together, so the back-substitution follows the diagonal upwards.
  int c = r;
  while (r >= 0 && c >= 0) {
    while (zero_at(return_elem(r, c), 4) && r > 0 && c > 0) {
      --r;
      --c;
    }
    // set_to_ref has scaled the pivot to 1, so the element above it is itself the multiple of row
    // r to subtract.
    for (int i = r - 1; i >= 0; --i) {
      const double f = return_elem(i, c);
      for (int j = c; j < cols; ++j) set_element(i, j, return_elem(i, j) - return_elem(r, j) * f);
    }
    --r;
    --c;
  }
  return 1;
}

// Reduces the matrix with an identity appended until the left half is the identity, then moves the
// right half into its place and trims. For the 1 x 1 matrix (2), the row (2, 1) becomes (1, 0.5),
// then (0.5, 1), and leaves (0.5). The result is returned even when the final check prints its
// warning.
SkMatrix SkMatrix::inverse() {
  SkMatrix result(*this);
  result.reset_dim(rows, 2 * cols);
  for (int i = 0; i < rows; ++i) result.set_element(i, cols + i, 1.0);
  result.set_to_rref();
  for (int i = 0; i < cols; ++i) result.swap_columns(i, cols + i);
  result.reset_dim(rows, cols);
  if (!((*this) * result).is_identity()) std::printf("Warning! Matrix has no real inverse solution!\n");
  return result;
}

bool SkMatrix::is_identity() const {
  if (rows != cols) {
    std::printf(
        "Is_Identity Error : The number of rows in the matrix must equal the number of "
        "columns.\n");
    return false;
  }
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j)
      if (RoundDouble(data[i][j], 8) != (i == j ? 1.0 : 0.0)) return false;
  return true;
}

void SkMatrix::display() const {
  String format;
  // Builds the format "%.8lf " for the elements.
  format.Format("%%.%dlf ", 8);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) std::printf(format.c_str(), data[i][j]);
    std::printf("\n");
  }
}

// With tau = s / (1 + c), these updates equal c * g - s * h and s * g + c * h. Both elements are
// read before either is written.
void SkMatrix::rot(double s, double tau, int i, int j, int k, int l) {
  const double g = return_elem(i, j);
  const double h = return_elem(k, l);
  set_element(i, j, g - s * (h + g * tau));
  set_element(k, l, h + s * (g - h * tau));
}

// Expects a symmetric 3 x 3 matrix and reads just its diagonal and upper triangle, destroying the
// latter. On convergence values holds the eigenvalues, unsorted, and the columns of vectors the
// matching eigenvectors.
void SkMatrix::jacobi(SkMatrix& vectors, double* values) {
  if (values == nullptr) return;
  double b[3];
  double z[3];
  vectors.set_to_identity();
  for (int i = 0; i < 3; ++i) {
    b[i] = values[i] = return_elem(i, i);
    z[i] = 0.0;
  }
  for (int sweep = 1; sweep <= 50; ++sweep) {
    double sm = 0.0;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) sm += std::fabs(return_elem(p, q));
    if (sm < 1e-12) return;
    // The first three sweeps skip small elements: a sum of 0.9 gives a threshold of 0.02.
    const double tresh = sweep < 4 ? 0.2 * sm / 9.0 : 0.0;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        const double apq = return_elem(p, q);
        const double g = 100.0 * std::fabs(apq);
        if (sweep > 4 && g < 1e-20) {
          set_element(p, q, 0.0);
          continue;
        }
        // With a threshold of 0 this also skips elements that are exactly 0, which would otherwise
        // divide by zero in theta.
        if (!(std::fabs(apq) > tresh)) continue;
        double h = values[q] - values[p];
        double t;
        // t = a/h approximates the root only while the element is negligible against h; equal
        // diagonal values (h = 0) take the exact form.
        if (g < 1e-5 && std::fabs(h) + g == std::fabs(h)) {
          t = apq / h;
        } else {
          const double theta = 0.5 * h / apq;
          // Takes the smaller root, so the rotation is at most 45 degrees. Equal diagonal values
          // give theta = 0 and t = 1.
          t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
          if (theta < 0.0) t = -t;
        }
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        const double tau = s / (1.0 + c);
        // Diagonal values 2 and 2 with an off-diagonal 1 give h = 1, and so become 1 and 3.
        h = t * apq;
        z[p] -= h;
        z[q] += h;
        values[p] -= h;
        values[q] += h;
        set_element(p, q, 0.0);
        // The three loops cover the other elements in the two rotated rows and columns, with
        // indices ordered to stay in the upper triangle.
        for (int j = 0; j < p; ++j) rot(s, tau, j, p, j, q);
        for (int j = p + 1; j < q; ++j) rot(s, tau, p, j, j, q);
        for (int j = q + 1; j < 3; ++j) rot(s, tau, p, j, q, j);
        for (int j = 0; j < 3; ++j) vectors.rot(s, tau, j, p, j, q);
      }
    for (int i = 0; i < 3; ++i) {
      // Adding the sweep's summed changes to the saved diagonal limits the rounding error built up
      // by the single updates.
      b[i] += z[i];
      values[i] = b[i];
      z[i] = 0.0;
    }
  }
  std::printf("ERROR: Matrix reduction took more than 50 iterations.  Aborting.\n");
}
