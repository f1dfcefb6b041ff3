/*
 * Stores a data set's time steps in hash buckets, together with the component values and cell
 * flags those steps carry. add_time_step files a step under the bucket of its truncated time, and
 * next_time_step walks the buckets through a cursor held in the data set, so iteration follows
 * bucket order, not time order. Callers share that cursor and rewind before a fresh pass. The data
 * set owns its steps; the pointers it hands out do not.
 */
#include "project/GMSDataSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace oxu {

ValueArray::ValueArray(const ValueArray& other) : ValueArray(other.count_) {
  if (count_) std::copy(other.data_.get(), other.data_.get() + count_, data_.get());
}

ValueArray& ValueArray::operator=(const ValueArray& other) {
  if (this != &other) {
    // Copying first means a failed allocation leaves this array unchanged.
    ValueArray copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CellStatuses CellStatuses::stored(std::vector<unsigned char> flags) {
  for (unsigned char& f : flags) f = f != 0;
  CellStatuses s;
  s.limit_ = s.count_ = flags.size();
  s.flags_ = std::make_shared<const std::vector<unsigned char>>(std::move(flags));
  return s;
}

CellStatuses CellStatuses::inherited(const CellStatuses* previous, std::size_t count) {
  CellStatuses s;
  s.count_ = count;
  s.limit_ = count;
  if (previous) {
    // Active where the previous step has the cell active: its flags, up to its own limit.
    s.flags_ = previous->flags_;
    // The limit keeps lookups inside the shared flags: with 10 cells and a previous limit of 6,
    // cells 6 to 9 read as inactive.
    s.limit_ = std::min(count, previous->limit_);
  }
  return s;
}

TimeStep::TimeStep(int numComponents, int numValues, int statusSize, double t)
    : num_components(numComponents),
      time(t),
      num_values(std::max(numValues, 0)),
      status_size(std::max(statusSize, 0)) {}

std::size_t TimeStep::values_read() const {
  // Rounds up so a partial value counts: 7 components of width 3 give 3 values.
  const std::size_t read = (components_.size() + width_ - 1) / width_;
  return std::min(read, static_cast<std::size_t>(num_values));
}

ValueArray TimeStep::values(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= values_read()) return ValueArray();
  ValueArray copy(width_);
  for (std::size_t c = 0; c < width_; ++c) copy.data()[c] = value(static_cast<std::size_t>(i), c);
  return copy;
}

void TimeStep::set_value_width(std::size_t width) {
  components_.clear();
  width_ = std::max<std::size_t>(width, 1);
}

void TimeStep::add_value(std::initializer_list<double> components) {
  // While the step is empty this replaces any width given to set_value_width.
  if (components_.empty()) width_ = std::max<std::size_t>(components.size(), 1);
  std::size_t c = 0;
  for (double v : components)
    if (c++ < width_) components_.push_back(v);
  for (; c < width_; ++c) components_.push_back(0.0);
}

GMSDataSet::~GMSDataSet() { std::printf("DataSet %s deleted\n", name); }

void GMSDataSet::set_name(const char* text) {
  const std::size_t n = text ? std::min(std::strlen(text), kNameMax) : 0;
  if (n) std::memcpy(name, text, n);
  name[n] = '\0';
}

int GMSDataSet::bucket_of(double time) {
  // The time truncated to a 32-bit integer (clamped; NaN gives 0), then a Park-Miller step.
  int k = 0;
  if (!std::isnan(time)) {
    const double t = std::trunc(time);
    k = t >= 2147483647.0 ? 2147483647 : t <= -2147483648.0 ? -2147483647 - 1 : static_cast<int>(t);
  }
  // Splitting k keeps the product in range. Time 1.5 gives k = 1, h = 16807 and bucket 11; time 2
  // gives bucket 5, so it is visited first.
  const int q = k / 127773;
  const int r = k % 127773;
  long long h = 16807LL * r - 2836LL * q;
  if (h < 0) h += 2147483647;
  return static_cast<int>(static_cast<unsigned>(h) % kBuckets);
}

TimeStep* GMSDataSet::add_time_step(double time) {
  auto step = std::make_unique<TimeStep>(num_components, num_values, num_cells, time);
  TimeStep* made = step.get();
  auto& bucket = buckets_[static_cast<std::size_t>(bucket_of(time))];
  auto same = std::find_if(bucket.begin(), bucket.end(), [&](const auto& s) { return s->time == time; });
  // Destroys the old step, so pointers to it dangle. A NaN time equals nothing and is always
  // inserted anew.
  if (same != bucket.end())
    *same = std::move(step);
  else
    bucket.insert(bucket.begin(), std::move(step));
  // An insertion shifts the indices the cursor relies on.
  rewind();
  return made;
}

TimeStep* GMSDataSet::next_time_step() {
  while (cursorBucket_ < kBuckets) {
    auto& bucket = buckets_[static_cast<std::size_t>(cursorBucket_)];
    if (cursorIndex_ < bucket.size()) return bucket[cursorIndex_++].get();
    ++cursorBucket_;
    cursorIndex_ = 0;
  }
  return nullptr;
}

std::size_t GMSDataSet::step_count() const {
  std::size_t n = 0;
  for (const auto& b : buckets_) n += b.size();
  return n;
}

}  // namespace oxu
