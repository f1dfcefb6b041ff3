// The result files a MODFLOW name file lists, on the plain and the MODFLOW-2000 roads: every
// budget file is read (a model saves one per package), each term from the file that holds it;
// files that cannot be opened, or hold no budget of the model, are said and never taken; budget
// steps without heads, a model without a budget file, and head files that are not binary are said
// for what they are. A flow-transport link file the name file gives (listed, on an LMT line or
// by the LMT package) is read when no budget file is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converters/ClassRoads.h"
#include "converters/HookCapture.h"
#include "converters/ModflowPackageFixtures.h"
#include "converters/PlainModflowReader.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "foundation/WithinTimeLimit.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using oxu::fixtures::BinaryWriter;

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

std::size_t count(const std::string& out, const std::string& text) {
  std::size_t n = 0;
  for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

// A converter of either road whose project pass and per-step budget reads the test drives.
template <class Base>
class Probe : public Base {
 public:
  std::string parse(const std::string& nam) {
    this->project_file.SetFile(nam.c_str());
    testing::internal::CaptureStdout();
    this->parsePROJECT();
    return testing::internal::GetCapturedStdout();
  }
  std::string step(double time) {
    this->current_time = time;
    testing::internal::CaptureStdout();
    this->parseCCF_data();
    return testing::internal::GetCapturedStdout();
  }
  std::string link_step(double time) {
    this->current_time = time;
    testing::internal::CaptureStdout();
    this->parseMT3D_CCF_data();
    return testing::internal::GetCapturedStdout();
  }
  std::vector<float> list(const SkArray<float>& a) const {
    return a.data == nullptr ? std::vector<float>{} : std::vector<float>(a.data, a.data + a.count());
  }
};

// The grid of both roads: 2 layers of 3 rows of 2 columns; two stress periods of 5 and 3 steps.
constexpr int kCells = 12;

// Writes the packages of `road` into `dir` and returns the name file's package lines.
std::string Packages(Road road, const TempDir& dir) {
  if (road == kGeneric) {
    WriteBytes(dir / "m.bas", kBas);
    WriteBytes(dir / "m.bcf", kBcf);
    return "BAS 1 m.bas\nBCF 11 m.bcf\n";
  }
  WriteBytes(dir / "m.dis",
             "2 3 2 2 4 2\n0 0\nCONSTANT 1\nCONSTANT 1\nCONSTANT 100\nCONSTANT 50\nCONSTANT 0\n"
             "10. 5 1.2 TR\n20. 3 1. TR\n");
  WriteBytes(dir / "m.ba6", "FREE\nCONSTANT 1\nCONSTANT 1\n999.99\n");
  return "DIS 10 m.dis\nBAS6 11 m.ba6\n";
}

// Heads of the steps listed (stress period, time step), at times 1, 2, ...
std::string Heads(const std::vector<std::pair<int, int>>& steps) {
  BinaryWriter w(false, false);
  double t = 0.0;
  for (const auto& [kper, kstp] : steps) {
    t += 1.0;
    for (int l = 1; l <= 2; ++l) w.head_record(kstp, kper, t, t, 2, 3, l, 10.0f * l);
  }
  return w.str();
}

// A compact 3-D record of the grid, value n of it base + n.
void Array(BinaryWriter& w, int kper, int kstp, const char* label, float base) {
  w.budget_header(kstp, kper, label, 2, 3, 2, 1);
  for (int n = 0; n < kCells; ++n) w.put_float(base + n);
}

// A compact list record (type 5) of one cell with one value.
void List(BinaryWriter& w, int kper, int kstp, const char* label, int icell, float value) {
  w.budget_header(kstp, kper, label, 2, 3, 2, 5);
  w.put_int(1);
  w.put_int(1);
  w.put_int(icell);
  w.put_float(value);
}

// Output files of a hydrograph package: a count, a time unit, then 20-character labels; its
// first bytes pass for a budget record of no grid.
std::string HydrographFile() {
  BinaryWriter w(false, false);
  w.put_int(3);
  w.put_int(4);
  for (const char* label : {"TIME", "HDI001  HEAD  1", "HDI002  HEAD  2", "HDI003  HEAD  3"}) w.put_label(label, 20);
  for (float v : {1.0f, 10.0f, 11.0f, 12.0f}) w.put_float(v);
  return w.str();
}

// A model that saves its budget in two files (faces and storage in m.cbb, the wells and one face
// in m.wel.out, told a budget by its first record; a term in both), lists a budget that is
// missing and the output of a hydrograph package, and saves budgets at a step it saves no heads
// of.
TEST(NameFileBudgets, EveryListedBudgetIsRead) {
  for (const Road road : {kGeneric, kMf2000}) {
    SCOPED_TRACE(road);
    TempDir dir;
    const std::string nam = dir / "m.nam";
    WriteBytes(nam, Packages(road, dir) +
                        "DATA(BINARY) 30 m.hds\nDATA(BINARY) 40 gone.cbc\nDATA(BINARY) 41 m.cbb\n"
                        "DATA(BINARY) 42 m.hyd.bin\nDATA(BINARY) 43 m.wel.out\n");
    WriteBytes(dir / "m.hds", Heads({{1, 1}, {2, 3}}));
    BinaryWriter flow(false, false), wells(false, false);
    for (const auto& [kper, kstp, base] : {std::tuple{1, 1, 1.0f}, {2, 1, 100.0f}, {2, 3, 200.0f}}) {
      Array(flow, kper, kstp, "FLOW RIGHT FACE", base);
      Array(flow, kper, kstp, "STORAGE", -base);
      List(wells, kper, kstp, "WELLS", 7, -base);
      // One face from the other file: the faces of a step are read from both.
      Array(wells, kper, kstp, "FLOW LOWER FACE", 2 * base);
    }
    // The same term in both files: said once, the later file's taken.
    List(flow, 2, 3, "WELLS", 8, 9.0f);
    WriteBytes(dir / "m.cbb", flow.str());
    WriteBytes(dir / "m.wel.out", wells.str());
    WriteBytes(dir / "m.hyd.bin", HydrographFile());

    HookCapture hooks;
    const auto convert = [&](auto& f) {
      f.out_ccf_cells = f.out_flow_data = f.out_head_cells = true;
      std::string out = f.parse(nam);
      EXPECT_EQ(f.budget_units.size(), 3u) << out;
      out += f.step(1.0);
      EXPECT_EQ(f.list(f.face_flows).size(), static_cast<std::size_t>(kCells * 3));
      EXPECT_EQ(f.face_flows.data[0], 1.0f);
      EXPECT_EQ(f.face_flows.data[3 * 11], 12.0f);
      EXPECT_EQ(f.face_flows.data[3 * 11 + 2], 13.0f);
      EXPECT_EQ(f.storage.data[11], 10.0f);
      EXPECT_EQ(f.list(f.wells), (std::vector<float>{0, 0, 1, -1.0f}));
      out += f.step(2.0);
      EXPECT_EQ(f.face_flows.data[0], 200.0f);
      EXPECT_EQ(f.face_flows.data[2], 400.0f);
      EXPECT_EQ(f.list(f.wells), (std::vector<float>{0, 0, 1, -200.0f}));
      EXPECT_EQ(f.storage.data[0], -200.0f);
      return out;
    };
    std::string out;
    if (road == kGeneric) {
      Probe<ConverterFactory> f;
      out = convert(f);
    } else {
      Probe<MODFLOW2000_Converter> f;
      out = convert(f);
    }
    const std::string gone =
        "Error opening [" + (dir / "gone.cbc") + "]: it does not exist, cell by cell flow data not used.\n";
    EXPECT_TRUE(has(out, gone)) << out;
    EXPECT_FALSE(has(out, "second budget file")) << out;
    EXPECT_TRUE(has(out, "m.hyd.bin] is neither a head nor a budget file of this model; file skipped.\n")) << out;
    EXPECT_EQ(count(out, "both hold"), 1u) << out;
    EXPECT_TRUE(has(out, "m.cbb] and [" + (dir / "m.wel.out") +
                             "] both hold \"WELLS\" of stress period 2, time step 3; the record of [" +
                             (dir / "m.wel.out") + "] is converted\n"))
        << out;
    // Budgets of stress period 2, time step 1 have no heads: one status line, not an error.
    const std::string unread = "Budget files [" + (dir / "m.cbb") + "], [" + (dir / "m.wel.out") +
                               "] hold flows of 1 time step that the head file holds no heads of (stress period 2, "
                               "time step 1); it is not converted\n";
    EXPECT_EQ(count(out, unread), 1u) << out;
    for (const std::string& e : HookCapture::errors()) EXPECT_FALSE(has(e, "no heads of")) << e;
    EXPECT_FALSE(has(out, "face flows")) << out;
  }
}

// A listed budget that is a folder or a pipe is said with its path and why on the plain road, as
// on the others, by its own name: the only budget file (the model then has no face flows, which
// is not said again), or a second one beside a sound budget (its kind not known by its name: a
// status line, and the faces of the first are read).
TEST(NameFileBudgets, UnreadableBudgetSaidOnThePlainRoad) {
  const struct {
    const char* file;  // made a folder or a named pipe
    bool beside;       // listed after the sound budget "m.cbb"
  } rows[] = {{"m.cbb", false}, {"m.wel.out", true}};
  for (const auto& row : rows)
    for (const char* kind : {"folder", "named pipe"}) {
      SCOPED_TRACE(std::string(row.file) + ", " + kind);
      TempDir dir;
      WriteBytes(dir / "m.nam", Packages(kGeneric, dir) + "DATA(BINARY) 30 m.hds\nDATA(BINARY) 31 m.cbb\n" +
                                    (row.beside ? "DATA(BINARY) 32 m.wel.out\n" : ""));
      WriteBytes(dir / "m.hds", Heads({{1, 1}}));
      if (row.beside) {
        BinaryWriter flow(false, false);
        Array(flow, 1, 1, "FLOW RIGHT FACE", 1.0f);
        WriteBytes(dir / "m.cbb", flow.str());
      }
      const std::string path = dir / row.file;
      if (std::string(kind) == "folder") std::filesystem::create_directory(path);
      else ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      HookCapture hooks;
      Probe<ConverterFactory> f;
      f.out_ccf_cells = f.out_flow_data = f.out_head_cells = true;
      std::string out;
      if (!ReturnsWithin([&] { out = f.parse(dir / "m.nam"); }, {path})) continue;
      const std::string cause = std::string("it is a ") + kind + ", not a regular file";
      if (!row.beside) {
        EXPECT_TRUE(has(out, "Error opening [" + path + "]: " + cause)) << out;
        EXPECT_TRUE(has(out, "cell by cell flow data not used.\n")) << out;
        EXPECT_EQ(HookCapture::errors().size(), 1u);
        EXPECT_FALSE(f.out_ccf_cells || f.out_flow_data);
      } else {
        const std::string said =
            "MODFLOW:: [" + path + "] cannot be opened: " + cause + "; what it holds is not known, file skipped.\n";
        EXPECT_EQ(std::count(HookCapture::statuses().begin(), HookCapture::statuses().end(), said), 1)
            << testing::PrintToString(HookCapture::statuses());
        EXPECT_TRUE(HookCapture::errors().empty()) << HookCapture::errors().front();
        EXPECT_TRUE(f.out_ccf_cells);
        out += f.step(1.0);
        ASSERT_EQ(f.list(f.face_flows).size(), static_cast<std::size_t>(kCells * 3));
        EXPECT_EQ(f.face_flows.data[3 * 11], 12.0f);
      }
      EXPECT_FALSE(has(out, "lists no budget file")) << out;
    }
}

// Without a budget file both roads write no face-flow column and say so once, as a status line.
TEST(NameFileBudgets, NoBudgetFileWritesNoFaceFlows) {
  for (const Road road : {kGeneric, kMf2000}) {
    SCOPED_TRACE(road);
    TempDir dir;
    WriteBytes(dir / "m.nam", Packages(road, dir) + "DATA(BINARY) 30 m.hds\n");
    WriteBytes(dir / "m.hds", Heads({{1, 1}}));
    //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
    int flags[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0};
    HookCapture hooks;
    const std::string out = RunClassRoad(road, dir / "m.nam", flags);
    EXPECT_EQ(count(out, "m.nam] lists no budget file; no face flows are written.\n"), 1u) << out;
    EXPECT_TRUE(HookCapture::errors().empty()) << HookCapture::errors().front();
    EXPECT_TRUE(has(out, "Project written to OXU file formats.\n")) << out;
    const auto lines = ReadLines(dir / "modflow/mod_m_1_000.eff");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return has(l, "\"CCF\""); }), 0);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return has(l, "\"Head\""); }), 1);
  }
}

