// Reading azimuth, elevation and scale back out of a view transform: the one numeric helper that
// works on a 4 x 4 matrix, kept apart so that the plain numeric helpers stay beneath the matrices.
#include <cmath>
#include <cstdio>

#include "foundation/NumericHelpers.h"
#include "foundation/Sk4X4Matrix.h"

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
