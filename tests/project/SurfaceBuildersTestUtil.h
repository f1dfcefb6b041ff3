// Test helpers of the grid, TIN and scatter builders: a converter writing into a temporary
// folder, data sets made in memory, and output files read back as lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"

inline std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The lines of a file whose every line ends in CR LF; {"(not CR LF)"} when one does not.
inline std::vector<std::string> LinesOf(const std::string& bytes) {
  if (!AllCrLf(bytes) || (!bytes.empty() && bytes.back() != '\n')) return {"(not CR LF)"};
  return Lines(bytes);
}

struct SurfaceProject {
  TempDir dir;
  GMStoOXU c;
  SurfaceProject() {
    c.set_destination(dir.path().c_str());
    c.compress = false;
  }
  std::string in(const std::string& name) const { return dir / name; }
  // An input file of the project, written as given.
  std::string input(const std::string& name, const std::string& text) const {
    WriteBytes(dir / name, text);
    return dir / name;
  }
  // The lines of an output file (its name as on disk, below the destination).
  std::vector<std::string> lines(const std::string& name) const { return LinesOf(ReadAll(dir / name)); }
  bool exists(const std::string& name) const { return std::ifstream(dir / name).good(); }

  // A data set of one time step at time 0 holding the values (one component each); with
  // `steps` false it has no time step at all.
  oxu::GMSDataSet* data_set(const char* name, int type, int id, const std::vector<double>& values,
                            bool steps = true, bool actts = false) {
    oxu::GMSDataSet* s = c.new_dataset();
    s->set_name(name);
    s->object_type = type;
    s->object_id = id;
    s->num_values = static_cast<int>(values.size());
    s->has_activity = actts;
    if (steps) {
      oxu::TimeStep* t = s->add_time_step(0.0);
      t->append_components(values.data(), values.size());
    }
    return s;
  }
};

// A builder's outcome; a folder it converted with success is whole.
inline bool Whole(const SurfaceProject& p, bool converted) {
  if (converted) ExpectWholeFolder(p.dir.path());
  return converted;
}

// An HDF5 project file in the folder, converted through the project's HDF5 walk.
struct H5Project {
  SurfaceProject p;
  std::string file = p.dir / "site.gpr";
  void convert() {
    p.c.project_file.SetFile(file.c_str());
    EXPECT_TRUE(p.c.parse_header());
    if (p.c.last_status == GMSTOOXU_SUCCEEDED) ExpectWholeFolder(p.dir.path());
  }
};

// Lines [first, first + n) of a list.
inline std::vector<std::string> Slice(const std::vector<std::string>& lines, std::size_t first, std::size_t n) {
  if (first >= lines.size()) return {};
  return std::vector<std::string>(lines.begin() + static_cast<long>(first),
                                  lines.begin() + static_cast<long>(std::min(lines.size(), first + n)));
}

// The one error: `start`, then (when `end` is given) the folder of the inputs and `end`.
inline void ExpectOneError(const HookCapture& hooks, const std::string& start, const std::string& end) {
  ASSERT_EQ(hooks.errors().size(), 1u) << ::testing::PrintToString(hooks.errors());
  const std::string& e = hooks.errors()[0];
  if (end.empty()) {
    EXPECT_EQ(e, start);
    return;
  }
  EXPECT_EQ(e.rfind(start, 0), 0u) << e;
  EXPECT_TRUE(e.size() >= end.size() && e.compare(e.size() - end.size(), end.size(), end) == 0) << e;
}
