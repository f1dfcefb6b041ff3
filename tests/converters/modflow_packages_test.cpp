#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converters/ConverterProbe.h"
#include "converters/HookCapture.h"
#include "converters/ModflowPackageFixtures.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "converters/PlainModflowReader.h"

namespace {

std::vector<int> statuses(ConverterFactory& f, int layer) {
  std::vector<int> out;
  for (int i = 0; i < f.nrow * f.ncol; ++i) out.push_back(f.ibound(i, 0, 0, layer));
  return out;
}

std::vector<double> edges(const Sk1DArray<double>& a) { return std::vector<double>(a.data, a.data + a.size); }

struct Project {
  TempDir dir;
  std::string nam;
  explicit Project(const std::string& name_file) {
    WriteBytes(dir / "model.bas", kBas);
    WriteBytes(dir / "model.bcf", kBcf);
    WriteBytes(dir / "model.hds", "");
    WriteBytes(dir / "model.cbb", "");
    nam = dir / "model.nam";
    WriteBytes(nam, name_file);
    // Read-only inputs convert all the same.
    for (const char* n : {"model.bas", "model.bcf", "model.hds", "model.cbb", "model.nam"})
      ::chmod((dir / n).c_str(), 0444);
  }
};

TEST(ModflowPackages, NameFileBasicAndFlowPackages) {
  Project p(
      "# units\n"
      "LIST 6 model.lst\n"
      "BAS 1 model.bas\n"
      "BCF 11 model.bcf\n"
      "BAS 2000000000 model.bas\n"
      "WEL 12\n"
      "OC x model.oc\n"
      "DATA(BINARY) 30 model.hds\n"
      "DATA(BINARY) 31 model.cbb\n"
      "DATA(BINARY) 31 C:\\runs\\model.cbb\n"
      "DATA(BINARY) 32 MODEL.HDS\n");
  ConverterProbe f;
  f.project_file.SetFile(p.nam.c_str());
  f.out_flow_data = true;
  testing::internal::CaptureStdout();
  f.parsePROJECT();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("model.nam] line 5 [BAS 2000000000 model.bas] names no unit"), std::string::npos) << out;
  EXPECT_NE(out.find("model.nam] line 6 [WEL 12]"), std::string::npos);
  EXPECT_NE(out.find("model.nam] line 7 [OC x model.oc]"), std::string::npos);
  EXPECT_NE(out.find("found bcf ["), std::string::npos);
  EXPECT_EQ(f.bas_unit, 1);
  EXPECT_EQ(f.bcf_unit, 11);
  EXPECT_EQ(f.head_unit, 30);
  EXPECT_EQ(f.budget_unit, 31);
  EXPECT_EQ(f.unit_files.size, 100);
  EXPECT_NE(f.unit_files[30], nullptr);
  EXPECT_NE(f.unit_files[31], nullptr);
  EXPECT_NE(f.unit_files[32], nullptr);  // capitals: opened, not taken as the head file

