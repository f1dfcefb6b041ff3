// GMS data sets: a named series of values of one project object (a mesh, a grid, a scatter set),
// one TimeStep per time with the values of every node or cell side by side and one activity flag
// per cell. The time steps are kept in the order of a 17-bucket hash of their times, which
// decides which step the builders take first.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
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

// The activity flags of a step's cells: 1 active, 0 inactive. Flags read from a file are kept
// once, and a step read without flags shares those of the step it inherits from, so that a cell
// count takes no memory of its own.
class CellStatuses {
 public:
  CellStatuses() = default;
  // `flags` as read, one per cell; any value but 0 is active.
  static CellStatuses stored(std::vector<unsigned char> flags);
  // The flags of a step read without them, for `count` cells: cell i is active when `previous`
  // has it active, every cell is active when there is no previous step.
  static CellStatuses inherited(const CellStatuses* previous, std::size_t count);

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The flag of cell i: 0 for a cell past the count.
  unsigned char operator[](std::size_t i) const {
    if (i >= limit_) return 0;
    return flags_ ? (*flags_)[i] : 1;
  }

 private:
  // Null when every cell below limit_ is active; otherwise at least limit_ flags of 0 or 1.
  std::shared_ptr<const std::vector<unsigned char>> flags_;
  std::size_t limit_ = 0;  // cells from here on are inactive
  std::size_t count_ = 0;
};

class TimeStep {
 public:
  // Sizes below 0 count as 0. The step starts without values and without statuses: the readers
  // add them as the file delivers them, so that a count the file never backs takes no memory.
  // num_values and status_size keep the counts the data set declares.
  TimeStep(int numComponents, int numValues, int statusSize, double time);

  // A copy of value i (its value_width() components); an empty array outside 0 ..
  // num_values - 1 and beyond the values read.
  ValueArray values(int i) const;
  // Component c of value i; 0.0 for a value or component not read.
  double value(std::size_t i, std::size_t c = 0) const {
    const std::size_t k = i * width_ + c;
    return c < width_ && i < static_cast<std::size_t>(num_values) && k < components_.size() ? components_[k] : 0.0;
  }
  // The values read, a value cut short inside its components included; at most num_values.
  std::size_t values_read() const;
  // The components each value holds (1 for a scalar data set, 3 for a vector one).
  std::size_t value_width() const { return width_; }

  // Drops the values read and makes each value hold `width` components (at least 1).
  void set_value_width(std::size_t width);
  // Room for `count` values, for a reader that knows they follow.
  void reserve_values(std::size_t count) { components_.reserve(count * width_); }
  // Appends components in order, value after value.
  void append_components(const double* first, std::size_t count) {
    components_.insert(components_.end(), first, first + count);
  }
  // Appends one value; the first value of a step sets the width, later ones are cut or padded
  // with 0.0 to it.
  void add_value(std::initializer_list<double> components);
  // Gives back the room reserved beyond the values read.
  void shrink_values() { components_.shrink_to_fit(); }

  int num_components;
  CellStatuses status;
  double time;
  int num_values;
  int status_size;

 private:
  // The values side by side, value_width() components each.
  std::vector<double> components_;
  std::size_t width_ = 1;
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
  // The file the data set was read from, as on disk ("" for one made otherwise).
  std::string source;

 private:
  // Each bucket lists its steps from the most recently added to the oldest.
  std::array<std::vector<std::unique_ptr<TimeStep>>, kBuckets> buckets_;
  int cursorBucket_ = 0;
  std::size_t cursorIndex_ = 0;
};

}  // namespace oxu
