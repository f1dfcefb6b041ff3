// Damaged copies of the real models through the converter classes: each damage reaches the error
// hook naming its file, and the run ends with a last line that is true; the sound copies end with
// the whole-set line and say nothing to the hook. Every file a time-control file lists stands on
// disk under exactly that name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "converters/ClassRoads.h"
#include "converters/HookCapture.h"
#include "converters/ModflowResultFiles.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "converters/VisualModflowFixture.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"
#include "tools/hdf5/gms_project.h"

namespace {

constexpr const char* kWhole = "Project written to OXU file formats.\n";
constexpr const char* kPartly =
    "Project written to OXU file formats as far as it could be read: see the errors above.\n";
constexpr const char* kNoStep = "Project not written to OXU file formats: no time step to write.\n";
// What the MODFLOW-2005 example with its budget says of its stream leakage.
const std::vector<std::string> kStreams = {
    "test1tr.cbc]: the term \"STREAM LEAKAGE\" has no place in the converted files; its records are skipped"};

void CopyModel(const std::string& folder, const TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(ModflowData(folder)))
    std::filesystem::copy_file(e.path(), dir / e.path().filename().string());
}

// The MODFLOW-96 example as it is (its name file lists the heads as "p7.UFH").
std::string P7(const TempDir& dir, const std::function<void(const TempDir&)>& change = nullptr) {
  CopyModel("mf96-mt3d-p07/", dir);
  if (change) change(dir);
  return dir / "p7mf.nam";
}

// The MODFLOW-2000 example.
std::string Zeroth(const TempDir& dir, const std::function<void(const TempDir&)>& change = nullptr) {
  CopyModel("mf2k-mt3d-zeroth/", dir);
  if (change) change(dir);
  return dir / "z0mf2k.nam";
}

// The records of a budget file as its index reads them, and each record's bytes.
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
      spans.emplace_back(static_cast<std::size_t>(records[r].position.offset),
                         r + 1 < records.size() ? static_cast<std::size_t>(records[r + 1].position.offset)
                                                : bytes.size());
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
};