  EXPECT_EQ(f.nlay, 2);
  EXPECT_EQ(f.nrow, 3);
  EXPECT_EQ(f.ncol, 2);
  EXPECT_EQ(f.nper, 2);
  EXPECT_EQ(statuses(f, 0), (std::vector<int>{1, 1, 3, 0, 1, 1}));
  EXPECT_EQ(statuses(f, 1), (std::vector<int>{1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(f.active_per_layer[0], 4);
  EXPECT_EQ(f.active_per_layer[1], 6);
  EXPECT_EQ(f.total_steps, 8);
  EXPECT_EQ(f.periods[0].length, 10.0);
  EXPECT_EQ(f.periods[1].nstp, 3);
  EXPECT_EQ(f.step_times.ni, 2);
  EXPECT_EQ(f.step_times.nj, 5);
  EXPECT_EQ(f.step_times(1, 4, 0, 0), -1.0);

  EXPECT_EQ(edges(f.col_edges), (std::vector<double>{0, 1, 3}));
  EXPECT_EQ(edges(f.row_edges), (std::vector<double>{6, 5, 3, 0}));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(f.elevations(i, 0, 0, 0), 110.0);  // type 1: 100 above its bottom
    EXPECT_EQ(f.elevations(i, 0, 0, 1), 10.0);
    EXPECT_EQ(f.elevations(i, 0, 0, 2), 0.0);
  }
  // No head output asked for, no budget output asked for: both switched off.
  EXPECT_FALSE(f.out_flow_data);
  EXPECT_FALSE(f.out_ccf_cells);
}

// Item 1 of the BCF package on the plain road, as the model's run reads it: by columns (a
// MODFLOW-88 line of two fields, a label after the values, a blank HDRY field: HDRY 1e30 as the
// listings print it) outside free format, by words in a free-format model. IWDFLG decides
// whether wetting arrays follow: read wrong, every later array shifts and the bottoms with them.
TEST(ModflowPackages, FlowPackageItemOneAsTheRunReadsIt) {
  const std::string wetdry = "         0        2.                                  WETDRY\r\n";
  auto fixed = [&](const std::string& item1, bool wetting) {
    std::string bcf = kBcf;
    bcf.replace(0, bcf.find('\r'), item1);
    if (!wetting) return bcf;
    // Each layer's wetting array follows its last one (VCONT of layer 1, TOP of layer 2).
    bcf.insert(bcf.find("         0        5.                                  HY-2"), wetdry);
    return bcf + wetdry;
  };
  const std::string free_bas =
      "heading one\nheading two\n2 3 2 2 4\nFREE\n0 0\nINTERNAL 1 (FREE) 3\n-1 1\n3 0\n1 1\nCONSTANT 1\n999.99\n"
      "CONSTANT 0\nCONSTANT 0\n10. 5 1.2\n20. 3 1.\n";
  const std::string free_arrays =
      "CONSTANT 1.\nINTERNAL 1 (FREE) 3\n1. 2.\nINTERNAL 1 (FREE) 3\n1. 2. 3.\nCONSTANT 5.\nCONSTANT 10.\n"
      "CONSTANT .1\nCONSTANT 2.\nCONSTANT 5.\nCONSTANT 0.\nCONSTANT 50.\nCONSTANT 2.\n";
  // A transient model: each layer's storage arrays stand before its others.
  auto transient = [&](const std::string& item1) {
    std::string bcf = fixed(item1, false);
    const std::string sf = "         0        .1                                  SF\r\n";
    for (const char* before : {"HY-1", "HY-2", "TOP-2"}) bcf.insert(bcf.rfind("\n", bcf.find(before)) + 1, sf);
    return bcf;
  };
  struct Case {
    std::string bas, bcf;
    double hdry;
    // The status line of text where the run reads a number (null: none).
    const char* says = nullptr;
  };
  for (const Case& c : {
           Case{kBas, kBcf, 1e30},
           // Text in a field the run reads as a number is read as the label, and told: the
           // model's own run stops there.
           Case{kBas, transient("ISS                 0"), 1e30,
                "model.bcf] item 1: ISS is 'ISS', no number; the values from there on are read as blank (ISS 0: not "
                "steady), though the model's own run stops at this record\n"},
           Case{kBas, fixed("         1      none", false), 1e30,
                "model.bcf] item 1: IBCFCB is 'none', no number; the values from there on are read as blank, though "
                "the model's own run stops at this record\n"},
           Case{kBas, fixed("         1         0      ISS,IBCFBD", false), 1e30},
           Case{kBas, fixed("         1         0                     */ISS,IBCFCB", false), 1e30},
           Case{kBas, fixed("         1         0                   1       1.0         1         1", true), 1e30},
           Case{kBas, fixed("         1         0    -1E+30         1", true), -1e30},
           Case{free_bas, "1 0 -1E30 1 1.0 1 0\n11 13\n" + free_arrays, -1e30},
       }) {
    SCOPED_TRACE(c.bcf.substr(0, c.bcf.find('\n')));
    TempDir dir;
    WriteBytes(dir / "model.bas", c.bas);
    WriteBytes(dir / "model.bcf", c.bcf);
    WriteBytes(dir / "model.nam", "BAS 1 model.bas\nBCF 11 model.bcf\n");
    HookCapture hooks;
    {
      ConverterProbe f;
      f.project_file.SetFile((dir / "model.nam").c_str());
      testing::internal::CaptureStdout();
      f.parsePROJECT();
      f.tell_input_damage();
      const std::string out = testing::internal::GetCapturedStdout();
      if (c.says != nullptr) {
        EXPECT_NE(out.find(std::string("BCF : [") + (dir / c.says)), std::string::npos) << out;
      } else {
        EXPECT_EQ(out.find("item 1:"), std::string::npos) << out;
      }
      EXPECT_EQ(f.hdry, c.hdry);
      EXPECT_EQ(f.layer_can_dry, (std::vector<char>{1, 1}));
      EXPECT_EQ(edges(f.col_edges), (std::vector<double>{0, 1, 3})) << out;
      EXPECT_EQ(edges(f.row_edges), (std::vector<double>{6, 5, 3, 0}));
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(f.elevations(i, 0, 0, 0), 110.0);
        EXPECT_EQ(f.elevations(i, 0, 0, 1), 10.0);
        EXPECT_EQ(f.elevations(i, 0, 0, 2), 0.0);
      }
    }
    // Nothing of the flow package is told (the model has no head file, which is).
    for (const std::string& e : HookCapture::errors()) EXPECT_EQ(e.find("BCF"), std::string::npos) << e;
  }
}

// A budget file that starts with the link tag in any case is a flow-transport link file; without
// a head file both head outputs are switched off.
TEST(ModflowPackages, LinkTagAndMissingHeadFile) {
  Project p("BAS 1 model.bas\nBCF 11 model.bcf\nDATA(BINARY) 31 link.cbb\n");
  WriteBytes(p.dir / "link.cbb", std::string("mt3d4.00.00") + std::string(84, '\0'));
  ConverterProbe f;
  f.project_file.SetFile(p.nam.c_str());
  f.out_head_nodes = f.out_head_cells = f.out_ccf_cells = f.out_flow_data = true;
  testing::internal::CaptureStdout();
  f.parsePROJECT();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(f.mt3d_link, 1);
  EXPECT_TRUE(f.out_ccf_cells);
  EXPECT_FALSE(f.out_head_nodes || f.out_head_cells);
  EXPECT_EQ(out.find("parseHED_datapos"), std::string::npos);
}

TEST(ModflowPackages, CropRunsOnTheCellEdges) {
  for (const double xmax : {1.0, 0.999}) {
    SCOPED_TRACE(xmax);
    Project p("BAS 1 model.bas\nBCF 11 model.bcf\n");
    ConverterProbe f;
    f.project_file.SetFile(p.nam.c_str());
    f.crop = true;
    f.xmin = 0.0;
    f.xmax = xmax;
    f.ymin = 0.0;
    f.ymax = 6.0;
    testing::internal::CaptureStdout();
    f.parsePROJECT();
    testing::internal::GetCapturedStdout();
    if (xmax == 1.0) {
      EXPECT_EQ(statuses(f, 0), (std::vector<int>{1, 1, 3, 0, 1, 1}));
      EXPECT_EQ(f.active_per_layer[0], 4);
    } else {
      EXPECT_EQ(statuses(f, 0), (std::vector<int>{1, 2, 3, 0, 1, 2}));
      EXPECT_EQ(statuses(f, 1), (std::vector<int>{1, 2, 1, 2, 1, 2}));
      EXPECT_EQ(f.active_per_layer[0], 2);
      EXPECT_EQ(f.active_per_layer[1], 3);
    }
  }
}

TEST(ModflowPackages, UnitListWithoutNameFileOpensProjectNamedFiles) {
  TempDir dir;
  WriteBytes(dir / "model.bas", kBas);
  WriteBytes(dir / "model.bcf", kBcf);
  WriteBytes(dir / "model.hed", "");
  ConverterProbe f;
  f.project_file.SetFile((dir / "model.bas").c_str());
  f.bas_unit = 1;
  ASSERT_TRUE(f.set_unit_stream(1, std::fopen((dir / "model.bas").c_str(), "r")));
  testing::internal::CaptureStdout();
  f.parseBA6();
  f.parseBCF();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(f.bcf_unit, 11);
  EXPECT_EQ(f.head_unit, 99);
  EXPECT_NE(f.unit_files[11], nullptr);
  EXPECT_NE(f.unit_files[99], nullptr);
  EXPECT_EQ(edges(f.col_edges), (std::vector<double>{0, 1, 3}));
}

// Reads a basic package of one constant IBOUND and STRT per layer with the given dimension and
// stress period lines; what it printed.
std::string ParseBas(const TempDir& dir, ConverterProbe& f, const std::string& dims, const std::string& periods) {
  WriteBytes(dir / "m.bas", "a\nb\n" + dims + "\nFREE\n0 0\nCONSTANT 1\n0\nCONSTANT 0\n" + periods + "\n");
  f.bas_unit = 1;
  f.set_unit_stream(1, std::fopen((dir / "m.bas").c_str(), "r"));
  testing::internal::CaptureStdout();
  f.parseBA6();
  return testing::internal::GetCapturedStdout();
}

// Dimensions, stress periods and step counts that cannot make a model are refused before
// anything is sized by them.
TEST(ModflowPackages, AbsurdGridsAndPeriodsAreRefused) {
  struct Case {
    const char* dims;
    const char* periods;
    int nlay, nper, total;
    const char* message;
  };
  const Case cases[] = {
      {"100000 100000 100000 1 4", "1. 1 1.", 0, 0, 0, "cannot be converted"},
      {"2000000000 2000000000 2000000000 1 4", "1. 1 1.", 0, 0, 0, "cannot be converted"},
      {"0 2 2 1 4", "1. 1 1.", 0, 0, 0, "cannot be converted"},
      {"1 2 2 0 4", "1. 1 1.", 0, 0, 0, "cannot be converted"},
      {"1 2 2 -3 4", "1. 1 1.", 0, 0, 0, "cannot be converted"},
      {"1 2 2 2 4", "1. 0 1.\n2. 1 1.", 1, 0, 0, "stress period 1 has 0 time steps"},
      {"1 2 2 3 4", "1. 2 1.", 1, 1, 2, "stress period 2 has 0 time steps"},
      {"1 2 2 2 4", "1. 2000000000 1.\n2. 1 1.", 1, 0, 0, "stress period 1 has 2000000000 time steps"},
      {"1 2 2 2000000000 4", "1. 2 1.", 1, 1, 2, "stress period 2 has 0 time steps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dims);
    TempDir dir;
    ConverterProbe f;
    const std::string out = ParseBas(dir, f, c.dims, c.periods);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(f.nlay, c.nlay);
    EXPECT_EQ(f.nper, c.nper);
    EXPECT_EQ(f.total_steps, c.total);
  }
}

// Sizes and step counts are whole numbers: one spelled otherwise (a fraction, text after it,
// hexadecimal, an underflow) is told and read as its whole part; one past what an
// int holds is refused as the file spells it.
TEST(ModflowPackages, SizesAndStepCountsAreReadAsWholeNumbers) {
  struct Case {
    const char* dims;
    const char* periods;
    int nrow, nper, total;
    const char* told;     // what the error hook is told ("": nothing)
    const char* printed;  // what the console shows ("": nothing asked)
  };
  const Case cases[] = {
      {"1 2 2 1", "1. 2 1.", 2, 1, 2, "", ""},
      {"1.0 2 2 1e0", "1. 2.0 1.", 2, 1, 2, "", ""},
      {"1abc 2 2 1", "1. 2 1.", 2, 1, 2, "BAS : NLAY '1abc' in [", ""},
      {"1 2.5 2 1", "1. 2 1.", 2, 1, 2, "BAS : NROW '2.5' in [", ""},
      {"1 0x2 2 1", "1. 2 1.", 0, 0, 0, "BAS : NROW '0x2' in [", "grid of 1 layers, 0 rows, 2 columns"},
      {"1 2 99999999999 1", "1. 2 1.", 0, 0, 0, "",
       "BAS : grid of 1 layers, 2 rows, 99999999999 columns and 1 stress periods cannot be converted."},
      {"1 2 2 1", "1. 99999999999 1.", 2, 0, 0, "", "BAS : stress period 1 has 99999999999 time steps"},
      {"1 2 2 1", "1. 1e-400 1.", 2, 0, 0, "BAS : NSTP of stress period 1 '1e-400' in [", "has 0 time steps"},
      {"1 2 2 1", "1. 2abc 1.", 2, 1, 2, "BAS : NSTP of stress period 1 '2abc' in [", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dims) + " / " + c.periods);
    TempDir dir;
    ConverterProbe f;
    const std::string out = ParseBas(dir, f, c.dims, c.periods);
    EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    EXPECT_EQ(f.nrow, c.nrow);
    EXPECT_EQ(f.nper, c.nper);
    EXPECT_EQ(f.total_steps, c.total);
    HookCapture hooks;
    f.tell_input_damage();
    ExpectToldOnly(c.told);
  }
}

// Package files cut anywhere read what they hold; nothing hangs or reads past the grid.
TEST(ModflowPackages, TruncatedPackagesEndCleanly) {
  const std::string bas = kBas, bcf = kBcf;
  for (int cut = 0; cut < 20; ++cut) {
    SCOPED_TRACE(cut);
    Project p("BAS 1 model.bas\nBCF 11 model.bcf\n");
    for (const char* n : {"model.bas", "model.bcf"}) ::chmod((p.dir / n).c_str(), 0644);
    WriteBytes(p.dir / "model.bas", bas.substr(0, bas.size() * cut / 20 + cut % 4));
    WriteBytes(p.dir / "model.bcf", bcf.substr(0, bcf.size() * (19 - cut) / 20));
    ConverterProbe f;
    f.project_file.SetFile(p.nam.c_str());
    testing::internal::CaptureStdout();
    f.parsePROJECT();
    testing::internal::GetCapturedStdout();
    EXPECT_LE(f.nlay * f.nrow * f.ncol, 12);
    EXPECT_LE(f.total_steps, 8);
  }
}

TEST(ModflowPackages, ConcentrationFilesInTheirNamingStyles) {
  struct Case {
    std::vector<std::string> files;
    int species;
  };
  const Case cases[] = {
      {{"model1.ucn", "model2.ucn", "model3.ucn", "model4.ucn", "model5.ucn", "model6.ucn", "model7.ucn", "model8.ucn",
        "model9.ucn", "model10.ucn", "model11.ucn", "model12.ucn"},
       12},
      {{"model001.ucn", "model002.ucn"}, 2},
      {{"model.001.ucn", "model.002.ucn", "model.004.ucn"}, 2},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir / "model.nam", "LIST 6 model.lst\n");
    for (const auto& n : c.files) WriteBytes(dir / n, n);
    ConverterProbe f;
    f.project_file.SetFile((dir / "model.nam").c_str());
    f.out_mt3d = true;
    testing::internal::CaptureStdout();
    f.parsePROJECT();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Determing MT3D file names\n"), std::string::npos);
    ASSERT_EQ(f.species_count, c.species);
    ASSERT_EQ(f.conc_files.size, c.species);
    for (int s = 0; s < c.species; ++s) {
      char text[32] = {};
      ASSERT_NE(f.conc_files[s], nullptr);
      ASSERT_GT(std::fread(text, 1, sizeof text - 1, f.conc_files[s]), 0u);
      EXPECT_EQ(text, c.files[s]);
    }
  }
}

