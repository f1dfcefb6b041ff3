/*
 * Computes pi once for the angle conversions and the eased blend, rounds decimal places by
 * scaling, and blends plain values or powers of ten.
 */
#include "foundation/NumericHelpers.h"

#include <cmath>
#include <cstdio>


double PI() {
  static const double pi = 4.0 * (4.0 * std::atan(1.0 / 5.0) - std::atan(1.0 / 239.0));
  return pi;
}

double rad_to_deg(double radians) { return radians * 180.0 / PI(); }

double deg_to_rad(double degrees) { return degrees * PI() / 180.0; }

double RoundDouble(double value, int places) {
  double scale = 1.0;
  double w = value;
  if (places > 0) {
    for (int i = 0; i < places; ++i) {
      scale *= 10.0;
      // Past the range of doubles every value already has that many places.
      if (std::isinf(scale)) return value;
    }
    w = value * scale;
  } else if (places < 0) {
    scale = std::pow(10.0, -static_cast<double>(places));
    if (std::isinf(scale)) return 0.0;  // every finite value rounds to 0 there
    w = value / scale;
  }
  const double sign = w < 0.0 ? -1.0 : 1.0;
  double m = std::fabs(w);
  // Works on the magnitude, so halves move away from zero: -1.25 to one place scales to -12.5,
  // becomes 13 and returns -1.3.
  m = std::fmod(m, 1.0) >= 0.5 ? std::ceil(m) : std::floor(m);
  const double r = sign * m;
  if (places > 0) return r / scale;
  if (places < 0) return r * scale;
  return r;
}

double blend_vals(double a, double b, double t, bool logScale, bool cosine) {
  // Easing keeps 0, 0.5 and 1 in place but slows both ends: 0.25 becomes about 0.146.
  if (cosine) t = 0.5 * std::cos(PI() + PI() * t) + 0.5;
  if (!logScale) return t * b + (1.0 - t) * a;
  return std::log10(std::pow(10.0, b) * t + std::pow(10.0, a) * (1.0 - t));
}
