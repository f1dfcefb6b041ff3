// Budget values that are no numbers (NaN, -NaN, inf, -inf) on the converter classes' GMS roads
// (text and HDF5 projects): told once for the term, naming it and its file, and written as 0; step
// times that are no numbers in every result file the classes read: the step skipped, the file
// told once. No written file, plain or compressed, holds a "nan" or "inf" word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "converters/ClassRoads.h"
#include "converters/GmsProjectRun.h"
#include "converters/HookCapture.h"
#include "converters/ModflowPackageFixtures.h"
#include "converters/NonFiniteWords.h"
#include "converters/NonFiniteValues.h"
#include "converters/Reporter.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "converters/VisualModflowFixture.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"
#include "tools/hdf5/h5_fixture.h"
#include "tools/project/ModflowModelFixture.h"

namespace fs = std::filesystem;
using nonfinite::Content;
using nonfinite::HoldsNonFiniteWord;
using nonfinite::kSpellings;
using nonfinite::Spelling;

namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

// The rule itself: every value that is no number made 0, the first of a source shown with its
// index and spelling, parts of a source read apart counted as one, one message per tell.
TEST(NonFiniteValues, ZeroesAndTellsOnce) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  std::vector<float> a = {1, -nan, 2, inf, -inf, 3};
  oxu::NonFiniteValues tally;
  EXPECT_EQ(tally.zero(a, 10), 3u);
  EXPECT_EQ(a, (std::vector<float>{1, 0, 2, 0, 0, 3}));
  EXPECT_EQ(tally.message("S"), "value 'nan' at [11] of S read as 0 (and 2 more like it)");
  // A later part with a lower index read first elsewhere: merged, the lower index is the first.
  std::vector<double> b = {-static_cast<double>(inf), 4};
  oxu::NonFiniteValues part;
  EXPECT_EQ(part.zero(b, 2), 1u);
  EXPECT_EQ(b, (std::vector<double>{0, 4}));
  tally.merge(part);
  EXPECT_EQ(tally.count(), 4u);
  EXPECT_EQ(tally.message("S"), "value '-inf' at [2] of S read as 0 (and 3 more like it)");
  // Sound values: nothing made 0, nothing said.
  std::vector<double> sound = {0.0, -1e308, 1e-310};
  oxu::NonFiniteValues none;
  EXPECT_EQ(none.zero(sound), 0u);
  EXPECT_EQ(none.message("S"), "");
  HookCapture hooks;
  none.tell(oxu::Reporter::hooks(), "S");
  tally.tell(oxu::Reporter::hooks(), "[f]", "X : ");
  tally.tell(oxu::Reporter::hooks(), "[f]");  // told already: nothing more
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"X : value '-inf' at [2] of [f] read as 0 (and 3 more like it)\n"});
  std::vector<float> one = {inf};
  EXPECT_EQ(oxu::ZeroNonFinite(std::span<float>(one), "[g]", oxu::Reporter::hooks()), 1u);
  EXPECT_EQ(hooks.errors().back(), "value 'inf' at [0] of [g] read as 0\n");
  // Step times: a record with a time that is no number is refused; the records of one step count
  // once, the first step is named, and the file is told once.
  oxu::NonFiniteTimes times;
  EXPECT_TRUE(times.sound({1.0, 2.0}, 1, 1));
  EXPECT_FALSE(times.sound({1.0, nan}, 1, 2));
  EXPECT_FALSE(times.sound({inf}, 1, 2));
  EXPECT_FALSE(times.sound({-inf}, 2, 1, 7));
  EXPECT_EQ(times.steps(), 2u);
  const std::size_t said = hooks.errors().size();
  times.tell(oxu::Reporter::hooks(), "Head file [h]");
  times.tell(oxu::Reporter::hooks(), "Head file [h]");  // told already: nothing more
  ASSERT_EQ(hooks.errors().size(), said + 1);
  EXPECT_EQ(hooks.errors().back(),
            "Head file [h]: stress period 1, time step 2 has no finite time; step skipped (and 1 more like it)\n");
  EXPECT_FALSE(times.sound({nan}, 3, 4, 5));
  EXPECT_EQ(times.message("Concentration file [c]"),
            "Concentration file [c]: transport step 5 of stress period 3, time step 4 has no finite time; step skipped");
}

