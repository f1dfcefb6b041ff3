// Large files through TextOut: the numbers formatted on worker threads come out in their places,
// byte for byte as the writing thread alone (and printf) gives them, plain and compressed.
#include <gtest/gtest.h>

#include <filesystem>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/ParallelTasks.h"
#include "converters/ValueText.h"
#include "project/ProjectTestUtil.h"

using oxu::formats::TextOut;

namespace {

// Takes the disk limit and the compressing threads back to their defaults.
struct NoLimit {
  ~NoLimit() {
    oxu::formats::set_write_limit(-1);
    oxu::formats::set_compress_threads(0);
  }
};

// Keeps the number of format threads for one test.
struct Threads {
  explicit Threads(int n) { oxu::formats::set_format_threads(n); }
  ~Threads() { oxu::formats::set_format_threads(-1); }
};

// Keeps the number of task threads for one test (or one case of it).
struct TaskThreads {
  explicit TaskThreads(int n) { oxu::set_task_threads(n); }
  ~TaskThreads() { oxu::set_task_threads(0); }
};

// A value of row r: mostly ordinary heads, now and then a huge, tiny, negative or special one.
double value_of(int r) {
  switch (r % 101) {
    case 7: return 1e300 * (r % 2 ? 1 : -1);
    case 13: return std::numeric_limits<double>::quiet_NaN();
    case 29: return -0.0000005;
    case 31: return 9007199254740993.0;
    default: return 250.0 + (r % 1013) * 0.015625 - r * 1e-4;
  }
}

// Rows of numbers, texts and integers, long enough for many blocks; with `wide`, long text lines
// (more text than numbers in a block) are mixed in.
void write_rows(TextOut& out, int rows, bool wide) {
  out.line("# generated rows");
  for (int r = 0; r < rows; ++r) {
    if (wide && r % 500 == 0) out.line(std::string(3000, 'x'));
    out.lf(value_of(r)).blank().lf(r * 0.5).blank().d(r).blank().lf(-value_of(r + 1)).end();
    if (r % 1000 == 0) out.format("STEP %d\n", r / 1000);
  }
}

std::string expected_rows(int rows, bool wide) {
  std::string s = "# generated rows\r\n";
  char buf[1024];
  for (int r = 0; r < rows; ++r) {
    if (wide && r % 500 == 0) s += std::string(3000, 'x') + "\r\n";
    s += ValueText(value_of(r)) + " " + ValueText(r * 0.5) + " " + std::to_string(r) + " " +
         ValueText(-value_of(r + 1)) + "\r\n";
    if (r % 1000 == 0) {
      std::snprintf(buf, sizeof buf, "STEP %d\r\n", r / 1000);
      s += buf;
    }
  }
  return s;
}

}  // namespace

TEST(TextOutThreads, SameBytesWithAndWithoutWorkerThreads) {
  TempDir dir;
  constexpr int kRows = 20000;  // about 15 blocks of numbers
  struct Case {
    int threads;
    bool compressed, wide;
  };
  for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{3, false, false}, Case{3, false, true},
                       Case{3, true, false}}) {
    Threads use(c.threads);
    const std::string bytes = Written(dir, [&](TextOut& o) { write_rows(o, kRows, c.wide); }, c.compressed);
    bool ok = true;
    const std::string text = c.compressed ? Gunzip(bytes, ok) : bytes;
    EXPECT_TRUE(ok);
    EXPECT_TRUE(text == expected_rows(kRows, c.wide))
        << "threads " << c.threads << (c.compressed ? " compressed" : " plain") << (c.wide ? " wide" : "") << ": "
        << text.size() << " bytes";
  }
}

