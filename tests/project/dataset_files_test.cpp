// GMS data-set files read into the converter's data sets: binary files in every form (plain and
// framed, reals of 4 and 8 bytes, flags of 1, 2 and 4), ASCII files plain and gzip, status
// inheritance, and damaged or hostile files refused with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>

#include "converters/HookCapture.h"
#include "player/process_util.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/project/GmsDataSetFixture.h"

using gmsfix::BinaryForm;
using gmsfix::DataSet;
using oxu::GMSDataSet;
using oxu::TimeStep;

namespace {

// A converter whose project lies in a fresh folder, so that Add_Dataset finds files there.
struct Project {
  TempDir dir;
  GMStoOXU c;
  Project() { c.project_file.SetFile((dir / "p.gpr").c_str()); }
  std::string write(const std::string& name, const std::string& bytes) {
    WriteBytes(dir / name, bytes);
    return dir / name;
  }
  GMSDataSet& set(std::size_t i) { return **std::next(c.datasets.begin(), static_cast<long>(i)); }
};

// The steps of a data set by time.
std::map<double, TimeStep*> Steps(GMSDataSet& d) {
  std::map<double, TimeStep*> steps;
  d.rewind();
  while (TimeStep* s = d.next_time_step()) steps[s->time] = s;
  return steps;
}

std::vector<int> Statuses(const TimeStep* s) {
  std::vector<int> out;
  for (std::size_t i = 0; i < s->status.size(); ++i) out.push_back(s->status[i]);
  return out;
}

std::vector<double> Values(const TimeStep* s) {
  std::vector<double> out;
  for (int i = 0; i < s->num_values; ++i) {
    const oxu::ValueArray v = s->values(i);
    for (std::size_t c = 0; c < v.size(); ++c) out.push_back(v.component(c));
  }
  return out;
}

DataSet Scalar() { return gmsfix::SampleScalar(); }

// The peak resident memory, in bytes, of the test host converting `project` in a process of its
// own, as the host tells it (nothing to write: every kind is off, so only the project's data-set
// files are read); -1 when it did not tell.
long long HostPeakBytes(const std::string& project, const std::string& destination) {
  const std::string out = run_output({OXU_GMSTOOXU_HOST, "-peak", "-types", "000000000", project, destination});
  const std::size_t at = out.rfind("PEAK KB: ");
  return at == std::string::npos ? -1 : std::atoll(out.c_str() + at + 9) * 1024;
}
DataSet Vector() { return gmsfix::SampleVector(); }

}  // namespace

TEST(DataSetFiles, BinaryFilesOfEveryFormReadAlike) {
  for (bool framed : {false, true}) {
    for (int real : {4, 8}) {
      for (int flag : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << "framed " << framed << " real " << real << " flag " << flag);
        HookCapture hooks;
        Project p;
        const std::string path = p.write("Heads.dat", gmsfix::BinaryFile({Scalar(), Vector()}, 7, {framed, real, flag}));
        EXPECT_TRUE(p.c.Add_Dataset("Heads.dat"));
        EXPECT_EQ(hooks.statuses(), std::vector<std::string>{"DATA file added! Heads.dat\n"});
        // In a framed file the byte count that opens the second data set's first record is
        // read as a card number.
        const std::vector<std::string> expected =
            framed ? std::vector<std::string>{"GMStoOXU : read_binary - Invalid Card [4] found in " + path + "\n"}
                   : std::vector<std::string>{};
        EXPECT_EQ(hooks.errors(), expected);
        ASSERT_EQ(p.c.datasets.size(), 2u);

        GMSDataSet& head = p.set(0);
        EXPECT_STREQ(head.name, "Head");
        EXPECT_EQ(head.object_type, 7);
        EXPECT_NEAR(head.key(), 2.07, 1e-12);
        EXPECT_EQ(head.num_components, 1);
        EXPECT_TRUE(head.has_activity);
        auto steps = Steps(head);
        ASSERT_EQ(steps.size(), 2u);
        const double tenth = real == 4 ? static_cast<double>(0.1f) : 0.1;
        EXPECT_EQ(Values(steps[0.0]), (std::vector<double>{tenth, 2.5, -3.0}));
        EXPECT_EQ(Statuses(steps[0.0]), (std::vector<int>{1, 0}));
        EXPECT_EQ(Statuses(steps[10.0]), (std::vector<int>{1, 0}));  // inherited
        EXPECT_EQ(Values(steps[10.0]), (std::vector<double>{4, 5, 6}));

        GMSDataSet& vel = p.set(1);
        EXPECT_STREQ(vel.name, "Velocity");
        EXPECT_EQ(vel.num_components, 3);
        EXPECT_NEAR(vel.key(), 5.07, 1e-12);
        steps = Steps(vel);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(Statuses(steps[1.0]), (std::vector<int>{1}));  // first step of its data set
        EXPECT_EQ(Values(steps[1.0]), (std::vector<double>{1, 2, 3, 4, 5, 6}));
      }
    }
  }
}

