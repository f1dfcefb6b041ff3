// Damaged copies of the real models through the converter classes: each damage reaches the error
// hook naming its file, and the run ends with a last line that is true; the sound copies end with
// the whole-set line and say nothing to the hook. Every file a time-control file lists stands on
// disk under exactly that name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converters/ClassRoads.h"
#include "converters/HookCapture.h"
#include "converters/HostLocale.h"
#include "converters/ModelSteps.h"
#include "converters/modflow/ModflowResultFiles.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "converters/VisualModflowFixture.h"
#include "foundation/WithinTimeLimit.h"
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

// The MODFLOW-96 example with its eight IBOUND arrays (15 rows each) moved into the file `data`,
// which the name file opens as DATA on unit 61, read one after another as the model's run reads
// them: by fields under their format and by words in turn.
void IboundsInDataFile(const TempDir& dir, const std::string& data) {
  const std::string bas = ReadBytes(dir / "p7.bas");
  std::string out, values;
  std::size_t at = 0;
  auto next_line = [&] {
    const std::size_t end = std::min(bas.find('\n', at), bas.size() - 1) + 1;
    const std::string line = bas.substr(at, end - at);
    at = end;
    return line;
  };
  for (int arrays = 0; at < bas.size();) {
    const std::string line = next_line();
    if (line.find("IBOUND-") == std::string::npos) {
      out += line;
      continue;
    }
    out += std::string("EXTERNAL 61 1 ") + (arrays++ % 2 == 0 ? "(21I3)" : "(FREE)") + " 3\r\n";
    for (int r = 0; r < 15 && at < bas.size(); ++r) values += next_line();
  }
  WriteBytes(dir / "p7.bas", out);
  WriteBytes(dir / data, values);
  WriteBytes(dir / "p7mf.nam", ReadBytes(dir / "p7mf.nam") + "DATA 61 " + data + "\r\n");
}

// Adds `dv` to the 4-byte reals of `bytes` at [from, to), `step` bytes apart.
void AddToReals(std::string& bytes, std::size_t from, std::size_t to, std::size_t step, float dv) {
  for (std::size_t at = from; at + 4 <= to; at += step) {
    float v = 0.0f;
    std::memcpy(&v, bytes.data() + at, 4);
    v += dv;
    std::memcpy(bytes.data() + at, &v, 4);
  }
}

// Head records without markers (a 44-byte header and `values` reals each) moved by `dt` in PERTIM
// and TOTIM and by `dv` in every value: the same steps recorded at another time, with other heads.
std::string ShiftedHeads(std::string records, std::size_t values, float dt, float dv) {
  const std::size_t size = 44 + 4 * values;
  for (std::size_t r = 0; r + size <= records.size(); r += size) {
    AddToReals(records, r + 8, r + 16, 4, dt);
    AddToReals(records, r + 44, r + size, 4, dv);
  }
  return records;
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

// A generated GMS text project (its superfile the project file), changed by `change`.
std::string GmsText(const TempDir& dir, const std::function<void(const TempDir&)>& change = nullptr) {
  h5fix::GmsProject p;
  p.folder = dir.path();
  p.text_arrays = true;
  h5fix::WriteGmsProject(p);
  if (change) change(dir);
  return dir / "site.mfs";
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
  int flags[] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, Mt3dAsked(project, road == kGeneric || road == kMf2000)};
  return RunClassRoad(road, project, flags);
}

// The converted files below `dir` (by path relative to it) are those of the model `sound` writes.
void SameFilesAs(const TempDir& dir, const std::function<std::string(const TempDir&)>& sound, Road road) {
  TempDir plain;
  {
    HookCapture quiet;
    Convert(road, sound(plain));
  }
  auto files = [](const TempDir& d) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(d.path())) {
      const std::filesystem::path name = e.path().lexically_relative(d.path());
      if (e.is_regular_file() && name.has_parent_path()) out[name.string()] = ReadBytes(e.path());
    }
    return out;
  };
  const auto want = files(plain), got = files(dir);
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [name, bytes] : want) {
    const auto found = got.find(name);
    ASSERT_NE(found, got.end()) << name;
    EXPECT_TRUE(found->second == bytes) << name << " differs from the sound model's";
  }
}

// What a run of the converter class of `road` printed and told the error hook, over the model that
// `make` writes into `dir`.
struct RoadRun {
  std::string out;
  std::vector<std::string> errors;
};
RoadRun RunIn(const TempDir& dir, Road road, const std::function<std::string(const TempDir&)>& make) {
  const std::string project = make(dir);
  HookCapture hooks;
  RoadRun run;
  run.out = Convert(road, project);
  run.errors = HookCapture::errors();
  return run;
}

// Calls `each` with every step file of the MODFLOW-2005 example converted in `dir` (a copy of it in
// some way changed), the (stress period, time step) of the file from the budget, and the folder in
// which the example as it is was converted (where the same step files must stand).
void EachStepBeside(const TempDir& dir,
                    const std::function<void(const std::string&, std::pair<int, int>, const TempDir&)>& each) {
  TempDir sound;
  Test1tr(sound);
  {
    HookCapture quiet;
    Convert(kMf2000, sound / "test1tr.nam");
  }
  const auto steps = StepsOf(BudgetBytes(dir / "test1tr.gitcbc"));
  const auto listed = ModflowSteps(dir);
  ASSERT_EQ(listed, ModflowSteps(sound));
  ASSERT_EQ(listed.size(), steps.size());
  for (std::size_t n = 0; n < listed.size(); ++n) each(listed[n], steps[n], sound);
}