TEST(NonFiniteValues, BudgetTermsOfTheGmsRoads) {
  int run = 0;
  for (const bool hdf5 : {false, true}) {
    for (const Spelling& spelling : kSpellings) {
      const bool compress = ++run % 2 == 0;
      SCOPED_TRACE(std::string(hdf5 ? "HDF5" : "text") + ", " + std::to_string(spelling.value) +
                   (compress ? ", compressed" : ""));
      TempDir dir;
      oxu::fixtures::ModflowModel m;
      m.folder = dir.path();
      m.nrow = 2, m.ncol = 2;
      m.arrays = hdf5 ? oxu::fixtures::ModflowArrays::kHdf5 : oxu::fixtures::ModflowArrays::kInternal;
      // Cell 1 of the right face and cell 3 of storage in the first step.
      const double v = spelling.value;
      m.flow = [v](int s, int face, long long n) {
        return s == 1 && ((face == 0 && n == 1) || (face == 3 && n == 3)) ? v : oxu::fixtures::ModflowFlow(s, face, n);
      };
      ASSERT_NE(oxu::fixtures::WriteModflowModel(m), "");
      std::string out;
      SkFile project;
      int flags[] = {0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0};
      if (hdf5) {
        {
          h5fix::File p(dir / "site.h5");
          p.strings("3DGridModule/3DGrid 0/MODFLOW Model 0/Name File", {"model.mfs"}, 256);
          ASSERT_TRUE(p.ok());
        }
        project.SetFile((dir / "site.h5").c_str());
        GMS_HDF5_Converter f;
        testing::internal::CaptureStdout();
        Converter().create_converter(f, project, 0, nullptr, compress, flags, false, 0, 0, 0, 0);
        out = testing::internal::GetCapturedStdout();
      } else {
        project.SetFile((dir / "model.mfs").c_str());
        GMS_Converter f;
        testing::internal::CaptureStdout();
        Converter().create_converter(f, project, 0, nullptr, compress, flags, false, 0, 0, 0, 0);
        out = testing::internal::GetCapturedStdout();
      }
      EXPECT_NE(out.find("Project written to OXU file formats"), std::string::npos) << out;
      // One message per term, naming the term, its step and its file.
      for (const std::string term : {"FLOW RIGHT FACE", "STORAGE"}) {
        const std::string said = std::string("value '") + spelling.name + "' at [" + (term == "STORAGE" ? "3" : "1") +
                                 "] of " + term + " of stress period 1, time step 1 in [";
        EXPECT_EQ(Count(out, said), 1u) << out;
        EXPECT_EQ(Count(out, said.substr(0, said.find(" of ")) + " of " + term), 1u) << out;
      }
      EXPECT_EQ(Count(out, "model.ccf] read as 0\n"), 2u) << out;
      EXPECT_EQ(Count(out, "value '"), 2u) << out;
      std::size_t files = 0;
      for (const char* folder : {"modflow", "general"}) {
        if (!fs::exists(dir / folder)) continue;
        for (const auto& e : fs::recursive_directory_iterator(dir / folder)) {
          if (!e.is_regular_file()) continue;
          ++files;
          EXPECT_FALSE(HoldsNonFiniteWord(Content(e.path().string()))) << e.path();
        }
      }
      EXPECT_GT(files, 0u);
    }
  }
}

