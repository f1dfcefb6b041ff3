// The placement of the scene's top object that view scripts set and animate: a pose
// (translation, rotation centre, rotation quaternion, uniform scale), the blend of two poses, the
// write of a pose into a kit transform, and the tilt step of a fly-through.
#pragma once

#include "player/modules/ObjectHandle.h"

struct ViewPose {
  float xlate[3];
  float center[3];
  float rot[4];  // quaternion x, y, z, w
  float scale;
};

// The pose between a (t = 0) and b (t = 1): centre, translation and scale linearly, the rotation
// by spherical interpolation along the shorter arc (linear weights for nearly equal rotations).
ViewPose InterpolateViewPose(const ViewPose& a, float t, const ViewPose& b);

// Writes the pose into the kit transform `transform`: `mat` (scale times rotation), then `xlate`,
// then `center` (three elements each). Always true; a `mat` that cannot be had is left alone.
bool ApplyViewPose(const ViewPose& pose, const ObjectHandle& transform);

// Tilts `point` by `tilt` degrees about the horizontal axis through `center` that is perpendicular
// to the horizontal direction from the point to the centre, and gives the azimuth and elevation
// (degrees) of the direction from the moved point to the centre.
void RotatePointAboutCenter(double point[3], const double center[3], double tilt, double& azimuth,
                            double& elevation);