// A change to a model that lists `file` as one more binary result file of its name file `nam`.
std::function<void(const TempDir&)> ListedBeside(const std::string& nam, const std::string& file) {
  return [nam, file](const TempDir& dir) {
    WriteBytes(dir / nam, ReadBytes(dir / nam) + "DATA(BINARY) 50 " + file + "\n");
  };
}

struct Case {
  const char* name;
  Road road;
  std::function<std::string(const TempDir&)> make;
  std::vector<std::vector<std::string>> said;  // each error hook message holds its texts, in order
  const char* last;
  std::function<void(const TempDir&)> check = nullptr;
};

// The MODFLOW-2000 example's one head step recorded again after it, `dt` later, its heads 0.5
// higher: told once, and the copy is what is converted.
Case HeadStepTwice(const char* name, float dt) {
  return {name,
          kMf2000,
          [dt](const TempDir& d) {
            return Zeroth(d, [dt](const TempDir& dir) {
              const std::string heads = ReadBytes(dir / "zeroth.HED");
              const std::string again = ShiftedHeads(heads, (heads.size() - 44) / 4, dt, 0.5f);
              WriteBytes(dir / "zeroth.HED", heads + again);
              WriteBytes(dir / "second.hed", again);  // the second record alone, for the check
            });
          },
          {{"zeroth.HED]: stress period 1, time step 1 is recorded twice; its last record is converted"}},
          kPartly,
          [](const TempDir& dir) {
            // The one step written has the heads of the second record, as a file of it alone gives them.
            TempDir alone;
            Zeroth(alone, [&](const TempDir& d) { WriteBytes(d / "zeroth.HED", ReadBytes(dir / "second.hed")); });
            HookCapture quiet;
            Convert(kMf2000, alone / "z0mf2k.nam");
            const auto listed = ModflowSteps(dir);
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_EQ(ModflowSteps(alone), listed);
            EXPECT_EQ(CellValues(dir / listed[0]), CellValues(alone / listed[0]));
          }};
}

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

      // Arrays on a unit that the name file opens as DATA are read from its file, each where the
      // one before it stopped; a file that is not there is told with its cause.
      {"MODFLOW-96 IBOUND arrays from a DATA file",
       kGeneric,
       [](const TempDir& d) { return P7(d, [](const TempDir& dir) { IboundsInDataFile(dir, "ibound.dat"); }); },
       {},
       kWhole,
       [](const TempDir& dir) { SameFilesAs(dir, [](const TempDir& d) { return P7(d); }, kGeneric); }},
      {"MODFLOW-96 IBOUND arrays from a DATA file that is not there",
       kGeneric,
       [](const TempDir& d) {
         return P7(d, [](const TempDir& dir) {
           IboundsInDataFile(dir, "ibound.dat");
           std::filesystem::remove(dir / "ibound.dat");
         });
       },
       {{"p7.bas] IBOUND of layer 1: unit 61 [", "ibound.dat] (it does not exist) is not open; the array reads as "
         "zeros (and 7 more like it)"}},
       kPartly},
      {"MODFLOW-96 head file deleted",
       kGeneric,
       [](const TempDir& d) { return P7(d, [](const TempDir& dir) { std::filesystem::remove(dir / "p7.ufh"); }); },
       {{"Head file [", "p7.UFH] cannot be opened: it does not exist; no time step is written."}},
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
       [](const TempDir& d) {
         return Zeroth(d, [](const TempDir& dir) { std::filesystem::remove(dir / "zeroth.HED"); });
       },
       {{"Error opening [", "ZEROTH.hed]: it does not exist, head data not used."}},
       kNoStep},
      {"MODFLOW-96 head file empty",
       kGeneric,
       [](const TempDir& d) { return P7(d, [](const TempDir& dir) { WriteBytes(dir / "p7.ufh", ""); }); },
       {{"p7.ufh] is empty"}},
       kNoStep},
      {"GMS head file empty",
       kGms,
       [](const TempDir& d) { return GmsText(d, [](const TempDir& dir) { WriteBytes(dir / "site.hed", ""); }); },
       {{"site.hed] is empty"}},
       kNoStep},
      {"Visual MODFLOW link file cut inside its last record",
       kVmf,
       [](const TempDir& d) { return Vmf(d, [](vmfix::VmfModel& m) { m.flow.resize(m.flow.size() - 10); }); },
       {{"Model.flo]"}},
       kPartly},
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
      {"Visual MODFLOW head steps recorded twice, the copies at other times with other heads",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) { m.heads += ShiftedHeads(m.heads, vmfix::kPlane, 0.25f, 100.0f); });
       },
       {{"Model.hds]: stress period 1, time step 1 is recorded twice; its last record is converted (and 1 more "
         "like it)"}},
       kPartly,
       [](const TempDir& dir) {
         // Both steps have the copies' heads (100 more) under the copies' times.
         const auto listed = ModflowSteps(dir);
         ASSERT_EQ(listed.size(), 2u);
         for (int s = 1; s <= 2; ++s) {
           const auto heads = CellValues(dir / listed[static_cast<std::size_t>(s - 1)]);
           ASSERT_FALSE(heads.empty());
           for (double h : heads) EXPECT_GE(h, 100.0 + 10.0 * s) << s;
         }
         EXPECT_NE(listed[0].find("_1_250."), std::string::npos) << listed[0];
       }},
      {"Visual MODFLOW link step recorded twice, the copy with other flows",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) {
           // The file ends with the records of steps 1 and 2: the first again after it, its flows
           // 1000 more.
           const std::size_t record = 5 * 4 + 16 + 4 * vmfix::kPlane * vmfix::kLays, first = m.flow.size() - 2 * record;
           std::string copy = m.flow.substr(first, record);
           AddToReals(copy, 36, record, 4, 1000.0f);
           m.flow.insert(first + record, copy);
         });
       },
       {{"Model.flo]: stress period 1, time step 1 holds \"QXX\" twice; its last record is converted"}},
       kPartly,
       [](const TempDir& dir) {
         // Step 1's right-face flows are the copy's: 1100 and more; step 2's are its own (200 up).
         const auto listed = ModflowSteps(dir);
         ASSERT_EQ(listed.size(), 2u);
         const auto first = CellValues(dir / listed[0], 1);
         const auto second = CellValues(dir / listed[1], 1);
         ASSERT_FALSE(first.empty());
         for (double q : first) EXPECT_GE(q, 1100.0);
         for (double q : second) EXPECT_TRUE(q >= 200.0 && q < 1000.0) << q;
       }},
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
         return GmsText(d, [](const TempDir& dir) { Replace(dir / "site.mfn", "DATA(BINARY) 30 site.hed\n", ""); });
       },
       {{"The name file [", "site.mfn] lists no head file; no time step is written."}},
       kNoStep},
      {"FLOW RIGHT FACE of step (2, 5) deleted",
       kMf2000,
       Dropped("FLOW RIGHT FACE", 2, 5),
       {kStreams,
        {"test1tr.cbc]: stress period 2, time step 5 holds other terms but no FLOW RIGHT FACE; its flows "
         "are written as 0"}},
       kPartly,
       [](const TempDir& dir) {
         // Step (2, 5) has right-face flows of 0 and its own front-face flows; every other step is
         // as the sound model writes it.
         EachStepBeside(dir, [&](const std::string& name, std::pair<int, int> step, const TempDir& sound) {
           if (step != std::make_pair(2, 5)) {
             EXPECT_EQ(ReadBytes(dir / name), ReadBytes(sound / name)) << name;
             return;
           }
           const auto right = CellValues(dir / name, 1), before = CellValues(sound / name, 1);
           ASSERT_FALSE(right.empty());
           EXPECT_TRUE(std::any_of(before.begin(), before.end(), [](double q) { return q != 0.0; }));
           for (double q : right) EXPECT_EQ(q, 0.0) << name;
           EXPECT_EQ(CellValues(dir / name, 2), CellValues(sound / name, 2)) << name;
         });
       }},
      {"WELLS of step (1, 10) deleted",
       kMf2000,
       Dropped("WELLS", 1, 10),
       {kStreams,
        {"test1tr.cbc]: stress period 1, time step 10 holds other terms but no WELLS; its section is "
         "written without rows"}},
       kPartly,
       [](const TempDir& dir) {
         // The steps around step (1, 10) keep their wells.
         const auto steps = StepsOf(BudgetBytes(dir / "test1tr.gitcbc"));
         const int at = static_cast<int>(std::find(steps.begin(), steps.end(), std::make_pair(1, 10)) - steps.begin());
         const std::string flow = dir / "modflow/flow_data.dwr";
         EXPECT_TRUE(SectionRows(flow, "WELLS", at).empty());
         EXPECT_FALSE(SectionRows(flow, "WELLS", at - 1).empty());
         EXPECT_FALSE(SectionRows(flow, "WELLS", at + 1).empty());
       }},
      {"budget step (2, 5) recorded twice, the copy at another time with other flows",
       kMf2000,
       [](const TempDir& d) {
         return Test1tr(d, [](std::string& cbc, const BudgetBytes& b) {
           // The copy's right-face flows are 1 more and its times 1 later.
           const auto span = b.step(2, 5);
           std::string copy = cbc.substr(span.first, span.second - span.first);
           const auto face = b.record("FLOW RIGHT FACE", 2, 5);
           const std::size_t at = face.first - span.first;
           AddToReals(copy, at + 44, at + 52, 4, 1.0f);   // PERTIM, TOTIM of the compact header
           AddToReals(copy, at + 52, face.second - span.first, 4, 1.0f);
           cbc.insert(span.second, copy);
         });
       },
       {kStreams,
        {"test1tr.cbc]: stress period 2, time step 5 holds \"", "\" twice; its last record is converted (and "}},
       kPartly,
       [](const TempDir& dir) {
         // Step (2, 5) has the copy's flows: the sound model's plus 1.
         EachStepBeside(dir, [&](const std::string& name, std::pair<int, int> step, const TempDir& sound) {
           const auto got = CellValues(dir / name, 1), before = CellValues(sound / name, 1);
           ASSERT_EQ(got.size(), before.size());
           const bool copied = step == std::make_pair(2, 5);
           for (std::size_t c = 0; c < got.size(); ++c)
             EXPECT_NEAR(got[c], before[c] + (copied ? 1.0 : 0.0), 1e-3) << name << " cell " << c;
         });
       }},
      HeadStepTwice("head step recorded twice at its time, the copy with other heads", 0.0f),
      HeadStepTwice("head step recorded twice at another time, the copy with other heads", 1.0f),
      {"Visual MODFLOW time unit of no known word",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) {
           m.settings.replace(m.settings.find("Value=\"d\""), 9, "Value=\"fortnights\"");
         });
       },
       {{"Unknown time unit [fortnights] in [", "Model.vmf], counted as days."}},
       kPartly},
      // Files told for what they are.
      {"MODFLOW-2000 link file written formatted",
       kMf2000,
       [](const TempDir& d) {
         return Zeroth(d, [](const TempDir& dir) {
           ListedBeside("z0mf2k.nam", "zeroth.ftl")(dir);
           WriteBytes(dir / "zeroth.ftl", " MT3D4.00.00   1   1   1   1   1   1   1   1   1\n");
         });
       },
       {{"zeroth.ftl] : not a cell-by-cell budget file (it is a formatted MT3D flow-transport link file: only "
         "unformatted link files are read) at byte 0"}},
       kPartly},
      {"MODFLOW-2000 unstructured grid",
       kMf2000,
       [](const TempDir& d) {
         return Zeroth(d, [](const TempDir& dir) {
           Replace(dir / "z0mf2k.nam", "DIS          10 ZEROTH.dis", "DISU         10 ZEROTH.dis");
         });
       },
       {{"z0mf2k.nam] gives an unstructured grid (DISU [", "zeroth.dis]), which is not read"}},
       kNoStep},
      {"MODFLOW-96 head file of another grid",
       kGeneric,
       [](const TempDir& d) {
         return P7(d, [](const TempDir& dir) {
           oxu::fixtures::BinaryWriter w(false, false);
           for (int l = 1; l <= 8; ++l) w.head_record(1, 1, 1.0, 1.0, 3, 2, l, 1.0f);
           WriteBytes(dir / "p7.ufh", w.str());
         });
       },
       {{"p7.ufh] : not a binary head file (its records are of another grid than the model's: 15 rows, 21 "
         "columns) at byte 0"}},
       kNoStep},
      {"MODFLOW-2000 basic package listed twice",
       kMf2000,
       [](const TempDir& d) {
         return Zeroth(d, [](const TempDir& dir) {
           WriteBytes(dir / "z0mf2k.nam", ReadBytes(dir / "z0mf2k.nam") + "BAS6 2 ZEROTH.ba6\n");
         });
       },
       {{"The name file lists the BAS6 file [", "zeroth.ba6] twice (units 1 and 2); it is converted once."}},
       kPartly},
      {"MODFLOW-2000 flow package listed twice",
       kMf2000,
       [](const TempDir& d) {
         return Zeroth(d, [](const TempDir& dir) {
           WriteBytes(dir / "z0mf2k.nam", ReadBytes(dir / "z0mf2k.nam") + "BCF6 15 ZEROTH.bc6\n");
         });
       },
       {{"The name file lists the flow package file [", "zeroth.bc6] twice (units 11 and 15); it is converted "
         "once."}},
       kPartly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto [out, errors] = RunIn(dir, c.road, c.make);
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
    // The last line stands on a line of its own, after whatever the run printed before it.
    EXPECT_TRUE(out.size() > last.size() && out[out.size() - last.size() - 1] == '\n') << out;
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

// A generated GMS HDF5 project with one MT3D species, whose concentration data set is left to
// the caller to make ("site_MT3DMS/site001.con").
std::string GmsHdf5WithSpecies(const TempDir& d) {
  h5fix::GmsProject p;
  p.folder = d.path();
  p.file_list = {"site.mfs", "site.mts"};
  const std::string project = h5fix::WriteGmsProject(p);
  WriteBytes(d / "site.mts", "SPC Benzene\nUNITS d d\n");
  std::filesystem::create_directory(d / "site_MT3DMS");
  return project;
}

// Only regular files are read as model files: a named pipe (which no one writes), a device or a
// folder in a model file's place is told with its path, and the run ends at once, never waiting
// on it.
TEST(DamagedModels, ModelFilesThatAreNoRegularFiles) {
  std::vector<std::string> pipes;  // a writer comes to free a run that waits on one
  const auto pipe = [&pipes](const std::string& path) {
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    pipes.push_back(path);
  };
  struct Case {
    std::string name;
    Road road;
    std::function<std::string(const TempDir&)> make;
    std::vector<std::string> said;  // one hook message holds these texts, in order
  };
  std::vector<Case> cases = {
      {"a named pipe as the head file", kGeneric,
       [&](const TempDir& d) { return P7(d, [&](const TempDir& dir) { pipe(dir / "p7.ufh"); }); },
       {"p7.ufh] cannot be opened: it is a named pipe, not a regular file; no time step is written."}},
      {"a device as the head file", kGeneric,
       [](const TempDir& d) {
         return P7(d, [](const TempDir& dir) {
           std::filesystem::remove(dir / "p7.ufh");
           std::filesystem::create_symlink("/dev/zero", dir / "p7.ufh");
         });
       },
       {"p7.ufh] cannot be opened: it is a device, not a regular file"}},
      {"a named pipe as the basic package", kGeneric,
       [&](const TempDir& d) { return P7(d, [&](const TempDir& dir) { pipe(dir / "p7.bas"); }); },
       {"Error opening file [", "p7.bas]: it is a named pipe, not a regular file"}},
      {"a folder as the basic package", kGeneric,
       [](const TempDir& d) {
         return P7(d, [](const TempDir& dir) {
           std::filesystem::remove(dir / "p7.bas");
           std::filesystem::create_directory(dir / "p7.bas");
         });
       },
       {"Error opening file [", "p7.bas]: it is a folder, not a regular file"}},
      {"a named pipe as the name file", kGeneric,
       [&](const TempDir& d) { return P7(d, [&](const TempDir& dir) { pipe(dir / "p7mf.nam"); }); },
       {"Error opening NAM file [", "p7mf.nam]: it is a named pipe, not a regular file"}},
      {"a named pipe as an OPEN/CLOSE array", kMf2000,
       [&](const TempDir& d) {
         return Zeroth(d, [&](const TempDir& dir) {
           pipe(dir / "pipe.txt");
           WriteBytes(dir / "zeroth.ba6", "NO OPTIONS\nOPEN/CLOSE pipe.txt 1 (FREE) 0\n-999.0\n");
         });
       },
       {"pipe.txt] (it is a named pipe, not a regular file) is not open"}},
      {"a named pipe as a DATA file of EXTERNAL arrays", kGeneric,
       [&](const TempDir& d) {
         return P7(d, [&](const TempDir& dir) {
           IboundsInDataFile(dir, "ibound.dat");
           pipe(dir / "ibound.dat");
         });
       },
       {"p7.bas] IBOUND of layer 1: unit 61 [", "ibound.dat] (it is a named pipe, not a regular file) is not open"}},
      {"a folder as a DATA file of EXTERNAL arrays", kMf2000,
       [](const TempDir& d) {
         return Zeroth(d, [](const TempDir& dir) {
           std::filesystem::create_directory(dir / "arrays");
           WriteBytes(dir / "z0mf2k.nam", ReadBytes(dir / "z0mf2k.nam") + "DATA 61 arrays\n");
           WriteBytes(dir / "zeroth.ba6", "NO OPTIONS\nEXTERNAL 61 1 (FREE) 0\n-999.0\n");
         });
       },
       {"zeroth.ba6] IBOUND of layer 1: unit 61 [", "arrays] (it is a folder, not a regular file) is not open"}},
      {"a named pipe as the Visual MODFLOW head file", kVmf,
       [&](const TempDir& d) {
         const std::string project = Vmf(d);
         pipe(d / "Model.hds");
         return project;
       },
       {"The head file [", "Model.hds] is not read: it is a named pipe, not a regular file; no time step is written."}},
      {"a named pipe as the GMS discretisation file", kGms,
       [&](const TempDir& d) { return GmsText(d, [&](const TempDir& dir) { pipe(dir / "site.dis"); }); }, {}},
      {"a named pipe as the GMS head file", kGms,
       [&](const TempDir& d) { return GmsText(d, [&](const TempDir& dir) { pipe(dir / "site.hed"); }); },
       {"site.hed is not read: it is a named pipe, not a regular file"}},
      // The concentration data set of an MT3D species on the GMS HDF5 road.
      {"a named pipe as the MT3D concentration data set", kGmsHdf5,
       [&](const TempDir& d) {
         const std::string project = GmsHdf5WithSpecies(d);
         pipe(d / "site_MT3DMS/site001.con");
         return project;
       },
       {"MT3D : Write_File - Error opening ", "site_MT3DMS/site001.con", "it is a named pipe, not a regular file"}},
      {"a folder as the MT3D concentration data set", kGmsHdf5,
       [](const TempDir& d) {
         const std::string project = GmsHdf5WithSpecies(d);
         std::filesystem::create_directory(d / "site_MT3DMS/site001.con");
         return project;
       },
       {"MT3D : Write_File - Error opening ", "site_MT3DMS/site001.con", "it is a folder, not a regular file"}},
      {"a named pipe as the GMS superfile", kGms,
       [&](const TempDir& d) {
         GmsText(d);
         pipe(d / "site.mfs");
         return d / "site.mfs";
       },
       {}},
  };
  // The project file itself of every road, as a named pipe, a device and a folder: told with its
  // path and what it is.
  const struct {
    const char* what;
    Road road;
    std::function<std::string(const TempDir&)> make;
  } projects[] = {
      {"plain name file", kGeneric, [](const TempDir& d) { return P7(d); }},
      {"MODFLOW-2000 name file", kMf2000, [](const TempDir& d) { return Zeroth(d); }},
      {"Visual MODFLOW grid file", kVmf, [](const TempDir& d) { return Vmf(d); }},
      {"GMS superfile", kGms, [](const TempDir& d) { return GmsText(d); }},
      {"GMS HDF5 project", kGmsHdf5,
       [](const TempDir& d) {
         h5fix::GmsProject p;
         p.folder = d.path();
         return h5fix::WriteGmsProject(p);
       }},
  };
  const struct {
    const char* what;
    std::string cause;
  } kinds[] = {{"named pipe", "it is a named pipe, not a regular file"},
               {"device", "it is a device, not a regular file"},
               {"folder", "it is a folder, not a regular file"}};
  for (const auto& p : projects)
    for (const auto& k : kinds) {
      const std::string kind = k.what;
      cases.push_back({std::string("a ") + kind + " as the " + p.what, p.road,
                       [&, make = p.make, kind](const TempDir& d) {
                         const std::string project = make(d);
                         std::filesystem::remove(project);
                         if (kind == "named pipe") pipe(project);
                         if (kind == "device") std::filesystem::create_symlink("/dev/zero", project);
                         if (kind == "folder") std::filesystem::create_directory(project);
                         return project;
                       },
                       {k.cause}});
    }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RoadRun run;
    if (!ReturnsWithin([&] { run = RunIn(dir, c.road, c.make); }, pipes)) continue;
    const auto& [out, errors] = run;
    bool found = false;
    for (const std::string& e : errors) {
      std::size_t from = 0;
      for (const std::string& text : c.said) from = from == std::string::npos ? from : e.find(text, from);
      found = found || from != std::string::npos;
    }
    EXPECT_TRUE(found) << testing::PrintToString(errors);  // (when nothing is asked, any message)
    EXPECT_NE(out.find("\nProject "), std::string::npos) << out;
  }
}