namespace {

// True when a written file's name spells a value that is no number as a part of it
// ("mod_m_nan.eff", "mt3d_m_-inf.eff").
bool NameHoldsNonFinite(const std::string& name) {
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"_nan", "_-nan", "_inf", "_-inf"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

// The files a run wrote beside its project, by their path.
std::vector<fs::path> WrittenFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const char* folder : {"modflow", "general", "mt3d"}) {
    if (!fs::exists(dir / folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir / folder))
      if (e.is_regular_file()) files.push_back(e.path());
  }
  return files;
}

// A plain MODFLOW model (ModflowPackageFixtures.h: 2 layers of 3 rows and 2 columns) whose head
// file holds stress period 1, time step 1 at time 1, and whose concentration file "m1.ucn" (of
// single or `doubles` precision) holds transport steps 1 to 3 at times 1, `v` and 3 (every layer
// record of a step at its time).
std::string PlainModelWithConcentrations(const TempDir& dir, double v, bool doubles = false) {
  WriteBytes(dir / "m.bas", kBas);
  WriteBytes(dir / "m.bcf", kBcf);
  WriteBytes(dir / "m.nam", "BAS 1 m.bas\nBCF 11 m.bcf\nDATA(BINARY) 30 m.hds\n");
  oxu::fixtures::BinaryWriter heads(false, false), conc(false, doubles);
  for (int l = 1; l <= 2; ++l) heads.head_record(1, 1, 1.0, 1.0, 2, 3, l, 10.0f * l);
  const double times[] = {1.0, v, 3.0};
  for (int n = 1; n <= 3; ++n)
    for (int l = 1; l <= 2; ++l) {
      for (const int32_t word : {n, n, 1}) conc.put_int(word);  // NTRANS, KSTP, KPER
      conc.put_real(times[n - 1]);
      conc.put_label("   CONCENTRATION");
      for (const int32_t word : {2, 3, l}) conc.put_int(word);  // NCOL, NROW, ILAY
      for (int k = 0; k < 6; ++k) conc.put_real(0.5 * n);
    }
  WriteBytes(dir / "m.hds", heads.str());
  WriteBytes(dir / "m1.ucn", conc.str());
  return dir / "m.nam";
}

}  // namespace

