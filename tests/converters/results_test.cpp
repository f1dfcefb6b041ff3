/*
 * Exercises the Results table, which holds a list of (index, value) pairs for each node. A table
 * is sized in two steps, set_nnodes and then set_size per node, before set_results can store a
 * pair and result can read it back. Misuse does not throw: the call is refused and a message is
 * reported, which each test compares in call order through HookCapture::errors().
 */
#include <gtest/gtest.h>

#include "converters/HookCapture.h"
#include "converters/Results.h"

namespace {

TEST(Results, MisuseOfAnEmptyTableIsReported) {
  HookCapture capture;
  Results r;
  EXPECT_EQ(r.total_nodes(), 0);
  EXPECT_EQ(r.result_size(0), 0);
  r.set_results(0, 0, 1, 1.0);
  // Starting from 7 shows that a refused read overwrites both outputs with zero instead of leaving
  // them alone.
  int index = 7;
  double value = 7.0;
  r.result(0, 0, index, value);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(value, 0.0);
  r.set_size(0, 1);
  const std::vector<std::string> expected = {
      "Result_Size : [0] node is outside of created boundaries [0,0]\n",
      "Set_Results : Data sizes must be set before values.",
      "Result : Data must be set before results can be expected.",
      "Set_Size : [0] node is outside of created boundaries [0,0]\n",
  };
  EXPECT_EQ(HookCapture::errors(), expected);
}

TEST(Results, PairsAreStoredWithinTheirBoundsOnly) {
  HookCapture capture;
  Results r;
  r.set_nnodes(4);
  r.set_size(3, 2);
  r.set_results(3, 0, 11, 0.25);
  r.set_results(3, 1, 12, 0.75);
  // The upper bound in the messages is exclusive: with size 2, indices 0 and 1 are stored and 2 is
  // refused, though the text reads [0,2].
  r.set_results(3, 2, 13, 1.0);
  r.set_results(4, 0, 13, 1.0);
  r.set_size(1, -1);
  int index = 0;
  double value = 0.0;
  r.result(3, 1, index, value);
  EXPECT_EQ(index, 12);
  EXPECT_EQ(value, 0.75);
  r.result(3, 2, index, value);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(r.result_size(3), 2);
  EXPECT_EQ(r.result_size(0), 0);
  const std::vector<std::string> expected = {
      "Set_Results : index [2] is outside of created boundaries [0,2]\n",
      "Set_Results : node [4] is outside of created boundaries [0,4]\n",
      "Set_Size : cannot create a negative number of results\n",
      "Result : index [2] is outside of created boundaries [0,2]\n",
  };
  EXPECT_EQ(HookCapture::errors(), expected);

  // Going through size 0 drops the pairs, so the new slot 0 reads index 0, not the earlier 11.
  r.set_size(3, 0);
  EXPECT_EQ(r.result_size(3), 0);
  r.set_size(3, 1);
  r.result(3, 0, index, value);
  EXPECT_EQ(index, 0);  // earlier pairs are gone
  r.set_nnodes(2);
  EXPECT_EQ(r.total_nodes(), 2);
  EXPECT_EQ(r.result_size(1), 0);
}

TEST(Results, CopiesAreDeepAndIndependent) {
  HookCapture capture;
  Results a;
  a.set_nnodes(3);
  a.set_size(0, 2);
  a.set_results(0, 0, 5, 0.5);
  a.set_results(0, 1, 6, 0.5);
  a.set_size(2, 1);
  a.set_results(2, 0, 9, 1.0);

  Results b(a);
  Results c;
  // Gives c a table of its own, so the assignment has to replace existing contents.
  c.set_nnodes(1);
  c = a;
  // Altering and then emptying the source would show in b and c if they shared its storage.
  a.set_results(0, 0, 99, 9.9);
  a.set_nnodes(0);

  for (Results* copy : {&b, &c}) {
    int index = 0;
    double value = 0.0;
    EXPECT_EQ(copy->total_nodes(), 3);
    copy->result(0, 0, index, value);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(value, 0.5);
    copy->result(2, 0, index, value);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(copy->result_size(1), 0);
  }
  b.set_results(2, 0, 1, 2.0);
  int index = 0;
  double value = 0.0;
  c.result(2, 0, index, value);
  EXPECT_EQ(index, 9);
  c = c;  // self-assignment keeps the table
  EXPECT_EQ(c.total_nodes(), 3);
  EXPECT_TRUE(HookCapture::errors().empty());

  Results empty;
  Results copy_of_empty(empty);
  EXPECT_EQ(copy_of_empty.total_nodes(), 0);
}

}  // namespace
