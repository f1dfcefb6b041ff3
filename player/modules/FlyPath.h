// The fly-through path of a view script: key points turned into one camera position per frame,
// by a smooth cubic spline through them and by resampling at equal distances along the path.
#pragma once

#include "foundation/Sk1DArray.h"

// A path of points with their cumulative distances along it.
class FlyPath {
 public:
  int count = 0;  // points in the path; the arrays may be larger
  Sk1DArray<double> x, y, z;
  Sk1DArray<double> dist;  // 0 at point 0, then the previous entry plus the step from the previous point

  // count 0, each array sized to the capacity with zeros.
  explicit FlyPath(int capacity);

  // Appends a point, growing the arrays by 250 slots when they are full (a point that finds no
  // room is dropped).
  void add_point(double px, double py, double pz);
};

// A script's paths, one slot per scene number: null or a path the list owns.
using FlyPathList = Sk1DArray<FlyPath*>;

// The most points a fitted or resampled path may hold.
constexpr int kMaxFlyPathPoints = 1 << 20;

// Deletes every path of the list and makes its slots null; the list keeps its size.
void FreeFlyPaths(FlyPathList& list);

// Replaces path `index` by samples of a cubic spline through its points, about frames + 1 of them
// spread over the stretches in proportion to their lengths (each stretch at least one). The path
// is closed when its last point lies within `closing` of its first. A slot without a path of two
// points or more is left alone; frames is held to 0 .. kMaxFlyPathPoints. Always true.
bool FitFlyPathSpline(FlyPathList& list, int index, double frames, double closing);

// Replaces path `index` by n points at equal distances along it (first and last kept). 1, or -1
// with the path unchanged when it has zero length, fewer than two points, or n is above
// kMaxFlyPathPoints.
int ResampleFlyPath(FlyPathList& list, int index, int n);

// The spline's tangents at the n key points p (one coordinate) into d: the open system, or the
// closed one over the first n of them when `closed` (a closed path of one point has tangent 0).
void FlyPathTangents(const double* p, int n, bool closed, double* d);