// Messages name files as they are on disk, in the case of their folders and names; a file the
// name file lists twice is told once, as that.
TEST(DamagedModels, MessagesNameFilesAsOnDisk) {
  const struct {
    const char* name;
    Road road;
    std::function<std::string(const TempDir&)> make;
    std::string said;  // one hook message holds it
    std::string unsaid;  // no hook message holds it
  } cases[] = {
      {"a flow package missing from a folder in capitals", kGeneric,
       [](const TempDir& d) {
         std::filesystem::create_directory(d / "N-bcf-missing-p7");
         CopyModel("mf96-mt3d-p07/", d);
         for (const char* n : {"p7mf.nam", "p7.bas", "p7.ufh"})
           std::filesystem::rename(d / n, d / ("N-bcf-missing-p7/" + std::string(n)));
         return d / "N-bcf-missing-p7/p7mf.nam";
       },
       "/N-bcf-missing-p7/p7.BCF]", "n-bcf-missing-p7"},
      {"Visual MODFLOW settings missing beside a grid file in capitals", kVmf,
       [](const TempDir& d) { return Vmf(d, [](vmfix::VmfModel& m) { m.settings.clear(); }); },
       "/Model.vmf]", "model.vmf"},
      {"the head file listed twice", kGeneric,
       [](const TempDir& d) {
         return P7(d, [](const TempDir& dir) {
           WriteBytes(dir / "p7mf.nam", ReadBytes(dir / "p7mf.nam") + "DATA(BINARY) 34 p7.ufh\r\n");
         });
       },
       "p7.ufh] twice (units 33 and 34); it is converted once.", "is converted, ["},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto [out, errors] = RunIn(dir, c.road, c.make);
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [&](const std::string& e) { return e.find(c.said) != std::string::npos; }),
              1)
        << testing::PrintToString(errors);
    for (const std::string& e : errors) EXPECT_EQ(e.find(c.unsaid), std::string::npos) << e;
  }
}