// Rows made in ranges on the task threads come out in their order, after the text before them
// (enough to have started the worker threads) and before the text after them: ranges of one row
// and of many blocks, plain and compressed, on one thread and on all.
TEST(TextOutThreads, RangesComeOutInOrder) {
  TempDir dir;
  constexpr int kRows = 6000;  // about 4 blocks
  const std::string rows = expected_rows(kRows, false);
  const std::string expected = rows + rows.substr(rows.find('\n') + 1) + rows;
  struct Case {
    int threads;
    std::size_t grain;
    bool compressed;
  };
  for (const Case c : {Case{1, 150, false}, Case{0, 20, false}, Case{0, 150, false}, Case{0, 2500, false},
                       Case{0, 150, true}}) {
    TaskThreads use(c.threads);
    const std::string bytes = Written(dir, [&](TextOut& o) {
      write_rows(o, kRows, false);
      o.ranges(kRows, c.grain, [](std::size_t first, std::size_t end, TextOut& part) {
        for (std::size_t r = first; r < end; ++r) {
          const int i = static_cast<int>(r);
          part.lf(value_of(i)).blank().lf(i * 0.5).blank().d(i).blank().lf(-value_of(i + 1)).end();
          if (i % 1000 == 0) part.format("STEP %d\n", i / 1000);
        }
      });
      write_rows(o, kRows, false);
    }, c.compressed);
    bool ok = true;
    const std::string text = c.compressed ? Gunzip(bytes, ok) : bytes;
    EXPECT_TRUE(ok);
    EXPECT_TRUE(text == expected) << "threads " << c.threads << " grain " << c.grain
                                  << (c.compressed ? " compressed" : " plain") << ": " << text.size() << " bytes";
  }
}

// A range whose making throws ends the ranges: the exception comes out once every thread has
// left, and no thread is left waiting for the parts that range would have freed.
TEST(TextOutThreads, ARangeThatThrowsEndsTheRanges) {
  TempDir dir;
  for (std::size_t failing : {std::size_t{0}, std::size_t{700}, std::size_t{1990}}) {
    TextOut out;
    ASSERT_TRUE(out.open(dir / "thrown.txt", false));
    EXPECT_THROW(out.ranges(2000, 10,
                            [&](std::size_t first, std::size_t end, TextOut& part) {
                              if (first == failing) throw std::runtime_error("range failed");
                              for (std::size_t r = first; r < end; ++r) part.lf(value_of(static_cast<int>(r))).end();
                            }),
                 std::runtime_error)
        << failing;
    out.close();
  }
  // Two files made together: the exception ends both, and neither writer is left waiting.
  for (std::size_t failing : {std::size_t{0}, std::size_t{990}}) {
    TextOut a, b;
    ASSERT_TRUE(a.open(dir / "a.txt", false));
    ASSERT_TRUE(b.open(dir / "b.txt", true));
    EXPECT_THROW(TextOut::ranges(a, b, 1000, 10,
                                 [&](std::size_t first, std::size_t end, TextOut& pa, TextOut& pb) {
                                   if (first == failing) throw std::runtime_error("range failed");
                                   for (std::size_t r = first; r < end; ++r) {
                                     pa.lf(value_of(static_cast<int>(r))).end();
                                     pb.d(static_cast<int>(r)).end();
                                   }
                                 }),
                 std::runtime_error)
        << failing;
    a.discard();
    b.discard();
  }
}