// A flow-transport link file of the grid with one step (stress period 1, time step 1) whose
// right-face flows are base, base + 1, ...
std::string LinkFile(float base) {
  BinaryWriter w(false, false);
  w.link_header("MT3D4.00.00", 21, 2);
  w.link_record(1, 1, 2, 3, 2, "QXX");
  for (int n = 0; n < kCells; ++n) w.put_float(base + n);
  return w.str();
}

// Every way a name file gives its link file, on the road that reads it: the link file is taken
// as the budget (unless a budget file is there) and its step read; what is said of it.
TEST(NameFileBudgets, LinkFileGivenByTheNameFile) {
  const std::string link = LinkFile(5.0f);
  BinaryWriter cbb(false, false);
  Array(cbb, 1, 1, "FLOW RIGHT FACE", 1.0f);
  const struct Case {
    const char* what;
    Road road;
    const char* lines;  // after the packages and the head file
    std::vector<std::pair<const char*, std::string>> files;
    const char* read;   // the file read as the budget
    float first_face;   // its first right-face flow (1: the budget file's, 5: the link file's)
    const char* error;  // the one error said, after the folder ("": none)
  } cases[] = {
      {"MODFLOW-96 LMT line (named in capitals)", kGeneric, "LMT 32 m.FTL\n", {{"m.ftl", link}}, "m.ftl", 5.0f, ""},
      {"listed, extension in any case", kMf2000, "DATA(BINARY) 32 m.Ftl\n", {{"m.Ftl", link}}, "m.Ftl", 5.0f, ""},
      {"listed, told by its tag", kGeneric, "DATA(BINARY) 32 m.out\n", {{"m.out", link}}, "m.out", 5.0f, ""},
      {"LMT package naming it",
       kMf2000,
       "LMT6 14 m.lmt\n",
       {{"m.lmt", "# link package\nOUTPUT_FILE_NAME flows.ftl\noutput_file_unit 40\n"}, {"flows.ftl", link}},
       "flows.ftl",
       5.0f,
       ""},
      {"LMT package naming none: the default name",
       kMf2000,
       "LMT6 14 m.lmt\n",
       {{"m.lmt", "OUTPUT_FILE_NAME\nOUTPUT_FILE_HEADER standard\n"}, {"m.ftl", link}},
       "m.ftl",
       5.0f,
       ""},
      {"LMT package missing: the default name",
       kMf2000,
       "LMT6 14 m.lmt\n",
       {{"m.ftl", link}},
       "m.ftl",
       5.0f,
       "m.lmt]: it does not exist, LMT package data not used.\n"},
      {"beside a budget file",
       kGeneric,
       "DATA(BINARY) 31 m.cbb\nLMT 32 m.ftl\n",
       {{"m.cbb", cbb.str()}, {"m.ftl", link}},
       "m.cbb",
       1.0f,
       ""},
      // A link file that is not there while a budget file is read is not needed: a status line.
      {"beside a budget file, not there",
       kGeneric,
       "DATA(BINARY) 31 m.cbb\nLMT 32 m.ftl\n",
       {{"m.cbb", cbb.str()}},
       "m.cbb",
       1.0f,
       ""},
      {"named by the LMT package beside a budget file, not there",
       kMf2000,
       "LMT6 14 m.lmt\nDATA(BINARY) 31 m.cbb\n",
       {{"m.lmt", "OUTPUT_FILE_NAME gone.ftl\n"}, {"m.cbb", cbb.str()}},
       "m.cbb",
       1.0f,
       ""},
      {"not there, no budget file",
       kGeneric,
       "DATA(BINARY) 31 n.ftl\nLMT 32 m.ftl\n",
       {{"n.ftl", link}},
       "n.ftl",
       5.0f,
       "m.ftl]: it does not exist, flow-transport link data not used.\n"},
      {"two link files",
       kGeneric,
       "LMT 32 m.ftl\nDATA(BINARY) 33 n.ftl\n",
       {{"m.ftl", link}, {"n.ftl", LinkFile(7.0f)}},
       "m.ftl",
       5.0f,
       "m.ftl] is converted, ["},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string nam = dir / "m.nam";
    WriteBytes(nam, Packages(c.road, dir) + "DATA(BINARY) 30 m.hds\n" + c.lines);
    WriteBytes(dir / "m.hds", Heads({{1, 1}}));
    for (const auto& [name, bytes] : c.files) WriteBytes(dir / name, bytes);
    HookCapture hooks;
    const auto check = [&](auto& f) {
      f.out_ccf_cells = f.out_flow_data = f.out_head_cells = true;
      std::string out = f.parse(nam);
      ASSERT_NE(f.budget_unit, -1) << out;
      EXPECT_EQ(f.unit_paths[f.budget_unit], dir / c.read) << out;
      EXPECT_EQ(f.mt3d_link, c.first_face == 1.0f ? 0 : 1);
      out += f.mt3d_link == 1 ? f.link_step(1.0) : f.step(1.0);
      ASSERT_EQ(f.list(f.face_flows).size(), static_cast<std::size_t>(kCells * 3)) << out;
      EXPECT_EQ(f.face_flows.data[0], c.first_face);
    };
    if (c.road == kGeneric) {
      Probe<ConverterFactory> f;
      check(f);
    } else {
      Probe<MODFLOW2000_Converter> f;
      check(f);
    }
    const auto& errors = HookCapture::errors();
    // A link file not there beside the budget file read is told through the status hook.
    if (has(c.what, "not there") && c.first_face == 1.0f) {
      const auto& statuses = HookCapture::statuses();
      EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(),
                              [](const std::string& m) { return has(m, "it is not needed: the budget file ["); }),
                1)
          << testing::PrintToString(statuses);
    }
    if (*c.error == '\0') {
      EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    } else {
      ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
      EXPECT_TRUE(has(errors[0], dir / c.error)) << errors[0];
    }
  }
}

