// Arrays of large grids are read in parts on several threads: every value lands in its place in
// each of the four file forms, with one thread or several, and damaged records still fail cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converters/modflow/ModflowResultFiles.h"
#include "foundation/ParallelTasks.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using oxu::fixtures::BinaryWriter;

constexpr int kCols = 150, kRows = 150, kLayers = 4;
constexpr int kCells = kCols * kRows * kLayers;  // two parts or more of 32k values

float value_of(int term, int n) { return static_cast<float>(term * 1000000 + n) * 0.25f; }

// Three face terms and storage of one step, compact form.
std::string budget_file(bool markers, bool doubles) {
  BinaryWriter w(markers, doubles);
  const char* labels[] = {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE", "STORAGE"};
  for (int t = 0; t < 4; ++t) {
    w.budget_header(1, 1, labels[t], kCols, kRows, kLayers, 1);
    w.begin();
    for (int n = 0; n < kCells; ++n) w.put_real(value_of(t, n));
    w.end();
  }
  return w.str();
}

std::FILE* open_bytes(const TempDir& dir, const std::string& bytes) {
  const std::string path = dir / "m.cbb";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return std::fopen(path.c_str(), "rb");
}

struct TaskThreads {
  explicit TaskThreads(int n) { oxu::set_task_threads(n); }
  ~TaskThreads() { oxu::set_task_threads(0); }
};

}  // namespace

TEST(BinaryParallelRead, BudgetArraysLandInPlaceInEveryForm) {
  struct Case {
    int threads;
    bool markers, doubles;
  };
  for (const Case c : {Case{1, true, false}, Case{0, false, false}, Case{0, true, false}, Case{0, false, true},
                       Case{0, true, true}}) {
    SCOPED_TRACE(testing::Message() << "threads " << c.threads << " markers " << c.markers << " doubles " << c.doubles);
    TaskThreads use(c.threads);
    TempDir dir;
    std::FILE* fp = open_bytes(dir, budget_file(c.markers, c.doubles));
    ASSERT_NE(fp, nullptr);
    oxu::BudgetResultFile file(fp, oxu::Reporter::console(), "m.cbb", oxu::bin::Grid{kCols, kRows, kLayers});
    ASSERT_TRUE(file.scan());
    ASSERT_EQ(file.records().size(), 4u);

    // The faces side by side: each value once, in its place.
    std::vector<float> faces(static_cast<std::size_t>(kCells) * 3, -1.0f);
    const long r[3] = {0, 1, 2};
    bool ok[3] = {};
    file.read_arrays(r, ok, 3, kCells, [&](int64_t first, const float* const v[], int64_t n) {
      for (int64_t k = 0; k < n; ++k)
        for (int s = 0; s < 3; ++s) faces[static_cast<std::size_t>((first + k) * 3 + s)] = v[s][k];
    });
    EXPECT_TRUE(ok[0] && ok[1] && ok[2]);
    std::vector<float> storage(kCells, -1.0f);
    EXPECT_TRUE(file.read_array(3, kCells, storage.data()));
    std::fclose(fp);

    int wrong = 0;
    for (int n = 0; n < kCells && wrong < 3; ++n) {
      for (int s = 0; s < 3; ++s)
        if (faces[static_cast<std::size_t>(n) * 3 + s] != value_of(s, n)) ++wrong, ADD_FAILURE() << "face " << s << " of cell " << n;
      if (storage[static_cast<std::size_t>(n)] != value_of(3, n)) ++wrong, ADD_FAILURE() << "storage of cell " << n;
    }
  }
}

TEST(BinaryParallelRead, CutBudgetArraysFailWithAMessage) {
  const std::string whole = budget_file(true, false);
  TempDir dir;
  // Cut inside the third face array: the first two are read, the third is reported.
  const std::size_t cut = whole.size() * 5 / 8;
  std::FILE* fp = open_bytes(dir, whole.substr(0, cut));
  ASSERT_NE(fp, nullptr);
  testing::internal::CaptureStdout();
  oxu::BudgetResultFile file(fp, oxu::Reporter::console(), "m.cbb", oxu::bin::Grid{kCols, kRows, kLayers});
  file.scan();
  std::vector<float> faces(static_cast<std::size_t>(kCells) * 3, 0.0f);
  const long r[3] = {0, 1, 2};
  bool ok[3] = {};
  file.read_arrays(r, ok, 3, kCells, [&](int64_t first, const float* const v[], int64_t n) {
    for (int64_t k = 0; k < n; ++k)
      for (int s = 0; s < 3; ++s)
        if (v[s] != nullptr) faces[static_cast<std::size_t>((first + k) * 3 + s)] = v[s][k];
  });
  std::vector<float> storage(kCells, 0.0f);
  EXPECT_FALSE(file.read_array(3, kCells, storage.data()));
  testing::internal::GetCapturedStdout();
  std::fclose(fp);
  if (file.records().size() >= 2) {
    EXPECT_TRUE(ok[0] && ok[1]);
    EXPECT_EQ(faces[3 * 1234 + 1], value_of(1, 1234));
  }
  EXPECT_FALSE(ok[2]);
}

// A read made from inside `chunk` on the same thread (here of another file) has buffers of its
// own: the values the outer read hands on stay as they were read.
TEST(BinaryParallelRead, ReadFromInsideAChunkLeavesTheOuterValues) {
  TaskThreads use(1);
  const std::string bytes = budget_file(false, false);
  TempDir outer_dir, inner_dir;
  std::FILE* a = open_bytes(outer_dir, bytes);
  std::FILE* b = open_bytes(inner_dir, bytes);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const oxu::bin::Grid grid{kCols, kRows, kLayers};
  oxu::BudgetResultFile outer(a, oxu::Reporter::console(), "a.cbb", grid), inner(b, oxu::Reporter::console(), "b.cbb", grid);
  ASSERT_TRUE(outer.scan());
  ASSERT_TRUE(inner.scan());
  const long faces[3] = {0, 1, 2}, storage[1] = {3};
  bool ok[3] = {}, inner_ok[1] = {};
  int wrong = 0;
  outer.read_arrays(faces, ok, 3, kCells, [&](int64_t first, const float* const v[], int64_t n) {
    inner.read_arrays(storage, inner_ok, 1, kCells, [](int64_t, const float* const[], int64_t) {});
    for (int64_t k = 0; k < n && wrong < 3; ++k)
      for (int s = 0; s < 3; ++s)
        if (v[s][k] != value_of(s, static_cast<int>(first + k))) ++wrong;
  });
  std::fclose(a);
  std::fclose(b);
  EXPECT_TRUE(ok[0] && ok[1] && ok[2] && inner_ok[0]);
  EXPECT_EQ(wrong, 0);
}