// The first field (the date) of each line of the time-control file at `path`.
std::vector<std::string> TcfDates(const std::string& path) {
  std::vector<std::string> dates;
  for (const std::string& line : ReadLines(path)) dates.push_back(line.substr(0, line.find(", ")));
  return dates;
}

// Step dates keep the user's locale's order and their whole year on every file that dates steps:
// the time-control files and the flow-data DATE lines.
TEST(DamagedModels, StepDatesKeepTheirCentury) {
  HostLocale user("en_GB.UTF-8", {.environment = true});
  if (!user.missing.empty()) GTEST_SKIP() << user.missing;
  TempDir dir;
  const std::string project = Vmf(dir);
  HookCapture hooks;
  const std::string out = Convert(kVmf, project);
  EXPECT_TRUE(HookCapture::errors().empty()) << out;
  // The model's steps at 1 and 2.5 days from day 0; its transport step at 1 day from the settings'
  // reference date, 1 January 2000 06:00.
  const std::vector<std::string> dates = {"31/12/1899", "01/01/1900 12:00:00"};
  EXPECT_EQ(TcfDates(dir / "modflow/mod_model.tcf"), dates);
  std::vector<std::string> flowDates;
  for (const std::string& line : ReadLines(dir / "modflow/flow_data.dwr"))
    if (line.rfind("DATE ", 0) == 0) flowDates.push_back(line.substr(5));
  EXPECT_EQ(flowDates, dates);
  EXPECT_EQ(TcfDates(dir / "mt3d/mt3d_model.tcf"), std::vector<std::string>{"02/01/2000 06:00:00"});
}

