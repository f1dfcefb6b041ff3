/*
 * Fits a mapping from source points to target points and projects coordinates through it in both
 * directions. The points are stored first; process_type then lowers the requested type to what
 * their number supports and leaves polynomial coefficients in the last columns of xFit and yFit,
 * which project_point evaluates. Changing a point does not refit, so process_type has to run again
 * before projections and errors reflect it. Types 1 and 2 expect y negated against the stored
 * points, types 3 and up take it as stored. The C functions at the end wrap a heap-allocated
 * object.
 */
#include "foundation/GeoRef.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace {

// Type 7, of degree 4, needs the most: (7 - 2) * (7 - 1) / 2 = 15. Types 4, 5 and 6 need 3, 6 and
// 10.
constexpr int kMaxTerms = 15;

// The terms (1, x, y, x^2, xy, y^2, x^3, x^2y, xy^2, y^3, x^4, x^3y, x^2y^2, xy^3, y^4); the v
// equation uses the same terms with x and y exchanged.
void terms(double x, double y, double* t) {
  t[0] = 1.0;
  t[1] = x;
  t[2] = y;
  t[3] = x * x;
  t[4] = x * y;
  t[5] = y * y;
  t[6] = x * x * x;
  t[7] = x * x * y;
  t[8] = x * y * y;
  t[9] = y * y * y;
  t[10] = x * x * x * x;
  t[11] = x * x * x * y;
  t[12] = x * x * y * y;
  t[13] = x * y * y * y;
  t[14] = y * y * y * y;
}

// The coefficient count of a least-squares type (3 to 7).
int coefficient_count(int type) { return type == 3 ? 2 : (type - 2) * (type - 1) / 2; }

// Column `last` holds the coefficients, with row k belonging to term k; the columns before it are
// not read.
double evaluate(const SkMatrix& fit, const double* t) {
  const int last = fit.num_cols() - 1;
  const int n = std::min(last, kMaxTerms);
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += fit.return_elem(k, last) * t[k];
  return sum;
}

std::vector<double> copy_of(int n, const double* values) {
  if (values == nullptr) return std::vector<double>(static_cast<std::size_t>(n), 0.0);
  return std::vector<double>(values, values + n);
}

}  // namespace

// The arrays' initialisers read nGCP, so the class has to declare it before them. A negative count
// becomes 0.
GeoRef::GeoRef(int n, const double* sx, const double* sy, const double* tx, const double* ty)
    : nGCP(n < 0 ? 0 : n),
      sourceX(copy_of(nGCP, sx)),
      sourceY(copy_of(nGCP, sy)),
      targetX(copy_of(nGCP, tx)),
      targetY(copy_of(nGCP, ty)) {}

GeoRef::GeoRef(const GeoRef& other) = default;

GeoRef& GeoRef::operator=(const GeoRef& other) = default;

GeoRef::~GeoRef() = default;

int GeoRef::set_gcp_values(int i, double sx, double sy, double tx, double ty) {
  if (i < 0 || i >= nGCP) return 0;
  sourceX[i] = sx;
  sourceY[i] = sy;
  targetX[i] = tx;
  targetY[i] = ty;
  return 1;
}

int GeoRef::get_gcp_values(int i, double& sx, double& sy, double& tx, double& ty) const {
  if (i < 0 || i >= nGCP) return 0;
  sx = sourceX[i];
  sy = sourceY[i];
  tx = targetX[i];
  ty = targetY[i];
  return 1;
}

// Stores u = c0 + c1*x + c2*y and v = d0 + d1*y + d2*x as already solved systems, with the
// identity on the left. In v the y coefficient comes first, since project_point exchanges x and y
// for it.
void GeoRef::load_fixed_fit(double c0, double c1, double c2, double d0, double d1, double d2) {
  SkMatrix x(3, 4);
  SkMatrix y(3, 4);
  const double c[3] = {c0, c1, c2};
  const double d[3] = {d0, d1, d2};
  for (int k = 0; k < 3; ++k) {
    x.set_element(k, k, 1.0);
    y.set_element(k, k, 1.0);
    x.set_element(k, 3, c[k]);
    y.set_element(k, 3, d[k]);
  }
  xFit = x;
  yFit = y;
}

void GeoRef::fit_translation() {
  double dx = 0.0;
  double dy = 0.0;
  for (int i = 0; i < nGCP; ++i) {
    dx += targetX[i] - sourceX[i];
    dy += targetY[i] - sourceY[i];
  }
  if (nGCP > 0) {
    dx /= nGCP;
    dy /= nGCP;
  }
  // The -1 turns y round: source (10, 20) and target (110, 220) give offsets 100 and 200, and
  // projecting (10, -20) then gives (110, 220).
  load_fixed_fit(dx, 1.0, 0.0, dy, -1.0, 0.0);
}

