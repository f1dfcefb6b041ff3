#include "foundation/cgTriangle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kit/kernel/mat4.h"

bool cgTriangle::doMatrixDistances = true;

namespace {

int sign_of(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

void to_float(const cgPoint& p, float v[3]) {
  v[0] = static_cast<float>(p.x());
  v[1] = static_cast<float>(p.y());
  v[2] = static_cast<float>(p.z());
}

float squared(float x, float y, float z) { return x * x + y * y + z * z; }

}  // namespace

cgTriangle::cgTriangle() = default;

cgTriangle::cgTriangle(const cgPoint& a, const cgPoint& b, const cgPoint& c) { SetTriangle(a, b, c); }

cgTriangle::cgTriangle(const cgTriangle& other) : p0(other.p0), p1(other.p1), p2(other.p2) {}

cgTriangle& cgTriangle::operator=(const cgTriangle& other) {
  if (this != &other) {
    p0 = other.p0;
    p1 = other.p1;
    p2 = other.p2;
    frame.reset();
  }
  return *this;
}

cgTriangle::~cgTriangle() = default;

void cgTriangle::SetTriangle(const cgPoint& a, const cgPoint& b, const cgPoint& c) {
  frame.reset();
  const cgPoint a0(a), b0(b), c0(c);  // the arguments may be corners of this triangle
  if (!doMatrixDistances) {
    p0 = a0, p1 = b0, p2 = c0;
    return;
  }
  // The longest edge runs from p0 to p1; the order stays cyclic, so the normal keeps its
  // direction. Ties favour a-b, then c-a.
  const double X = a0.GetDistanceSquared(b0), Y = c0.GetDistanceSquared(a0), Z = c0.GetDistanceSquared(b0);
  if (X >= Y && X >= Z)
    p0 = a0, p1 = b0, p2 = c0;
  else if (X < Y && Y >= Z)
    p0 = c0, p1 = a0, p2 = b0;
  else
    p0 = b0, p1 = c0, p2 = a0;
}

double cgTriangle::Area() const { return 0.5 * (Edge1Vec() * Edge0Vec()).Length(); }

double cgTriangle::GetSquaredDistance(const cgPoint& p, int* side, cgPoint* closest) {
  return doMatrixDistances ? GetMatSquaredDistance(p, side, closest) : GetClosedFormSquaredDistance(p, side, closest);
}

double cgTriangle::GetDistance(const cgPoint& p, int* side, cgPoint* closest) {
  return std::sqrt(GetSquaredDistance(p, side, closest));
}

double cgTriangle::GetSignedDistance(const cgPoint& p, cgPoint* closest) {
  int side = 0;
  const double d = std::sqrt(GetSquaredDistance(p, &side, closest));
  return d * side;
}

double cgTriangle::GetEdgesSquaredDistance(const cgPoint& p, cgPoint* closest) const {
  const cgSegment edges[3] = {Edge0(), Edge1(), Edge2()};
  double best = 0.0;
  for (int k = 0; k < 3; ++k) {
    cgPoint nearest;
    const double d = edges[k].GetDistanceSquared(p, &nearest);
    if (k == 0 || d < best) {
      best = d;
      if (closest != nullptr) *closest = nearest;
    }
  }
  return best;
}

double cgTriangle::GetClosedFormSquaredDistance(const cgPoint& p, int* side, cgPoint* closest) const {
  const cgVector E0 = p1 - p0, E1 = p2 - p0, D = p0 - p;
  if (side != nullptr) {
    // The sign of the cosine between (p2 - p1) x (p2 - p0) and p2 - p.
    const cgVector n = (p2 - p1) * (p2 - p0);
    *side = sign_of(n.DotProduct(p2 - p));
  }
  const double a = E0.DotProduct(E0), b = E0.DotProduct(E1), c = E1.DotProduct(E1);
  const double d = E0.DotProduct(D), e = E1.DotProduct(D), f = D.DotProduct(D);
  const double det = std::fabs(a * c - b * b);
  if (!(det > 0.0)) return GetEdgesSquaredDistance(p, closest);  // collinear or coincident corners

  const double s = b * e - c * d, t = b * d - a * e;
  auto Q = [&](double s, double t) { return s * (a * s + b * t + 2 * d) + t * (b * s + c * t + 2 * e) + f; };
  double q, ss = 0.0, tt = 0.0;
  // On the edge t = 0 (or s = 0), the minimum of Q along it.
  auto along_s = [&] {
    tt = 0.0;
    if (d >= 0) ss = 0.0, q = f;
    else if (-d >= a) ss = 1.0, q = a + 2 * d + f;
    else ss = -d / a, q = f - d * d / a;
  };
  auto along_t = [&] {
    ss = 0.0;
    if (e >= 0) tt = 0.0, q = f;
    else if (-e >= c) tt = 1.0, q = c + 2 * e + f;
    else tt = -e / c, q = f - e * e / c;
  };
  const double M = a - 2 * b + c;
  if (s + t <= det) {
    if (s < 0) {
      if (t < 0 && d < 0) along_s();
      else along_t();
    } else if (t < 0) {
      along_s();
    } else {
      ss = s / det, tt = t / det;
      q = Q(ss, tt);
    }
  } else if (s < 0) {
    const double u = b + d, v = c + e;
    if (v > u) {
      const double N = v - u;
      if (N >= M) ss = 1.0, tt = 0.0, q = a + 2 * d + f;
      else ss = N / M, tt = 1.0 - ss, q = Q(ss, tt);
    } else if (v <= 0) {
      ss = 0.0, tt = 1.0, q = c + 2 * e + f;
    } else {
      along_t();
    }
  } else if (t < 0) {
    const double u = b + e, v = a + d;
    if (v > u) {
      const double N = v - u;
      if (N >= M) ss = 0.0, tt = 1.0, q = c + 2 * e + f;
      else tt = N / M, ss = 1.0 - tt, q = Q(ss, tt);
    } else if (v <= 0) {
      ss = 1.0, tt = 0.0, q = a + 2 * d + f;
    } else {
      along_s();
    }
  } else {
    const double N = c + e - b - d;
    if (N <= 0) ss = 0.0, tt = 1.0, q = c + 2 * e + f;
    else if (N >= M) ss = 1.0, tt = 0.0, q = a + 2 * d + f;
    else ss = N / M, tt = 1.0 - ss, q = Q(ss, tt);
  }
  if (closest != nullptr)
    closest->SetPoint(p0.x() + ss * E0.x + tt * E1.x, p0.y() + ss * E0.y + tt * E1.y,
                      p0.z() + ss * E0.z + tt * E1.z, 0, nullptr);
  return std::fabs(q);
}

bool cgTriangle::CreateRotationMatrix() {
  if (frame) return true;
  if ((Edge0Vec() * Edge1Vec()).SquaredLength() == 0.0) return false;
  float A[3], B[3], C[3];
  to_float(p0, A), to_float(p1, B), to_float(p2, C);
  float M[4][4], R[4][4];
  MATmat4_identity(M);
  MATmat4_translate(M, -A[0], -A[1], -A[2]);
  MATvec3_mat4_multiply(A, M);
  MATvec3_mat4_multiply(B, M);
  MATvec3_mat4_multiply(C, M);
  auto apply = [&] {
    MATvec3_mat4_multiply(B, R);
    MATvec3_mat4_multiply(C, R);
    MATmat4_multiply(M, R, M);
  };
  // About y, so that B.z becomes 0; not needed when B already lies on the y axis.
  float r = std::sqrt(B[0] * B[0] + B[2] * B[2]);
  if (r > 0.0f) {
    MATmat4_identity(R);
    R[0][0] = B[0] / r, R[0][2] = -B[2] / r, R[2][0] = B[2] / r, R[2][2] = B[0] / r;
    apply();
  }
  // About z, so that B lies on the +x axis.
  r = std::sqrt(B[0] * B[0] + B[1] * B[1]);
  if (!(r > 0.0f)) return false;
  MATmat4_identity(R);
  R[0][0] = B[0] / r, R[0][1] = -B[1] / r, R[1][0] = B[1] / r, R[1][1] = B[0] / r;
  apply();
  // About x, so that C lies in the x-z plane.
  r = std::sqrt(C[1] * C[1] + C[2] * C[2]);
  if (!(r > 0.0f)) return false;
  MATmat4_identity(R);
  R[1][1] = C[2] / r, R[1][2] = C[1] / r, R[2][1] = -C[1] / r, R[2][2] = C[2] / r;
  apply();
  if (C[2] < 0.0f) {
    MATmat4_identity(R);
    R[1][1] = R[2][2] = -1.0f;
    apply();
  }
  frame.reset(new float[25]);
  std::memcpy(frame.get(), M, sizeof M);
  std::memcpy(frame.get() + 16, A, sizeof A);
  std::memcpy(frame.get() + 19, B, sizeof B);
  std::memcpy(frame.get() + 22, C, sizeof C);
  return true;
}

double cgTriangle::GetMatSquaredDistance(const cgPoint& p, int* side, cgPoint* closest) {
  if (!CreateRotationMatrix()) return GetClosedFormSquaredDistance(p, side, closest);
  float M[4][4];
  std::memcpy(M, frame.get(), sizeof M);
  float P[3];
  to_float(p, P);
  MATvec3_mat4_multiply(P, M);
  const float x = P[0], y = P[1], z = P[2];
  const float b = frame[19], cx = frame[22], cz = frame[24];
  // The regions below hold when the longest edge comes first (SetTriangle under the matrix
  // switch); a triangle stored in another order is measured by the closed form.
  if (cx < 0.0f || cx > b) return GetClosedFormSquaredDistance(p, side, closest);

  if (side != nullptr) {
    if (y > 0.0f) {
      *side = -1;
    } else if (y < 0.0f) {
      *side = 1;
    } else {
      *side = 0;
      std::printf("Point at [%lf,%lf,%lf]: Side==0\n", p.x(), p.y(), p.z());
    }
  }
  auto corner = [&](const cgPoint& q, float qx, float qz) {
    if (closest != nullptr) *closest = q;
    return static_cast<double>(squared(x - qx, y, z - qz));
  };
  auto edge = [&](const cgSegment& s) { return s.GetDistanceSquared(p, closest); };

  if (z <= 0.0f) {
    if (x < 0.0f) return corner(p0, 0.0f, 0.0f);
    if (x > b) return corner(p1, b, 0.0f);
    if (closest == nullptr) return static_cast<double>(y * y + z * z);
    return edge(Edge0());
  }
  if (z >= cz) return x < cx ? edge(Edge1()) : edge(Edge2());
  if (x <= 0.0f) return edge(Edge1());
  if (x >= b) return edge(Edge2());
  // Beyond the line A'C' (z > cz x / cx) or the line B'C' (z > cz (b - x) / (b - cx)), compared
  // without dividing, so that an upright edge (cx = 0 or cx = b) needs no special case.
  if (z * cx > cz * x) return edge(Edge1());
  if (z * (b - cx) > cz * (b - x)) return edge(Edge2());
  if (closest != nullptr) {
    float inverse[4][4];
    MATmat4_inverse(inverse, M);
    float q[3] = {x, 0.0f, z};
    MATvec3_mat4_multiply(q, inverse);
    closest->SetPoint(q[0], q[1], q[2], 0, nullptr);
  }
  return static_cast<double>(y * y);
}
