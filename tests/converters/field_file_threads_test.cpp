// The field-file writers and the side files through TextOut on every thread: the bytes are those
// of a run on one thread (which formats every number on the writing thread, as the writers always
// did), plain and compressed, and a write that fails cuts the file back to a whole step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "converters/GzipMember.h"
#include "converters/formats/FieldFile.h"
#include "converters/formats/SideFiles.h"
#include "converters/formats/StagedFile.h"
#include "foundation/ParallelTasks.h"
#include "foundation/TempDir.h"

namespace {

using oxu::formats::FieldFileWriter;
using oxu::formats::TextOut;

// One thread (the writing thread makes and formats everything), or every thread there is.
struct Threads {
  explicit Threads(bool one) {
    oxu::set_task_threads(one ? 1 : 0);
    oxu::formats::set_format_threads(one ? 0 : -1);
  }
  ~Threads() {
    oxu::set_task_threads(0);
    oxu::formats::set_format_threads(-1);
    oxu::formats::set_write_limit(-1);
  }
};

// Mostly ordinary heads and flows, now and then a huge, tiny, negative or special value.
double value_of(std::size_t i) {
  switch (i % 97) {
    case 5: return 1e300;
    case 11: return -std::numeric_limits<double>::infinity();
    case 17: return std::numeric_limits<double>::quiet_NaN();
    case 23: return -0.0000005;
    case 41: return 9007199254740993.0;
    default: return (static_cast<double>(i % 4001) - 2000.0) * 0.0371 + 1.0 / static_cast<double>(i + 3);
  }
}

std::vector<double> values(std::size_t n, std::size_t salt) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = value_of(i * 7 + salt);
  return v;
}

struct Data {
  static constexpr int kNodes = 60000, kCells = 30000;
  std::vector<double> heads = values(kNodes, 1), cells = values(6 * kCells, 2), xyz = values(3 * kNodes, 3);
  std::vector<int> materials, connect;
  std::vector<unsigned char> active;
  Data() {
    for (int c = 0; c < kCells; ++c) {
      materials.push_back(c % 9 - 2);
      active.push_back(c % 13 == 4 ? 0 : 1);
      for (int k = 0; k < 8; ++k) connect.push_back((c * 8 + k * 3) % kNodes - (c % 1000 == 0 ? 1 : 0));
    }
  }
  oxu::formats::ModflowStepFile modflow(bool allColumns) const {
    oxu::formats::ModflowStepFile f;
    f.units = "ft";
    f.porosityName = "MOD_t.por";
    f.nnodes = kNodes;
    f.activePerLayer = {kCells / 3, kCells - kCells / 3};
    f.nodeHeads = heads;
    f.cellValues = cells;
    f.materials = materials;
    f.ncells = kCells;
    if (!allColumns) f.ccfCells = f.elevTop = f.material = false;
    return f;
  }
  oxu::formats::Mt3dStepFile mt3d() const {
    oxu::formats::Mt3dStepFile f;
    f.nnodes = kNodes / 2;
    f.species = 2;
    f.xyzName = "t.xyz";
    f.connName = "t.conn";
    f.activePerLayer = {kCells};
    f.nodeValues = heads;
    f.nodeRowCount = kNodes / 2 + 3;  // the last rows lack values: empty lines
    f.cellValues = std::span<const double>(cells).first(2 * kCells);
    f.cellActive = active;
    return f;
  }
};

const Data& data() {
  static const Data d;
  return d;
}

// What a writer puts in one file.
using Writer = std::function<void(FieldFileWriter&)>;

std::string written(const TempDir& dir, const Writer& write, bool compressed) {
  const std::string path = dir / (compressed ? "t.efz" : "t.eff");
  FieldFileWriter out;
  EXPECT_TRUE(out.open(path, compressed));
  write(out);
  EXPECT_TRUE(out.close());
  return ReadBytes(path);
}

