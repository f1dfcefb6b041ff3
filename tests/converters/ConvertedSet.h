// Test helper: what a conversion that failed part-way left in its destination, held against the
// complete set a conversion with room enough writes. Shared by the full-disk and the write-fault
// tests of both roads (the project converter and the converter classes).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "converters/GzipMember.h"
#include "converters/formats/StagedFile.h"
#include "project/ProjectTestUtil.h"

namespace convertedset {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// The regular files below a folder, by relative path.
inline Files FilesBelow(const std::string& folder) {
  Files files;
  if (!fs::exists(folder)) return files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadAll(e.path().string());
  return files;
}

inline bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A time-control or flow-data file: one a failure cuts back to the steps it holds whole.
inline bool CutAtSteps(const std::string& file) {
  return EndsWith(file, ".tcf") || EndsWith(file, "flow_data.dwr") || EndsWith(file, "flow_data.dwz");
}

// The step files (relative paths, lower case as on disk) a time-control file in `folder` names.
inline std::set<std::string> Named(const std::string& folder, const std::string& tcf) {
  std::set<std::string> names;
  for (const std::string& line : Lines(tcf)) {
    const std::size_t a = line.find(", "), b = line.rfind(", ");
    if (a == std::string::npos || a == b) continue;
    std::string name = line.substr(a + 2, b - a - 2);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    names.insert(folder + name);
  }
  return names;
}

// The text of the first `steps` steps of a flow-data file's whole text: what stands before its
// step line number steps + 1 (the header included).
inline std::string FlowHead(const std::string& whole, std::size_t steps) {
  std::size_t cut = std::string::npos;
  for (std::size_t n = 0; n <= steps; ++n) cut = whole.find("DATE ", cut + 1);
  return whole.substr(0, cut);
}

// Checks what a conversion stopped by a failure left, against the complete set:
// - a time-control file names exactly the step files that stand beside it (so never a missing
//   one), with lines of the complete file in their order;
// - a flow-data file is a whole stream (a compressed one one whole gzip member) holding the head
//   of the complete one, at a step boundary; beside a time-control file that names steps it
//   stands and holds exactly their blocks;
// - every other file is whole (or, with `prefixesToo`, the start of its whole form), and no
//   temporary file is left.
// The steps named.
inline std::size_t CheckLeft(Files left, const Files& complete, bool prefixesToo = false) {
  const Files original = left;
  std::size_t named = 0;
  std::map<std::string, std::size_t> namedIn;  // folder -> steps its time-control file names
  for (const auto& [tcf, text] : original) {
    if (!EndsWith(tcf, ".tcf")) continue;
    const std::string folder = tcf.substr(0, tcf.find_last_of('/') + 1);
    std::set<std::string> steps;
    for (const auto& [name, bytes] : original)
      if (name.rfind(folder, 0) == 0 && name.find('/', folder.size()) == std::string::npos &&
          (EndsWith(name, ".eff") || EndsWith(name, ".efz")))
        steps.insert(name);
    const std::set<std::string> listed = Named(folder, text);
    EXPECT_EQ(listed, steps) << tcf;
    named += listed.size();
    namedIn[folder] = listed.size();
    EXPECT_TRUE(complete.count(tcf) != 0) << tcf;
    if (complete.count(tcf) == 0) continue;
    const std::vector<std::string> all = Lines(complete.at(tcf)), kept = Lines(text);
    auto from = all.begin();
    for (const std::string& line : kept) {
      from = std::find(from, all.end(), line);
      EXPECT_TRUE(from != all.end()) << tcf << ": " << line;
      if (from != all.end()) ++from;
    }
    left.erase(tcf);
  }
  for (const auto& [name, whole] : complete) {
    if (!EndsWith(name, "flow_data.dwr") && !EndsWith(name, "flow_data.dwz")) continue;
    const std::string folder = name.substr(0, name.find_last_of('/') + 1);
    const auto tcfSteps = namedIn.find(folder);
    const bool stands = left.count(name) != 0;
    if (tcfSteps != namedIn.end() && tcfSteps->second > 0) {
      EXPECT_TRUE(stands) << name << " is missing, and the time-control file names " << tcfSteps->second << " steps";
    }
    if (!stands) continue;
    bool ok = true;
    const bool packed = EndsWith(name, "dwz");
    const std::string all = packed ? Gunzip(whole, ok) : whole;
    const std::string have = packed ? Gunzip(left.at(name), ok) : left.at(name);
    EXPECT_TRUE(ok) << name << " is no whole gzip member";
    if (tcfSteps != namedIn.end()) {
      EXPECT_TRUE(have == FlowHead(all, tcfSteps->second)) << name << ": " << have.size() << " bytes of " << all.size();
    } else {
      // Without its time-control file: the head of the whole at some step.
      bool atStep = false;
      for (std::size_t n = 0; !atStep && n <= all.size(); ++n) {
        const std::string head = FlowHead(all, n);
        atStep = have == head;
        if (head.size() == all.size()) break;
      }
      EXPECT_TRUE(atStep) << name << ": " << have.size() << " bytes of " << all.size() << ", at no step";
    }
    left.erase(name);
  }
  for (const auto& [name, bytes] : left) {
    EXPECT_FALSE(oxu::formats::is_staged_name(fs::path(name).filename().string())) << name;
    EXPECT_TRUE(complete.count(name) != 0 &&
                (complete.at(name) == bytes || (prefixesToo && complete.at(name).rfind(bytes, 0) == 0)))
        << "not whole: " << name;
  }
  return named;
}

// A test fault of the staged writer set for the life of the object.
struct Fault {
  explicit Fault(const oxu::formats::StagedFault& f) { oxu::formats::set_staged_fault(f); }
  ~Fault() { oxu::formats::set_staged_fault({}); }
  Fault(const Fault&) = delete;
  Fault& operator=(const Fault&) = delete;
};

// The four faults of a file of `size` bytes: its first bytes, its last bytes, its close and its
// rename, with the reason each is reported with.
struct FaultKind {
  const char* what;
  int reason;
  oxu::formats::StagedFault fault(const std::string& name, std::size_t size) const {
    oxu::formats::StagedFault f;
    f.name = name;
    const std::string kind = what;
    if (kind == "first bytes") f.failAt = 0;
    if (kind == "last bytes") f.failAt = size > 0 ? static_cast<long long>(size) - 1 : 0;
    f.failClose = kind == "close";
    f.failRename = kind == "rename";
    return f;
  }
};
inline const FaultKind kFaultKinds[] = {
    {"first bytes", ENOSPC}, {"last bytes", ENOSPC}, {"close", EIO}, {"rename", EACCES}};

}  // namespace convertedset