// Sums the normal equations for u and v over the points, m rows each with the right-hand side in
// column m. Row reduction then leaves the coefficients in that last column.
void GeoRef::fit_least_squares() {
  const int m = coefficient_count(type);
  SkMatrix nu(m, m + 1);
  SkMatrix nv(m, m + 1);
  double a[kMaxTerms];
  double b[kMaxTerms];
  for (int i = 0; i < nGCP; ++i) {
    terms(sourceX[i], sourceY[i], a);
    terms(sourceY[i], sourceX[i], b);
    for (int j = 0; j < m; ++j) {
      for (int k = 0; k < m; ++k) {
        nu.set_element(j, k, nu.return_elem(j, k) + a[j] * a[k]);
        nv.set_element(j, k, nv.return_elem(j, k) + b[j] * b[k]);
      }
      nu.set_element(j, m, nu.return_elem(j, m) + a[j] * targetX[i]);
      nv.set_element(j, m, nv.return_elem(j, m) + b[j] * targetY[i]);
    }
  }
  nu.set_to_rref();
  nv.set_to_rref();
  if (type == 3) {
    // Two coefficients in column 3 of a 3 x 4 matrix, with a zero third one.
    nu.reset_dim(3, 4);
    nv.reset_dim(3, 4);
    // evaluate reads the last column, so the coefficients have to move from column 2 to column 3.
    nu.swap_columns(2, 3);
    nv.swap_columns(2, 3);
  }
  xFit = nu;
  yFit = nv;
}

void GeoRef::process_type(int requestedType) {
  int t = std::clamp(requestedType, 1, 7);
  if (nGCP < 2)
    t = 1;
  else if (nGCP == 2)
    t = std::min(t, 3);
  else if (nGCP <= 5)
    t = std::min(t, 4);
  else if (nGCP <= 9)
    t = std::min(t, 5);
  else if (nGCP <= 14)
    t = std::min(t, 6);
  // From type 3 up there are now at least as many points as coefficients: 7 points with type 7
  // requested give type 5, which has 6.
  type = t;

  // Type 2 uses points 0 and 1 alone, however many there are; the limits above guarantee that both
  // exist.
  if (type == 2 || (nGCP == 2 && type != 1)) {
    const double dsx = sourceX[1] - sourceX[0];
    const double dsy = sourceY[1] - sourceY[0];
    const double dtx = targetX[1] - targetX[0];
    const double dty = targetY[1] - targetY[0];
    const bool xFlat = dsx == 0.0 || dtx == 0.0;
    const bool yFlat = dsy == 0.0 || dty == 0.0;
    // `type` is overwritten below, but reverse_y_axis still needs the type that was asked for.
    const int requested = type;
    // A caller of type 3 passes y as stored, while types 1 and 2 want it negated. Negating the
    // stored values lets the same input still meet the points after the switch; the change stays
    // in the object.
    auto reverse_y_axis = [&] {
      if (requested == 3) {
        sourceY[0] = -sourceY[0];
        sourceY[1] = -sourceY[1];
      }
    };
    if (!xFlat && yFlat) {
      std::printf("texture_map: Y inputs are equal.  Using X values for scaling.\n");
      // One scale serves both axes: source x 0 and 10 with target x 100 and 120 give k = 2.
      const double k = dtx / dsx;
      reverse_y_axis();
      type = 2;
      load_fixed_fit(targetX[0] - k * sourceX[0], k, 0.0, targetY[0] - k * sourceY[0], -k, 0.0);
      return;
    }
    if (xFlat && !yFlat) {
      std::printf("texture_map: X inputs are equal.  Using Y values for scaling.\n");
      // dsy was taken before reverse_y_axis changes the stored values, so k keeps the sign of the
      // points as they came in.
      const double k = dty / dsy;
      reverse_y_axis();
      type = 2;
      // Of the two uniform-scale forms, the one that also reproduces point 1 for the y values
      // as they are now stored (negated for a requested type 3).
      if (requested == 3)
        load_fixed_fit(targetX[0] + k * sourceX[0], -k, 0.0, targetY[0] + k * sourceY[0], k, 0.0);
      else
        load_fixed_fit(targetX[0] - k * sourceX[0], k, 0.0, targetY[0] - k * sourceY[0], -k, 0.0);
      return;
    }
    if (xFlat && yFlat) {
      std::printf("texture_map: X and Y points are equal.  Switching to Translate.\n");
      reverse_y_axis();
      // There is no return here: the translation fit below completes this case.
      type = 1;
    }
  }

  if (type == 1) {
    fit_translation();
  } else if (type == 2) {
    const double sx0 = sourceX[0], sy0 = sourceY[0], tx0 = targetX[0], ty0 = targetY[0];
    const double dsx = sourceX[1] - sx0;
    const double dsy = sourceY[1] - sy0;
    const double dtx = targetX[1] - tx0;
    const double dty = targetY[1] - ty0;
    // A uniform scale with rotation through both points. Source difference (1, 1) and target
    // difference (-1, 1) give a = 0 and b = 1, a quarter turn. dsy cannot be 0 here, since the
    // flat cases have returned or become type 1.
    const double a = (dtx * dsx + dty * dsy) / (dsx * dsx + dsy * dsy);
    const double b = (a * dsx - dtx) / dsy;
    load_fixed_fit(tx0 - a * sx0 + b * sy0, a, b, ty0 - a * sy0 - b * sx0, -a, b);
  } else {
    fit_least_squares();
  }
}

