// GMS data sets: the order of their time steps, value lookups and step replacement.
#include <gtest/gtest.h>

#include <vector>

#include "project/GMSDataSet.h"

using oxu::GMSDataSet;
using oxu::TimeStep;

namespace {

// Rewinds before draining, so the result does not depend on where an earlier loop stopped. The
// loop leaves the iteration exhausted: a caller must rewind or add a step before iterating again.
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
  // The three times fall in different buckets, so the order of adding cannot show: buckets 0, 5
  // and 11 give 0.0, 2.0, 1.0, which is not time order.
  for (const std::vector<double>& adds : {std::vector<double>{0, 1, 2}, {2, 1, 0}, {1, 0, 2}}) {
    GMSDataSet d;
    for (double t : adds) d.add_time_step(t);
    EXPECT_EQ(Order(d), (std::vector<double>{0.0, 2.0, 1.0}));
  }
}

// 0.5 and 17.0 both land in bucket 0 beside 0.0, and a new step goes in ahead of those already
// there, so a later time can precede an earlier one.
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
  // The check after this asks for a non-null step rather than a given one, since buckets, not age,
  // decide whether 3.0 or 4.0 comes first.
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
  // The loop compares pointers: exactly one match shows that the step returned by the second add
  // is the one in the iteration.
  EXPECT_EQ(seen, 1);
}

// A step keeps the counts its data set declares, and holds only the values and statuses read.
TEST(DataSet, StepsAreSizedFromTheDataSetAndValuesOutOfRangeAreEmpty) {
  GMSDataSet d;
  d.num_values = 3;
  d.num_cells = 2;
  d.num_components = 3;
  // The counts must be set before this call, because the step takes its sizes from the data set
  // here.
  TimeStep* s = d.add_time_step(0.0);
  EXPECT_EQ(s->num_components, 3);
  EXPECT_EQ(s->num_values, 3);
  EXPECT_EQ(s->status_size, 2);
  EXPECT_TRUE(s->status.empty());
  EXPECT_EQ(s->values_read(), 0u);
  EXPECT_TRUE(s->values(0).empty());
  // The width cuts the flat run of numbers into values: seven components at width 3 give {1, 2,
  // 3}, {4, 5, 7.5} and a third value holding just 9, which still counts as read.
  s->set_value_width(3);
  const double read[] = {1, 2, 3, 4, 5, 7.5, 9};  // the third value cut after its first component
  s->append_components(read, 7);
  EXPECT_EQ(s->values_read(), 3u);
  const oxu::ValueArray copy = s->values(1);
  EXPECT_EQ(copy.size(), 3u);
  EXPECT_EQ(copy.component(2), 7.5);
  EXPECT_EQ(copy.component(3), 0.0);
  EXPECT_EQ(s->values(2).component(0), 9.0);
  EXPECT_EQ(s->values(2).component(1), 0.0);
  EXPECT_EQ(s->value(1, 0), 4.0);
  EXPECT_EQ(s->value(1, 3), 0.0);
  EXPECT_EQ(s->value(5, 0), 0.0);
  EXPECT_TRUE(s->values(-1).empty());
  EXPECT_TRUE(s->values(3).empty());
  // Values beyond the declared count are not handed out.
  s->append_components(read, 3);
  // Seven components and three more make ten, enough to begin a fourth value, yet the count stays
  // at the declared three.
  EXPECT_EQ(s->values_read(), 3u);
  EXPECT_EQ(s->value(3, 0), 0.0);

  GMSDataSet hostile;
  hostile.num_values = -5;
  hostile.num_cells = -1;
  // Negative counts act as no room at all, so the value added next is dropped.
  TimeStep* h = hostile.add_time_step(0.0);
  h->add_value({1.0});
  EXPECT_EQ(h->values_read(), 0u);
  EXPECT_TRUE(h->values(0).empty());
}

// Stored flags are kept once; a step without flags shares those it inherits, for any count.
TEST(DataSet, CellStatusesInheritWithoutMemoryOfTheirOwn) {
  auto flags = [](const oxu::CellStatuses& s) {
    std::vector<int> out;
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back(s[i]);
    return out;
  };
  const oxu::CellStatuses first = oxu::CellStatuses::inherited(nullptr, 3);
  EXPECT_EQ(flags(first), (std::vector<int>{1, 1, 1}));
  const oxu::CellStatuses stored = oxu::CellStatuses::stored({0, 7, 1, 1});
  EXPECT_EQ(flags(stored), (std::vector<int>{0, 1, 1, 1}));
  const oxu::CellStatuses fewer = oxu::CellStatuses::inherited(&stored, 3);
  EXPECT_EQ(flags(fewer), (std::vector<int>{0, 1, 1}));
  // Cells the previous step did not have are inactive, along the chain of inheritance.
  const oxu::CellStatuses more = oxu::CellStatuses::inherited(&fewer, 5);
  // Index 3 was active in the stored flags, but the step between has three cells, so the link to
  // it is cut and the cell reads 0.
  EXPECT_EQ(flags(more), (std::vector<int>{0, 1, 1, 0, 0}));
  EXPECT_EQ(flags(oxu::CellStatuses::inherited(&first, 4)), (std::vector<int>{1, 1, 1, 0}));
  // At one byte a flag, 2^40 cells would need a tebibyte, so this works only if inherited flags
  // are looked up and not copied out.
  const oxu::CellStatuses huge = oxu::CellStatuses::inherited(&more, std::size_t{1} << 40);
  EXPECT_EQ(huge.size(), std::size_t{1} << 40);
  EXPECT_EQ(huge[2], 1);
  EXPECT_EQ(huge[3], 0);
  EXPECT_EQ(huge[(std::size_t{1} << 40) - 1], 0);
  EXPECT_EQ(oxu::CellStatuses::inherited(nullptr, std::size_t{1} << 40)[(std::size_t{1} << 40) - 1], 1);
}

TEST(DataSet, NameIsCutAndDestructionIsAnnounced) {
  testing::internal::CaptureStdout();
  {
    // The inner block destroys the data set before the capture is read; the message comes from its
    // destructor.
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
  // Ends the second capture without checking its text, so that it does not stay open for later
  // tests.
  testing::internal::GetCapturedStdout();
}
