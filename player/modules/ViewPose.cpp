#include "player/modules/ViewPose.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "foundation/Sk4X4Matrix.h"
#include "player/modules/ObjectArray.h"

namespace {

float blend(float a, float b, float t) {
  float d = b - a;
  return a + d * t;
}

// Spherical interpolation from `from` to `to` along the shorter arc; below an angle whose
// 1 - cos is 1e-4 the weights are linear, so that no vanishing sine divides.
glm::quat slerp(const glm::quat& from, glm::quat to, float t) {
  float cosom = glm::dot(from, to);
  if (cosom < 0.0f) {
    cosom = -cosom;
    to = -to;
  }
  float wFrom, wTo;
  if (1.0f - cosom > 0.0001f) {
    float omega = std::acos(cosom), sinom = std::sin(omega);
    wFrom = std::sin((1.0f - t) * omega) / sinom;
    wTo = std::sin(t * omega) / sinom;
  } else {
    wFrom = 1.0f - t;
    wTo = t;
  }
  return from * wFrom + to * wTo;
}

glm::quat quat_of(const float r[4]) { return glm::quat(r[3], r[0], r[1], r[2]); }

}  // namespace

ViewPose InterpolateViewPose(const ViewPose& a, float t, const ViewPose& b) {
  ViewPose out;
  for (int k = 0; k < 3; ++k) {
    out.center[k] = blend(a.center[k], b.center[k], t);
    out.xlate[k] = blend(a.xlate[k], b.xlate[k], t);
  }
  out.scale = blend(a.scale, b.scale, t);
  glm::quat q = slerp(quat_of(a.rot), quat_of(b.rot), t);
  out.rot[0] = q.x;
  out.rot[1] = q.y;
  out.rot[2] = q.z;
  out.rot[3] = q.w;
  return out;
}

bool ApplyViewPose(const ViewPose& pose, const ObjectHandle& transform) {
  // Destroyed in reverse order: xlate is written back before center.
  ObjectArray<float> center(true, false, transform.child("center"));
  ObjectArray<float> xlate(true, false, transform.child("xlate"));
  center.resize(3);
  xlate.resize(3);
  for (int k = 0; k < 3; ++k) {
    center[k] = pose.center[k];
    xlate[k] = pose.xlate[k];
  }
  glm::mat4 s = glm::scale(glm::mat4(1.0f), glm::vec3(pose.scale));
  glm::mat4 m = s * glm::mat4_cast(quat_of(pose.rot));
  // Column by column: the element at row r, column c goes to 4c + r.
  ObjectHandle mat = transform.child("mat");
  int type = OM_TYPE_FLOAT, size = 0;
  char* values = nullptr;
  if (OMget_array(mat.object, &type, &values, &size, OM_GET_ARRAY_RW) == 1 && values != nullptr) {
    if (type == OM_TYPE_FLOAT && size >= 16) {
      const float* src = glm::value_ptr(m);
      float* dst = reinterpret_cast<float*>(values);
      for (int i = 0; i < 16; ++i) dst[i] = src[i];
    }
    ARRfree_f(values);
  }
  return true;
}

void RotatePointAboutCenter(double point[3], const double center[3], double tilt, double& azimuth,
                            double& elevation) {
  double dx = center[0] - point[0], dy = center[1] - point[1];
  if (point[0] == center[0] && point[1] == center[1] && point[2] == center[2]) {
    azimuth = 180.0;
    elevation = 90.0;
    return;
  }
  // The turn that brings the horizontal direction to the centre onto the y axis; on the x axis
  // (dy = 0) the limit of atan(dx / dy) as dy rises to 0, which goes with the tilt's sign there.
  double phi = 0.0;
  const double halfTurn = 2.0 * std::atan(1.0);
  if (dy != 0.0)
    phi = std::atan(dx / dy);
  else if (dx != 0.0)
    phi = dx > 0.0 ? -halfTurn : halfTurn;
  double tau = dy > 0.0 ? -tilt : tilt;
  Sk4X4Matrix m;
  m.Translate(-center[0], -center[1], -center[2]);
  m.ZRot(phi);
  m.XRotDeg(tau);
  m.ZRot(-phi);
  m.Translate(center[0], center[1], center[2]);
  m.transformPoint(point[0], point[1], point[2]);

  double u[3] = {center[0] - point[0], center[1] - point[1], center[2] - point[2]};
  double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (len > 0.0)
    for (double& c : u) c /= len;
  const double toDegrees = 180.0 / (4.0 * std::atan(1.0));
  if (u[0] != 0.0) {
    double alpha = std::atan(u[1] / u[0]) * toDegrees;
    azimuth = u[0] > 0.0 ? 270.0 - alpha : 90.0 - alpha;
  } else {
    // In the y-z plane: the limits of the formula, 0 looking down y, else 180.
    azimuth = u[1] < 0.0 ? 0.0 : 180.0;
  }
  if (u[0] == 0.0 && u[1] == 0.0)
    elevation = u[2] > 0.0 ? -90.0 : 90.0;
  else
    elevation = -std::atan(u[2] / std::sqrt(u[0] * u[0] + u[1] * u[1])) * toDegrees;
}
