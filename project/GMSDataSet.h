// GMS data sets: a named series of values of one project object (a mesh, a grid, a scatter set),
// one TimeStep per time with one ValueArray per node or cell and one activity flag per cell. The
// time steps are kept in the order of a 17-bucket hash of their times, which decides which step
// the builders take first.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace oxu {

// The components of one data value: an owned block of doubles, or none.
class ValueArray {
 public:
  ValueArray() = default;
  explicit ValueArray(std::size_t count) : data_(count ? new double[count]() : nullptr), count_(count) {}
  ValueArray(const ValueArray& other);
  ValueArray& operator=(const ValueArray& other);
  ValueArray(ValueArray&&) noexcept = default;
  ValueArray& operator=(ValueArray&&) noexcept = default;

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  double* data() { return data_.get(); }
  const double* data() const { return data_.get(); }
  // Component i, or 0.0 when the block has no component i.
  double component(std::size_t i) const { return i < count_ ? data_[i] : 0.0; }

 private:
  std::unique_ptr<double[]> data_;
  std::size_t count_ = 0;
};

class TimeStep {
 public:
  // Sizes below 0 count as 0. The step starts without value arrays and without statuses: the
  // readers append them as the file delivers them, so that a count the file never backs takes
  // no memory. num_values and status_size keep the counts the data set declares.
  TimeStep(int numComponents, int numValues, int statusSize, double time);

  // A copy of value array i; an empty array outside 0 .. num_values - 1 and beyond the arrays
  // read.
  ValueArray values(int i) const;

  int num_components;
  // One array per value read, in order; fewer than num_values when the file held fewer.
  std::vector<ValueArray> value_arrays;
  std::vector<unsigned char> status;
  double time;
  int num_values;
  int status_size;
};

class GMSDataSet {
 public:
  static constexpr int kBuckets = 17;
  static constexpr std::size_t kNameMax = 1023;

  GMSDataSet() = default;
  // Prints "DataSet <name> deleted" on standard output.
  ~GMSDataSet();
  GMSDataSet(const GMSDataSet&) = delete;
  GMSDataSet& operator=(const GMSDataSet&) = delete;

  // Sets the name, cut to 1023 characters.
  void set_name(const char* text);
  // The bucket of a time: its truncated value hashed as the step map does.
  static int bucket_of(double time);
  // The numeric id: object id plus object type / 100.
  double key() const { return object_id + object_type / 100.0; }

  // A new step for `time`, sized from the data set; a step of exactly that time is replaced in
  // place. The iteration starts again from the first step.
  TimeStep* add_time_step(double time);
  // The step at the iteration position, moving the position on; null when no step is left.
  TimeStep* next_time_step();
  void rewind() { cursorBucket_ = 0, cursorIndex_ = 0; }
  std::size_t step_count() const;

  int object_id = 0;
  int num_values = 0;
  int num_cells = 0;
  int num_components = 1;
  int vector_type = 0;
  char name[kNameMax + 1] = {};
  int object_type = 0;
  double reference_time = 0.0;
  bool has_activity = false;

 private:
  // Each bucket lists its steps from the most recently added to the oldest.
  std::array<std::vector<std::unique_ptr<TimeStep>>, kBuckets> buckets_;
  int cursorBucket_ = 0;
  std::size_t cursorIndex_ = 0;
};

}  // namespace oxu