void GeoRef::project_point(double x, double y, double& u, double& v) const {
  double a[kMaxTerms];
  double b[kMaxTerms];
  terms(x, y, a);
  terms(y, x, b);
  u = evaluate(xFit, a);
  v = evaluate(yFit, b);
}

// Types 1 and 2 are linear in x and y, so three corners of the source points' bounding box,
// projected forward, serve as the points for fitting the way back.
GeoRef GeoRef::corner_inverse() const {
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  for (int i = 0; i < nGCP; ++i) {
    if (i == 0 || sourceX[i] < minX) minX = sourceX[i];
    if (i == 0 || sourceX[i] > maxX) maxX = sourceX[i];
    if (i == 0 || sourceY[i] < minY) minY = sourceY[i];
    if (i == 0 || sourceY[i] > maxY) maxY = sourceY[i];
  }
  const double px[3] = {minX, minX, maxX};
  const double py[3] = {minY, maxY, maxY};
  double qx[3];
  double qy[3];
  for (int k = 0; k < 3; ++k) {
    project_point(px[k], py[k], qx[k], qy[k]);
    // The inverse is a type 1 fit too and negates its y input, so storing -y here lets the caller
    // pass v unchanged.
    if (type == 1) qy[k] = -qy[k];
  }
  GeoRef inverse(3, qx, qy, px, py);
  inverse.process_type(type == 1 ? 1 : 4);
  return inverse;
}

void GeoRef::reverse_project_point(double u, double v, double& x, double& y) const {
  if (type < 3) {
    corner_inverse().project_point(u, v, x, y);
    return;
  }
  // Swaps sources and targets and fits again on each call. This is a fit of its own, not an
  // algebraic inverse, so going there and back need not end exactly at the start.
  GeoRef inverse(nGCP, targetX.data(), targetY.data(), sourceX.data(), sourceY.data());
  inverse.process_type(type);
  inverse.project_point(u, v, x, y);
}

double GeoRef::error_squared(int i) const {
  if (i < 0 || i >= nGCP) return 0.0;
  const double s = type <= 2 ? -1.0 : 1.0;
  double u;
  double v;
  project_point(sourceX[i], s * sourceY[i], u, v);
  return (targetX[i] - u) * (targetX[i] - u) + (targetY[i] - v) * (targetY[i] - v);
}

double GeoRef::rms_error(int i) const { return std::sqrt(error_squared(i)); }

double GeoRef::rms_tot_error() const {
  if (nGCP < 1) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < nGCP; ++i) sum += error_squared(i);
  // Root of the mean square: two points with errors 3 and 4 give sqrt(12.5), about 3.54.
  return std::sqrt(sum / nGCP);
}

void GeoRef::debug_print() const {
  std::printf("GeoRef - nGCP == %d\n", nGCP);
  for (int i = 0; i < nGCP; ++i)
    std::printf("   <%lf %lf> to <%lf %lf>\n", sourceX[i], sourceY[i], targetX[i], targetY[i]);
}

extern "C" {

// The points start at zero. Allocation failures become null because no exception may cross the C
// interface.
GeoRef* GeoRef_new(int n) {
  try {
    return new GeoRef(n, nullptr, nullptr, nullptr, nullptr);
  } catch (const std::bad_alloc&) {
    return nullptr;
  } catch (const std::length_error&) {
    return nullptr;
  }
}

void GeoRef_delete(GeoRef* handle) { delete handle; }

int GeoRef_set_gcp_values(GeoRef* handle, int i, double sx, double sy, double tx, double ty) {
  return handle ? handle->set_gcp_values(i, sx, sy, tx, ty) : 0;
}

int GeoRef_process_type(GeoRef* handle, int type) {
  if (handle == nullptr) return 0;
  handle->process_type(type);
  // 1 means that process_type ran, even if it settled on a lower type than requested.
  return 1;
}

int GeoRef_project_point(GeoRef* handle, double x, double y, double* u, double* v) {
  if (handle == nullptr || u == nullptr || v == nullptr) return 0;
  handle->project_point(x, y, *u, *v);
  return 1;
}

int GeoRef_reverse_project_point(GeoRef* handle, double u, double v, double* x, double* y) {
  if (handle == nullptr || x == nullptr || y == nullptr) return 0;
  handle->reverse_project_point(u, v, *x, *y);
  return 1;
}

// 0.0 also stands for a null handle or an index out of range, not just for a perfect fit.
double GeoRef_rms_error(GeoRef* handle, int i) { return handle ? handle->rms_error(i) : 0.0; }

double GeoRef_rms_total_error(GeoRef* handle) { return handle ? handle->rms_tot_error() : 0.0; }

}  // extern "C"
