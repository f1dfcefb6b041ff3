// PlanarInterpolator: inverse-distance weights (power 2) of scattered points in a plane, the
// weights SkInterpolate gives with method 1 for points and queries at z = 0, over a k-d tree
// built once from all the points, so that each query costs about log n plus the points found.
#pragma once

#include <vector>

namespace oxu::builders {

class PlanarInterpolator {
 public:
  struct Weighted {
    int tag;        // what the point carries, as added
    double weight;  // the weights of one answer sum to 1
  };

  explicit PlanarInterpolator(double reach) : reach_(reach) {}

  void reserve(std::size_t n);
  // Adds a point; points added after the first query are not seen.
  void add_point(double x, double y, int tag);

  // The points within the reach of (x, y) (a point at exactly the reach included), in the order
  // they were added, weighted by distance to the power -2 and normalised; points at distance 0
  // share the whole weight. When none lies within the reach, the nearest point (the first added
  // of equally near ones) with weight 1; nothing when there are no points. The tree is built on
  // the first query.
  void project_point(double x, double y, std::vector<Weighted>& out);

 private:
  struct Point {
    double x, y;
    int tag;
    int order;  // place in the order of adding
  };
  void build(std::size_t lo, std::size_t hi, int axis);
  void within(std::size_t lo, std::size_t hi, int axis, double x, double y, std::vector<int>& found) const;
  void nearest(std::size_t lo, std::size_t hi, int axis, double x, double y, double& best, int& bestAt) const;

  double reach_;
  bool built_ = false;
  std::vector<Point> points_;
  std::vector<int> found_;
  std::vector<double> distances_;
};

}  // namespace oxu::builders
