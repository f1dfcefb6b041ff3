#include "foundation/NumericHelpers.h"

#include <cmath>
#include <cstdio>

#include "foundation/Sk4X4Matrix.h"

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
  m = std::fmod(m, 1.0) >= 0.5 ? std::ceil(m) : std::floor(m);
  const double r = sign * m;
  if (places > 0) return r / scale;
  if (places < 0) return r * scale;
  return r;
}

double blend_vals(double a, double b, double t, bool logScale, bool cosine) {
  if (cosine) t = 0.5 * std::cos(PI() + PI() * t) + 0.5;
  if (!logScale) return t * b + (1.0 - t) * a;
  return std::log10(std::pow(10.0, b) * t + std::pow(10.0, a) * (1.0 - t));
}

bool GetAzElSettings(double a, double b, Sk4X4Matrix& m, double& azimuth, double& elevation,
                     double& scale, double& yRotation) {
  const double k = -a / b;

  double x = 1.0, y = 0.0, z = 0.0;
  m.transformPoint(x, y, z);
  scale = std::sqrt(x * x + y * y + z * z) / k;
  const double f = 1.0 / (k * scale);
  m.Scale(f, f, f);

  x = 0.0, y = 0.0, z = 1.0;
  m.transformPoint(x, y, z);
  const double rho = std::atan(x / z);
  m.YRot(-rho);
  yRotation = rho * 180.0 / PI();
  std::printf("yRot: %lf\n", yRotation);

  x = 0.0, y = 0.0, z = 1.0;
  m.transformPoint(x, y, z);
  const double xi = std::atan(y / z) * 180.0 / PI();
  std::printf("xRot: %lf\n", xi);
  elevation = xi < 0.0 ? -90.0 - xi : 90.0 - xi;
  m.XRotDeg(elevation - 90.0);

  x = 1.0, y = 0.0, z = 0.0;
  m.transformPoint(x, y, z);
  const double alpha = std::atan(y / x) * 180.0 / PI();
  if (x >= 0.0)
    azimuth = 180.0 + alpha;
  else if (y < 0.0)
    azimuth = alpha;
  else
    azimuth = 360.0 + alpha;
  return true;
}