// Two files made together in one pass over the same rows: each gets its own rows in their order,
// after its text before them and before its text after them, whatever the threads, range sizes
// and compression; a file that is not open drops its rows and leaves the other's whole.
TEST(TextOutThreads, TwoFilesMadeTogetherComeOutInOrder) {
  TempDir dir;
  constexpr int kRows = 6000;
  std::string rows_a, rows_b;
  for (int i = 0; i < kRows; ++i) {
    rows_a += ValueText(value_of(i)) + " " + std::to_string(i) + "\r\n";
    if (i % 3 != 0) {  // the second file has no row for every third item
      rows_b += ValueText(-value_of(i + 7)) + "\r\n";
    }
  }
  struct Case {
    int threads;
    std::size_t grain;
    bool b_compressed, b_open;
  };
  for (const Case c : {Case{1, 150, false, true}, Case{0, 1, false, true}, Case{0, 20, false, true},
                       Case{0, 150, true, true}, Case{0, 2500, false, true}, Case{0, 150, false, false}}) {
    SCOPED_TRACE(testing::Message() << "threads " << c.threads << " grain " << c.grain
                                    << (c.b_compressed ? " compressed" : "") << (c.b_open ? "" : " not open"));
    TaskThreads use(c.threads);
    TextOut a, b;
    ASSERT_TRUE(a.open(dir / "a.txt", false));
    if (c.b_open) {
      ASSERT_TRUE(b.open(dir / "b.txt", c.b_compressed));
    }
    a.line("A before");
    b.line("B before");
    TextOut::ranges(a, b, kRows, c.grain, [](std::size_t first, std::size_t end, TextOut& pa, TextOut& pb) {
      for (std::size_t r = first; r < end; ++r) {
        const int i = static_cast<int>(r);
        pa.lf(value_of(i)).blank().d(i).end();
        if (i % 3 != 0) pb.lf(-value_of(i + 7)).end();
      }
    });
    a.line("A after");
    b.line("B after");
    EXPECT_TRUE(a.close());
    EXPECT_EQ(b.close(), c.b_open);
    EXPECT_TRUE(ReadAll(dir / "a.txt") == "A before\r\n" + rows_a + "A after\r\n");
    if (c.b_open) {
      bool ok = true;
      const std::string bytes = ReadAll(dir / "b.txt");
      EXPECT_TRUE((c.b_compressed ? Gunzip(bytes, ok) : bytes) == "B before\r\n" + rows_b + "B after\r\n");
      EXPECT_TRUE(ok);
    }
    std::filesystem::remove(dir / "b.txt");
  }
}

// Parts far larger than the rows above: the ranges made while the first one is slow fill the
// room ahead of the writers, the others wait for them to write, and everything still comes out
// whole and in order, in one file and in two made together.
TEST(TextOutThreads, LargePartsMadeAheadOfASlowRangeComeOutInOrder) {
  TempDir dir;
  constexpr std::size_t kRanges = 40, kLine = 1000, kLines = 600;  // about 24 MB a file
  auto line_of = [](std::size_t k, std::size_t j) {
    return std::to_string(k) + ":" + std::to_string(j) + std::string(kLine, static_cast<char>('a' + (k + j) % 26));
  };
  std::string expected;
  for (std::size_t k = 0; k < kRanges; ++k)
    for (std::size_t j = 0; j < kLines; ++j) expected += line_of(k, j) + "\r\n";
  auto make = [&](std::size_t first, TextOut& part) {
    // The first range is the slow one; later a slow range now and then.
    if (first == 0 || first % 13 == 5) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (std::size_t j = 0; j < kLines; ++j) part.line(line_of(first, j));
  };
  oxu::set_task_threads(0);
  TextOut a, b;
  ASSERT_TRUE(a.open(dir / "a.txt", false));
  a.ranges(kRanges, 1, [&](std::size_t first, std::size_t, TextOut& part) { make(first, part); });
  EXPECT_TRUE(a.close());
  EXPECT_TRUE(ReadAll(dir / "a.txt") == expected);
  ASSERT_TRUE(a.open(dir / "a.txt", false));
  ASSERT_TRUE(b.open(dir / "b.txt", false));
  TextOut::ranges(a, b, kRanges, 1, [&](std::size_t first, std::size_t, TextOut& pa, TextOut& pb) {
    make(first, pa);
    make(first, pb);
  });
  EXPECT_TRUE(a.close());
  EXPECT_TRUE(b.close());
  EXPECT_TRUE(ReadAll(dir / "a.txt") == expected);
  EXPECT_TRUE(ReadAll(dir / "b.txt") == expected);
}

