// SkInterpolate: scattered 3-D data points kept in an octree, answering for a query point the
// data points within a search radius with their distances, values and normalised weights
// (inverse distance or the modified Shepard rule), or the single closest point when none lies
// within the radius. Vertical distances are exaggerated by hv_anisotropy as points are added.
//
// A point of a result list carries the data values (distance, value, weight).
#pragma once

#include "foundation/cgOctTree.h"
#include "foundation/cgPointList.h"

class SkInterpolate {
 public:
  // method 1: inverse distance; any other value: modified Shepard. The power is 2.0.
  SkInterpolate(int method = 1, int depth = 3, double reach = 0.0, double hv_anisotropy = 10.0);
  ~SkInterpolate();
  SkInterpolate(const SkInterpolate&) = delete;
  SkInterpolate& operator=(const SkInterpolate&) = delete;

  void set_method(int m) { method = m; }
  void set_pow(int p) { power = p; }
  void set_depth(int d) { depth = d; }  // takes effect when the tree is next built
  void set_reach(double r) { reach = r; }
  // Points already added keep the factor they were added with.
  void set_hv_anisotropy(double f) { hv_anisotropy = f; }

  // Adds the point (x, y, z * hv_anisotropy) with the value.
  void add_point(double value, double x, double y, double z);
  void clear_data();

  // Fills out with the neighbours of (x, y, z); true when points lay within the reach, false
  // when only the closest point was returned (with weight 1) or there are no data points (out
  // stays empty). A point at distance 0 takes the whole weight (shared with any other such
  // point); equal Shepard distances share it equally.
  bool project_point(double x, double y, double z, cgPointList& out);

 private:
  // The z that a stored z is reported with.
  double report_z(double z) const { return hv_anisotropy != 0.0 ? z / hv_anisotropy : z; }

  int method;
  double power = 2.0;
  int depth;
  double reach;
  double hv_anisotropy;
  cgPointTree* tree = nullptr;  // built on the first query after the points changed
  cgPointList points;
};