// The same flows in a budget file and in a link file write the same face flows, on both roads: each
// face signed by its axis whatever file holds it (the front face against the rows, which run from
// the top of the grid).
TEST(NameFileBudgets, SameFlowsInBudgetAndLinkFileWriteTheSameFaces) {
  const char* const budget_labels[] = {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE"};
  const char* const link_labels[] = {"QXX", "QYY", "QZZ"};
  BinaryWriter cbb(false, false), ftl(false, false);
  ftl.link_header("MT3D4.00.00", 21, 2);
  for (int face = 0; face < 3; ++face) {
    Array(cbb, 1, 1, budget_labels[face], 10.0f * face - 7.0f);
    ftl.link_record(1, 1, 2, 3, 2, link_labels[face]);
    for (int n = 0; n < kCells; ++n) ftl.put_float(10.0f * face - 7.0f + n);
  }
  for (const Road road : {kGeneric, kMf2000}) {
    SCOPED_TRACE(road);
    std::vector<float> written[2];
    for (int k = 0; k < 2; ++k) {
      TempDir dir;
      WriteBytes(dir / "m.nam", Packages(road, dir) + "DATA(BINARY) 30 m.hds\n" +
                                    (k == 0 ? "DATA(BINARY) 31 m.cbb\n" : "LMT 32 m.ftl\n"));
      WriteBytes(dir / "m.hds", Heads({{1, 1}}));
      WriteBytes(dir / (k == 0 ? "m.cbb" : "m.ftl"), k == 0 ? cbb.str() : ftl.str());
      HookCapture hooks;
      const auto read = [&](auto& f) {
        f.out_ccf_cells = f.out_flow_data = f.out_head_cells = true;
        std::string out = f.parse(dir / "m.nam");
        EXPECT_EQ(f.mt3d_link, k);
        out += k == 1 ? f.link_step(1.0) : f.step(1.0);
        written[k] = f.list(f.face_flows);
        EXPECT_TRUE(HookCapture::errors().empty()) << out;
        // The front face written against its row axis, the others as recorded.
        ASSERT_EQ(written[k].size(), static_cast<std::size_t>(kCells * 3));
        EXPECT_EQ(written[k][0], -7.0f);
        EXPECT_EQ(written[k][1], -3.0f);
        EXPECT_EQ(written[k][2], 13.0f);
      };
      if (road == kGeneric) {
        Probe<ConverterFactory> f;
        read(f);
      } else {
        Probe<MODFLOW2000_Converter> f;
        read(f);
      }
    }
    EXPECT_EQ(written[0], written[1]);
  }
}

// The MODFLOW-2005 example in `dir`: its budget under the name the name file gives it (an
// extension of no known kind, told by its first record) and its formatted heads under theirs.
std::string Test1tr(const TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(ModflowData("mf2005-test1tr/")))
    std::filesystem::copy_file(e.path(), dir / e.path().filename().string());
  std::filesystem::copy_file(dir / "test1tr.gitcbc", dir / "test1tr.et");
  std::filesystem::copy_file(dir / "test1tr.githds", dir / "test1tr.hds");
  return dir / "test1tr.nam";
}