// The independent reading of the IBOUND arrays of the real basic package: the 15 rows of 21
// values after each "IBOUND-k" control line.
std::vector<std::vector<int>> plain_ibound(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<int>> layers;
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("IBOUND-") == std::string::npos) continue;
    std::vector<int> layer;
    for (int r = 0; r < 15 && std::getline(in, line); ++r) {
      std::istringstream words(line);
      int v;
      while (words >> v) layer.push_back(v == -1 ? 1 : v);
    }
    layers.push_back(layer);
  }
  return layers;
}

// The MODFLOW-96 example, its head file named as the name-file reader expects.
TEST(ModflowPackages, RealModflow96Example) {
  TempDir dir;
  CopyModflow96Example(dir);

  ConverterProbe f;
  f.project_file.SetFile((dir / "p7mf.nam").c_str());
  f.out_head_nodes = true;
  testing::internal::CaptureStdout();
  f.parsePROJECT();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(f.nlay, 8);
  ASSERT_EQ(f.nrow, 15);
  ASSERT_EQ(f.ncol, 21);
  EXPECT_EQ(f.nper, 1);
  EXPECT_EQ(f.total_steps, 1);
  for (int c = 0; c <= 21; ++c) EXPECT_EQ(f.col_edges[c], 10.0 * c);
  for (int r = 0; r <= 15; ++r) EXPECT_EQ(f.row_edges[r], 150.0 - 10.0 * r);
  const auto ibound = plain_ibound(dir / "p7.bas");
  ASSERT_EQ(ibound.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(statuses(f, k), ibound[k]) << "layer " << k + 1;
    EXPECT_EQ(f.active_per_layer[k], 315);
  }

  ASSERT_EQ(f.step_times(0, 0, 0, 0), 1.0);
  f.current_time = 1.0;
  testing::internal::CaptureStdout();
  f.parseHED_data();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Layer check failed"), std::string::npos);
  const auto plain = plain::ReadHeads(dir / "p7.hds", true);
  ASSERT_EQ(plain.size(), 8u);
  ASSERT_EQ(f.heads.size, 8 * 315);
  for (const auto& layer : plain)
    for (int n = 0; n < 315; ++n) ASSERT_EQ(f.heads[(layer.ilay - 1) * 315 + n], layer.values[n]);
}

}  // namespace