TEST(DataSetFiles, BinaryVersionsAndStrayCards) {
  HookCapture hooks;
  Project p;
  std::string bytes = gmsfix::CardWriter({}).i32(28).i32(3001).str();
  std::string path = p.write("v.dat", bytes);
  EXPECT_FALSE(p.c.Add_Dataset("v.dat"));
  EXPECT_EQ(hooks.errors(), (std::vector<std::string>{
                                "GMStoOXU : read_binary - Unsupported Version number 3001 in " + path + "\n",
                                "GMStoOXU : Add_Dataset - Error adding binary dataset v.dat\n"}));
  EXPECT_TRUE(p.c.datasets.empty());

  // 999 between data sets is said and passed over; 999 and 100 inside a body are ignored.
  HookCapture again;
  gmsfix::CardWriter w({false, 8, 1});
  w.i32(3000).i32(100).i32(1).i32(110).i32(8).i32(120).i32(1).i32(999).i32(130).i32(999).i32(100).i32(170).i32(1);
  w.i32(200).flag(0).real(2.0).real(42.0).i32(210);
  path = p.write("stray.dat", w.str());
  EXPECT_TRUE(p.c.Add_Dataset("stray.dat"));
  EXPECT_EQ(again.errors(),
            std::vector<std::string>{"GMStoOXU : read_binary - Invalid Card [999] found in " + path + "\n"});
  ASSERT_EQ(p.c.datasets.size(), 1u);
  EXPECT_EQ(p.set(0).object_type, 1);
  EXPECT_EQ(Values(Steps(p.set(0))[2.0]), std::vector<double>{42.0});
}

TEST(DataSetFiles, BinaryStepsOfOneTimeReplaceAndInheritSafely) {
  HookCapture hooks;
  Project p;
  DataSet d = Scalar();
  d.steps = {{1.0, {0, 1}, {1, 2, 3}}, {1.0, {}, {7, 8, 9}}};
  p.write("same.dat", gmsfix::BinaryFile({d}, 3, {}));
  EXPECT_TRUE(p.c.Add_Dataset("same.dat"));
  auto steps = Steps(p.set(0));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(Statuses(steps[1.0]), (std::vector<int>{0, 1}));
  EXPECT_EQ(Values(steps[1.0]), (std::vector<double>{7, 8, 9}));
}