TEST(FieldFileThreads, EveryWriterWritesTheBytesOfOneThread) {
  TempDir dir;
  const Data& d = data();
  const struct {
    const char* name;
    Writer write;
  } writers[] = {
      {"modflow step", [&](FieldFileWriter& o) { write_modflow_step(o, d.modflow(true)); }},
      {"modflow step, some columns", [&](FieldFileWriter& o) { write_modflow_step(o, d.modflow(false)); }},
      {"mt3d step", [&](FieldFileWriter& o) { write_mt3d_step(o, d.mt3d()); }},
      {"node coordinates", [&](FieldFileWriter& o) { write_node_coordinates(o, "# nodes", d.xyz, true); }},
      {"node values", [&](FieldFileWriter& o) { write_value_file(o, "# values", d.heads); }},
      {"cell values", [&](FieldFileWriter& o) { write_value_file(o, "# materials", d.materials); }},
      {"connectivity",
       [&](FieldFileWriter& o) {
         write_connectivity(o, "# conn", d.connect, 8, oxu::formats::ConnRow::BlankAfterEach);
       }},
      {"flow data",
       [&](FieldFileWriter& o) {
         write_flow_step(o, false, "1/1/2000");
         for (std::size_t i = 0; i + 4 <= d.xyz.size(); i += 4)
           write_flow_row(o, d.xyz[i], d.xyz[i + 1], d.xyz[i + 2], std::span<const double>(d.xyz).subspan(i + 3, 1),
                          i % 8 == 0 ? " 6.0" : "");
       }},
  };
  for (const auto& w : writers)
    for (const bool compressed : {false, true}) {
      std::string one, every;
      {
        Threads t(true);
        one = written(dir, w.write, compressed);
      }
      {
        Threads t(false);
        every = written(dir, w.write, compressed);
      }
      if (!compressed) {
        ASSERT_GT(one.size(), 50000u) << w.name;  // many ranges
      }
      EXPECT_TRUE(one == every) << w.name << (compressed ? " compressed" : " plain") << ": " << one.size() << " and "
                                << every.size() << " bytes";
      if (compressed) {
        bool ok = true;
        EXPECT_GT(Gunzip(one, ok).size(), one.size()) << w.name;
        EXPECT_TRUE(ok) << w.name;
      }
    }
}

// Steps written one after the other, each ended by a mark; the disk fills in the middle of the
// second (while the steps before it may still be being written): the file is cut back to the end
// of the first step, the one whole step, and reads as the first step of a run on one thread.
TEST(FieldFileThreads, AFailedStepIsCutBackToTheStepsBefore) {
  TempDir dir;
  const Data& d = data();
  auto step = [&](FieldFileWriter& o, int s) {
    if (s % 2 == 0)
      write_modflow_step(o, d.modflow(s == 0));
    else
      write_mt3d_step(o, d.mt3d());
  };
  for (const bool compressed : {false, true}) {
    std::string firstStep, twoSteps;
    {
      Threads t(true);
      firstStep = written(dir, [&](FieldFileWriter& o) { step(o, 0); }, compressed);
      twoSteps = written(dir, [&](FieldFileWriter& o) { step(o, 0), step(o, 1); }, compressed);
    }
    for (const bool one : {true, false}) {
      Threads t(one);
      const std::string path = dir / "cut.eff";
      FieldFileWriter out;
      ASSERT_TRUE(out.open(path, compressed));
      // The limit falls a little into the second step, whatever the compression.
      oxu::formats::set_write_limit(static_cast<long long>(firstStep.size() + (twoSteps.size() - firstStep.size()) / 3));
      step(out, 0);
      const std::size_t first = out.mark();
      step(out, 1);
      out.mark();
      step(out, 2);
      const std::size_t last = out.mark();
      EXPECT_EQ(out.close_at(last), static_cast<long long>(first)) << (one ? "one thread" : "threads");
      oxu::formats::set_write_limit(-1);
      const std::string bytes = ReadBytes(path);
      if (compressed) {
        bool ok = true, okFirst = true;
        EXPECT_TRUE(Gunzip(bytes, ok) == Gunzip(firstStep, okFirst)) << (one ? "one thread" : "threads");
        EXPECT_TRUE(ok && okFirst);
      } else {
        EXPECT_TRUE(bytes == firstStep) << (one ? "one thread" : "threads") << ": " << bytes.size() << " bytes";
      }
    }
  }
}

}  // namespace
