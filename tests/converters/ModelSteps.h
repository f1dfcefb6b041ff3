// Test helper: the steps of the real models and of what the converter classes write of them: the
// records of a budget file by step, the MODFLOW-2005 example with its budget read as a MODFLOW-2000
// project, the step files a time-control file lists and the flow-data file's sections by step.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "converters/modflow/ModflowResultFiles.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

// Copies the real model in `folder` (below the MODFLOW data) into `dir`.
inline void CopyModel(const std::string& folder, const TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(ModflowData(folder)))
    std::filesystem::copy_file(e.path(), dir / e.path().filename().string());
}

// The records of a budget file of the MODFLOW-2005 example's grid as its index reads them, and
// each record's bytes.
struct BudgetBytes {
  std::string bytes;
  std::vector<oxu::BudgetRecord> records;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // [begin, end) of each record

  explicit BudgetBytes(const std::string& path) : bytes(ReadBytes(path)) {
    FILE* fp = std::fopen(path.c_str(), "rb");
    oxu::BudgetResultFile index(fp, oxu::Reporter::console(), path, oxu::bin::Grid{10, 15, 1});
    index.scan();
    records = index.records();
    std::fclose(fp);
    for (std::size_t r = 0; r < records.size(); ++r)
      spans.emplace_back(
          static_cast<std::size_t>(records[r].position.offset),
          r + 1 < records.size() ? static_cast<std::size_t>(records[r + 1].position.offset) : bytes.size());
  }
  // The bytes of the records of stress period kper, time step kstp.
  std::pair<std::size_t, std::size_t> step(int kper, int kstp) const {
    std::size_t begin = bytes.size(), end = 0;
    for (std::size_t r = 0; r < records.size(); ++r)
      if (records[r].kper == kper && records[r].kstp == kstp)
        begin = std::min(begin, spans[r].first), end = std::max(end, spans[r].second);
    return {begin, end};
  }
  std::pair<std::size_t, std::size_t> record(const std::string& label, int kper, int kstp) const {
    for (std::size_t r = 0; r < records.size(); ++r)
      if (records[r].label == label && records[r].kper == kper && records[r].kstp == kstp) return spans[r];
    return {0, 0};
  }
  // The bytes of the records `keep` (the record's index, its step's index from 0) keeps.
  std::string kept(const std::function<bool(std::size_t record, std::size_t step)>& keep) const;
};

// The (stress period, time step) of each step of a budget, in file order.
inline std::vector<std::pair<int, int>> StepsOf(const BudgetBytes& b) {
  std::vector<std::pair<int, int>> steps;
  for (const auto& r : b.records)
    if (std::find(steps.begin(), steps.end(), std::make_pair(r.kper, r.kstp)) == steps.end())
      steps.emplace_back(r.kper, r.kstp);
  return steps;
}

inline std::string BudgetBytes::kept(const std::function<bool(std::size_t, std::size_t)>& keep) const {
  const auto steps = StepsOf(*this);
  std::string out;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const auto n =
        std::find(steps.begin(), steps.end(), std::make_pair(records[r].kper, records[r].kstp)) - steps.begin();
    if (keep(r, static_cast<std::size_t>(n))) out += bytes.substr(spans[r].first, spans[r].second - spans[r].first);
  }
  return out;
}

// The MODFLOW-2005 transient example read as a MODFLOW-2000 project with its compact budget
// ("test1tr.cbc"). Its head file is kept as formatted text, which the converters do not read: the
// copy gets a binary head file with those heads at every step of the budget. `budget` changes the
// budget's bytes.
inline std::string Test1tr(const TempDir& dir,
                           const std::function<void(std::string&, const BudgetBytes&)>& budget = nullptr) {
  CopyModel("mf2005-test1tr/", dir);
  const BudgetBytes sound(dir / "test1tr.gitcbc");
  std::string cbc = sound.bytes;
  if (budget) budget(cbc, sound);
  WriteBytes(dir / "test1tr.cbc", cbc);

  std::istringstream text(ReadBytes(dir / "test1tr.githds"));
  std::string line;
  std::getline(text, line);  // KSTP KPER PERTIM TOTIM TEXT NCOL NROW ILAY FMTIN
  std::vector<float> heads(150);
  for (float& h : heads) text >> h;
  oxu::fixtures::BinaryWriter w(false, false);
  std::vector<std::pair<int, int>> done;
  for (const oxu::BudgetRecord& r : sound.records) {
    if (std::find(done.begin(), done.end(), std::make_pair(r.kper, r.kstp)) != done.end()) continue;
    done.emplace_back(r.kper, r.kstp);
    w.put_int(r.kstp), w.put_int(r.kper);
    w.put_float(static_cast<float>(r.totim)), w.put_float(static_cast<float>(r.totim));
    w.put_label("            HEAD");
    w.put_int(10), w.put_int(15), w.put_int(1);
    for (float h : heads) w.put_float(h);
  }
  WriteBytes(dir / "test1tr.hds", w.str());
  Replace(dir / "test1tr.nam", "DATA                 58 test1tr.hds", "DATA(BINARY)         58 test1tr.hds");
  WriteBytes(dir / "test1tr.nam", ReadBytes(dir / "test1tr.nam") + "DATA(BINARY) 50 test1tr.cbc\n");
  return dir / "test1tr.nam";
}

// The lines of the time-control files the run in `dir` wrote, each with the folder it lies in.
inline std::vector<std::pair<std::string, std::string>> ListedNames(const TempDir& dir) {
  std::vector<std::pair<std::string, std::string>> listed;
  for (const char* folder : {"modflow", "mt3d"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir / folder, ec)) {
      if (e.path().extension() != ".tcf") continue;
      for (const std::string& line : ReadLines(e.path().string())) {
        const auto a = line.find(", "), b = line.rfind(", ");
        if (a == std::string::npos || b <= a) continue;
        listed.emplace_back(dir / folder, line.substr(a + 2, b - a - 2));
      }
    }
  }
  return listed;
}

// The field files of the MODFLOW time-control file, in its order, as "modflow/<name>".
inline std::vector<std::string> ModflowSteps(const TempDir& dir) {
  std::vector<std::string> steps;
  for (const auto& [folder, name] : ListedNames(dir))
    if (folder == dir / "modflow") steps.push_back("modflow/" + name);
  return steps;
}

// Calls `each` with every line of a flow-data file (its end kept), the step it belongs to (from 0;
// -1 before the first) and whether it is a row of a section (not a date or a section's keyword).
inline void EachFlowLine(const std::string& text,
                         const std::function<void(const std::string& line, int step, bool row)>& each) {
  int step = -1;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    const bool date = line.rfind("DATE ", 0) == 0 || line.rfind("STEADY_STATE", 0) == 0;
    step += date ? 1 : 0;
    each(line, step, !date && !line.empty() && std::isalpha(static_cast<unsigned char>(line[0])) == 0);
    at = end;
  }
}

// The rows of the flow-data file's section `keyword` at its n-th step (from 0).
inline std::vector<std::string> SectionRows(const std::string& path, const std::string& keyword, int n) {
  std::vector<std::string> rows;
  bool in = false;
  EachFlowLine(ReadBytes(path), [&](const std::string& raw, int step, bool row) {
    std::string line = raw;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (!row) in = step == n && line == keyword;
    else if (in) rows.push_back(line);
  });
  return rows;
}