// Head files that cannot give a time step are said for what they are, with their paths: the
// example's formatted head file (DATA), and a name file that lists no head file at all.
TEST(NameFileBudgets, HeadFilesThatAreNotBinaryAreNamed) {
  struct Case {
    const char* what;
    const char* from;  // the example's head line, replaced by `to`
    const char* to;
    const char* said;  // after the project folder
  };
  const Case cases[] = {
      {"formatted", "", "",
       "test1tr.hds] is listed as DATA, a formatted (text) file; only binary head files "
       "(DATA(BINARY)) are read; no time step is written.\n"},
      {"formatted under another name", "DATA                 58 test1tr.hds", "DATA 58 heads.txt",
       "heads.txt] is listed as DATA, a formatted (text) file"},
      {"none", "DATA                 58 test1tr.hds", "",
       "test1tr.nam] lists no head file; no time step is written.\n"},
  };
  for (const Road road : {kGeneric, kMf2000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << road << " " << c.what);
      TempDir dir;
      const std::string nam = Test1tr(dir);
      std::filesystem::copy_file(dir / "test1tr.githds", dir / "heads.txt");
      if (*c.from != '\0') Replace(nam, c.from, c.to);
      int flags[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0};
      HookCapture hooks;
      const std::string out = RunClassRoad(road, nam, flags);
      EXPECT_TRUE(has(out, dir / c.said)) << out;
      EXPECT_TRUE(has(out, "Project not written to OXU file formats: no time step to write.\n")) << out;
    }
  }
}

