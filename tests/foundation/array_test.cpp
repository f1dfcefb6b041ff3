/*
 * Checks how a growable one-dimensional array, a four-index position calculator and a four-index
 * array behave inside and outside their bounds. Bad indices are answered with a usable fallback
 * and a message on stdout, so the tests capture stdout around such calls and compare the exact
 * text. An index past the end of Sk1DArray is no error: it enlarges the array. Contents are read
 * straight from the data block, which makes the storage order part of what is checked.
 */
#include <gtest/gtest.h>

#include "foundation/SkArray.h"
#include "foundation/Sk1DArray.h"
#include "foundation/String.h"

namespace {

// Reads the block directly because operator[] would enlarge the array when given an index past the
// end.
std::vector<int> elements(const Sk1DArray<int>& a) { return std::vector<int>(a.data, a.data + a.size); }

TEST(Sk1DArray, NegativeIndexYieldsTheFillSlotWithAMessage) {
  Sk1DArray<int> a(2, 5);
  testing::internal::CaptureStdout();
  int& slot = a[-1];
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[-1] index out of bounds.\n");
  EXPECT_EQ(&slot, &a.fill);
  EXPECT_EQ(slot, 5);
  EXPECT_EQ(a.size, 2);
}

TEST(Sk1DArray, IndexPastTheEndGrowsWithTheFillValue) {
  Sk1DArray<int> a(0, 7);
  EXPECT_EQ(a.data, nullptr);
  // The bare access matters for its side effect: index 5 on an empty array makes six elements, all
  // 7.
  a[5];
  EXPECT_EQ(elements(a), std::vector<int>(6, 7));
  a.at(7) = 1;
  EXPECT_EQ(elements(a), (std::vector<int>{7, 7, 7, 7, 7, 7, 7, 1}));
}

TEST(Sk1DArray, ResizeSetSizeAndPrepend) {
  Sk1DArray<int> a(3, 0);
  a[0] = 1, a[1] = 2, a[2] = 3;
  EXPECT_TRUE(a.resize(3, 9));  // same size: only the fill value changes
  EXPECT_EQ(elements(a), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(a.fill, 9);
  EXPECT_TRUE(a.resize(5, 4));
  EXPECT_EQ(elements(a), (std::vector<int>{1, 2, 3, 4, 4}));
  EXPECT_TRUE(a.resize(2, 0));
  EXPECT_EQ(elements(a), (std::vector<int>{1, 2}));
  EXPECT_TRUE(a.prepend(9));
  EXPECT_EQ(elements(a), (std::vector<int>{9, 1, 2}));
  EXPECT_TRUE(a.resize(0, 0));
  EXPECT_EQ(a.data, nullptr);
  a[0] = 3;
  EXPECT_EQ(elements(a), (std::vector<int>{3}));
  // Unlike resize, set_size keeps no old contents: the 3 stored just before becomes 8.
  EXPECT_TRUE(a.set_size(2, 8));
  EXPECT_EQ(elements(a), (std::vector<int>{8, 8}));
  Sk1DArray<int> empty;
  EXPECT_TRUE(empty.prepend(9));
  EXPECT_EQ(elements(empty), (std::vector<int>{9}));
  EXPECT_TRUE(empty.set_size(-4, 0));  // a negative size leaves an empty array
  EXPECT_EQ(empty.size, 0);
}

TEST(Sk1DArray, StringElementsAndCopies) {
  Sk1DArray<String> words(0, String(""));
  words[2] = "c";
  words[0] = "a";
  Sk1DArray<String> copy(words);
  words[0] = "changed";
  ASSERT_EQ(copy.size, 3);
  EXPECT_STREQ(copy[0].c_str(), "a");
  EXPECT_STREQ(copy[1].c_str(), "");
  EXPECT_STREQ(copy[2].c_str(), "c");
}

TEST(ArrayPosition, LinearIndexAndBoundsMessages) {
  ArrayPosition p(2, 3, 4, 1);
  // The first index runs fastest: 1 + 2 * (2 + 3 * 3) = 23, the last of the 24 positions.
  EXPECT_EQ(p(1, 2, 3, 0), 23);
  EXPECT_EQ(p.index(1, 2, 3, 0), 23);
  EXPECT_EQ(p.size(), 24);
  const struct {
    int i, j, k, v;
    const char* message;
  } cases[] = {
      {2, 0, 0, 0, "Index out of bounds! (i: 2>=2)\n"},
      {-1, 0, 0, 0, "Index out of bounds! (i: -1>=2)\n"},
      {0, 3, 9, 0, "Index out of bounds! (j: 3>=3)\n"},
      {0, 0, 4, 0, "Index out of bounds! (k: 4>=4)\n"},
      {0, 0, 0, 1, "Index out of bounds! (v: 1>=1)\n"},
  };
  // Axes are tested in the order i, j, k, v and the first failure is the one reported: {0, 3, 9,
  // 0} breaks both j and k but names j. The position falls back to 0.
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(p(c.i, c.j, c.k, c.v), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
  }
}

TEST(SkArray, LayoutAccessAndResize) {
  SkArray<int> a(2, 2, 1, 1, 0);
  a(0, 0, 0, 0) = 1, a(1, 0, 0, 0) = 2, a(0, 1, 0, 0) = 3, a(1, 1, 0, 0) = 4;
  EXPECT_EQ(a.data[2], 3);
  // Resizing keeps the linear order, not the index positions: the 3 stored at (0, 1) stays in
  // data[2], which is (2, 0) once ni is 3. The two added elements get -1 as no fill value is
  // given.
  ASSERT_TRUE(a.resize(3, 2, 1));
  EXPECT_EQ(std::vector<int>(a.data, a.data + 6), (std::vector<int>{1, 2, 3, 4, -1, -1}));
  testing::internal::CaptureStdout();
  int& first = a(3, 0, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Index out of bounds! (i: 3>=3)\n");
  EXPECT_EQ(&first, a.data);
  testing::internal::CaptureStdout();
  // A single index is checked against the element count, 6 here, and its message uses the label j.
  EXPECT_EQ(&a[6], a.data);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Index out of bounds! (j: 6>=6)\n");
}

TEST(SkArray, DimensionsAndEmptyArrays) {
  SkArray<double> d;
  EXPECT_EQ(d.data, nullptr);
  EXPECT_EQ(d.ni * d.nj * d.nk * d.nv, 1);
  testing::internal::CaptureStdout();
  // All four dimensions are 1 without a block, so index (0, 0, 0, 0) is in range and prints
  // nothing; the one message comes from d[0], checked against a count of 0.
  d(0, 0, 0, 0) = 5.0;  // no block: a neutral slot, no crash
  d[0] = 1.0;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Index out of bounds! (j: 0>=0)\n");
  // The third argument sets nv, not nk: 3 * 2 * 1 * 2 = 12 elements.
  ASSERT_TRUE(d.SetDimensions(3, 2, 2, 1.5));
  EXPECT_EQ(d.nk, 1);
  EXPECT_EQ(d.count(), 12);
  EXPECT_EQ(d(2, 1, 0, 1), 1.5);
  ASSERT_TRUE(d.SetDimensions(0, 2, 2, 1.5));
  EXPECT_EQ(d.data, nullptr);
  EXPECT_FALSE(d.SetDimensions(-1, 2, 2, 0.0));
  EXPECT_FALSE(d.SetDimensions(100000, 100000, 1000, 0.0));  // more elements than an int counts
  EXPECT_EQ(d.data, nullptr);
  SkArray<float> f(2, 2, 2, 2, 0.f);
  EXPECT_EQ(f.count(), 16);
  double keep[4] = {1, 2, 3, 4};
  SkArray<double> borrowed;
  borrowed.data = keep;
  borrowed.ni = 4;
  borrowed.notOwner = true;  // never freed by the array
  EXPECT_EQ(borrowed(3, 0, 0, 0), 4.0);
}

}  // namespace
