#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converters/Converter.h"
#include "converters/MemoryStream.h"
#include "converters/PlainModflowReader.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using oxu::fixtures::BinaryWriter;

bool has(const std::string& out, const char* text) { return out.find(text) != std::string::npos; }

class Mf2kProbe : public MODFLOW2000_Converter {
 public:
  using ConverterFactory::index_step_times;
  using ConverterFactory::read_flow_package_terms;
  using ConverterFactory::set_unit_stream;

  template <class F>
  std::string quiet(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
  }
  std::string nam(const std::string& path) {
    nam_file.SetFile(path.c_str());
    return quiet([&] { parseNAM(); });
  }
  std::vector<float> list(const SkArray<float>& a) const {
    return a.data == nullptr ? std::vector<float>{} : std::vector<float>(a.data, a.data + a.count());
  }
};

// The MODFLOW-2000 example: name files in another case than the files on disk, a discretisation
// file with text after item 1, a basic package with "NO OPTIONS", a head file and its
// concentrations with and without the sorbed phase as two species.
TEST(Modflow2000, RealProjectEndToEnd) {
  TempDir dir;
  for (const auto& e : std::filesystem::directory_iterator(ModflowData("mf2k-mt3d-zeroth/")))
    std::filesystem::copy_file(e.path(), dir / e.path().filename().string());
  std::filesystem::copy_file(dir / "MT3D001.UCN", dir / "Z0MF2K001.UCN");
  std::filesystem::copy_file(dir / "MT3D001S.UCN", dir / "z0mf2k002.ucn");
  WriteBytes(dir / "conversion_log.txt", "old text");

  MODFLOW2000_Converter f;
  SkFile project((dir / "z0mf2k.nam").c_str());
  //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  int flags[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
  testing::internal::CaptureStdout();
  Converter().create_converter(f, project, 0, nullptr, false, flags, false, 0, 0, 0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
  EXPECT_FALSE(has(out, "not used")) << out;
  EXPECT_EQ(ReadBytes(dir / "conversion_log.txt"), "");

  EXPECT_EQ(f.nlay, 1);
  EXPECT_EQ(f.nrow, 1);
  EXPECT_EQ(f.ncol, 101);
  EXPECT_EQ(f.nper, 1);
  EXPECT_EQ(f.total_steps, 1);
  EXPECT_EQ(f.time_units, "days");
  EXPECT_EQ(f.length_units, "undefined");
  EXPECT_NEAR(f.col_edges.data[101], 101 * 0.16, 1e-9);
  EXPECT_EQ(f.row_edges.data[0], 1.0);
  EXPECT_EQ(f.elevations(50, 0, 0, 0), 1.0);
  EXPECT_EQ(f.elevations(50, 0, 0, 1), 0.0);
  EXPECT_EQ(f.active_per_layer.data[0], 101);  // the two constant-head ends count as active
  EXPECT_EQ(f.species_count, 2);

  // Heads of the one saved step, as cell data.
  const auto heads = plain::ReadHeads(dir / "zeroth.HED", false);
  ASSERT_EQ(heads.size(), 1u);
  const auto written = CellValues(dir / "modflow/mod_z0mf2k_1_000.eff");
  ASSERT_EQ(written.size(), 101u);
  for (int c = 0; c < 101; ++c) EXPECT_NEAR(written[c], heads[0].values[c], 5e-7) << c;

  // Every transport step of both species.
  const auto a = plain::ReadConcentrations(dir / "MT3D001.UCN", false);
  const auto b = plain::ReadConcentrations(dir / "MT3D001S.UCN", false);
  const auto tcf = ReadLines(dir / "mt3d/mt3d_z0mf2k.tcf");
  ASSERT_EQ(tcf.size(), a.size());
  for (std::size_t k = 0; k < a.size(); ++k) {
    SCOPED_TRACE(tcf[k]);
    const auto comma = tcf[k].find(", mt3d_z0mf2k_");
    ASSERT_NE(comma, std::string::npos);
    std::string name = tcf[k].substr(comma + 2, tcf[k].size() - comma - 2 - 4);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string path = dir / ("mt3d/" + name);
    const auto dissolved = CellValues(path, 0), sorbed = CellValues(path, 1);
    ASSERT_EQ(dissolved.size(), 101u);
    for (int c = 0; c < 101; ++c) {
      EXPECT_NEAR(dissolved[c], a[k].values[c], 5e-7) << c;
      EXPECT_NEAR(sorbed[c], b[k].values[c], 5e-7) << c;
    }
  }
}

// Which unit each name-file line sets, and what is skipped.
TEST(Modflow2000, NameFileUnits) {
  TempDir dir;
  WriteBytes(dir / "a.hds", std::string(100, 'a'));
  WriteBytes(dir / "b.hds", std::string(300, 'b'));
  WriteBytes(dir / "c.hds", std::string(200, 'c'));
  WriteBytes(dir / "MODEL.HDS", "x");
  WriteBytes(dir / "m.cbb", "x");
  WriteBytes(dir / "m.dis", "x");
  WriteBytes(dir / "m.nam",
             "# comment\n"
             "BAS6 1 missing.ba6\n"
             "dis 2 M.DIS\n"
             "data(binary) 30 a.hds\n"
             "DATA(BINARY) 31 b.hds\n"
             "DATA(BINARY) 32 c.hds\n"
             "DATA(BINARY) 33 MODEL.HDS\n"
             "DATA(BINARY) 40 m.cbb\n"
             "LIST\n"
             "OC unit m.oc\n"
             "GLOBAL 3\n");
  Mf2kProbe f;
  const std::string out = f.nam(dir / "m.nam");
  EXPECT_TRUE(has(out, "Error opening [")) << out;
  EXPECT_TRUE(has(out, "missing.ba6]: it does not exist, BA6 data not used.\n")) << out;
  EXPECT_EQ(f.bas_unit, 1);
  EXPECT_EQ(f.dis_unit, 2);
  EXPECT_NE(f.unit_files[2], nullptr);
  EXPECT_EQ(f.head_unit, 31);  // the longest "hds" file
  EXPECT_NE(f.unit_files[30], nullptr);
  EXPECT_EQ(f.unit_files[32], nullptr);
  EXPECT_NE(f.unit_files[33], nullptr);  // upper-case extension: lower-case head files come first
  EXPECT_EQ(f.budget_unit, 40);
  // Lines without a unit number or a file name are skipped with a message.
  std::size_t skipped = 0;
  for (std::size_t at = 0; (at = out.find("line skipped", at)) != std::string::npos; ++at) ++skipped;
  EXPECT_EQ(skipped, 3u) << out;
  EXPECT_EQ(f.unit_files[3], nullptr);

  // "hed" takes over; a later "hds" competes by length against no "hds" before it.
  WriteBytes(dir / "n.nam", "DATA(BINARY) 30 a.hds\nDATA(BINARY) 31 m.hed\n");
  WriteBytes(dir / "m.hed", "x");
  Mf2kProbe g;
  g.nam(dir / "n.nam");
  EXPECT_EQ(g.head_unit, 31);
  WriteBytes(dir / "o.nam", "DATA(BINARY) 31 m.hed\nDATA(BINARY) 30 a.hds\n");
  Mf2kProbe h;
  h.nam(dir / "o.nam");
  EXPECT_EQ(h.head_unit, 30);

  Mf2kProbe none;
  EXPECT_TRUE(has(none.nam(dir / "absent.nam"), "MODFLOW:: No NAM file detected.\n"));
}

// A two-layer discretisation with a confining bed below layer 1, comments, text after item 1,
// and a basic package with an options line and cropping.
TEST(Modflow2000, DiscretisationAndBasicPackage) {
  TempDir dir;
  WriteBytes(dir / "m.dis",
             "# MODFLOW-2000 discretisation\n"
             "  2  3  3  2  4  2  NLAY,NROW,NCOL,NPER,ITMUNI,LENUNI\n"
             "  1\n"
             "  0\n"
             "INTERNAL 1.0 (FREE) 0  DELR\n10 20 30\n"
             "INTERNAL 1.0 (FREE) 0  DELC\n5 5 10\n"
             "CONSTANT 100.0  TOP\n"
             "CONSTANT 50.0  BOTM 1\n"
             "CONSTANT 40.0  bottom of the confining bed\n"
             "CONSTANT 0.0  BOTM 2\n"
             "1.0 1 1.0 SS\n"
             "365.0 12 1.2 TR\n");
  WriteBytes(dir / "m.ba6",
             "# basic package\n"
             "NO OPTIONS\n"
             "INTERNAL 1 (FREE) 0  IBOUND 1\n1 -1 0\n-2 1 1\n1 1 1\n"
             "CONSTANT 1  IBOUND 2\n"
             "999.99  HNOFLO\n");
  Mf2kProbe f;
  f.dis_unit = 2, f.bas_unit = 1;
  f.set_unit_stream(2, std::fopen((dir / "m.dis").c_str(), "r"));
  f.set_unit_stream(1, std::fopen((dir / "m.ba6").c_str(), "r"));
  f.crop = true;
  f.xmin = 0, f.xmax = 10, f.ymin = 0, f.ymax = 100;
  const std::string out = f.quiet([&] {
    f.parseDIS();
    f.parseBA6();
  });
  EXPECT_EQ(f.nlay, 2);
  EXPECT_EQ(f.time_units, "days");
  EXPECT_EQ(f.length_units, "meters");
  EXPECT_EQ(std::vector<double>(f.col_edges.data, f.col_edges.data + 4), (std::vector<double>{0, 10, 30, 60}));
  EXPECT_EQ(std::vector<double>(f.row_edges.data, f.row_edges.data + 4), (std::vector<double>{20, 15, 10, 0}));
  EXPECT_EQ(f.elevations(4, 0, 0, 0), 100.0);
  EXPECT_EQ(f.elevations(4, 0, 0, 1), 50.0);
  EXPECT_EQ(f.elevations(4, 0, 0, 2), 0.0);  // the confining bed's bottom is passed over
  ASSERT_EQ(f.periods.size, 2);
  EXPECT_EQ(f.periods.data[1].length, 365.0);
  EXPECT_EQ(f.periods.data[1].nstp, 12);
  EXPECT_EQ(f.total_steps, 13);
  // Layer 1: 1, -1, 0 / -2, 1, 1 / 1, 1, 1; column 2 (corner x 30) lies beyond xmax.
  std::vector<int> status;
  for (int i = 0; i < 9; ++i) status.push_back(f.ibound(i, 0, 0, 0));
  EXPECT_EQ(status, (std::vector<int>{1, 1, 0, -2, 1, 2, 1, 1, 2}));
  EXPECT_EQ(f.active_per_layer.data[0], 5);
  EXPECT_EQ(f.active_per_layer.data[1], 6);

  // ITMUNI outside its table; the cross-section option.
  WriteBytes(dir / "x.dis", "1 1 1 1 7 2\n0\nCONSTANT 1\nCONSTANT 1\nCONSTANT 1\nCONSTANT 0\n1 1 1 SS\n");
  WriteBytes(dir / "x.ba6", "XSECTION\nCONSTANT 1\n");
  Mf2kProbe g;
  g.dis_unit = 2, g.bas_unit = 1;
  g.set_unit_stream(2, std::fopen((dir / "x.dis").c_str(), "r"));
  g.set_unit_stream(1, std::fopen((dir / "x.ba6").c_str(), "r"));
  const std::string xsection = g.quiet([&] {
    g.parseDIS();
    g.parseBA6();
  });
  EXPECT_EQ(g.time_units, "");
  EXPECT_TRUE(has(xsection, "MODFLOW2000-XSECTION option is not supported.\n"));
  EXPECT_EQ(g.ibound(0, 0, 0, 0), 0);

  Mf2kProbe none;
  EXPECT_TRUE(has(none.quiet([&] { none.parseDIS(); }), "DIS file not detected.\n"));
  EXPECT_TRUE(has(none.quiet([&] { none.parseBA6(); }), "BA6 file not found. Conversion cannot complete.\n"));
}

// The address space this process holds now, in bytes (0 when unknown).
unsigned long long address_space() {
  std::ifstream status("/proc/self/status");
  std::string key;
  unsigned long long kb = 0;
  while (status >> key)
    if (key == "VmSize:" && status >> kb) return kb * 1024;
  return 0;
}

// Runs `work` in a process of its own whose address space may grow by at most `ceiling` bytes:
// true when it ends normally and `work` returned true.
template <class Work>
bool within_memory(unsigned long long ceiling, Work work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{address_space() + ceiling, address_space() + ceiling};
    ::setrlimit(RLIMIT_AS, &limit);
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Stress-period counts far beyond the period lines the file holds size nothing: the periods
// given are read, and the first one missing is said once.
TEST(Modflow2000, DeclaredPeriodsBeyondTheFile) {
  for (const char* nper : {"2000000000", "9999999", "2"}) {
    SCOPED_TRACE(nper);
    TempDir dir;
    WriteBytes(dir / "m.dis", std::string("1 1 1 ") + nper +
                                  " 4 2\n0\nCONSTANT 1\nCONSTANT 1\nCONSTANT 1\n"
                                  "CONSTANT 0\n10.0 2 1.0 TR\n");
    Mf2kProbe f;
    f.dis_unit = 2;
    f.set_unit_stream(2, std::fopen((dir / "m.dis").c_str(), "r"));
    const std::string out = f.quiet([&] { f.parseDIS(); });
    const std::string said = "DIS : stress period 2 has 0 time steps; the periods from it on are not converted.\n";
    EXPECT_TRUE(has(out, said.c_str())) << out;
    EXPECT_EQ(out.find("stress period"), out.rfind("stress period")) << out;
    EXPECT_EQ(f.nper, 1);
    ASSERT_EQ(f.periods.size, 1);
    EXPECT_EQ(f.periods.data[0].length, 10.0);
    EXPECT_EQ(f.total_steps, 2);
    // The same in a process of its own, within 64 MB more memory.
    EXPECT_TRUE(within_memory(64ull << 20, [&] {
      Mf2kProbe g;
      g.dis_unit = 2;
      g.set_unit_stream(2, std::fopen((dir / "m.dis").c_str(), "r"));
      g.quiet([&] { g.parseDIS(); });
      return g.nper == 1;
    }));
  }
}

// Heads of a column of three cells: without the flow package's terms, heads below their bottoms
// take the head below them or the base; -888 takes the cell's own bottom; a marker beyond 1e29 is
// a dry cell in any layer. With them, a confined layer keeps a head below its bottom and a layer
// that can go dry is dry at HDRY too.
TEST(Modflow2000, HeadsAndDryCells) {
  TempDir dir;
  BinaryWriter w(false, false);
  const float steps[2][3] = {{12.0f, 5.0f, 3.0f}, {-888.0f, 1e30f, 7.0f}};
  for (int s = 0; s < 2; ++s)
    for (int l = 0; l < 3; ++l) {
      w.put_int(s + 1);
      w.put_int(1);
      w.put_float(1.0f);
      w.put_float(1.0f + s);
      w.put_label("            HEAD");
      w.put_int(1);
      w.put_int(1);
      w.put_int(l + 1);
      w.put_float(steps[s][l]);
    }
  WriteBytes(dir / "m.hds", w.str());
  Mf2kProbe f;
  f.nlay = 3, f.nrow = 1, f.ncol = 1, f.nper = 1, f.total_steps = 2;
  f.elevations.SetDimensions(1, 1, 1, 4, 0.0);
  const double surfaces[4] = {20.0, 10.0, 6.0, 4.0};
  for (int m = 0; m < 4; ++m) f.elevations(0, 0, 0, m) = surfaces[m];
  f.head_unit = 30;
  f.set_unit_stream(30, std::fopen((dir / "m.hds").c_str(), "rb"));
  const std::string scan = f.quiet([&] { f.parseHED_datapos(); });
  EXPECT_EQ(f.step_times(0, 1, 0, 0), 2.0);
  EXPECT_EQ(f.head_positions(0, 1, 0, 0), 3 * (44 + 4));
  f.current_time = 1.0;
  f.quiet([&] { f.parseHED_data(); });
  EXPECT_EQ(std::vector<float>(f.heads.data, f.heads.data + 3), (std::vector<float>{12.0f, 4.0f, 4.0f}));
  f.current_time = 2.0;
  f.quiet([&] { f.parseHED_data(); });
  // A marker beyond 1e29 (HDRY 1e30) is no head: a dry cell, it takes the head below.
  EXPECT_EQ(std::vector<float>(f.heads.data, f.heads.data + 3), (std::vector<float>{10.0f, 7.0f, 7.0f}));
  f.current_time = 1.5;
  f.quiet([&] { f.parseHED_data(); });
  EXPECT_EQ(f.heads.data[1], 7.0f);

  struct Terms {
    std::vector<char> can_dry;
    double hdry;
    std::vector<float> first, second;
    std::vector<char> fixed = {};  // constant-head cells (IBOUND < 0)
  };
  for (const Terms& t : {Terms{{1, 0, 1}, -1.0, {12.0f, 5.0f, 4.0f}, {10.0f, 7.0f, 7.0f}},
                         Terms{{1, 0, 1}, 12.0, {5.0f, 5.0f, 4.0f}, {10.0f, 7.0f, 7.0f}},
                         Terms{{0, 0, 0}, 12.0, {12.0f, 5.0f, 3.0f}, {10.0f, 7.0f, 7.0f}},
                         // A constant head at HDRY or below its bottom is the model's head.
                         Terms{{1, 0, 1}, 12.0, {12.0f, 5.0f, 3.0f}, {10.0f, 7.0f, 7.0f}, {1, 0, 1}}}) {
    f.fixed_head_cells = t.fixed;
    f.layer_can_dry = t.can_dry;
    f.hdry_read = true;
    f.hdry = t.hdry;
    f.current_time = 1.0;
    f.quiet([&] { f.parseHED_data(); });
    EXPECT_EQ(std::vector<float>(f.heads.data, f.heads.data + 3), t.first);
    f.current_time = 2.0;
    f.quiet([&] { f.parseHED_data(); });
    EXPECT_EQ(std::vector<float>(f.heads.data, f.heads.data + 3), t.second);
  }
}

// Item 1 and the layer types of the flow package as the model's own run reads them: BCF6
// outside free format in columns (fields of ten, then of two: touching codes, a tens digit for
// the averaging, a blank field 0, text after the values a label), every other spelling by words;
// LPF's THICKSTRT makes a negative LAYTYP confined. An empty can_dry: the terms are not known.
TEST(Modflow2000, FlowPackageItemOneAsTheRunReadsIt) {
  struct Case {
    const char* type;
    bool free;
    const char* text;
    double hdry;
    std::vector<char> can_dry;
    // Text where the run reads a number of item 1, told in one status line (null: none).
    const char* said = nullptr;
  };
  for (const Case& c : {
           Case{"BCF6", false, "         0      -1.0\n0103 2\n", -1.0, {1, 1, 0}},
           Case{"BCF6", false, "      none      -1.0\n1 0 3\n", 0.0, {1, 0, 1}, "IBCFCB is 'none', no number"},
           Case{"BCF6", true, "0 -1.0 no 1.0 1 0\n1 0 3\n", -1.0, {1, 0, 1}, "IWDFLG is 'no', no number"},
           Case{"BCF6", false, "         0      -1.0\n 1 0 3 (3I2)\n", -1.0, {1, 0, 1}},
           Case{"BCF6", false, "         0      -1.0\n1\n", -1.0, {1, 0, 0}},
           Case{"BCF6", true, "0 -1.0\n11 0 3\n", -1.0, {1, 0, 1}},
           // A blank HDRY field is 0, never the IWDFLG after it.
           Case{"BCF6", false, "         0                   1       1.0         1         1\n 1 1 0\n", 0.0, {1, 1, 0}},
           // A short line: the fields it lacks are blank.
           Case{"BCF6", false, "        50\n 3 0 1\n", 0.0, {1, 0, 1}},
           // Its listing: HDRY 0, wetting not active (hsstest).
           Case{"BCF6", false,
                "         0  0.00E+00         0  0.00E+00         0         0  IBCFCB,HDRY,IWDFLG,WETFCT,IWETIT,IHDWET\n"
                " 0 1 3\n",
                0.0, {0, 1, 1}},
           Case{"BCF6", false, "         0    -1E30 */IBCFCB\n 1 1 1\n", -1e30, {1, 1, 1}, "IWDFLG is '*/IBCFCB'"},
           Case{"BCF6", true, "0 -1E30 0 1.0 1 0 IBCFCB,HDRY\n1\n0 3\n", -1e30, {1, 0, 1}},
           Case{"BCF6", false, "         0      -1.0\n 1 x 3\n", 0.0, {}},
           Case{"LPF", false, "0 -1.0 0\n1 0 3\n", -1.0, {1, 0, 1}},
           Case{"LPF", false, "# LPF\n 50  -1.000000e+030 0\n-1\n1 0\n", -1e30, {1, 1, 0}},
           Case{"LPF", true, "50 -1E30 0 STORAGECOEFFICIENT THICKSTRT\n-1 1 0\n", -1e30, {0, 1, 0}},
           Case{"LPF", false, "50 -1E30 0\n1 0\n", 0.0, {}},
           Case{"UPW", true, "50 -999 0 1\n-1 0 1\n", -999.0, {1, 0, 1}},
       }) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    WriteBytes(dir / "m.flow", c.text);
    Mf2kProbe f;
    f.nlay = 3;
    f.flow_type = c.type;
    f.free_format = c.free;
    f.flow_unit = 11;
    f.set_unit_stream(11, std::fopen((dir / "m.flow").c_str(), "rb"));
    const std::string out = f.quiet([&] { f.read_flow_package_terms(); });
    EXPECT_EQ(has(out, "item 1:"), c.said != nullptr) << out;
    if (c.said != nullptr) {
      // (The probe's name file gives the unit no path.)
      EXPECT_TRUE(has(out, (std::string("BCF6 : [unit 11] item 1: ") + c.said).c_str())) << out;
    }
    EXPECT_EQ(f.hdry_read, !c.can_dry.empty());
    if (!c.can_dry.empty()) {
      EXPECT_EQ(f.hdry, c.hdry);
    }
    EXPECT_EQ(f.layer_can_dry, c.can_dry);
  }
}

// A budget of a 2 x 2 x 2 grid, one step, in one of three forms.
enum class Form { Compact, Full, CompactDouble };

std::string budget_file(Form form) {
  BinaryWriter w(false, form == Form::CompactDouble);
  const int cells = 8, plane = 4;
  auto array = [&](const char* label, int itype, float base) {
    if (form == Form::Full) {
      w.full_budget_header(1, 1, label, 2, 2, 2);
    } else {
      w.budget_header(1, 1, label, 2, 2, 2, itype);
    }
    for (int n = 0; n < cells; ++n) w.put_real(base + n);
  };
  // A list term: in the full form an array with the entries' values at their cells.
  auto list = [&](const char* label, int itype, std::vector<std::pair<int, float>> entries, int nval = 1) {
    if (form == Form::Full) {
      w.full_budget_header(1, 1, label, 2, 2, 2);
      std::vector<float> values(cells, 0.0f);
      for (const auto& e : entries) values[e.first - 1] = e.second;
      for (float v : values) w.put_real(v);
      return;
    }
    w.budget_header(1, 1, label, 2, 2, 2, itype);
    if (itype == 5) {
      w.put_int(nval);
      for (int v = 1; v < nval; ++v) w.put_label("AUX");
    }
    w.put_int(static_cast<int>(entries.size()));
    for (const auto& e : entries) {
      w.put_int(e.first);
      w.put_real(e.second);
      for (int v = 1; v < nval; ++v) w.put_real(99.0);
    }
  };
  array("FLOW RIGHT FACE", 1, 1.0f);
  array("FLOW FRONT FACE", 1, 10.0f);
  array("FLOW LOWER FACE", form == Form::Full ? 1 : 0, 20.0f);
  array("STORAGE", 1, 30.0f);
  list("CONSTANT HEAD", 2, {{1, -3.0f}, {8, 4.0f}});
  list("WELLS", 5, {{plane + 1, -100.0f}}, 3);
  list("DRAINS", 5, {{2, -6.0f}});
  list("RIVER LEAKAGE", 5, {{3, 7.0f}});
  list("HEAD DEP BOUNDS", 5, {{4, 8.0f}});
  if (form == Form::Full) {
    // Recharge into layer 2 at the second column of the first row, layer 1 elsewhere.
    w.full_budget_header(1, 1, "RECHARGE", 2, 2, 2);
    for (float v : {0.1f, 0.0f, 0.3f, 0.4f, 0.0f, 0.2f, 0.0f, 0.0f}) w.put_real(v);
    w.full_budget_header(1, 1, "ET", 2, 2, 2);
    for (float v : {0.5f, 0.6f, 0.7f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f}) w.put_real(v);
  } else {
    w.budget_header(1, 1, "RECHARGE", 2, 2, 2, 3);
    for (int l : {1, 2, 1, 1}) w.put_int(l);
    for (float v : {0.1f, 0.2f, 0.3f, 0.4f}) w.put_real(v);
    w.budget_header(1, 1, "ET", 2, 2, 2, 4);
    for (float v : {0.5f, 0.6f, 0.7f, 0.8f}) w.put_real(v);
  }
  return w.str();
}

Mf2kProbe* budget_model(Mf2kProbe& f, FILE* budget) {
  f.nlay = 2, f.nrow = 2, f.ncol = 2, f.nper = 1, f.total_steps = 1;
  f.out_ccf_cells = f.out_flow_data = true;
  f.step_times.SetDimensions(1, 1, 1, 1, 1.0);
  f.index_step_times();
  f.budget_unit = 40;
  f.set_unit_stream(40, budget);
  f.current_time = 1.0;
  return &f;
}

// Every record type of the compact budget, the full form and double precision: the same tables.
TEST(Modflow2000, BudgetInEveryForm) {
  for (const Form form : {Form::Compact, Form::Full, Form::CompactDouble}) {
    SCOPED_TRACE(static_cast<int>(form));
    Mf2kProbe f;
    budget_model(f, MemoryStream(budget_file(form)));
    std::string out = f.quiet([&] { f.parseCCF_datapos(); });
    EXPECT_TRUE(f.has_storage && f.has_constant_head && f.has_wells && f.has_drains && f.has_recharge && f.has_et &&
                f.has_river_leakage && f.has_head_dep_bounds)
        << out;
    out += f.quiet([&] { f.parseCCF_data(); });
    EXPECT_FALSE(has(out, "skipped")) << out;
    ASSERT_EQ(f.face_flows.count(), 24);
    for (int n = 0; n < 8; ++n) {
      EXPECT_EQ(f.face_flows.data[n * 3], 1.0f + n);
      EXPECT_EQ(f.face_flows.data[n * 3 + 1], -(10.0f + n));  // front faces negated
      EXPECT_EQ(f.face_flows.data[n * 3 + 2], 20.0f + n);
      EXPECT_EQ(f.storage.data[n], 30.0f + n);
    }
    EXPECT_EQ(f.list(f.constant_head), (std::vector<float>{0, 0, 0, -3.0f, 1, 1, 1, 4.0f}));
    EXPECT_EQ(f.list(f.wells), (std::vector<float>{0, 0, 1, -100.0f}));  // ICELL nrow * ncol + 1
    EXPECT_EQ(f.list(f.drains), (std::vector<float>{1, 0, 0, -6.0f}));
    EXPECT_EQ(f.list(f.river_leakage), (std::vector<float>{0, 1, 0, 7.0f}));
    EXPECT_EQ(f.list(f.head_dep_bounds), (std::vector<float>{1, 1, 0, 8.0f}));
    EXPECT_EQ(f.list(f.recharge), (std::vector<float>{0, 0.1f, 1, 0.2f, 0, 0.3f, 0, 0.4f}));
    EXPECT_EQ(f.list(f.et), (std::vector<float>{0, 0.5f, 0, 0.6f, 0, 0.7f, 0, 0.8f}));
  }
}

// A budget cut at every length, and counts that the file cannot hold: messages, no table sized
// by a count, never a crash.
TEST(Modflow2000, DamagedBudgetsFailCleanly) {
  const std::string bytes = budget_file(Form::Compact);
  testing::internal::CaptureStdout();
  for (std::size_t size = 0; size < bytes.size(); size += 3) {
    Mf2kProbe f;
    budget_model(f, MemoryStream(bytes.substr(0, size)));
    f.parseCCF_datapos();
    f.parseCCF_data();
    ASSERT_LE(f.constant_head.count(), 8) << size;
    ASSERT_LE(f.wells.count(), 4) << size;
  }
  testing::internal::GetCapturedStdout();

  struct Case {
    const char* name;
    int itype;
    std::vector<int> body;
    const char* message;
  };
  const Case cases[] = {
      {"list length", 2, {0x7fffffff}, "list length exceeds the file"},
      {"negative list", 2, {-5}, "list length exceeds the file"},
      {"value count", 5, {0x7fffffff}, "value count exceeds the file"},
      {"cell index", 2, {1, 9, 0}, "ICELL 9 outside 1..8"},
      {"layer", 3, {1, 3, 1, 1, 0, 0, 0, 0}, "layer 3 outside 1..2"},
      {"type", 9, {}, "MODFLOW::read_CCF found unidentified case 9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A sound record first, so that the file's form is known.
    BinaryWriter w(false, false);
    w.budget_header(1, 1, "STORAGE", 2, 2, 2, 1);
    for (int n = 0; n < 8; ++n) w.put_float(1.0f);
    w.budget_header(1, 1, c.itype == 3 ? "RECHARGE" : "CONSTANT HEAD", 2, 2, 2, c.itype);
    for (int v : c.body) w.put_int(v);
    Mf2kProbe f;
    budget_model(f, MemoryStream(w.str()));
    std::string out = f.quiet([&] { f.parseCCF_datapos(); });
    out += f.quiet([&] { f.parseCCF_data(); });
    EXPECT_TRUE(has(out, c.message)) << out;
    EXPECT_EQ(f.constant_head.count(), 0);
    EXPECT_EQ(f.recharge.count(), 0);
  }
}

// A MODFLOW-2000 project whose budget is a flow-transport link file: the link scan sets the
// periods and steps, and the heads are indexed after it.
TEST(Modflow2000, LinkFileAsBudget) {
  TempDir dir;
  WriteBytes(dir / "m.nam", "DIS 10 m.dis\nBAS6 11 m.ba6\nDATA(BINARY) 30 m.hds\nDATA(BINARY) 31 m.bud\n");
  WriteBytes(dir / "m.dis", "1 1 2 1 4 2\n0\nCONSTANT 1\nCONSTANT 1\nCONSTANT 10\nCONSTANT 0\n1.0 1 1.0 SS\n");
  WriteBytes(dir / "m.ba6", "FREE\nCONSTANT 1\n0.0\n");
  BinaryWriter heads(false, false), link(false, false);
  heads.head_record(1, 1, 1.0, 1.0, 2, 1, 1, 5.0f);
  link.link_header("MT3D4.00.00", 21, 1);
  link.link_record(1, 1, 2, 1, 1, "QXX");
  link.put_float(3.0f);
  link.put_float(4.0f);
  WriteBytes(dir / "m.hds", heads.str());
  WriteBytes(dir / "m.bud", link.str());
  Mf2kProbe f;
  f.project_file.SetFile((dir / "m.nam").c_str());
  f.out_ccf_cells = true;
  f.quiet([&] { f.parsePROJECT(); });
  EXPECT_EQ(f.mt3d_link, 1);
  EXPECT_EQ(f.step_times(0, 0, 0, 0), 1.0);
  f.current_time = 1.0;
  f.quiet([&] { f.parseMT3D_CCF_data(); });
  EXPECT_EQ(f.list(f.face_flows), (std::vector<float>{3.0f, 0, 0, 4.0f, 0, 0}));
  EXPECT_TRUE(std::filesystem::exists(dir / "conversion_log.txt"));
}

// The log is said to be printed only when it was made; a folder in its place is said, with why.
TEST(Modflow2000, ConversionLogThatCannotBeMadeIsSaid) {
  TempDir dir;
  std::filesystem::create_directory(dir / "conversion_log.txt");
  Mf2kProbe f;
  f.project_file.SetFile((dir / "M.nam").c_str());
  const std::string out = f.quiet([&] { f.parsePROJECT(); });
  EXPECT_FALSE(has(out, "printed to")) << out;
  const std::string said = "MODFLOW2000_Converter : cannot create the conversion log [" + (dir / "conversion_log.txt") +
                           "]: Is a directory\n";
  EXPECT_TRUE(has(out, said.c_str())) << out;
}

}  // namespace

namespace {

// A generated MODFLOW-2000 project with the compact budget of every record type, converted whole:
// heads and face flows in the step's field file, every flow-data section in the flow data.
TEST(Modflow2000, GeneratedProjectConvertedWhole) {
  TempDir dir;
  WriteBytes(dir / "model.nam",
             "LIST 6 model.lst\nDIS 10 model.dis\nBAS6 11 model.ba6\n"
             "DATA(BINARY) 30 model.hds\nDATA(BINARY) 31 model.cbb\n");
  WriteBytes(dir / "model.dis",
             "2 2 2 1 4 2\n0 0\nCONSTANT 10\nCONSTANT 10\nCONSTANT 100\nCONSTANT 50\n"
             "CONSTANT 0\n1.0 1 1.0 SS\n");
  WriteBytes(dir / "model.ba6", "FREE\nCONSTANT 1\nCONSTANT 1\n-999.0\n");
  BinaryWriter heads(false, false);
  heads.head_record(1, 1, 1.0, 1.0, 2, 2, 1, 60.0f);
  heads.head_record(1, 1, 1.0, 1.0, 2, 2, 2, 10.0f);
  WriteBytes(dir / "model.hds", heads.str());
  WriteBytes(dir / "model.cbb", budget_file(Form::Compact));

  MODFLOW2000_Converter f;
  SkFile project((dir / "model.nam").c_str());
  //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  int flags[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0};
  testing::internal::CaptureStdout();
  Converter().create_converter(f, project, 0, nullptr, false, flags, false, 0, 0, 0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
  EXPECT_FALSE(has(out, "skipped")) << out;

  const auto lines = ReadLines(dir / "modflow/mod_model_1_000.eff");
  auto at = std::find(lines.begin(), lines.end(), "CELL_DATA_START");
  ASSERT_EQ(lines.end() - at, 9);
  for (int n : {2, 3, 0, 1, 6, 7, 4, 5}) {
    std::istringstream row(*++at);
    double h, fx, fy, fz;
    row >> h >> fx >> fy >> fz;
    EXPECT_EQ(h, (n < 4 ? 60.0 : 10.0) + n % 4) << n;
    EXPECT_EQ(fx, 1.0 + n);
    EXPECT_EQ(fy, -(10.0 + n));
    EXPECT_EQ(fz, 20.0 + n);
  }
  const auto flow = ReadLines(dir / "modflow/flow_data.dwr");
  for (const char* section :
       {"DRAINS", "WELLS", "CONSTANT_HEAD", "GENERAL_HEAD", "RIVER_LEAKAGE", "RECHARGE", "ET", "STORAGE"})
    EXPECT_NE(std::find(flow.begin(), flow.end(), section), flow.end()) << section;
}

}  // namespace
