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
    ValueArray copy(other);
    *this = std::move(copy);
  }
  return *this;
}

TimeStep::TimeStep(int numComponents, int numValues, int statusSize, double t)
    : num_components(numComponents),
      time(t),
      num_values(std::max(numValues, 0)),
      status_size(std::max(statusSize, 0)) {}

ValueArray TimeStep::values(int i) const {
  if (i < 0 || i >= num_values || static_cast<std::size_t>(i) >= value_arrays.size()) return ValueArray();
  return value_arrays[static_cast<std::size_t>(i)];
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
  if (same != bucket.end())
    *same = std::move(step);
  else
    bucket.insert(bucket.begin(), std::move(step));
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
