/*
 * Checks the timing classes and the pooled allocator. SkTimings is tested by the text it builds
 * from a number of seconds, the timers by bounds that hold on any reasonably fast run. Two small
 * derived structs reach protected state: one presets a timer's accumulated count so that no test
 * has to sleep, the other exposes the allocator's blocks so that a returned pointer can be traced
 * to the block it came from.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "foundation/MemoryAllocator.h"
#include "foundation/SkTimings.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// The rows sit on the borders between formats. Below one second the fraction is shown, from there
// whole seconds cut off rather than rounded (59.9 gives 59), then two units. From one hour the
// seconds are dropped, so 7261 reads "2 hours, 1 minute"; 14400 is still split that way, while
// 14401 switches to decimal hours.
TEST(SkTimings, ReadableTexts) {
  const struct {
    double seconds;
    const char* text;
  } table[] = {
      {0.004, "0.004 seconds"},         {0.25, "0.25 seconds"},       {0.5, "0.5 seconds"},
      {1, "1 second"},                  {59.9, "59 seconds"},         {60, "1 minute, 0 seconds"},
      {61, "1 minute, 1 second"},       {121, "2 minutes, 1 second"}, {5400, "1 hour, 30 minutes"},
      {5460, "1 hour, 31 minutes"},     {14400, "4 hours, 0 minutes"}, {14401, "4.00 hours"},
      {7261, "2 hours, 1 minute"},
  };
  for (const auto& c : table) EXPECT_STREQ(SkTimings(c.seconds).text, c.text) << c.seconds;

  const SkTimings negative(10.0, 9.0);  // t1 one second before t0
  EXPECT_STREQ(negative.text, "-1.000 seconds");
  EXPECT_EQ(negative.seconds, -1.0);

  SkTimings t(90.0);
  EXPECT_DOUBLE_EQ(t.minutes, 1.5);
  EXPECT_DOUBLE_EQ(t.hours, 0.025);
  const SkTimings copy(t);
  EXPECT_STREQ(copy.text, "1 minute, 30 seconds");
  // The temporary is gone when the text is read, so assignment must leave t with text that
  // outlives its source.
  t = SkTimings(2.0);
  EXPECT_STREQ(t.text, "2 seconds");
}

TEST(SkTimer, MeasuresForward) {
  SkTimer timer;
  const double first = timer.seconds();
  EXPECT_GE(first, 0.0);
  EXPECT_GE(timer.seconds(), first);
  timer.reset();
  EXPECT_LT(timer.seconds(), 1.0);
  // Relies on well under a second having passed since reset: a reading of exactly one second would
  // say "second".
  EXPECT_EQ(std::string(timer.timings().text).find("seconds") != std::string::npos, true);
  CaptureStdout();
  timer.print();
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out.rfind("[", 0), 0u);
  EXPECT_NE(out.find(" secs]\n"), std::string::npos);
}

// Lets the test set the accumulated count without waiting.
struct PresetDebugTimer : SkDebugTimer {
  // The count is in nanoseconds: 1900000000 stands for 1.9 seconds.
  void set_accumulated(int64_t ticks) { accumulated = ticks; }
};

TEST(SkDebugTimer, WholeSecondsOfTheIntervals) {
  PresetDebugTimer timer;
  EXPECT_EQ(timer.seconds(), 0.0);
  timer.set_accumulated(1900000000);  // 1.9 s
  EXPECT_EQ(timer.seconds(), 1.0);
  SkDebugTimer copy;
  copy = timer;
  EXPECT_EQ(copy.seconds(), 1.0);
  // A further interval adds to the 1.9 seconds already held. The result stays at 1 as long as the
  // interval is shorter than 0.1 second, and would drop to 0 if start() cleared the count.
  timer.start();
  timer.stop();
  EXPECT_EQ(timer.seconds(), 1.0);
  timer.reset();
  EXPECT_EQ(timer.seconds(), 0.0);
}

// Exposes the blocks so that tests can see where pieces land.
struct PeekAllocator : MemoryAllocator {
  using MemoryAllocator::MemoryAllocator;
  int blocks_in_use() const { return count; }
  int block_size() const { return blockSize; }
  const MemoryBlock* block(int i) { return blocks[i]; }
  // Finds the block whose handed-out part, from base up to but excluding next, contains p; -1 when
  // none does.
  int block_of(const void* p) {
    for (int i = 0; i < count; ++i) {
      const char* c = static_cast<const char*>(p);
      if (c >= blocks[i]->base && c < blocks[i]->next) return i;
    }
    return -1;
  }
};

// Copies would free the blocks twice.
static_assert(!std::is_copy_constructible_v<MemoryAllocator> &&
              !std::is_copy_assignable_v<MemoryAllocator>);
static_assert(!std::is_copy_constructible_v<MemoryBlock> && !std::is_copy_assignable_v<MemoryBlock>);

TEST(MemoryAllocator, FirstFitAndOversizedBlocks) {
  PeekAllocator pool(100);
  // The second 60 bytes don't fit beside the first in a 100-byte block, so block 1 is opened. The
  // 30 bytes then go back to block 0, which still has room, although block 1 is newer.
  void* a = pool.Allocate(60);
  void* b = pool.Allocate(60);
  void* c = pool.Allocate(30);
  EXPECT_EQ(pool.block_of(a), 0);
  EXPECT_EQ(pool.block_of(b), 1);
  EXPECT_EQ(pool.block_of(c), 0);
  // A request above the block size gets a block of exactly its own size, with nothing left over
  // for later pieces.
  void* big = pool.Allocate(150);
  EXPECT_EQ(pool.block_of(big), 2);
  EXPECT_EQ(pool.block(2)->remaining, 0);
  EXPECT_EQ(pool.block(2)->next - pool.block(2)->base, 150);
  EXPECT_EQ(pool.blocks_in_use(), 3);

  EXPECT_EQ(PeekAllocator(0).block_size(), 1048576);
  EXPECT_EQ(PeekAllocator(-5).block_size(), 1048576);
  EXPECT_EQ(PeekAllocator().block_size(), MemoryAllocator::__DEFAULT_BLOCK_SIZE__);
}

TEST(MemoryAllocator, PiecesAreZeroedAlignedAndDistinct) {
  PeekAllocator pool(256);
  char* previous = nullptr;
  // The sizes mix odd lengths, exact multiples of 8 and one request larger than the block. Each
  // piece is checked for zeros before being filled with 0xAB, so a piece overlapping an earlier
  // one would fail the zero check.
  for (int n : {3, 1, 7, 8, 13, 200, 5, 300, 2}) {
    char* p = static_cast<char*>(pool.Allocate(n));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u) << n;
    for (int i = 0; i < n; ++i) ASSERT_EQ(p[i], 0);
    std::memset(p, 0xAB, static_cast<std::size_t>(n));  // ASan catches any overlap or overrun
    EXPECT_NE(p, previous);
    previous = p;
  }
  // A 3-byte piece moves the next one to the following 8-byte boundary.
  PeekAllocator small(64);
  char* first = static_cast<char*>(small.Allocate(3));
  char* second = static_cast<char*>(small.Allocate(3));
  EXPECT_EQ(second - first, 8);
}

TEST(MemoryAllocator, RefusesNonPositiveSizes) {
  PeekAllocator pool(64);
  EXPECT_EQ(pool.Allocate(0), nullptr);
  EXPECT_EQ(pool.Allocate(-4), nullptr);
  EXPECT_EQ(pool.blocks_in_use(), 0);
  // Many blocks: the slot list grows past its first 128 slots; the destructor frees them all.
  for (int i = 0; i < 300; ++i) ASSERT_NE(pool.Allocate(64), nullptr);
  EXPECT_EQ(pool.blocks_in_use(), 300);
}

}  // namespace
