/*
 * Compresses texts through ParallelGzip with several thread counts, piece sizes and write sizes,
 * and checks that the result is one gzip member of the same text. Bytes go in through write(),
 * compressed bytes come out through a callback that returns false to refuse them, and finish()
 * must follow the last write to complete the member. A refusal must reach the caller by finish()
 * at the latest.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "converters/GzipMember.h"
#include "converters/formats/ParallelGzip.h"
#include "player/process_util.h"

namespace {

using oxu::formats::ParallelGzip;

// Text that compresses as the field files do: rows of numbers that repeat in part.
std::string rows_text(std::size_t bytes) {
  std::string text;
  char line[96];
  for (unsigned i = 0; text.size() < bytes; ++i) {
    const int n = std::snprintf(line, sizeof line, "%u.%06u %u.%06u %d\r\n", 250 + i % 1013, (i * 7919u) % 1000000,
                                i / 7, (i * 104729u) % 1000000, static_cast<int>(i % 17));
    text.append(line, static_cast<std::size_t>(n));
  }
  // Whole lines are added until the length is reached, and the surplus is cut off, so the text has
  // the exact size asked for and may end in mid-line.
  text.resize(bytes);
  return text;
}

std::string compress(const std::string& text, int threads, std::size_t piece, std::size_t chunk) {
  std::string out;
  // The callback appends without a lock, so it counts on calls that come one at a time and in
  // order.
  ParallelGzip gz([&](const char* b, std::size_t n) { return out.append(b, n), true; }, threads, piece);
  // An empty text never enters the loop, so finish() alone has to produce a valid member.
  for (std::size_t at = 0; at < text.size(); at += chunk)
    EXPECT_TRUE(gz.write(text.data() + at, std::min(chunk, text.size() - at)));
  EXPECT_TRUE(gz.finish());
  return out;
}

struct Case {
  const char* name;
  std::size_t bytes;
  std::size_t piece;
  std::size_t chunk;  // bytes handed to write() at a time
};

TEST(ParallelGzip, EverySizeIsOneMemberOfTheSameText) {
  constexpr std::size_t kSmall = 40000;  // above the 32 KiB dictionary: the window is primed in full
  const Case cases[] = {
      {"empty", 0, kSmall, 1},
      {"one byte", 1, kSmall, 1},
      {"one piece", kSmall / 3, kSmall, 1000},
      {"exactly a piece", kSmall, kSmall, 7},
      {"a piece and a byte", kSmall + 1, kSmall, 4096},
      {"exactly three pieces", 3 * kSmall, kSmall, kSmall},
      {"many pieces", 37 * kSmall + 123, kSmall, 65536},
      {"pieces below the dictionary", 50000, 1000, 333},
      {"default pieces", 3 * ParallelGzip::kPiece + 5, ParallelGzip::kPiece, 1 << 16},
  };
  for (const Case& c : cases) {
    const std::string text = rows_text(c.bytes);
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      const std::string gz = compress(text, threads, c.piece, c.chunk);
      // zlib's gzip writer's header: no name, time 0, extra flags 2, system 3.
      ASSERT_GE(gz.size(), 20u);
      EXPECT_EQ(gz.substr(0, 10), std::string("\x1f\x8b\x08\0\0\0\0\0\x02\x03", 10));
      if (c.bytes == 0) {
        // Ten header bytes, two for an empty deflate block, then four each for checksum and
        // length, both 0: 20 in all. The explicit count is needed because the literal contains
        // zero bytes.
        EXPECT_EQ(gz, std::string("\x1f\x8b\x08\0\0\0\0\0\x02\x03\x03\0\0\0\0\0\0\0\0\0", 20));
      }
      bool one = false;
      // A gzip reader may accept several members in a row, so equal text does not prove a single
      // one; the flag is checked for that.
      EXPECT_TRUE(Gunzip(gz, one) == text);
      EXPECT_TRUE(one);
    }
  }
}

TEST(ParallelGzip, TheGzipCommandTakesIt) {
  if (run_output({"gzip", "--version"}).empty()) GTEST_SKIP() << "no gzip command";
  std::string pattern = (std::filesystem::temp_directory_path() / "oxu-pgz-XXXXXX").string();
  // mkdtemp() replaces the X's inside the string, so the path may be taken from it only
  // afterwards.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir = pattern;
  const std::string text = rows_text(9 * 40000 + 17);
  const std::string gz = compress(text, 4, 40000, 5000);
  // The temporary stream closes at the end of the statement, so the file is complete before gzip
  // opens it.
  std::ofstream((dir / "t.gz").string(), std::ios::binary).write(gz.data(), static_cast<std::streamsize>(gz.size()));
  int status = -1;
  run_output({"gzip", "-t", (dir / "t.gz").string()}, {}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(run_output({"gzip", "-dc", (dir / "t.gz").string()}, {}, &status) == text);
  EXPECT_EQ(status, 0);
  std::filesystem::remove_all(dir);
}

TEST(ParallelGzip, AFailedWriteFailsTheMember) {
  const std::string text = rows_text(20 * 40000);
  for (int threads : {1, 4}) {
    for (std::size_t room : {std::size_t{0}, std::size_t{5}, std::size_t{20000}}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", room " + std::to_string(room));
      std::size_t taken = 0;
      // The count grows even when bytes are refused, so after the first refusal all later calls
      // fail too. A room of 5 gives out within the 10-byte header.
      ParallelGzip gz([&](const char*, std::size_t n) { return (taken += n) <= room; }, threads, 40000);
      bool wrote = true;
      for (std::size_t at = 0; at < text.size(); at += 30000)
        wrote = gz.write(text.data() + at, std::min<std::size_t>(30000, text.size() - at)) && wrote;
      // On one thread each piece is written as it is handed on: the failure shows at once.
      if (threads == 1) {
        EXPECT_FALSE(wrote);
      }
      EXPECT_FALSE(gz.finish());
      EXPECT_TRUE(gz.failed());
    }
  }
  // A member dropped unfinished ends its threads.
  ParallelGzip dropped([](const char*, std::size_t) { return true; }, 4, 40000);
  dropped.write(text.data(), text.size());
}

}  // namespace
