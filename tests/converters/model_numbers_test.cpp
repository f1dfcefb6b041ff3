// The numbers of model files on the converter classes' roads, over copies of the real MODFLOW-2000
// example and the Visual MODFLOW fixture: sound spellings (tabs, CR LF, D exponents, a host in a
// decimal-comma locale) convert to the very files of the plain model with nothing said; a number
// that is not all number, and a word no value can be, is told once naming its file, and the run
// ends "as far as it could be read".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converters/ClassRoads.h"
#include "converters/HookCapture.h"
#include "converters/ProjectConverters.h"
#include "converters/SoundSpellings.h"
#include "converters/TestData.h"
#include "converters/VisualModflowFixture.h"
#include "foundation/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kWhole = "Project written to OXU file formats.\n";
constexpr const char* kPartly =
    "Project written to OXU file formats as far as it could be read: see the errors above.\n";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// `from` replaced by `to` in the file (it must be there).
void Edit(const fs::path& path, const std::string& from, const std::string& to) {
  const std::string text = ReadBytes(path);
  ASSERT_NE(text.find(from), std::string::npos) << path << " lacks " << from;
  WriteBytes(path, ReplaceAll(text, from, to));
}

using Change = std::function<void(const TempDir&)>;

// The MODFLOW-2000 example in `dir` as `change` leaves it; its name file.
std::string Mf2000(const TempDir& dir, const Change& change) {
  for (const auto& e : fs::directory_iterator(ModflowData("mf2k-mt3d-zeroth/")))
    fs::copy_file(e.path(), dir / e.path().filename().string());
  if (change) change(dir);
  return dir / "z0mf2k.nam";
}

// The Visual MODFLOW fixture (one species) as `change` leaves it; its grid file.
std::string Vmf(const TempDir& dir, const std::function<void(vmfix::VmfModel&)>& change) {
  vmfix::VmfModel m;
  m.species = {1};
  if (change) change(m);
  return m.write(dir);
}

// The example's basic package with the one IBOUND array read by `record`.
Change Ibound(const std::string& record) {
  return [record](const TempDir& dir) { WriteBytes(dir / "zeroth.ba6", "NO OPTIONS\n" + record + "\n-999.0\n"); };
}

using spellings::RoadRun;

