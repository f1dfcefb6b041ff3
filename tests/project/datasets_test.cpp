// GMS data sets: the order of their time steps, value lookups and step replacement.
#include <gtest/gtest.h>

#include <vector>

#include "project/GMSDataSet.h"

using oxu::GMSDataSet;
using oxu::TimeStep;

namespace {

std::vector<double> Order(GMSDataSet& d) {
  std::vector<double> times;
  d.rewind();
  while (TimeStep* s = d.next_time_step()) times.push_back(s->time);
  return times;
}

}  // namespace

TEST(DataSet, StepsIterateInBucketOrderWhateverTheOrderOfAdding) {
  EXPECT_EQ(GMSDataSet::bucket_of(0.0), 0);
  EXPECT_EQ(GMSDataSet::bucket_of(1.0), 11);
  EXPECT_EQ(GMSDataSet::bucket_of(2.0), 5);
  EXPECT_EQ(GMSDataSet::bucket_of(-1.0), 14);
  EXPECT_EQ(GMSDataSet::bucket_of(0.5), 0);
  for (const std::vector<double>& adds : {std::vector<double>{0, 1, 2}, {2, 1, 0}, {1, 0, 2}}) {
    GMSDataSet d;
    for (double t : adds) d.add_time_step(t);
    EXPECT_EQ(Order(d), (std::vector<double>{0.0, 2.0, 1.0}));
  }
}

TEST(DataSet, WithinABucketTheNewestStepComesFirst) {
  GMSDataSet a;
  a.add_time_step(0.0);
  a.add_time_step(0.5);
  EXPECT_EQ(Order(a), (std::vector<double>{0.5, 0.0}));
  GMSDataSet b;
  b.add_time_step(0.0);
  b.add_time_step(17.0);
  EXPECT_EQ(Order(b), (std::vector<double>{17.0, 0.0}));
}

TEST(DataSet, AddingAStepRestartsTheIterationAndAnEmptyRunGivesNoStep) {
  GMSDataSet d;
  EXPECT_EQ(d.next_time_step(), nullptr);  // no step: nothing undefined is read
  TimeStep* first = d.add_time_step(3.0);
  EXPECT_EQ(d.next_time_step(), first);
  EXPECT_EQ(d.next_time_step(), nullptr);
  EXPECT_EQ(d.next_time_step(), nullptr);
  d.add_time_step(4.0);
  EXPECT_NE(d.next_time_step(), nullptr);
}

TEST(DataSet, ASecondStepOfTheSameTimeReplacesTheFirstInPlace) {
  GMSDataSet d;
  d.add_time_step(1.0);
  d.add_time_step(18.0);  // 18.0 shares no bucket with 1.0; 0.0 and 1.0 do not either
  TimeStep* again = d.add_time_step(1.0);
  EXPECT_EQ(d.step_count(), 2u);
  d.rewind();
  int seen = 0;
  while (TimeStep* s = d.next_time_step()) seen += s == again;
  EXPECT_EQ(seen, 1);
}

// A step keeps the counts its data set declares, and holds only the values and statuses read.
TEST(DataSet, StepsAreSizedFromTheDataSetAndValuesOutOfRangeAreEmpty) {
  GMSDataSet d;
  d.num_values = 3;
  d.num_cells = 2;
  d.num_components = 3;
  TimeStep* s = d.add_time_step(0.0);
  EXPECT_EQ(s->num_components, 3);
  EXPECT_EQ(s->num_values, 3);
  EXPECT_EQ(s->status_size, 2);
  EXPECT_TRUE(s->status.empty());
  EXPECT_TRUE(s->value_arrays.empty());
  EXPECT_TRUE(s->values(0).empty());
  s->value_arrays.resize(2);
  s->value_arrays[1] = oxu::ValueArray(3);
  s->value_arrays[1].data()[2] = 7.5;
  const oxu::ValueArray copy = s->values(1);
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy.component(2), 7.5);
  EXPECT_EQ(copy.component(3), 0.0);
  EXPECT_TRUE(s->values(-1).empty());
  EXPECT_TRUE(s->values(3).empty());

  GMSDataSet hostile;
  hostile.num_values = -5;
  hostile.num_cells = -1;
  EXPECT_EQ(hostile.add_time_step(0.0)->value_arrays.size(), 0u);
}

TEST(DataSet, NameIsCutAndDestructionIsAnnounced) {
  testing::internal::CaptureStdout();
  {
    GMSDataSet d;
    d.set_name("Head");
    d.object_id = 4;
    d.object_type = 3;
    EXPECT_NEAR(d.key(), 4.03, 1e-12);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "DataSet Head deleted\n");
  testing::internal::CaptureStdout();
  {
    GMSDataSet d;
    d.set_name(std::string(2000, 'x').c_str());
    EXPECT_EQ(std::string(d.name).size(), 1023u);
  }
  testing::internal::GetCapturedStdout();
}