// The plain road dates its steps in the time unit of the basic package (ITMUNI): a sound model
// in days says nothing of its unit, and one in seconds is dated in seconds.
TEST(DamagedModels, PlainRoadTakesItsTimeUnitFromTheBasicPackage) {
  HostLocale user("C", {.environment = true});
  const struct {
    const char* itmuni;
    const char* date;  // of the one step, at time 1
  } cases[] = {{"4", "12/31/1899"}, {"1", "12/30/1899 12:00:01 AM"}, {"3", "12/30/1899 1:00:00 AM"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.itmuni);
    TempDir dir;
    const std::string project = P7(dir, [&](const TempDir& d) {
      Replace(d / "p7.bas", "        21         1         4", std::string("        21         1         ") + c.itmuni);
    });
    HookCapture hooks;
    const std::string out = Convert(kGeneric, project);
    EXPECT_EQ(out.find("time unit"), std::string::npos) << out;
    EXPECT_TRUE(HookCapture::errors().empty()) << testing::PrintToString(HookCapture::errors());
    EXPECT_EQ(TcfDates(dir / "modflow/mod_p7mf.tcf"), std::vector<std::string>{c.date});
  }
}

// The plain road over the MODFLOW-96 example whose one step (eight layer records, with record
// markers) is recorded again a day later with heads 100 higher: told once, the copy converted
// under its own time, its layers each where they belong.
TEST(DamagedModels, PlainRoadStepRecordedTwiceAtAnotherTime) {
  TempDir sound, twice;
  const RoadRun before = RunIn(sound, kGeneric, [](const TempDir& d) { return P7(d); });
  const RoadRun after = RunIn(twice, kGeneric, [](const TempDir& d) {
    return P7(d, [](const TempDir& dir) {
      const std::string heads = ReadBytes(dir / "p7.ufh");
      std::string copy = heads;
      // Each layer: the 44-byte header and 315 values, each record between 4-byte markers.
      const std::size_t layer = 4 + 44 + 4 + 4 + 4 * 315 + 4;
      ASSERT_EQ(heads.size(), 8 * layer);
      for (std::size_t r = 0; r < copy.size(); r += layer) {
        AddToReals(copy, r + 12, r + 20, 4, 1.0f);            // PERTIM, TOTIM
        AddToReals(copy, r + 56, r + 56 + 4 * 315, 4, 100.0f);  // the heads
      }
      WriteBytes(dir / "p7.ufh", heads + copy);
    });
  });
  ASSERT_EQ(after.errors.size(), 1u) << testing::PrintToString(after.errors);
  EXPECT_NE(after.errors[0].find("p7.ufh]: stress period 1, time step 1 is recorded twice; its last record is "
                                 "converted"),
            std::string::npos)
      << after.errors[0];
  EXPECT_EQ(after.out.find("Layer check failed"), std::string::npos);
  const auto steps = ModflowSteps(twice);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_NE(steps[0].find("_2_000."), std::string::npos) << steps[0];
  const auto was = CellValues(sound / ModflowSteps(sound).at(0)), now = CellValues(twice / steps[0]);
  ASSERT_EQ(was.size(), now.size());
  std::size_t raised = 0;
  for (std::size_t c = 0; c < was.size(); ++c) raised += std::fabs(now[c] - was[c] - 100.0) < 1e-3;
  EXPECT_GT(raised, was.size() * 9 / 10);
}

}  // namespace