// The MODFLOW-2005 transient example read as a MODFLOW-2000 project with its compact budget
// ("test1tr.cbc"). Its head file is kept as formatted text, which the converters do not read: the
// copy gets a binary head file with those heads at every step of the budget. `budget` changes the
// budget's bytes.
std::string Test1tr(const TempDir& dir, const std::function<void(std::string&, const BudgetBytes&)>& budget = nullptr) {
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

// The budget example without the record of `label` at stress period kper, time step kstp.
std::function<std::string(const TempDir&)> Dropped(const std::string& label, int kper, int kstp) {
  return [=](const TempDir& d) {
    return Test1tr(d, [&](std::string& cbc, const BudgetBytes& b) {
      const auto span = b.record(label, kper, kstp);
      ASSERT_LT(span.first, span.second);
      cbc.erase(span.first, span.second - span.first);
    });
  };
}

std::string Vmf(const TempDir& dir, const std::function<void(vmfix::VmfModel&)>& change = nullptr) {
  vmfix::VmfModel m;
  m.species = {1};
  if (change) change(m);
  return m.write(dir);
}

// Runs a converter class over `project` with every output; what it printed.
std::string Convert(Road road, const std::string& project) {
  //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  int flags[] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1};
  return RunClassRoad(road, project, flags);
}

// The lines of the time-control files the run wrote, each with the folder it lies in.
std::vector<std::pair<std::string, std::string>> ListedNames(const TempDir& dir) {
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

// The rows of the flow-data file's section `keyword` at its n-th step (from 0).
std::vector<std::string> SectionRows(const std::string& path, const std::string& keyword, int n) {
  const auto lines = ReadLines(path);
  int step = -1;
  std::vector<std::string> rows;
  bool in = false;
  for (const std::string& l : lines) {
    if (l.rfind("DATE ", 0) == 0 || l == "STEADY_STATE") {
      ++step;
      in = false;
    } else if (!l.empty() && (std::isalpha(static_cast<unsigned char>(l[0])) != 0)) {
      in = step == n && l == keyword;
    } else if (in) {
      rows.push_back(l);
    }
  }
  return rows;
}

struct Case {
  const char* name;
  Road road;
  std::function<std::string(const TempDir&)> make;
  std::vector<std::vector<std::string>> said;  // each error hook message holds its texts, in order
  const char* last;
  std::function<void(const TempDir&)> check = nullptr;
};

TEST(DamagedModels, EachDamageNamesItsFileAndTheLastLineIsTrue) {
  const Case cases[] = {
      {"sound MODFLOW-96 example (CRLF)", kGeneric, [](const TempDir& d) { return P7(d); }, {}, kWhole},
      {"sound MODFLOW-96 example with LF line ends",
       kGeneric,
       [](const TempDir& d) {
         return P7(d, [](const TempDir& dir) {
           for (const char* name : {"p7mf.nam", "p7.bas", "p7.bcf", "p7.wel", "p7.oc", "p7.sip"}) {
             std::string text = ReadBytes(dir / name);
             text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
             WriteBytes(dir / name, text);
           }
         });
       },
       {},
       kWhole},
      {"sound MODFLOW-2000 example", kMf2000, [](const TempDir& d) { return Zeroth(d); }, {}, kWhole},
      // Its stream leakage has no place in the converted files, which is said.
      {"MODFLOW-2005 example with its budget",
       kMf2000,
       [](const TempDir& d) { return Test1tr(d); },
       {kStreams},
       kPartly},
      {"sound Visual MODFLOW", kVmf, [](const TempDir& d) { return Vmf(d); }, {}, kWhole},

      {"MODFLOW-96 head file deleted",
       kGeneric,
       [](const TempDir& d) { return P7(d, [](const TempDir& dir) { std::filesystem::remove(dir / "p7.ufh"); }); },
       {{"Head file [", "p7.UFH] cannot be opened; no time step is written."}},
       kNoStep},
      {"MODFLOW-96 name file without its head line",
       kGeneric,
       [](const TempDir& d) {
         return P7(d, [](const TempDir& dir) { Replace(dir / "p7mf.nam", "DATA(BINARY) 33 p7.UFH", ""); });
       },
       {{"The name file [", "p7mf.nam] lists no head file; no time step is written."}},
       kNoStep},
      {"MODFLOW-2000 head file deleted",
       kMf2000,
       [](const TempDir& d) { return Zeroth(d, [](const TempDir& dir) { std::filesystem::remove(dir / "zeroth.HED"); }); },
       {{"Error opening [", "ZEROTH.hed], head data not used."}},
       kNoStep},
      {"Visual MODFLOW head file deleted",
       kVmf,
       [](const TempDir& d) { return Vmf(d, [](vmfix::VmfModel& m) { m.heads.clear(); }); },
       {{"The head file [", "Model.hds] is not there; no time step is written."}},
       kNoStep},
      {"Visual MODFLOW head file empty",
       kVmf,
       [](const TempDir& d) {
         const std::string project = Vmf(d, [](vmfix::VmfModel& m) { m.heads.clear(); });
         WriteBytes(d / "Model.hds", "");
         return project;
       },
       {{"The head file [", "Model.hds] is empty; no time step is written."}},
       kNoStep},
      {"Visual MODFLOW head file cut inside a step",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) { m.heads.resize(vmfix::kRecord + 32); });
       },
       {{"The head file [", "Model.hds] ends inside layer 2 of the step at time 1"},
        {"Head file [", "Model.hds]: stress period 1, time step 1 holds no heads of layer 2"}},
       kPartly},
      {"Visual MODFLOW head steps recorded twice",
       kVmf,
       [](const TempDir& d) { return Vmf(d, [](vmfix::VmfModel& m) { m.heads += m.heads; }); },
       {{"Model.hds]: stress period 1, time step 1 is recorded twice; its last record is converted (and 1 more "
         "like it)"}},
       kPartly},
      {"Visual MODFLOW link step recorded twice",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) {
           // The file ends with the records of steps 1 and 2: the first again after it.
           const std::size_t record = 5 * 4 + 16 + 4 * vmfix::kPlane * vmfix::kLays, first = m.flow.size() - 2 * record;
           m.flow.insert(first + record, m.flow.substr(first, record));
         });
       },
       {{"Model.flo]: stress period 1, time step 1 holds \"QXX\" twice; its last record is converted"}},
       kPartly},
      {"Visual MODFLOW settings without date and units",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) { m.settings = "<?xml version=\"1.0\"?>\n<Settings />\n"; });
       },
       {{"The settings [", "Model.vmf] give no reference date"}, {"Model.vmf] give no time unit"}},
       kPartly},
      {"STORAGE of step (1, 5) deleted, the period's other steps holding it",
       kMf2000,
       Dropped("STORAGE", 1, 5),
       {kStreams,
        {"test1tr.cbc]: stress period 1, time step 5 holds other terms but no STORAGE; its section is written "
         "without rows"}},
       kPartly},
      {"GMS superfile whose name file lists no head file",
       kGms,
       [](const TempDir& d) {
         h5fix::GmsProject p;
         p.folder = d.path();
         p.text_arrays = true;
         h5fix::WriteGmsProject(p);
         Replace(d / "site.mfn", "DATA(BINARY) 30 site.hed\n", "");
         return d / "site.mfs";
       },
       {{"The name file [", "site.mfn] lists no head file; no time step is written."}},
       kNoStep},
      {"FLOW RIGHT FACE of step (2, 5) deleted",
       kMf2000,
       Dropped("FLOW RIGHT FACE", 2, 5),
       {kStreams,
        {"test1tr.cbc]: stress period 2, time step 5 holds other terms but no FLOW RIGHT FACE; its flows "
         "are written as 0"}},
       kPartly},
      {"WELLS of step (1, 10) deleted",
       kMf2000,
       Dropped("WELLS", 1, 10),
       {kStreams,
        {"test1tr.cbc]: stress period 1, time step 10 holds other terms but no WELLS; its section is "
         "written without rows"}},
       kPartly,
       [](const TempDir& dir) {
         // The steps around step (1, 10) keep their wells.
         const BudgetBytes b(dir / "test1tr.gitcbc");
         int at = 0;
         std::vector<std::pair<int, int>> steps;
         for (const auto& r : b.records)
           if (std::find(steps.begin(), steps.end(), std::make_pair(r.kper, r.kstp)) == steps.end())
             steps.emplace_back(r.kper, r.kstp);
         at = static_cast<int>(std::find(steps.begin(), steps.end(), std::make_pair(1, 10)) - steps.begin());
         const std::string flow = dir / "modflow/flow_data.dwr";
         EXPECT_TRUE(SectionRows(flow, "WELLS", at).empty());
         EXPECT_FALSE(SectionRows(flow, "WELLS", at - 1).empty());
         EXPECT_FALSE(SectionRows(flow, "WELLS", at + 1).empty());
       }},
      {"budget step (2, 5) recorded twice",
       kMf2000,
       [](const TempDir& d) {
         return Test1tr(d, [](std::string& cbc, const BudgetBytes& b) {
           const auto span = b.step(2, 5);
           cbc.insert(span.second, cbc.substr(span.first, span.second - span.first));
         });
       },
       {kStreams,
        {"test1tr.cbc]: stress period 2, time step 5 holds \"", "\" twice; its last record is converted (and "}},
       kPartly},
      {"head step recorded twice",
       kMf2000,
       [](const TempDir& d) {
         return Zeroth(d, [](const TempDir& dir) {
           std::string heads = ReadBytes(dir / "zeroth.HED");
           std::string again = heads;
           for (std::size_t at = 44; at + 4 <= again.size(); at += 4) {
             float h = 0.0f;
             std::memcpy(&h, again.data() + at, 4);
             h += 0.5f;
             std::memcpy(again.data() + at, &h, 4);
           }
           WriteBytes(dir / "zeroth.HED", heads + again);
           WriteBytes(dir / "second.hed", again);  // the second record alone, for the check
         });
       },
       {{"zeroth.HED]: stress period 1, time step 1 is recorded twice; its last record is converted"}},
       kPartly,
       [](const TempDir& dir) {
         // The step's heads are those of the second record, as a file of it alone gives them.
         TempDir alone;
         Zeroth(alone, [&](const TempDir& d) { WriteBytes(d / "zeroth.HED", ReadBytes(dir / "second.hed")); });
         HookCapture quiet;
         Convert(kMf2000, alone / "z0mf2k.nam");
         const auto name = ListedNames(dir).front().second;
         EXPECT_EQ(CellValues(dir / ("modflow/" + name)), CellValues(alone / ("modflow/" + name)));
       }},
      {"Visual MODFLOW time unit of no known word",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) {
           m.settings.replace(m.settings.find("Value=\"d\""), 9, "Value=\"fortnights\"");
         });
       },
       {{"Unknown time unit [fortnights] in [", "Model.vmf], counted as days."}},
       kPartly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string project = c.make(dir);
    HookCapture hooks;
    const std::string out = Convert(c.road, project);
    const auto& errors = HookCapture::errors();
    ASSERT_EQ(errors.size(), c.said.size()) << testing::PrintToString(errors) << out;
    for (std::size_t i = 0; i < errors.size(); ++i) {
      std::size_t from = 0;
      for (const std::string& text : c.said[i]) {
        from = errors[i].find(text, from);
        EXPECT_NE(from, std::string::npos) << errors[i] << " lacks " << text;
      }
      EXPECT_NE(out.find(errors[i]), std::string::npos) << out;  // printed once too
    }
    if (c.said.empty()) {
      EXPECT_EQ(out.find("Error seeking"), std::string::npos) << out;
    }
    const std::string last = c.last;
    EXPECT_TRUE(out.size() >= last.size() && out.compare(out.size() - last.size(), last.size(), last) == 0) << out;
    // Every listed file opens under exactly the name listed.
    const auto listed = ListedNames(dir);
    if (last != kNoStep) {
      EXPECT_FALSE(listed.empty());
    }
    for (const auto& [folder, name] : listed) {
      bool found = false;
      for (const auto& e : std::filesystem::directory_iterator(folder)) found = found || e.path().filename() == name;
      EXPECT_TRUE(found) << folder << " lacks " << name;
      FILE* listed_file = std::fopen((folder + "/" + name).c_str(), "rb");
      EXPECT_NE(listed_file, nullptr) << name;
      if (listed_file != nullptr) std::fclose(listed_file);
    }
    if (c.check) c.check(dir);
  }
}

}  // namespace