RoadRun Convert(Road road, const std::string& project, const fs::path& folder) {
  //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  int flags[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1};
  return spellings::Convert(road, project, folder, flags);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Row {
  const char* name;
  Road road;
  std::function<std::string(const TempDir&)> make;
  // Sound rows: "" (the run must write what the plain model writes, with nothing said). Damage
  // rows: the file the first hook message names and texts it holds, in order.
  std::string file;
  std::vector<std::string> said;
  bool comma_locale = false;
};

const std::vector<Row>& Rows() {
  // IBOUND of the example (101 ones, the first and last -1) by OPEN/CLOSE from a file of `text`.
  const auto open_close = [](const std::string& name, const std::string& text, const std::string& record) {
    return [=](const TempDir& d) {
      return Mf2000(d, [&](const TempDir& dir) {
        if (!text.empty()) WriteBytes(dir / name, text);
        Ibound(record)(dir);
      });
    };
  };
  std::string ones = "-1";
  for (int i = 1; i < 100; ++i) ones += " 1";
  ones += " -1\n";

  static const std::vector<Row> rows = {
      {"MODFLOW-2000 as copied", kMf2000, [](const TempDir& d) { return Mf2000(d, nullptr); }, "", {}},
      {"tabs between, after and in place of values",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) {
           // Tabs move values out of their fields: the array is read by words, as "(FREE)" says.
           std::string ba6 = ReplaceAll(ReadBytes(dir / "zeroth.ba6"), "(20I4)", "(FREE)");
           ba6 = ReplaceAll(ReplaceAll(ba6, "   1", "\t1"), "  -1", "\t-1");
           ba6 = ReplaceAll(ba6, "1\n", "1\t\n");
           ba6 = ReplaceAll(ba6, "IBOUND layer   1\n", "IBOUND layer   1\n\t\n \t \n");
           WriteBytes(dir / "zeroth.ba6", ba6);
           Edit(dir / "zeroth.dis", "CONSTANT   1.600000E-01", "CONSTANT\t1.600000E-01\t");
         });
       },
       "",
       {}},
      {"CR LF line ends",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) {
           for (const char* name : {"zeroth.dis", "zeroth.ba6", "z0mf2k.nam"})
             WriteBytes(dir / name, ReplaceAll(ReplaceAll(ReadBytes(dir / name), "\r\n", "\n"), "\n", "\r\n"));
         });
       },
       "",
       {}},
      {"D exponents in constants, multipliers and PERLEN",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) {
           Edit(dir / "zeroth.dis", "1.600000E-01", "1.6D-01");
           Edit(dir / "zeroth.dis", "CONSTANT   1.000000E+00  DELC", "INTERNAL 1.0D-01 (FREE) 0\n1.0D+01");
           Edit(dir / "zeroth.dis", " 1.000E+00         1", " 1.0d+00         1");
           Edit(dir / "zeroth.ba6", "INTERNAL          0", "INTERNAL    1.0D+00");
         });
       },
       "",
       {}},
      {"a host in a decimal-comma locale",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) {
           // 0.5 x 2.0 for the one row width; the column widths stay 0.16.
           Edit(dir / "zeroth.dis", "CONSTANT   1.000000E+00  DELC", "INTERNAL 0.5 (FREE) 0\n2.0");
         });
       },
       "",
       {},
       true},
      {"Visual MODFLOW as written", kVmf, [](const TempDir& d) { return Vmf(d, nullptr); }, "", {}},
      {"Visual MODFLOW with tabs and CR LF",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) {
           m.grid = ReplaceAll(ReplaceAll(ReplaceAll(m.grid, "\n250\n", "\n250\t\n"), "0 1 2", "0\t1\t2"), "\n", "\r\n");
           m.settings = ReplaceAll(m.settings, "\n", "\r\n");
         });
       },
       "",
       {}},
      {"Visual MODFLOW in a decimal-comma locale", kVmf, [](const TempDir& d) { return Vmf(d, nullptr); }, "", {},
       true},

      {"CONSTANT with letters after its number",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) { Edit(dir / "zeroth.dis", "CONSTANT   1.600000E-01", "CONSTANT 4e2x"); });
       },
       "zeroth.dis",
       {"DELR: the constant '4e2x' read as 400"}},
      {"nan among the values", kMf2000, open_close("ones.txt", "nan" + ones.substr(2), "OPEN/CLOSE ones.txt 1 (FREE) 0"),
       "ones.txt", {"value 'nan' at [0] of IBOUND of layer 1 in [", "read as 0"}},
      {"a multiplier with letters after its number",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) { Edit(dir / "zeroth.ba6", "INTERNAL          0", "INTERNAL 1x"); });
       },
       "zeroth.ba6",
       {"IBOUND of layer 1: the multiplier '1x' read as 1"}},
      {"a PERLEN that is a word",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) { Edit(dir / "zeroth.dis", " 1.000E+00         1", " long         1"); });
       },
       "zeroth.dis",
       {"DIS : PERLEN 'long' of stress period 1 in [", "read as 0"}},
      // A device is no model file: told, never read.
      {"OPEN/CLOSE of /dev/zero", kMf2000, open_close("", "", "OPEN/CLOSE /dev/zero 1.0 (FREE) -1"), "/dev/zero",
       {"IBOUND of layer 1: file [/dev/zero] (it is a device, not a regular file) is not open; the array reads as "
        "zeros"}},
      {"EXTERNAL of a unit the name file opens on /dev/zero",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) {
           WriteBytes(dir / "z0mf2k.nam", ReadBytes(dir / "z0mf2k.nam") + "DATA 40 /dev/zero\n");
           Ibound("EXTERNAL 40 1.0 (FREE) -1")(dir);
         });
       },
       "/dev/zero",
       {"Error opening [/dev/zero]: it is a device, not a regular file, data not used."}},
      {"OPEN/CLOSE of a file of one huge word", kMf2000,
       open_close("word.txt", std::string(16 << 20, '7'), "OPEN/CLOSE word.txt 1.0 (FREE) -1"), "word.txt",
       {"holds a word of more than 4096 characters at value 1 of the 101 values"}},
      {"a word among the grid's column positions",
       kVmf,
       [](const TempDir& d) { return Vmf(d, [](vmfix::VmfModel& m) { m.grid = ReplaceAll(m.grid, "\n250\n", "\ntwo\n"); }); },
       "Model.vmg",
       {"value 'two' at line 5 of [", "(column position 3) read as 0"}},
      {"a reference date with letters after its number, read in a decimal-comma locale",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) { m.settings = ReplaceAll(m.settings, "36526.25", "36526.25x"); });
       },
       "Model.vmf",
       {"value '36526.25x' at line 2 of [", "(the reference date) read as 36526.25"},
       true},
      {"a column count that is a fraction",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) { Edit(dir / "zeroth.dis", "  101    1    4", "  101.5    1    4"); });
       },
       "zeroth.dis",
       {"DIS : NCOL '101.5' in [", "is no whole number; read as 101"}},
      {"a step count with letters after it",
       kMf2000,
       [](const TempDir& d) {
         return Mf2000(d, [](const TempDir& dir) {
           Edit(dir / "zeroth.dis", "         1 1.000E+00", "      1abc 1.000E+00");
         });
       },
       "zeroth.dis",
       {"DIS : NSTP of stress period 1 '1abc' in [", "is no whole number; read as 1"}},
      {"a Visual MODFLOW column count that is a fraction",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) { m.grid = ReplaceAll(m.grid, "grid\n3\n", "grid\n3.5\n"); });
       },
       "Model.vmg",
       {"value '3.5' at line 2 of [", "(the column count) read as 3"}},
      {"a reference date that is a word",
       kVmf,
       [](const TempDir& d) {
         return Vmf(d, [](vmfix::VmfModel& m) { m.settings = ReplaceAll(m.settings, "36526.25", "soon"); });
       },
       "Model.vmf",
       {"value 'soon' at line 2 of [", "(the reference date) read as 0"}},
  };

  return rows;
}