// While the range a writer is to write next is slow, the writer makes later ranges itself: with
// two task threads the caller alone makes ranges on the task side, so a range made on any other
// thread was made by a writer. Those ranges come out in their places, one that throws there ends
// the ranges as on a task thread, and both hold for two files made together.
TEST(TextOutThreads, RangesMadeByAWaitingWriter) {
  TempDir dir;
  TaskThreads two(2);
  constexpr std::size_t kRows = 4000, kGrain = 20;
  std::string expected;
  for (std::size_t r = 0; r < kRows; ++r) expected += std::to_string(r) + std::string(100, 'w') + "\r\n";
  const std::thread::id caller = std::this_thread::get_id();
  for (const bool pair : {false, true}) {
    for (const bool throwing : {false, true}) {
      std::atomic<int> byWriter{0};
      auto make = [&](std::size_t first, std::size_t end, TextOut& part) {
        if (std::this_thread::get_id() != caller) {
          ++byWriter;
          if (throwing) throw std::runtime_error("range failed");
        } else if (first == 0) {
          // The first range is slow: it ends once a writer has made a range (or after ten seconds).
          for (int k = 0; k < 10000 && byWriter.load() == 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::size_t r = first; r < end; ++r) part.line(std::to_string(r) + std::string(100, 'w'));
      };
      TextOut a, b;
      ASSERT_TRUE(a.open(dir / "a.txt", false));
      ASSERT_TRUE(b.open(dir / "b.txt", false));
      auto run = [&] {
        if (!pair) {
          a.ranges(kRows, kGrain, make);
          return;
        }
        TextOut::ranges(a, b, kRows, kGrain, [&](std::size_t first, std::size_t end, TextOut& pa, TextOut& pb) {
          make(first, end, pa);
          for (std::size_t r = first; r < end; ++r) pb.line(std::to_string(r) + std::string(100, 'w'));
        });
      };
      if (throwing) {
        EXPECT_THROW(run(), std::runtime_error) << (pair ? "two files" : "one file");
        a.discard();
        b.discard();
        continue;
      }
      run();
      EXPECT_GT(byWriter.load(), 0) << (pair ? "two files" : "one file");
      EXPECT_TRUE(a.close());
      EXPECT_TRUE(b.close());
      EXPECT_TRUE(ReadAll(dir / "a.txt") == expected) << (pair ? "two files" : "one file");
      if (pair) {
        EXPECT_TRUE(ReadAll(dir / "b.txt") == expected);
      }
    }
  }
}

// Two files whose ranges share their parts: the second is made while the first one's last parts
// are still being written, after ranges of the first that threw, and both come out whole.
TEST(TextOutThreads, FilesSharingTheirPartsComeOutWhole) {
  TempDir dir;
  oxu::set_task_threads(0);
  constexpr std::size_t kRows = 6000;
  std::string expected;
  for (std::size_t r = 0; r < kRows; ++r) expected += std::to_string(r) + std::string(200, 'y') + "\r\n";
  auto make = [](std::size_t first, std::size_t end, TextOut& part) {
    for (std::size_t r = first; r < end; ++r) part.line(std::to_string(r) + std::string(200, 'y'));
  };
  TextOut a, b;
  b.share_parts(a);
  ASSERT_TRUE(a.open(dir / "a.txt", false));
  EXPECT_THROW(a.ranges(kRows, 50,
                        [&](std::size_t first, std::size_t end, TextOut& part) {
                          if (first == 1000) throw std::runtime_error("range failed");
                          make(first, end, part);
                        }),
               std::runtime_error);
  ASSERT_TRUE(a.open(dir / "a.txt", false));
  a.ranges(kRows, 50, make);
  a.close_later();
  ASSERT_TRUE(b.open(dir / "b.txt", false));
  b.ranges(kRows, 50, make);
  EXPECT_TRUE(a.wait_closed());
  EXPECT_TRUE(b.close());
  EXPECT_TRUE(ReadAll(dir / "a.txt") == expected);
  EXPECT_TRUE(ReadAll(dir / "b.txt") == expected);
}

TEST(TextOutThreads, ReopeningAndWritingTwoFilesAtOnce) {
  TempDir dir;
  Threads use(2);
  TextOut a, b;
  // One stream reopened while its threads still run; a second one written between its lines.
  ASSERT_TRUE(a.open(dir / "a.txt", false));
  write_rows(a, 8000, false);
  ASSERT_TRUE(a.open(dir / "a.txt", false));
  ASSERT_TRUE(b.open(dir / "b.txt", true));
  for (int r = 0; r < 12000; ++r) {
    a.lf(value_of(r)).blank().lf(r * 0.5).blank().d(r).blank().lf(-value_of(r + 1)).end();
    b.lf(value_of(r)).blank().lf(r * 0.5).blank().d(r).blank().lf(-value_of(r + 1)).end();
  }
  EXPECT_TRUE(a.close());
  EXPECT_TRUE(b.close());
  EXPECT_FALSE(a.failed());
  std::string expected = expected_rows(12000, false);
  expected.erase(0, expected.find('\n') + 1);  // no comment line
  for (std::size_t at; (at = expected.find("STEP ")) != std::string::npos;)
    expected.erase(at, expected.find('\n', at) + 1 - at);
  EXPECT_TRUE(ReadAll(dir / "a.txt") == expected);
  bool ok = false;
  EXPECT_TRUE(Gunzip(ReadAll(dir / "b.txt"), ok) == expected);
  EXPECT_TRUE(ok);
}

TEST(TextOutThreads, AFullDiskIsReportedAfterClosing) {
  // The disk fills after a few bytes: the file fails, and it is removed on closing. Plain, and
  // compressed in one piece or in many on several threads.
  NoLimit reset;
  TempDir dir;
  const std::string path = dir / "full.txt";
  for (bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "compressed" : "plain");
    for (int threads : {0, 2}) {
      Threads use(threads);
      oxu::formats::set_compress_threads(threads + 1);
      TextOut out;
      ASSERT_TRUE(out.open(path, packed));
      oxu::formats::set_write_limit(100);
      write_rows(out, packed ? 120000 : 12000, false);
      EXPECT_FALSE(out.close());
      oxu::formats::set_write_limit(-1);
      oxu::formats::set_compress_threads(0);
      EXPECT_TRUE(out.failed()) << "threads " << threads;
      EXPECT_NE(out.error().find("No space left on device"), std::string::npos) << out.error();
    }
    // A line short enough to stay buffered until the file is closed.
    TextOut small;
    ASSERT_TRUE(small.open(path, packed));
    oxu::formats::set_write_limit(3);
    small.line("one line");
    EXPECT_FALSE(small.close());
    oxu::formats::set_write_limit(-1);
    EXPECT_TRUE(small.failed());
    // Ranges written by the task threads.
    TextOut out;
    ASSERT_TRUE(out.open(path, packed));
    oxu::formats::set_write_limit(1000);
    out.ranges(20000, 500, [](std::size_t first, std::size_t end, TextOut& part) {
      for (std::size_t r = first; r < end; ++r) part.lf(value_of(static_cast<int>(r))).end();
    });
    EXPECT_FALSE(out.close());
    oxu::formats::set_write_limit(-1);
    EXPECT_TRUE(out.failed());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // Two files made together: both fail, and neither is left.
    TextOut a, b;
    ASSERT_TRUE(a.open(dir / "a.txt", false));
    ASSERT_TRUE(b.open(path, packed));
    oxu::formats::set_write_limit(1000);
    TextOut::ranges(a, b, 20000, 500, [](std::size_t first, std::size_t end, TextOut& pa, TextOut& pb) {
      for (std::size_t r = first; r < end; ++r) {
        pa.d(static_cast<int>(r)).end();
        pb.lf(value_of(static_cast<int>(r))).end();
      }
    });
    EXPECT_FALSE(a.close());
    EXPECT_FALSE(b.close());
    oxu::formats::set_write_limit(-1);
    EXPECT_TRUE(a.failed());
    EXPECT_TRUE(b.failed());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

// A file closed at a mark holds the text written up to that mark, plain or as one whole gzip
// member, whatever was written after it: rows written through the worker threads and rows made in
// ranges, a disk that fills after the mark (the failure of what follows is forgotten, and the
// bytes it took are free again), before it (the file is closed at the last mark whose text was
// written whole), or not at all (a file closed at its last mark is closed as it stands).
TEST(TextOutThreads, ClosedAtAMark) {
  NoLimit reset;
  TempDir dir;
  const std::string path = dir / "marked.txt";
  const std::string a = expected_rows(9000, false);
  std::string b;
  for (int r = 0; r < 5000; ++r) b += std::to_string(r) + "\r\n";
  // Writes rows, mark 1, ranges, mark 2, then more rows (mark 0 stands at the start).
  auto write = [&](TextOut& out) {
    EXPECT_EQ(out.mark(), 0u);
    write_rows(out, 9000, false);
    EXPECT_EQ(out.mark(), 1u);
    out.ranges(5000, 300, [](std::size_t first, std::size_t end, TextOut& part) {
      for (std::size_t r = first; r < end; ++r) part.d(static_cast<int>(r)).end();
    });
    EXPECT_EQ(out.mark(), 2u);
    write_rows(out, 9000, false);
  };
  const std::string upTo[] = {"", a, a + b};
  for (bool packed : {false, true}) {
    for (int threads : {0, 2}) {
      SCOPED_TRACE(std::string(packed ? "compressed" : "plain") + ", threads " + std::to_string(threads));
      Threads use(threads);
      oxu::formats::set_compress_threads(threads + 1);
      auto text = [&] {
        bool ok = false;
        const std::string bytes = ReadAll(path);
        const std::string t = packed ? Gunzip(bytes, ok) : bytes;
        EXPECT_TRUE(ok || !packed);
        return t;
      };
      // With room: the file closed at mark 2; then a disk that fills a little after mark 2, or
      // soon after mark 0.
      TextOut out;
      ASSERT_TRUE(out.open(path, packed));
      write(out);
      EXPECT_EQ(out.close_at(2), 2);
      EXPECT_TRUE(text() == upTo[2]);
      const long long atMark2 = static_cast<long long>(ReadAll(path).size()) - (packed ? 10 : 0);
      for (const auto& [room, kept] : {std::pair<long long, long long>{atMark2 + 20, 2}, {50, 0}}) {
        SCOPED_TRACE("room " + std::to_string(room));
        TextOut full;
        ASSERT_TRUE(full.open(path, packed));
        oxu::formats::set_write_limit(room);
        write(full);
        EXPECT_EQ(full.close_at(2), kept);
        oxu::formats::set_write_limit(-1);
        EXPECT_TRUE(text() == upTo[kept]);
        // (What follows mark 2 may not have been written, and failed, when the file was closed.)
        if (kept < 2) {
          EXPECT_NE(full.error().find(std::strerror(ENOSPC)), std::string::npos) << full.error();
        }
      }
      // The bytes of the text cut off are free again.
      oxu::formats::set_write_limit(atMark2 + 100);
      {
        TextOut cut;
        ASSERT_TRUE(cut.open(path, packed));
        write(cut);
        EXPECT_EQ(cut.close_at(2), 2);
      }
      TextOut again;
      ASSERT_TRUE(again.open(dir / "again.txt", false));
      again.bytes(std::string(80, 'x'));
      EXPECT_TRUE(again.close());
      oxu::formats::set_write_limit(-1);
      // Nothing after the last mark: closed as it stands.
      TextOut last;
      ASSERT_TRUE(last.open(path, packed));
      last.mark();
      write_rows(last, 9000, false);
      EXPECT_EQ(last.close_at(last.mark()), 1);
      EXPECT_TRUE(text() == a);
    }
  }
}
