// The value types of the geometry classes: cgElement, the base of everything that measures its
// distance to a point; cgPoint, a point with any number of data values; cgVector, a free vector.
#pragma once

class cgPoint;

// Anything that can measure its distance to a point. Elements are destroyed through their own
// type (the destructor is not virtual, so it is protected here).
class cgElement {
 public:
  cgElement() = default;
  cgElement(const cgElement&) {}
  cgElement& operator=(const cgElement&) { return *this; }

  virtual double GetDistance(const cgPoint& p) const = 0;

 protected:
  ~cgElement() = default;
};

class cgVector;

// A point (x, y, z) that owns an array of data values (null when there are none).
class cgPoint final : public cgElement {
 public:
  cgPoint();
  cgPoint(double x, double y, double z, int count);
  cgPoint(double x, double y, double z, int count, const double* values);
  cgPoint(const cgPoint& other);
  cgPoint(cgPoint&& other) noexcept;
  ~cgPoint();

  // Nothing happens on self-assignment; returns a copy of the point.
  cgPoint operator=(const cgPoint& other);
  cgPoint& operator=(cgPoint&& other) noexcept;

  double x() const { return m_x; }
  double y() const { return m_y; }
  double z() const { return m_z; }
  int num_data() const { return m_ndata; }
  double* data() { return m_data; }
  const double* safe_data() const { return m_data; }
  // Data value i; 0.0 for an index outside the data values.
  double operator[](const int& i) const;

  // Sets the coordinates and the data values (a copy of count values, none when count is 0).
  // The array is reused when it already holds count values; null values give zeros.
  void SetPoint(double x, double y, double z, int count, const double* values);
  // Each coordinate becomes own*(1-w) + other*w; the data values likewise when both points hold
  // the same number of them.
  void AvgWithPoint(cgPoint& other, double w);
  // "Point: [x,y,z-n]" and " [v]" for each value, then a line feed, on standard output.
  void PrintPoint() const;

  double GetDistance(const cgPoint& p) const override;
  double GetDistanceSquared(const cgPoint& p) const;
  double GetDistance2D(const cgPoint& p) const;
  double GetDistance2DSquared(const cgPoint& p) const;

  // The point moved by v (or back by it), with a copy of this point's data values.
  cgPoint operator+(const cgVector& v) const;
  cgPoint operator-(const cgVector& v) const;
  cgVector operator+(const cgPoint& p) const;
  // The vector from p to this point.
  cgVector operator-(const cgPoint& p) const;

  // Exact comparisons of x, y and z; the order is lexicographic on x, then y, then z.
  bool operator==(const cgPoint& p) const;
  bool operator!=(const cgPoint& p) const;
  bool operator<(const cgPoint& p) const;
  bool operator>(const cgPoint& p) const;
  bool operator<=(const cgPoint& p) const;
  bool operator>=(const cgPoint& p) const;
  int ptCompare(const cgPoint& p) const;
  // Tolerant comparison: coordinates within dx, dy, dz (bounds included), then the data counts,
  // then the values first..last, each within tol[i] (exactly when tol is null).
  int ptCompareWithData(const cgPoint& p, int first, int last, double dx, double dy, double dz,
                        const double* tol) const;
  // True when both points hold value i and this point's is the smaller.
  bool dataLessThan(cgPoint& p, const int& i);

 protected:
  double m_x = 0.0, m_y = 0.0, m_z = 0.0;
  int m_ndata = 0;
  double* m_data = nullptr;  // m_ndata values, owned
};

// A free vector: a plain value of three doubles.
class cgVector {
 public:
  double x, y, z;

  cgVector(double x = 0.0, double y = 0.0, double z = 0.0) : x(x), y(y), z(z) {}
  cgVector(const cgPoint& p) : x(p.x()), y(p.y()), z(p.z()) {}

  cgVector operator*(const double& s) const { return cgVector(x * s, y * s, z * s); }
  cgVector operator*=(const double& s);
  double DotProduct(const cgVector& v) const { return x * v.x + y * v.y + z * v.z; }
  double DotProduct2D(const cgVector& v) const { return x * v.x + y * v.y; }
  cgVector CrossProduct(const cgVector& v) const;
  cgVector operator*(const cgVector& v) const { return CrossProduct(v); }
  // Rescales the vector to the given length; a vector shorter than 1e-20 is divided by 1e-20
  // instead of its length (so a zero vector stays zero).
  void Normalize(double length);
  double Length() const;
  double SquaredLength() const { return x * x + y * y + z * z; }

  static cgVector cgNULL;  // (0, 0, 0)
};

// A copy of a blended half-way with b (data values only when the counts match).
cgPoint AverageTwoPoints(cgPoint& a, cgPoint& b);
// The mean point; data values only when all points hold the same number of them.
cgPoint AverageThreePoints(cgPoint& a, cgPoint& b, cgPoint& c);
cgPoint AverageFourPoints(cgPoint& a, cgPoint& b, cgPoint& c, cgPoint& d);
// The mean of n contiguous points (n of at least 1; n below 1 gives the origin).
cgPoint AveragePoints(int n, cgPoint* points);