TEST(DataSetFiles, TruncatedBinaryFilesFailWithTheirMessage) {
  {
    HookCapture quiet;
    Project p;
    for (bool framed : {false, true}) {
      const std::string whole = gmsfix::BinaryFile({Scalar(), Vector()}, 7, {framed, 4, 1});
      for (std::size_t n = 0; n < whole.size(); n += framed ? 3 : 5) {
        WriteBytes(p.dir / "cut.dat", whole.substr(0, n));
        quiet.errors().clear();
        if (!p.c.read_binary((p.dir / "cut.dat").c_str())) {
          EXPECT_FALSE(quiet.errors().empty()) << n;
        }
        ASSERT_LE(p.c.datasets.size(), 2u);
        p.c.datasets.clear();
      }
    }
  }
  // Ends inside a body: the scalar's message names the file, the vector's its data set; a name of
  // bytes that are no text is shown escaped. The data set cut short is dropped: none is kept.
  DataSet odd = Vector();
  odd.name = "V\x01\xff";
  Project p;
  const struct {
    const char* file;
    DataSet set;
    std::size_t cut;
    std::vector<std::string> errors;
  } cases[] = {
      {"s.dat", Scalar(), 4, {"GMStoOXU : read_binary - Error Parsing Data file : " + (p.dir / "s.dat") + "\n"}},
      {"v.dat", Vector(), 6,
       {"GMStoOXU : data_parse - Invalid Data Value\n", "Dataset Velocity data value [1][2]\n",
        "GMStoOXU : read_binary - Error Parsing Data Set : Velocity\n"}},
      {"o.dat", odd, 6,
       {"GMStoOXU : data_parse - Invalid Data Value\n", "Dataset V\\x01\\xff data value [1][2]\n",
        "GMStoOXU : read_binary - Error Parsing Data Set : V\\x01\\xff\n"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.file);
    const std::string whole = gmsfix::BinaryFile({k.set}, 7, {});
    HookCapture hooks;
    p.write(k.file, whole.substr(0, whole.size() - k.cut));
    EXPECT_FALSE(p.c.Add_Dataset(k.file));
    std::vector<std::string> errors = k.errors;
    errors.push_back(std::string("GMStoOXU : Add_Dataset - Error adding binary dataset ") + k.file + "\n");
    EXPECT_EQ(hooks.errors(), errors);
  }
  EXPECT_TRUE(p.c.datasets.empty());
}

TEST(DataSetFiles, HostileBinaryCountsAndSizesAreRefused) {
  struct Case {
    const char* what;
    int values, cells, flagSize;
    bool statuses;
    std::vector<std::string> errors;
  };
  const std::vector<Case> cases = {
      // A count refused is named as read.
      {"negative ND", -1, 1, 1, false, {"GMStoOXU : data_parse - Invalid Number of data values [ND -1]\n"}},
      {"negative NC", 1, -5, 1, false, {"GMStoOXU : data_parse - Invalid Number of cells [NC -5]\n"}},
      {"most negative NC", 1, INT32_MIN, 1, false,
       {"GMStoOXU : data_parse - Invalid Number of cells [NC -2147483648]\n"}},
      {"ND beyond the file", 0x7fffffff, 1, 1, false,
       {"GMStoOXU : data_parse - Invalid Number of data values [ND 2147483647]\n"}},
      {"stored NC beyond the file", 1, 1000, 1, true, {"GMStoOXU : data_parse - Invalid Number of cells [NC 1000]\n"}},
      {"flag size 3", 1, 1, 3, false,
       {"read_double_value : size 3 not supported\n", "GMStoOXU : data_parse - Invalid Reference Time\n"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    Project p;
    gmsfix::CardWriter w({false, 4, k.flagSize == 3 ? 4 : k.flagSize});
    w.i32(3000).i32(110).i32(4).i32(120).i32(k.flagSize).i32(130).i32(170).i32(k.values).i32(180).i32(k.cells);
    w.i32(200).flag(k.statuses ? 1 : 0).real(0.0).flag(1).real(1.0).i32(210);
    const std::string path = p.write("bad.dat", w.str());
    EXPECT_FALSE(p.c.Add_Dataset("bad.dat"));
    std::vector<std::string> errors = k.errors;
    errors.push_back("GMStoOXU : read_binary - Error Parsing Data file : " + path + "\n");
    errors.push_back("GMStoOXU : Add_Dataset - Error adding binary dataset bad.dat\n");
    EXPECT_EQ(hooks.errors(), errors);
  }
  // A real size of 0 (no card 110) fails at the step's time with the size message.
  HookCapture hooks;
  Project p;
  p.write("nosize.dat", gmsfix::CardWriter({}).i32(3000).i32(120).i32(1).i32(130).i32(200).flag(0).i32(0).str());
  EXPECT_FALSE(p.c.Add_Dataset("nosize.dat"));
  ASSERT_GE(hooks.errors().size(), 2u);
  EXPECT_EQ(hooks.errors()[0], "read_double_value : size 0 not supported\n");
  EXPECT_EQ(hooks.errors()[1], "GMStoOXU : data_parse - Invalid Time Size Time\n");
}

TEST(DataSetFiles, AsciiScalarStepWithStatuses) {
  HookCapture hooks;
  Project p;
  p.write("a.dat",
          "DATASET\r\nOBJTYPE grid3d\r\nREFTIME 2.5\r\nBEGSCL\r\nOBJID 2\r\nND 3\r\nNC 2\r\nNAME \"Head one\"\r\n"
          "MAPTS\r\nTS 1 0.0\r\n1\r\n0\r\n1.5\r\n2.5 9 9\r\n3.5\r\nENDDS\r\n");
  EXPECT_TRUE(p.c.Add_Dataset("a.dat"));
  EXPECT_TRUE(hooks.errors().empty());
  ASSERT_EQ(p.c.datasets.size(), 1u);
  GMSDataSet& d = p.set(0);
  EXPECT_STREQ(d.name, "Head one");
  EXPECT_NEAR(d.key(), 2.07, 1e-12);
  EXPECT_EQ(d.reference_time, 2.5);
  EXPECT_FALSE(d.has_activity);
  auto steps = Steps(d);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(Statuses(steps[0.0]), (std::vector<int>{1, 0}));
  EXPECT_EQ(Values(steps[0.0]), (std::vector<double>{1.5, 2.5, 3.5}));
  EXPECT_EQ(steps[0.0]->num_components, 1);  // the word count of the last value line
}

TEST(DataSetFiles, AsciiStatusesAreInheritedAcrossTheFilesDataSets) {
  HookCapture hooks;
  Project p;
  // The first data set has neither BEGSCL nor BEGVEC: it holds scalars (its first line, like
  // a BEGSCL line, is not read as a header line). The second inherits
  // the first one's statuses; the vector set holds three components per value, and a value
  // line that lacks a word keeps the word of the line before.
  p.write("b.dat",
          "DATASET\nOBJTYPE tin\nVECTYPE 0\nND 2\nNC 3\nTS 0 1\n5\n6\nENDDS\n"
          "BEGSCL\nND 1\nNC 3\nTS 1 2\n0\n1\n1\n7\nENDDS\n"
          "BEGSCL\nND 1\nNC 4\nTS 0 3\n8\nENDDS\n"
          "BEGVEC\nND 2\nNC 1\nTS 0 4\n1 2 3\n4 5\nENDDS\n");
  EXPECT_TRUE(p.c.Add_Dataset("b.dat"));
  EXPECT_TRUE(hooks.errors().empty());
  ASSERT_EQ(p.c.datasets.size(), 4u);
  EXPECT_EQ(p.set(0).object_type, 1);
  EXPECT_EQ(Statuses(Steps(p.set(0))[1.0]), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(Values(Steps(p.set(0))[1.0]), (std::vector<double>{5, 6}));
  EXPECT_EQ(Statuses(Steps(p.set(2))[3.0]), (std::vector<int>{0, 1, 1, 0}));
  TimeStep* v = Steps(p.set(3))[4.0];
  EXPECT_EQ(Values(v), (std::vector<double>{1, 2, 3, 4, 5, 3}));
  EXPECT_EQ(v->num_components, 2);
  EXPECT_EQ(p.set(3).num_components, 1);  // the data set's own count is not set from the line
}

TEST(DataSetFiles, AsciiFailuresDropTheDataSetTheyCut) {
  struct Case {
    std::string text;
    std::vector<std::string> errors;
    std::size_t sets, steps;
  };
  // Each failure names the file and the line the reader stands on; a word that is no text is
  // shown escaped, a long one cut. The data set a failure cuts is dropped; one read whole before
  // it stays.
  const std::vector<Case> cases = {
      {"", {"Missing -DATASET- in data file  at line 1"}, 0, 0},
      {"ab", {"Missing -DATASET- in data file ab at line 1"}, 0, 0},
      {"\x01\x9b\xc3\xa9t\xe9 x", {"Missing -DATASET- in data file \\x01\\x9b\xc3\xa9t\\xe9 at line 1"}, 0, 0},
      {std::string(60, 'D') + "\n", {"Missing -DATASET- in data file " + std::string(40, 'D') + "... at line 1"}, 0, 0},
      {"DATASET\nTIN\n", {"Missing -OBJTYPE- in data file at line 2"}, 0, 0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 1\nNC 0\nTS 0 1\n1\nTS 0 2\n2\nENDDS\n",
       {"End of Data values not reached at line 8"},
       0,
       0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 1\nNC 2\nTS 1 1\n1\n", {"Invalid Number of Cell components at line 8"}, 0, 0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 3\nNC 0\nTS 0 1\n1\n", {"Invalid Number of Data components at line 8"}, 0, 0},
      // A count refused for its size is named as the file spells it.
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND -2\nTS 0 1\n", {"Invalid Number of data values [ND -2] at line 5"}, 0, 0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND -4\nTS 0 1\n", {"Invalid Number of data values [ND -4] at line 5"}, 0, 0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 1e3\nTS 0 1\n", {"Invalid Number of data values [ND 1e3] at line 5"}, 0, 0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 2000000000\nTS 0 1\n",
       {"Invalid Number of data values [ND 2000000000] at line 5"},
       0,
       0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 1\nNC 2000000000\nTS 1 1\n1\n",
       {"Invalid Number of cells [NC 2000000000] at line 6"},
       0,
       0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 1\nNC -1\nTS 0 1\n1\n", {"Invalid Number of cells [NC -1] at line 6"}, 0, 0},
      // Counts past what an int holds fail as those past the file do, spelled as the file holds them.
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 1e10\nTS 0 1\n", {"Invalid Number of data values [ND 1e10] at line 4"}, 0, 0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 1\nNC 99999999999\nTS 1 1\n1\n",
       {"Invalid Number of cells [NC 99999999999] at line 5"},
       0,
       0},
      // A count is a whole number: a fraction, hexadecimal, text after it or none at all fails the
      // data set, named as spelled.
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 4.5\nTS 0 1\n", {"Invalid Number of data values [ND 4.5] at line 4"}, 0, 0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 0x10\nTS 0 1\n", {"Invalid Number of data values [ND 0x10] at line 4"}, 0, 0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND four\nTS 0 1\n", {"Invalid Number of data values [ND four] at line 4"}, 0, 0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 1\nNC 2x\nTS 0 1\n", {"Invalid Number of cells [NC 2x] at line 5"}, 0, 0},
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 1\nNC 1e-400\nTS 0 1\n",
       {"Invalid Number of cells [NC 1e-400] at line 5"},
       0,
       0},
      // The second data set fails: the first, read whole, stays.
      {"DATASET\nOBJTYPE tin\nBEGSCL\nND 1\nTS 0 1\n1\nENDDS\nBEGSCL\nND 2\nTS 0 1\n1\n",
       {"Invalid Number of Data components at line 12"},
       1,
       1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    HookCapture hooks;
    Project p;
    const std::string path = p.write("f.dat", k.text);
    EXPECT_FALSE(p.c.Add_Dataset("f.dat"));
    std::vector<std::string> errors;
    for (const std::string& e : k.errors) errors.push_back("GMStoOXU : read_ascii - " + e + " of [" + path + "]\n");
    errors.push_back("GMStoOXU : Add_Dataset - Error adding ascii dataset f.dat\n");
    EXPECT_EQ(hooks.errors(), errors);
    ASSERT_EQ(p.c.datasets.size(), k.sets);
    if (k.sets) {
      EXPECT_EQ(p.set(0).step_count(), k.steps);
    }
  }
}

TEST(DataSetFiles, GzipAsciiReadsLikePlainAndMissingFilesAreSaid) {
  HookCapture hooks;
  Project p;
  DataSet scalar = Scalar();
  scalar.steps.resize(1);  // an ASCII data set holds one step
  WriteGzip(p.dir / "z.dat", gmsfix::AsciiFile({scalar, Vector()}, 7));
  EXPECT_TRUE(p.c.Add_Dataset("z.dat"));
  EXPECT_TRUE(hooks.errors().empty());
  ASSERT_EQ(p.c.datasets.size(), 2u);
  auto steps = Steps(p.set(0));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(Values(steps[0.0]), (std::vector<double>{0.1, 2.5, -3.0}));
  EXPECT_EQ(Statuses(steps[0.0]), (std::vector<int>{1, 0}));
  EXPECT_TRUE(p.set(0).has_activity);
  EXPECT_EQ(Values(Steps(p.set(1))[1.0]), (std::vector<double>{1, 2, 3, 4, 5, 6}));

  // Missing, or a folder: told with the reason.
  HookCapture again;
  EXPECT_FALSE(p.c.Add_Dataset("Gone.dat"));
  std::filesystem::create_directory(p.dir / "Folder.dat");
  EXPECT_FALSE(p.c.Add_Dataset("Folder.dat"));
  EXPECT_EQ(
      again.errors(),
      (std::vector<std::string>{
          "GMStoOXU : Add_Dataset - Error opening " + (p.dir / "Gone.dat") + " for input: No such file or directory\n",
          "GMStoOXU : Add_Dataset - Error opening " + (p.dir / "Folder.dat") + " for input: it is a folder, not a regular file\n"}));
}

TEST(DataSetFiles, ProjectDataLinesAreReadBeforeTheBuildersRun) {
  HookCapture hooks;
  Project p;
  p.write("heads.dat", gmsfix::BinaryFile({Scalar()}, 4, {true, 8, 2}));
  WriteBytes(p.dir / "q.gpr", "GRID2D g.2dg\nDATA heads.dat\nDATA other.dat\n");
  p.c.project_file.SetFile((p.dir / "q.gpr").c_str());
  p.c.set_destination(p.dir.path().c_str());
  p.c.do_modflow = p.c.do_mt3d = p.c.do_femwater = p.c.do_image = p.c.do_scat2d = p.c.do_scat3d = p.c.do_tin =
      p.c.do_borehole = false;
  EXPECT_TRUE(p.c.parse_header());
  const auto& s = hooks.statuses();
  const auto added = std::find(s.begin(), s.end(), "DATA file added! heads.dat\n");
  ASSERT_NE(added, s.end());
  EXPECT_EQ(*std::prev(added), "DATA file detected! heads.dat\n");
  ASSERT_EQ(p.c.datasets.size(), 1u);
  EXPECT_EQ(p.c.count_datasets_with_id(2.04), 1);
  ASSERT_GE(hooks.errors().size(), 2u);
  EXPECT_EQ(hooks.errors()[0], "GMStoOXU : Add_Dataset - Error opening " + (p.dir / "other.dat") +
                                   " for input: No such file or directory\n");
}

TEST(DataSetFiles, DeclaredCellCountsWithoutStatusesTakeNoMemory) {
  HookCapture hooks;
  Project p;
  p.write("a.dat", "DATASET\nOBJTYPE tin\nBEGSCL\nND 1\nNC 2000000000\nTS 0 1\n7\nENDDS\n"
                   "BEGSCL\nND 1\nNC 2\nTS 1 2\n0\n1\n8\nENDDS\n"
                   "BEGSCL\nND 1\nNC 2000000000\nTS 0 3\n9\nENDDS\n");
  EXPECT_TRUE(p.c.Add_Dataset("a.dat"));
  gmsfix::CardWriter w({false, 4, 1});
  w.i32(3000).i32(110).i32(4).i32(120).i32(1).i32(130).i32(170).i32(1).i32(180).i32(0x7fffffff);
  w.i32(200).flag(0).real(0.0).real(5.0).i32(210);
  p.write("b.dat", w.str());
  EXPECT_TRUE(p.c.Add_Dataset("b.dat"));
  EXPECT_TRUE(hooks.errors().empty()) << testing::PrintToString(hooks.errors());
  ASSERT_EQ(p.c.datasets.size(), 4u);
  const TimeStep* first = Steps(p.set(0))[1.0];
  EXPECT_EQ(first->status.size(), 2000000000u);
  EXPECT_EQ(first->status[1999999999], 1);
  EXPECT_EQ(Values(first), std::vector<double>{7});
  // Inherited from the two cells of the step before: the others are inactive.
  const TimeStep* third = Steps(p.set(2))[3.0];
  EXPECT_EQ(third->status.size(), 2000000000u);
  EXPECT_EQ(third->status[0], 0);
  EXPECT_EQ(third->status[1], 1);
  EXPECT_EQ(third->status[2], 0);
  const TimeStep* binary = Steps(p.set(3))[0.0];
  EXPECT_EQ(binary->status.size(), 0x7fffffffu);
  EXPECT_EQ(binary->status[0x7ffffffe], 1);
  EXPECT_EQ(Values(binary), std::vector<double>{5});
}

// Small files of many data sets that each declare a large cell count and hold no values or
// statuses: each is read within 100 MB, measured in a host process of its own against the same
// host reading one small data set.
TEST(DataSetFiles, LargeCellCountsOfSmallFilesStayWithinAMemoryCeiling) {
  Project p;
  const std::string block = "BEGSCL\nOBJID 0\nND 0\nNC 210022\nNAME a\nTS 0 0\nENDDS\n";
  std::string many = "DATASET\nOBJTYPE mesh3d\n";
  while (many.size() < 335 * 1024) many += block;
  std::string few = "DATASET\nOBJTYPE mesh3d\n";
  for (int i = 0; i < 300; ++i) few += block;
  p.write("small.dat", "DATASET\nOBJTYPE mesh3d\nBEGSCL\nND 1\nNC 1\nTS 0 0\n1\nENDDS\n");
  p.write("plain.dat", many);
  WriteGzip(p.dir / "packed.dat", few);
  const std::string out = p.dir / "out";
  std::filesystem::create_directory(out);
  auto project = [&](const std::string& data) {
    const std::string path = p.dir / (data + ".gpr");
    WriteBytes(path, "DATA " + data + ".dat\n");
    return path;
  };
  const long long base = HostPeakBytes(project("small"), out);
  ASSERT_GT(base, 0);
  for (const char* data : {"plain", "packed"}) {
    SCOPED_TRACE(data);
    const long long peak = HostPeakBytes(project(data), out);
    ASSERT_GT(peak, 0);
    EXPECT_LT(peak - base, 100LL << 20) << "peak " << peak << " bytes, " << base << " for one small data set";
  }
}