// The files the first sound row of the road writes (its plain model), once per road.
const std::map<std::string, std::string>& PlainFiles(Road road) {
  static std::map<Road, std::map<std::string, std::string>> plain;
  auto& files = plain[road];
  if (!files.empty()) return files;
  for (const Row& row : Rows()) {
    if (row.road != road || !row.file.empty() || row.comma_locale) continue;
    TempDir dir;
    files = Convert(road, row.make(dir), dir.path()).files;
    break;
  }
  return files;
}

class ModelNumbers : public testing::TestWithParam<std::size_t> {};

TEST_P(ModelNumbers, SoundSpellingsConvertAsThePlainModelAndDamageIsToldWithItsFile) {
  const Row& row = Rows()[GetParam()];
  SCOPED_TRACE(row.name);
  TempDir dir;
  const std::string project = row.make(dir);
  std::unique_ptr<HostLocale> locale;
  if (row.comma_locale) {
    locale = CommaLocale();
    if (!locale->missing.empty()) GTEST_SKIP() << row.name << ": " << locale->missing;
  }
  const RoadRun run = Convert(row.road, project, dir.path());
  locale.reset();
  if (row.file.empty()) {
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_TRUE(EndsWith(run.out, kWhole)) << run.out;
    ASSERT_FALSE(run.files.empty()) << run.out;
    const auto& expected = PlainFiles(row.road);
    EXPECT_EQ(run.files.size(), expected.size());
    for (const auto& [name, bytes] : expected) {
      const auto got = run.files.find(name);
      ASSERT_NE(got, run.files.end()) << name;
      EXPECT_EQ(got->second, bytes) << name;
    }
    return;
  }
  ASSERT_FALSE(run.errors.empty()) << run.out;
  const std::string& first = run.errors.front();
  EXPECT_NE(first.find(row.file + "]"), std::string::npos) << first;
  std::size_t from = 0;
  for (const std::string& text : row.said) {
    from = first.find(text, from);
    EXPECT_NE(from, std::string::npos) << first << " lacks " << text;
  }
  EXPECT_TRUE(EndsWith(run.out, kPartly)) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Rows, ModelNumbers, testing::Range<std::size_t>(0, Rows().size()));

}  // namespace
