// Budget values that are no numbers (NaN, -NaN, inf, -inf) on the converter classes' GMS roads
// (text and HDF5 projects): told once for the term, naming it and its file, and written as 0; no
// written file, plain or compressed, holds a "nan" or "inf" word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "converters/GmsProjectRun.h"
#include "converters/HookCapture.h"
#include "converters/NonFiniteWords.h"
#include "converters/NonFiniteValues.h"
#include "converters/Reporter.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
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
