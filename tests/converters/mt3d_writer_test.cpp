#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converters/ModelFixture.h"
#include "converters/ModelPath.h"
#include "converters/TestData.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using oxu::fixtures::BinaryWriter;

// The text of a gzip-compressed file.
std::string gunzip_file(const std::string& path) {
  std::string text;
  gzFile gz = gzopen(path.c_str(), "rb");
  if (gz == nullptr) return text;
  char buffer[4096];
  for (int n; (n = gzread(gz, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  gzclose(gz);
  return text;
}

// A model of 2 x 2 cells in one layer, cell (row 0, column 1) inactive, whose MT3D output is
// written by the converter's own writer.
class Mt3dModel : public ModelFixture {
 public:
  Mt3dModel() : ModelFixture(2, 2, 1) {
    status(0, 1, 0) = 0;
    count_active();
    out_mt3d = true;
    mt3d_ref_time = oxu::DateFromParts(2000, 1, 1, 0, 0, 0);
    mt3d_time_units = "h";
  }
  bool write_MT3D(SkFile& xyz, SkFile& conn, bool compressed, int nodes, Results& weights,
                  SkArray<double>& grid) override {
    mt3d_nodes = nodes;
    return ConverterFactory::write_MT3D(xyz, conn, compressed, nodes, weights, grid);
  }
  // A concentration file per species: at time t every cell n holds (base + 10 * step + n) * scale.
  void species(const std::vector<float>& bases, const std::vector<float>& times, float scale = 1.0f) {
    for (std::size_t s = 0; s < bases.size(); ++s) {
      BinaryWriter w(false, false);
      for (std::size_t k = 0; k < times.size(); ++k) {
        std::vector<float> v;
        for (int n = 0; n < 4; ++n) v.push_back((bases[s] + 10.0f * k + n) * scale);
        w.conc_record(static_cast<int>(k) + 1, 1, 1, times[k], 2, 2, 1, v);
      }
      const std::string path = dir / ('s' + std::to_string(s) + ".ucn");
      WriteBytes(path, w.str());
      conc_files[species_count++] = std::fopen(path.c_str(), "rb");
    }
  }
  std::string mt3d(const std::string& name) const { return dir / ("mt3d/" + name); }
};

TEST(Mt3dWriter, StepFilesAndTimeControl) {
  Mt3dModel f;
  f.species({1.0f, 100.0f}, {0.5f, 10.0f});
  f.species_names = {"Tracer", "Salt", "End of species list\n"};
  const std::string out = f.run();
  EXPECT_NE(out.find("Writing MT3D Output files :\n   mt3d_site_0_500000.eff\n"), std::string::npos) << out;

  const auto tcf = ReadLines(f.mt3d("mt3d_site.tcf"));
  ASSERT_EQ(tcf.size(), 2u);
  // 0.5 h after the reference: 30 minutes.
  const oxu::AutomationDate ref = oxu::DateFromParts(2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(tcf[0], std::string(oxu::DateText(oxu::AddDays(ref, 0.5 / 24)).c_str()) + ", mt3d_site_0_500000.eff, -1");
  EXPECT_EQ(tcf[1], std::string(oxu::DateText(oxu::AddDays(ref, 10.0 / 24)).c_str()) + ", mt3d_site_10_000000.eff, -1");

  const auto field = ReadLines(f.mt3d("mt3d_site_0_500000.eff"));
  const std::vector<std::string> head = {
      "# GMStoOXU generated MT3D concentration field file",
      "DEFINITION Mesh+Node_Data+Cell_Data",
      "NSPACE 3",
      "NNODES " + std::to_string(f.mt3d_nodes),
      "NUM_NODE_DATA 2",
      "NUM_CELL_DATA 2",
      "NCELL_SETS 1",
      "NODES FILE \"..\\GENERAL\\node_coordinates.xyz\" ROW 2 X 1 Y 2 Z 3",
      "NODE_DATA_DEF 0 \"Tracer\" \"Linear_\" IN_FILE ",
      "NODE_DATA_DEF 1 \"Salt\" \"Linear_\" IN_FILE ",
      "CELL_SET_DEF 0 3 Hex \"Layer_0\" FILE \"..\\GENERAL\\connectivity.conn\" ROW 2",
      "CELL_DATA_DEF 0 \"Tracer\" \"Linear_\" IN_FILE ",
      "CELL_DATA_DEF 1 \"Salt\" \"Linear_\" IN_FILE ",
      "NODE_DATA_START"};
  ASSERT_GT(field.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(field.begin(), field.begin() + head.size()), head);
  // One line per active node: the nodes of the three active cells, both sheets.
  const auto cells = std::find(field.begin(), field.end(), "CELL_DATA_START");
  ASSERT_NE(cells, field.end());
  EXPECT_EQ(cells - field.begin() - static_cast<long>(head.size()), f.mt3d_nodes);
  // The corner node of row 2, column 0 has only cell (1, 0) around it: its value is that cell's.
  EXPECT_EQ(field[head.size()], "3.000000 102.000000 ");
  // Every cell, the rows from the last; the inactive cell is an empty line.
  EXPECT_EQ(std::vector<std::string>(cells + 1, field.end()),
            (std::vector<std::string>{"3.000000 102.000000 ", "4.000000 103.000000 ", "1.000000 100.000000 ", ""}));
  const auto second = ReadLines(f.mt3d("mt3d_site_10_000000.eff"));
  EXPECT_EQ(second.back(), "");
  EXPECT_EQ(second[second.size() - 2], "11.000000 110.000000 ");
}

// Without species names the data are named by number; compressed step files; a title with a
// dot; no species at all writes nothing.
TEST(Mt3dWriter, NamesAndFileForms) {
  Mt3dModel f;
  f.species({1.0f, 2.0f}, {1.5f});
  const std::string project = f.dir / "site.north.gms";
  WriteBytes(project, "project\n");
  f.project_file.SetFile(project.c_str());
  f.compress = true;
  const std::string out = f.run();
  EXPECT_NE(out.find("mt3d_site_north_1_500000.efz"), std::string::npos) << out;
  const std::string text = gunzip_file(f.mt3d("mt3d_site_north_1_500000.efz"));
  EXPECT_NE(text.find("NODE_DATA_DEF 1 \"species_1\" \"Linear_\" IN_FILE \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("CELL_DATA_DEF 0 \"species_0\" \"Linear_\" IN_FILE \r\n"), std::string::npos);
  EXPECT_NE(ReadBytes(f.mt3d("mt3d_site.north.tcf")).find(", mt3d_site_north_1_500000.efz, -1\r\n"), std::string::npos);

  Mt3dModel none;
  const std::string nothing = none.run();
  EXPECT_NE(nothing.find("MT3D : Write_File - Concentration data not found.\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(none.dir / "mt3d"));
}

// Transport steps whose times print alike at six decimals each get a file of their own, named once
// in the time-control file, holding its own concentrations; a time recorded twice is written once,
// from its last copy, and said once.
TEST(Mt3dWriter, StepsOfTimesAlikeGetFilesOfTheirOwn) {
  Mt3dModel f;
  f.species({1.0f}, {1.0000001f, 1.0000002f, 1.0000002f});
  const std::string out = f.run();
  EXPECT_EQ(out.find("written already"), std::string::npos) << out;
  EXPECT_NE(out.find("records time 1.0000002 more than once; its last copy is written\n"), std::string::npos) << out;
  const std::vector<std::string> names = {"mt3d_site_1_000000.eff", "mt3d_site_1_0000002.eff"};
  const auto tcf = ReadLines(f.mt3d("mt3d_site.tcf"));
  ASSERT_EQ(tcf.size(), names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_NE(tcf[k].find(", " + names[k] + ", -1"), std::string::npos) << tcf[k];
    const auto field = ReadLines(f.mt3d(oxu::LowerCase(names[k])));
    ASSERT_GE(field.size(), 2u);
    // The last line of an active cell, cell 0, at step k holds 1 + 10 k; the time twice its last copy's.
    char cell[64];
    std::snprintf(cell, sizeof cell, "%f ", 1.0 + 10.0 * static_cast<double>(2 * k));
    EXPECT_EQ(field[field.size() - 2], cell);
  }
}

// The significant digits of a number's text: its digits from the first that is not 0, without
// the sign, the point and the exponent.
std::string SignificantDigits(const std::string& text) {
  std::string digits;
  for (char c : text.substr(0, text.find('e')))
    if (std::isdigit(static_cast<unsigned char>(c)) && (c != '0' || !digits.empty())) digits += c;
  return digits;
}

// Concentrations a million times smaller (a model in kg/m3 rather than mg/L) are written with
// the same significant digits, in exponent form; nothing else of the files differs.
TEST(Mt3dWriter, ValuesAMillionTimesSmallerKeepTheirDigits) {
  Mt3dModel mg, kg;
  mg.species({0.123456f, 7.654321f}, {1.0f, 2.0f});
  kg.species({0.123456f, 7.654321f}, {1.0f, 2.0f}, 1e-6f);
  mg.run();
  kg.run();
  int compared = 0;
  for (const char* name : {"mt3d_site_1_000000.eff", "mt3d_site_2_000000.eff"}) {
    SCOPED_TRACE(name);
    const auto a = ReadLines(mg.mt3d(name)), b = ReadLines(kg.mt3d(name));
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      std::istringstream wa(a[i]), wb(b[i]);
      std::string x, y;
      while (wa >> x && wb >> y) {
        if (x == y) continue;
        EXPECT_NE(y.find("e-"), std::string::npos) << y;
        EXPECT_EQ(SignificantDigits(y).substr(0, 6), SignificantDigits(x).substr(0, 6)) << x << " " << y;
        ++compared;
      }
    }
  }
  // Every node and cell value of both species at both steps.
  EXPECT_EQ(compared, 2 * 2 * (kg.mt3d_nodes + 3));
}

}  // namespace

// A step whose field file cannot be written (a folder stands at its name) is reported and named in
// no time-control line; the next step is written, and so is the model's own set after it, but the
// project is not said to be written.
TEST(Mt3dWriter, StepThatCannotBeWrittenIsLeftOut) {
  Mt3dModel f;
  f.species({1.0f}, {0.5f, 10.0f});
  std::filesystem::create_directories(f.mt3d("mt3d_site_0_500000.eff"));
  const std::string out = f.run();
  EXPECT_NE(out.find("MT3D : Write File - Cannot open " + f.mt3d("mt3d_site_0_500000.eff") + " for writing: Is a directory.\n"),
            std::string::npos)
      << out;
  const auto tcf = ReadLines(f.mt3d("mt3d_site.tcf"));
  ASSERT_EQ(tcf.size(), 1u);
  EXPECT_NE(tcf[0].find(", mt3d_site_10_000000.eff, -1"), std::string::npos);
  EXPECT_FALSE(ReadLines(f.mt3d("mt3d_site_10_000000.eff")).empty());
  EXPECT_NE(out.find("   mod_site.tcf"), std::string::npos) << out;
  EXPECT_EQ(out.find("Project written to OXU file formats."), std::string::npos) << out;
}
