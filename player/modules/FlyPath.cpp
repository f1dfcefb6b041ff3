/*
 * Builds camera paths in two independent passes over a slot of a FlyPathList. The fit solves for
 * tangents at the key points, turns each pair of neighbours into a cubic per coordinate and
 * samples those cubics; the resampling walks the cumulative distances and places points at equal
 * spacing. Both read the old path, fill a new one through add_point, then delete the old and store
 * the new in the same slot. A FlyPath pointer taken from the list before a successful pass
 * therefore dangles afterwards.
 */
#include "player/modules/FlyPath.h"

#include <cmath>
#include <vector>

#include "foundation/CNumber.h"
#include "foundation/cgPoint.h"

namespace {

constexpr int kCapacity = 250;

// Solves the tridiagonal system with ones beside the diagonal `b` (Thomas' algorithm; the
// spline's systems are diagonally dominant, so no pivoting is needed).
void solve_tridiagonal(const std::vector<double>& b, const std::vector<double>& r, std::vector<double>& x) {
  // Needs at least one row, since row 0 is read unconditionally. The forward sweep removes the
  // entries below the diagonal and the backward one substitutes from the last row up.
  const std::size_t m = b.size();
  std::vector<double> cp(m), dp(m);
  cp[0] = m > 1 ? 1.0 / b[0] : 0.0;
  dp[0] = r[0] / b[0];
  for (std::size_t i = 1; i < m; ++i) {
    const double den = b[i] - cp[i - 1];
    cp[i] = i + 1 < m ? 1.0 / den : 0.0;
    dp[i] = (r[i] - dp[i - 1]) / den;
  }
  x.assign(m, 0.0);
  x[m - 1] = dp[m - 1];
  for (std::size_t i = m - 1; i-- > 0;) x[i] = dp[i] - cp[i] * x[i + 1];
}

// One coordinate of a stretch: a + b t + c2 t^2 + c3 t^3.
struct Cubic {
  double a, b, c2, c3;
  double at(double t) const { return a + t * (b + t * (c2 + t * c3)); }
  double end() const { return a + b + c2 + c3; }
};

// Hermite form: the curve runs from p at t = 0 to q at t = 1 with slopes d and e there. For p = 0,
// q = 1 and both slopes 0 it is 3t^2 - 2t^3, which is 0.5 halfway.
Cubic cubic(double p, double q, double d, double e) {
  return {p, d, 3.0 * (q - p) - 2.0 * d - e, 2.0 * (p - q) + d + e};
}

struct Stretch {
  Cubic c[3];
};

double step_length(double x0, double y0, double z0, double x1, double y1, double z1) {
  const double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

FlyPath* path_at(FlyPathList& list, int index) {
  if (index < 0 || index >= list.size) return nullptr;
  return list.data[index];
}

}  // namespace

FlyPath::FlyPath(int capacity)
    : x(capacity, 0.0), y(capacity, 0.0), z(capacity, 0.0), dist(capacity, 0.0) {}

void FlyPath::add_point(double px, double py, double pz) {
  if (count < 0) count = 0;
  if (count >= x.size) {
    const int grown = x.size + kCapacity;
    if (grown <= x.size || !x.resize(grown, 0.0) || !y.resize(grown, 0.0) || !z.resize(grown, 0.0) ||
        !dist.resize(grown, 0.0))
      return;
  }
  const int i = count;
  x.data[i] = px;
  y.data[i] = py;
  z.data[i] = pz;
  // Points (0,0,0), (3,4,0), (3,4,2) get distances 0, 5, 7. ResampleFlyPath relies on these never
  // decreasing.
  dist.data[i] = i == 0 ? 0.0 : dist.data[i - 1] + step_length(x.data[i - 1], y.data[i - 1], z.data[i - 1], px, py, pz);
  ++count;
}

void FreeFlyPaths(FlyPathList& list) {
  for (int i = 0; i < list.size; ++i) {
    delete list.data[i];
    list.data[i] = nullptr;
  }
}

// Each inner row, d[i-1] + 4 d[i] + d[i+1] = 3 (p[i+1] - p[i-1]), keeps the second derivative
// continuous across a key point; the open end rows make it zero at the ends. Open points 0, 1, 2
// give tangents 1, 1, 1.
void FlyPathTangents(const double* p, int n, bool closed, double* d) {
  if (n <= 0) return;
  if (n == 1) {
    d[0] = 0.0;
    return;
  }
  const std::size_t m = static_cast<std::size_t>(n);
  std::vector<double> b(m, 4.0), r(m), x;
  if (!closed) {
    b[0] = b[m - 1] = 2.0;
    r[0] = 3.0 * (p[1] - p[0]);
    r[m - 1] = 3.0 * (p[m - 1] - p[m - 2]);
  } else {
    r[0] = 3.0 * (p[1] - p[m - 1]);
    r[m - 1] = 3.0 * (p[0] - p[m - 2]);
  }
  for (std::size_t i = 1; i + 1 < m; ++i) r[i] = 3.0 * (p[i + 1] - p[i - 1]);

  // With two closed points both right-hand sides are 0, and so are both tangents.
  if (!closed || m == 2) {
    // Two closed points: the corner ones fall on the neighbours' places.
    solve_tridiagonal(b, r, x);
  } else {
    // Ones in the corners too: the cyclic system by the Sherman-Morrison correction.
    const double gamma = -b[0];
    std::vector<double> bb(b), u(m, 0.0), z;
    // Gamma is -4, so the end entries become 8 and 4.25. The rank-one term taken out here holds
    // the two corner ones; the second solve and `fact` put its effect back.
    bb[0] = b[0] - gamma;
    bb[m - 1] = b[m - 1] - 1.0 / gamma;
    solve_tridiagonal(bb, r, x);
    u[0] = gamma;
    u[m - 1] = 1.0;
    solve_tridiagonal(bb, u, z);
    const double fact = (x[0] + x[m - 1] / gamma) / (1.0 + z[0] + z[m - 1] / gamma);
    for (std::size_t i = 0; i < m; ++i) x[i] -= fact * z[i];
  }
  for (std::size_t i = 0; i < m; ++i) d[i] = x[i];
}

bool FitFlyPathSpline(FlyPathList& list, int index, double frames, double closing) {
  FlyPath* path = path_at(list, index);
  if (path == nullptr || path->count < 2) return true;
  // Written as a negation so that NaN also becomes 0.
  if (!(frames >= 0.0)) frames = 0.0;
  if (frames > kMaxFlyPathPoints) frames = kMaxFlyPathPoints;

  const int n = path->count;
  const double* p[3] = {path->x.data, path->y.data, path->z.data};
  const bool closed = step_length(p[0][0], p[1][0], p[2][0], p[0][n - 1], p[1][n - 1], p[2][n - 1]) < closing;
  // The last point of a closed path stands for the first again, so it gets no tangent of its own.
  // With n = 5 there are four tangents, and the fourth stretch runs from point 3 back to point 0.
  const int m = closed ? n - 1 : n;
  std::vector<double> d[3];
  for (int k = 0; k < 3; ++k) {
    d[k].assign(static_cast<std::size_t>(m), 0.0);
    FlyPathTangents(p[k], m, closed, d[k].data());
  }

  // The stretches and their lengths, measured at t = 0, 0.01, ... below 1.
  std::vector<Stretch> stretches(static_cast<std::size_t>(n - 1));
  std::vector<double> lengths(static_cast<std::size_t>(n - 1), 0.0);
  double total = 0.0;
  for (int i = 0; i < n - 1; ++i) {
    const bool last = closed && i == n - 2;
    const int q = last ? 0 : i + 1;
    for (int k = 0; k < 3; ++k) stretches[i].c[k] = cubic(p[k][i], p[k][q], d[k][i], d[k][last ? 0 : i + 1]);
    double length = 0.0, px = 0.0, py = 0.0, pz = 0.0;
    bool first = true;
    for (double t = 0.0; t <= 1.0; t += 0.01) {
      const double sx = stretches[i].c[0].at(t), sy = stretches[i].c[1].at(t), sz = stretches[i].c[2].at(t);
      if (!first) length += step_length(px, py, pz, sx, sy, sz);
      first = false;
      px = sx;
      py = sy;
      pz = sz;
    }
    lengths[i] = length;
    total += length;
  }

  // A share counts both ends of its stretch, and neighbours have one point in common, hence the -1
  // in the sum. Lengths 1 and 3 with 100 frames give shares 25 and 75, and 1 + 24 + 74 = 99
  // points. The initial 2 stands when the total length is zero, which must not be divided by.
  std::vector<int> shares(static_cast<std::size_t>(n - 1), 2);
  long long points = 1;
  for (int i = 0; i < n - 1; ++i) {
    if (total != 0.0) shares[i] = oxu::truncate_to_int(lengths[i] / total * frames + 0.5);
    if (shares[i] < 2) shares[i] = 2;
    points += shares[i] - 1;
  }
  FlyPath* fitted = new FlyPath(static_cast<int>(points < kCapacity ? kCapacity : points));
  for (int i = 0; i < n - 1; ++i) {
    const int s = shares[i] - 1;
    // Stops short of t = 1, because that point is the next stretch's t = 0; the very last end is
    // added after the loop.
    for (int j = 0; j < s; ++j) {
      const double t = static_cast<double>(j) / s;
      fitted->add_point(stretches[i].c[0].at(t), stretches[i].c[1].at(t), stretches[i].c[2].at(t));
    }
  }
  const Stretch& end = stretches[static_cast<std::size_t>(n - 2)];
  fitted->add_point(end.c[0].end(), end.c[1].end(), end.c[2].end());

  delete path;
  list.data[index] = fitted;
  return true;
}

int ResampleFlyPath(FlyPathList& list, int index, int n) {
  FlyPath* source = path_at(list, index);
  if (source == nullptr || source->count < 2 || n > kMaxFlyPathPoints) return -1;
  const int count = source->count;
  const double total = source->dist.data[count - 1];
  if (total == 0.0) return -1;

  auto point = [source](int i) { return cgPoint(source->x.data[i], source->y.data[i], source->z.data[i], 0); };
  FlyPath* result = new FlyPath(n + 10 > 0 ? n + 10 : 0);
  const double step = total / (n - 1);
  result->add_point(source->x.data[0], source->y.data[0], source->z.data[0]);
  const double* d = source->dist.data;
  int j = 1;
  for (int k = 1; k <= n - 2; ++k) {
    const double target = k * step;
    cgPoint next;
    // `j` is the source point ahead of the last one placed. If the target lies beyond it, `j`
    // moves on and the distance is measured from the start of the new segment; otherwise one more
    // step along the same segment is enough. With distances 0, 3, 10 and step 2, target 2 is one
    // step from the start, 4 lies 1 past point 1, and 6 is a step further.
    if (d[j] == target) {
      next = point(j);
      if (j < count - 1) ++j;
    } else if (d[j] < target) {
      while (j < count - 1 && d[j] < target) ++j;
      cgVector v = point(j) - point(j - 1);
      v.Normalize(target - d[j - 1]);
      next = point(j - 1) + v;
    } else {
      const int r = result->count - 1;
      const cgPoint from(result->x.data[r], result->y.data[r], result->z.data[r], 0);
      cgVector v = point(j) - from;
      v.Normalize(step);
      next = from + v;
    }
    result->add_point(next.x(), next.y(), next.z());
  }
  // Copied rather than computed, so rounding can't shift the end of the path.
  result->add_point(source->x.data[count - 1], source->y.data[count - 1], source->z.data[count - 1]);

  delete source;
  list.data[index] = result;
  return 1;
}