// Every companion file a road reads, made unusable (removed, or a folder, a named pipe or a device
// in its place), is told through the hook with its path (as the model names it when it is missing, as
// it is on disk otherwise) and why it cannot be read, in one message; the run ends with a last
// line that says the set is not whole.
TEST(DamagedModels, UnusableCompanionsAreToldWithTheirPathAndCause) {
  enum How { kMissing, kFolder, kPipe, kDevice };
  const std::string kAbsent = "it does not exist";
  const struct Companion {
    const char* what;
    Road road;
    std::function<std::string(const TempDir&)> make;  // the sound model; its project file
    std::string file;                                 // on disk, in the model's folder
    std::string named;  // as the model names it: the path told when it is missing ("": the model's folder)
    std::string missing;                              // the cause told of a missing file
    std::string last;                                 // the last line
  } companions[] = {
      // The plain road (a MODFLOW-96 name file).
      {"BAS", kGeneric, [](const TempDir& d) { return P7(d); }, "p7.bas", "p7.BAS", kAbsent, kNoStep},
      {"BCF", kGeneric, [](const TempDir& d) { return P7(d); }, "p7.bcf", "p7.BCF", kAbsent,
       "Project not written to OXU file formats: see the errors above.\n"},
      {"head", kGeneric, [](const TempDir& d) { return P7(d); }, "p7.ufh", "p7.UFH", kAbsent, kNoStep},
      {"budget", kGeneric, [](const TempDir& d) { return P7(d, ListedBeside("p7mf.nam", "p7.cbc")); }, "p7.cbc",
       "p7.cbc", kAbsent, kPartly},
      // The flow-transport link file: on the example's LMT line, and listed as one more file.
      {"link (LMT line)", kGeneric, [](const TempDir& d) { return P7(d); }, "p7.ftl", "p7.FTL", kAbsent, kPartly},
      {"link (listed)", kGeneric, [](const TempDir& d) { return P7(d, ListedBeside("p7mf.nam", "more.ftl")); },
       "more.ftl", "more.ftl", kAbsent, kPartly},
      // The MODFLOW-2000 road.
      {"BA6", kMf2000, [](const TempDir& d) { return Zeroth(d); }, "zeroth.ba6", "ZEROTH.ba6", kAbsent, kNoStep},
      {"DIS", kMf2000, [](const TempDir& d) { return Zeroth(d); }, "zeroth.dis", "ZEROTH.dis", kAbsent, kNoStep},
      {"head", kMf2000, [](const TempDir& d) { return Zeroth(d); }, "zeroth.HED", "ZEROTH.hed", kAbsent, kNoStep},
      {"BCF6", kMf2000, [](const TempDir& d) { return Zeroth(d); }, "zeroth.bc6", "ZEROTH.bc6", kAbsent, kPartly},
      {"budget", kMf2000, [](const TempDir& d) { return Zeroth(d, ListedBeside("z0mf2k.nam", "zeroth.cbc")); },
       "zeroth.cbc", "zeroth.cbc", kAbsent, kPartly},
      // The LMT package, the link file it names, and a link file listed as one more file.
      {"LMT package", kMf2000, [](const TempDir& d) { return Zeroth(d); }, "zeroth.lmt", "ZEROTH.lmt", kAbsent,
       kPartly},
      {"link (LMT package)", kMf2000,
       [](const TempDir& d) {
         return Zeroth(d, [](const TempDir& dir) {
           Replace(dir / "zeroth.lmt", "OUTPUT_FILE_NAME", "OUTPUT_FILE_NAME zeroth.ftl");
         });
       },
       "zeroth.ftl", "zeroth.ftl", kAbsent, kPartly},
      {"link (listed)", kMf2000, [](const TempDir& d) { return Zeroth(d, ListedBeside("z0mf2k.nam", "zeroth.ftl")); },
       "zeroth.ftl", "zeroth.ftl", kAbsent, kPartly},
      // A missing concentration file is told by the names looked for, in the model's folder.
      {"concentration", kMf2000, [](const TempDir& d) { return Zeroth(d); }, "MT3D001.UCN", "",
       "Concentration data not found: no file [z0mf2k1.ucn], [z0mf2k.001.ucn], [z0mf2k001.ucn] or [MT3D001.UCN] in",
       kPartly},
      // The Visual MODFLOW road: the companions of the grid file, and the grid file itself.
      {".vmf", kVmf, [](const TempDir& d) { return Vmf(d); }, "Model.vmf", "Model.vmf", kAbsent, kNoStep},
      {".flo (link)", kVmf, [](const TempDir& d) { return Vmf(d); }, "Model.flo", "Model.flo", kAbsent, kNoStep},
      {"head", kVmf, [](const TempDir& d) { return Vmf(d); }, "Model.hds", "Model.hds", "is not there", kNoStep},
      // The GMS road (a text project, its superfile the project file).
      {".mfn", kGms, [](const TempDir& d) { return GmsText(d); }, "site.mfn", "site.mfn", "does not exist", kNoStep},
      {"DIS", kGms, [](const TempDir& d) { return GmsText(d); }, "site.dis", "site.dis", kAbsent, kNoStep},
      {"BA6", kGms, [](const TempDir& d) { return GmsText(d); }, "site.ba6", "site.ba6", kAbsent, kNoStep},
      {"head", kGms, [](const TempDir& d) { return GmsText(d); }, "site.hed", "site.hed", "file not found", kNoStep},
      {"budget", kGms, [](const TempDir& d) { return GmsText(d); }, "site.ccf", "site.ccf", "file not found", kPartly},
  };
  for (const Companion& c : companions) {
    for (const How how : {kMissing, kFolder, kPipe, kDevice}) {
      SCOPED_TRACE(std::string(c.what) + " of road " + std::to_string(c.road) +
                   (how == kMissing  ? ", missing"
                    : how == kFolder ? ", a folder"
                    : how == kPipe   ? ", a named pipe"
                                     : ", a device"));
      TempDir dir;
      RoadRun run;
      const std::string path = how != kMissing ? dir / c.file : c.named.empty() ? dir.path() : dir / c.named;
      // Each run is given a generous time: one that waits on the pipe fails, and is freed.
      if (!ReturnsWithin(
              [&] {
                run = RunIn(dir, c.road, [&](const TempDir& d) {
                  const std::string project = c.make(d);
                  std::filesystem::remove_all(d / c.file);
                  if (how == kFolder) std::filesystem::create_directory(path);
                  if (how == kPipe) {
                    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
                  }
                  if (how == kDevice) std::filesystem::create_symlink("/dev/null", path);
                  return project;
                });
              },
              {path}))
        continue;
      const auto& [out, errors] = run;
      const std::string cause = how == kMissing  ? c.missing
                                : how == kFolder ? "it is a folder, not a regular file"
                                : how == kPipe   ? "it is a named pipe, not a regular file"
                                                 : "it is a device, not a regular file";
      EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                              [&](const std::string& e) {
                                return e.find(path) != std::string::npos && e.find(cause) != std::string::npos;
                              }))
          << path << " " << cause << "\n"
          << testing::PrintToString(errors);
      EXPECT_TRUE(out.size() >= c.last.size() && out.compare(out.size() - c.last.size(), c.last.size(), c.last) == 0)
          << out;
    }
  }
  // A Visual MODFLOW grid file that is a folder or a named pipe.
  for (const How how : {kFolder, kPipe}) {
    TempDir dir;
    const std::string grid = dir / "Model.vmg";
    const auto [out, errors] = RunIn(dir, kVmf, [&](const TempDir& d) {
      Vmf(d);
      std::filesystem::remove(grid);
      if (how == kFolder) std::filesystem::create_directory(grid);
      if (how == kPipe) {
        EXPECT_EQ(::mkfifo(grid.c_str(), 0600), 0);
      }
      return grid;
    });
    const std::string said =
        "VMG file not detected [" + grid + "]: it is " + (how == kFolder ? "a folder" : "a named pipe");
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
      return e.find(said) != std::string::npos;
    })) << testing::PrintToString(errors);
    EXPECT_EQ(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
  }
}