// Step times that are no numbers in the record headers of every binary result file the converter
// classes read step times from (heads, budgets, concentrations; link files carry none): the
// record places its step nowhere, so the step is skipped, the rest of the file read, and the file
// told once, by its name; no written file holds a "nan" or "inf" word or is named after one.
TEST(NonFiniteValues, StepTimesOfEveryResultFile) {
  using oxu::fixtures::ModflowModel;
  struct Row {
    const char* what;
    Road road;
    // Writes the model for the value; its project file.
    std::function<std::string(const TempDir&, double)> make;
    std::string said;                // the one error message, "@" standing for the folder
    std::vector<std::string> steps;  // the step files written, in their folder
  };
  // The GMS model of 2 x 2 cells with two steps (at 0.5 and 1), `field` of step 2 written as v in
  // the head records (face -1) or in the budget records of every face (face 0).
  const auto gms = [](bool hdf5, int face, std::string field) {
    return [hdf5, face, field](const TempDir& dir, double v) {
      ModflowModel m;
      m.folder = dir.path();
      m.nrow = 2, m.ncol = 2;
      m.periods = {{1.0, 2}};
      m.arrays = hdf5 ? oxu::fixtures::ModflowArrays::kHdf5 : oxu::fixtures::ModflowArrays::kInternal;
      m.header_time = [=](int s, int f, const std::string& name, double written) {
        return s == 2 && (f == face || (face >= 0 && f >= 0)) && name == field ? v : written;
      };
      EXPECT_NE(oxu::fixtures::WriteModflowModel(m), "");
      if (!hdf5) return dir / "model.mfs";
      h5fix::File p(dir / "site.h5");
      p.strings("3DGridModule/3DGrid 0/MODFLOW Model 0/Name File", {"model.mfs"}, 256);
      EXPECT_TRUE(p.ok());
      return dir / "site.h5";
    };
  };
  const std::string headSaid =
      "Head file [@/model.hed]: stress period 1, time step 2 has no finite time; step skipped\n";
  const std::string budgetSaid =
      "Budget file [@/model.ccf]: stress period 1, time step 2 has no finite time; step skipped\n";
  const std::vector<Row> rows = {
      {"TOTIM of a head record, GMS text road", kGms, gms(false, -1, "TOTIM"), headSaid, {"mod_model_0_500.eff"}},
      {"PERTIM of a head record, GMS HDF5 road", kGmsHdf5, gms(true, -1, "PERTIM"), headSaid, {"mod_site_0_500.eff"}},
      {"TOTIM of a budget record, GMS text road", kGms, gms(false, 0, "TOTIM"), budgetSaid,
       {"mod_model_0_500.eff", "mod_model_1_000.eff"}},
      {"DELT of a budget record, GMS HDF5 road", kGmsHdf5, gms(true, 0, "DELT"), budgetSaid,
       {"mod_site_0_500.eff", "mod_site_1_000.eff"}},
      {"PERTIM of a budget record, GMS text road", kGms, gms(false, 0, "PERTIM"), budgetSaid,
       {"mod_model_0_500.eff", "mod_model_1_000.eff"}},
      {"TOTIM of a head record, Visual MODFLOW road", kVmf,
       [](const TempDir& dir, double v) {
         vmfix::VmfModel m;
         m.species = {1};
         // The two layer records of step 2.
         const float time = static_cast<float>(v);
         for (int r = 2; r < 4; ++r) std::memcpy(&m.heads[static_cast<std::size_t>(r) * vmfix::kRecord + 12], &time, 4);
         return m.write(dir);
       },
       "Head file [@/Model.hds]: stress period 1, time step 2 has no finite time; step skipped\n",
       {"mod_model_1_000.eff"}},
      {"TIME of a concentration record, plain road", kGeneric,
       [](const TempDir& dir, double v) { return PlainModelWithConcentrations(dir, v); },
       "Concentration file [@/m1.ucn]: transport step 2 of stress period 1, time step 2 has no finite time; step "
       "skipped\n",
       {"mt3d_m_1_000000.eff", "mt3d_m_3_000000.eff"}},
      // A time of double precision that single precision, in which the step's time is kept, cannot
      // hold.
      {"TIME of a double-precision concentration record past single precision", kGeneric,
       [](const TempDir& dir, double v) { return PlainModelWithConcentrations(dir, v < 0 ? -1e300 : 1e300, true); },
       "Concentration file [@/m1.ucn]: transport step 2 of stress period 1, time step 2 has no finite time; step "
       "skipped\n",
       {"mt3d_m_1_000000.eff", "mt3d_m_3_000000.eff"}},
  };
  for (const Row& row : rows) {
    for (const Spelling& spelling : kSpellings) {
      SCOPED_TRACE(std::string(row.what) + ", " + std::to_string(spelling.value));
      TempDir dir;
      const std::string project = row.make(dir, spelling.value);
      //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
      int flags[] = {0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1};
      HookCapture hooks;
      const std::string out = RunClassRoad(row.road, project, flags);
      std::string said = row.said;
      for (std::size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, dir.path());
      EXPECT_EQ(HookCapture::errors(), std::vector<std::string>{said}) << out;
      std::vector<std::string> steps;
      for (const fs::path& file : WrittenFiles(dir.path())) {
        EXPECT_FALSE(HoldsNonFiniteWord(Content(file.string()))) << file;
        EXPECT_FALSE(NameHoldsNonFinite(file.filename().string())) << file;
        const std::string name = file.filename().string();
        if (name.ends_with(".eff") && (name.starts_with("mod_") || row.road == kGeneric)) steps.push_back(name);
      }
      std::sort(steps.begin(), steps.end());
      if (row.road == kGeneric) std::erase_if(steps, [](const std::string& s) { return !s.starts_with("mt3d_"); });
      EXPECT_EQ(steps, row.steps) << out;
    }
  }
}