// The example with its heads written in binary: its one head step (stress period 1, time step
// 50) takes the face flows of its own budget, and the 29 other steps its budget holds are named
// in one status line.
TEST(NameFileBudgets, RealBudgetStepsWithoutHeads) {
  TempDir dir;
  const std::string nam = Test1tr(dir);
  std::istringstream text(ReadBytes(dir / "test1tr.githds"));
  int kstp = 0, kper = 0, ncol = 0, nrow = 0, ilay = 0;
  double pertim = 0, totim = 0;
  std::string label;
  ASSERT_TRUE(text >> kstp >> kper >> pertim >> totim >> label >> ncol >> nrow >> ilay);
  text.ignore(1000, '\n');
  BinaryWriter heads(false, false);
  heads.begin();
  heads.put_int(kstp);
  heads.put_int(kper);
  heads.put_float(static_cast<float>(pertim));
  heads.put_float(static_cast<float>(totim));
  heads.put_label("            HEAD");
  for (int v : {ncol, nrow, ilay}) heads.put_int(v);
  for (int n = 0; n < ncol * nrow; ++n) {
    double h = 0;
    ASSERT_TRUE(text >> h);
    heads.put_float(static_cast<float>(h));
  }
  WriteBytes(dir / "test1tr.hds", heads.str());
  Replace(nam, "DATA                 58", "DATA(BINARY)         58");

  const auto terms = plain::ReadBudget(dir / "test1tr.et");
  std::vector<std::pair<int, int>> steps;
  for (const auto& t : terms)
    if (std::find(steps.begin(), steps.end(), std::pair{t.kper, t.kstp}) == steps.end())
      steps.emplace_back(t.kper, t.kstp);
  ASSERT_EQ(steps.size(), 30u);
  ASSERT_NE(std::find(steps.begin(), steps.end(), std::pair{1, 50}), steps.end());
  HookCapture hooks;
  Probe<MODFLOW2000_Converter> f;
  f.out_ccf_cells = f.out_flow_data = f.out_head_cells = true;
  std::string out = f.parse(nam);
  EXPECT_EQ(count(out,
                  "test1tr.et] holds flows of 29 time steps that the head file holds no heads of (stress period "
                  "1, time step 1; "),
            1u)
      << out;
  EXPECT_TRUE(has(out, "; and 23 more); they are not converted\n")) << out;
  out += f.step(static_cast<float>(totim));
  for (const std::string& e : HookCapture::errors()) EXPECT_FALSE(has(e, "time step")) << e;
  for (const auto& t : terms) {
    if (t.kper != 1 || t.kstp != 50 || (t.label != "FLOW RIGHT FACE" && t.label != "FLOW FRONT FACE")) continue;
    const int s = t.label == "FLOW RIGHT FACE" ? 0 : 1;
    for (int n = 0; n < ncol * nrow; ++n) ASSERT_EQ(f.face_flows.data[n * 3 + s], t.values[n] * (s == 0 ? 1 : -1)) << n;
  }
}

}  // namespace
