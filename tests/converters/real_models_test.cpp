// Real models with their own results, each converted on the road a user would pick, every written
// head (and concentration, where MT3D ran) compared cell by cell with the model's own result files
// read by the small reader of RealModelFiles.h. A written value that differs from the model's is a
// failure unless a rule of the converter explains it; each rule that changes values is named here
// with the number of cells it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converters/ClassRoads.h"
#include "converters/HookCapture.h"
#include "converters/RealModelFiles.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A change made to the copy of a model before it is converted: value `cell` of layer `layer` (from
// 0) of the first step of the head file set to `value`.
struct HeadPatch {
  int layer;
  int cell;
  float value;
};

struct RealModel {
  const char* name;      // the row's name
  const char* folder;    // under tests/data/modflow
  const char* nameFile;  // the project the user opens
  Road road;
  std::map<std::string, std::string> renames;  // a file as kept here -> the name the name file gives
  const char* headFile;                        // the model's own binary heads (after renames); null: saved as text
  const char* concFile;                        // its own MT3D concentrations; null: MT3D did not run
  // CINACT of its basic transport package, and how many concentrations of active cells (summed over
  // the steps) hold it: "written as 0 and left out of the node values".
  double cinact;
  int withoutTransport;
  // The model's terms as its flow and basic packages give them: per layer '1' for a layer that can
  // go dry (BCF LAYCON 1 or 3, LPF LAYTYP not 0), '0' for a confined one; HDRY; HNOFLO.
  const char* canDry;
  double hdry, hnoflo;
  // Cells written (summed over the steps) that each rule changed.
  int dryTaken;      // "a dry cell takes the head below (the model's bottom in the bottom layer)"
  int confinedKept;  // heads below their bottom in a confined layer, kept as the model wrote them
  std::vector<HeadPatch> patches;
  // Another spelling of one of its text files that its run reads the same: the file, a line of
  // it, and that line as respelled.
  const char* respelled = nullptr;
  const char* line = nullptr;
  const char* respelling = nullptr;
};

// A row is shown by its name.
[[maybe_unused]] void PrintTo(const RealModel& m, std::ostream* os) { *os << m.name; }

// The whole table: one row per model.
const std::vector<RealModel>& Models() {
  // clang-format off
  static const std::vector<RealModel> rows = {
      // HDRY as the MODFLOW-96 listings print it for a blank field (and a label after the values).
      {"mf96_p07", "mf96-mt3d-p07", "p7mf.nam", kGeneric, {}, "p7.ufh", "MT3D001.UCN", 999.99, 0,
       "00000000", 1e30, 999.99, 0, 0, {}},
      {"mf96_p08", "mf96-mt3d-p08", "p8mf.nam", kGeneric, {}, "p8.ufh", "MT3D001.UCN", -999.0, 435,
       "111111000000000000000000000", 1e30, -999.0, 82, 0, {}},
      {"mf96_p10", "mf96-mt3d-p10", "p10mf.nam", kGeneric, {}, "p10.ufh", "MT3D001.UCN", -999.0, 0,
       "0000", 1e30, -999.0, 0, 0, {}},
      {"mf2k_zeroth", "mf2k-mt3d-zeroth", "z0mf2k.nam", kMf2000, {}, "zeroth.HED", "MT3D001.UCN", -999.99, 0,
       "0", 0.0, 999.99, 0, 0, {}},
      {"mf2k_hsstest", "mf2k-mt3d-hsstest", "hsstest_mf2k.nam", kMf2000, {}, "hsstest.UFH", "MT3D001.UCN", -999.0, 0,
       "0", 0.0, 999.99, 0, 1395, {}},
      // Its heads saved as text (HEAD SAVE FORMAT): none are converted.
      {"mf2005_test1tr", "mf2005-test1tr", "test1tr.nam", kMf2000,
       {{"test1tr.githds", "test1tr.hds"}, {"test1tr.gitcbc", "test1tr.cbc"}}, nullptr, nullptr, 0.0, 0,
       "1", 0.0, 6999.0, 0, 0, {}},
      {"mf2005_freyberg", "freyberg-mf2005", "freyberg.nam", kMf2000, {{"freyberg.githds", "freyberg.hds"}},
       "freyberg.hds", nullptr, 0.0, 0, "1", -1e30, 999.0, 0, 0, {}},
      // The same model with three cells gone dry, as MODFLOW writes them: HDRY (-1e30) in place of
      // the head. A single layer: the dry cells take the model's bottom.
      {"mf2005_freyberg_dry", "freyberg-mf2005", "freyberg.nam", kMf2000, {{"freyberg.githds", "freyberg.hds"}},
       "freyberg.hds", nullptr, 0.0, 0, "1", -1e30, 999.0, 3, 0, {{0, 45, -1e30f}, {0, 46, -1e30f}, {0, 85, -1e30f}}},
      // A confined model whose head file marks two cells with 1e30 (the default HDRY of BCF6): a
      // marker, never a head, also in a confined layer.
      {"mf2k_zeroth_marked", "mf2k-mt3d-zeroth", "z0mf2k.nam", kMf2000, {}, "zeroth.HED", nullptr, 0.0, 0,
       "0", 0.0, 999.99, 2, 0, {{0, 10, 1e30f}, {0, 11, 1e30f}}},
      // The p8 model with some of its dry cells written as MODFLOW-96 writes cells that go dry during
      // the run: HDRY 1e30 in place of the no-flow head.
      {"mf96_p08_hdry", "mf96-mt3d-p08", "p8mf.nam", kGeneric, {}, "p8.ufh", nullptr, 0.0, 0,
       "111111000000000000000000000", 1e30, -999.0, 82, 0, {{0, 30, 1e30f}, {1, 30, 1e30f}, {4, 45, 1e30f}}},
      // The p8 model with its layer codes in touching fields of two columns, which its run reads
      // as it reads them apart.
      {"mf96_p08_layer_codes_touching", "mf96-mt3d-p08", "p8mf.nam", kGeneric, {}, "p8.ufh", nullptr, 0.0, 0,
       "111111000000000000000000000", 1e30, -999.0, 82, 0, {}, "p8.bcf",
       " 1 3 3 3 3 3 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
       "010303030303000000000000000000000000000000000000000000"},
  };
  // clang-format on
  return rows;
}

// Runs the converter class of `road` over the project and hands the object, its project read and
// its files written, to `look`; what the run printed.
std::string Convert(Road road, const std::string& project, int* flags,
                    const std::function<void(ConverterFactory&)>& look) {
  SkFile file(project.c_str());
  testing::internal::CaptureStdout();
  auto run = [&](ConverterFactory& f) {
    Converter().create_converter(f, file, 0, nullptr, false, flags, false, 0, 0, 0, 0);
    look(f);
  };
  if (road == kMf2000) {
    MODFLOW2000_Converter f;
    run(f);
  } else {
    ConverterFactory f;
    run(f);
  }
  return testing::internal::GetCapturedStdout();
}

// The last line of what a run printed.
std::string LastLine(const std::string& out) {
  std::string text = out;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const auto at = text.find_last_of("\n\r");
  return at == std::string::npos ? text : text.substr(at + 1);
}

// Copies a model of tests/data/modflow into `dir`, files renamed as `renames` says.
void CopyModel(const std::string& folder, const TempDir& dir, const std::map<std::string, std::string>& renames = {}) {
  for (const auto& e : fs::directory_iterator(ModflowData(folder))) {
    const std::string kept = e.path().filename().string();
    const auto renamed = renames.find(kept);
    fs::copy_file(e.path(), dir / (renamed == renames.end() ? kept : renamed->second));
  }
}

// The messages of `list` that hold `text`.
std::vector<std::string> Holding(const std::vector<std::string>& list, const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& m : list)
    if (m.find(text) != std::string::npos) out.push_back(m);
  return out;
}

// True when every file the name file lists (its run's outputs aside: LIST files) is in its folder,
// in any case.
bool AllListedFilesThere(const std::string& nameFile) {
  std::vector<std::string> there;
  for (const auto& e : fs::directory_iterator(fs::path(nameFile).parent_path())) {
    std::string name = e.path().filename().string();
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    there.push_back(name);
  }
  for (const std::string& line : ReadLines(nameFile)) {
    std::istringstream words(line);
    std::string type, unit, file;
    if (!(words >> type >> unit >> file) || type[0] == '#') continue;
    for (char& ch : type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (type == "LIST") continue;
    for (char& ch : file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (std::find(there.begin(), there.end(), file) == there.end()) return false;
  }
  return true;
}

class RealModels : public testing::TestWithParam<RealModel> {};

TEST_P(RealModels, WrittenHeadsAndConcentrationsAreTheModels) {
  const RealModel& m = GetParam();
  TempDir dir;
  CopyModel(m.folder, dir, m.renames);
  if (m.headFile == nullptr) {
    // A formatted head file is no binary one: no step is written, and the run does not say the
    // project was written.
    int flags[] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
    const std::string out = Convert(m.road, dir / m.nameFile, flags, [](ConverterFactory&) {});
    EXPECT_FALSE(fs::exists(dir / ("modflow/mod_" + fs::path(m.nameFile).stem().string() + ".tcf"))) << out;
    EXPECT_NE(LastLine(out), "Project written to OXU file formats.") << out;
    return;
  }
  if (m.respelled != nullptr) {
    std::string text = ReadBytes(dir / m.respelled);
    const std::size_t at = text.find(m.line);
    ASSERT_NE(at, std::string::npos) << m.respelled;
    WriteBytes(dir / m.respelled, text.replace(at, std::strlen(m.line), m.respelling));
  }
  const std::string headPath = dir / m.headFile;
  if (!m.patches.empty()) {
    const std::vector<real::ArrayRecord> records = real::ReadArrayRecords(headPath);
    for (const HeadPatch& p : m.patches)
      real::PatchValue(headPath, records.at(static_cast<std::size_t>(p.layer)), p.cell, p.value);
  }

  HookCapture hooks;
  //            elev geo headN ccf top bot mat por headC flow mt3d
  int flags[] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, m.concFile != nullptr};
  int nlay = 0, nrow = 0, ncol = 0;
  std::vector<int> status;      // by (layer * nrow + row) * ncol + column
  std::vector<double> bottoms;  // the same, the bottom of the cell's layer
  std::vector<char> fixed;      // the same, 1 for a constant-head cell (IBOUND below 0)
  // The MODFLOW-2000 road writes the face flows of a budget or link file it finds whatever the
  // choice: three columns after the head.
  bool flows = false;
  const std::string out = Convert(m.road, dir / m.nameFile, flags, [&](ConverterFactory& f) {
    nlay = f.nlay, nrow = f.nrow, ncol = f.ncol;
    flows = f.out_ccf_cells;
    const int plane = nrow * ncol;
    if (f.ibound.count() != plane * nlay || f.elevations.count() != plane * (nlay + 1)) return;
    for (int l = 0; l < nlay; ++l)
      for (int n = 0; n < plane; ++n) {
        status.push_back(f.ibound.data[n * nlay + l]);
        bottoms.push_back(f.elevations.data[n * (nlay + 1) + l + 1]);
        const std::size_t at = static_cast<std::size_t>(n) * nlay + l;
        fixed.push_back(at < f.fixed_head_cells.size() ? f.fixed_head_cells[at] : 0);
      }
  });
  SCOPED_TRACE(out);
  ASSERT_EQ(static_cast<int>(std::string(m.canDry).size()), nlay);
  const int plane = nrow * ncol;
  ASSERT_EQ(static_cast<int>(status.size()), plane * nlay);
  // A model whose files are all there ends with the whole-set line, nothing told as an error
  // (notes about the model reach the status hook); one that lacks a file says so.
  if (AllListedFilesThere(dir / m.nameFile)) {
    EXPECT_EQ(LastLine(out), "Project written to OXU file formats.");
    EXPECT_TRUE(HookCapture::errors().empty()) << testing::PrintToString(HookCapture::errors());
  } else {
    EXPECT_EQ(LastLine(out).rfind("Project written to OXU file formats", 0), 0u);
  }

  const std::vector<real::ArrayRecord> own = real::ReadArrayRecords(headPath);
  const auto steps = real::Steps(own, nlay);
  ASSERT_FALSE(steps.empty());
  const std::string title = fs::path(m.nameFile).stem().string();
  const std::vector<std::string> tcf = ReadLines(dir / ("modflow/mod_" + title + ".tcf"));
  ASSERT_EQ(tcf.size(), steps.size());

  int dryTaken = 0, confinedKept = 0;
  for (std::size_t s = 0; s < steps.size(); ++s) {
    SCOPED_TRACE("step " + std::to_string(s + 1));
    const std::vector<real::ArrayRecord>& step = steps[s];
    auto cell = [&](int l, int n) { return static_cast<std::size_t>(l) * plane + n; };
    // The cell status the converter read, checked against the model's own heads: MODFLOW writes
    // the no-flow head into every inactive cell, and into active ones only where a layer went dry.
    for (int l = 0; l < nlay; ++l)
      for (int n = 0; n < plane; ++n) {
        const float v = step[static_cast<std::size_t>(l)].values[static_cast<std::size_t>(n)];
        if (status[cell(l, n)] == 0) {
          ASSERT_EQ(v, static_cast<float>(m.hnoflo)) << "inactive cell " << n << " of layer " << l + 1;
        } else if (m.canDry[l] == '0') {
          ASSERT_NE(v, static_cast<float>(m.hnoflo)) << "active cell " << n << " of confined layer " << l + 1;
        }
      }
    // What each cell is written as, from the bottom layer up.
    std::vector<double> expected(static_cast<std::size_t>(plane) * nlay, 0.0);
    std::vector<char> taken(expected.size(), 0);
    for (int l = nlay - 1; l >= 0; --l)
      for (int n = 0; n < plane; ++n) {
        const float v = step[static_cast<std::size_t>(l)].values[static_cast<std::size_t>(n)];
        const double bottom = bottoms[cell(l, n)];
        // A constant head is never dry.
        const bool convertible = m.canDry[l] == '1' && !fixed[cell(l, n)];
        const bool dry =
            std::fabs(v) > 1e29 ||
            (convertible && (v == static_cast<float>(m.hdry) || v == static_cast<float>(m.hnoflo) || v < bottom));
        double e = v;
        if (v == -888.0f) {
          e = bottom;  // a head of -888 stands for the cell's bottom
        } else if (dry) {
          // A dry cell takes the head of the first active cell below it, or the model's bottom.
          e = bottoms[cell(nlay - 1, n)];
          for (int k = l + 1; k < nlay; ++k)
            if (status[cell(k, n)] != 0) {
              e = expected[cell(k, n)];
              break;
            }
          taken[cell(l, n)] = 1;
        } else if (v < bottom && m.canDry[l] == '0') {
          ++confinedKept;  // a confined layer keeps a head below its bottom
        }
        expected[cell(l, n)] = e;
      }

    const std::string field =
        dir / ("modflow/" + tcf[s].substr(tcf[s].find(", ") + 2, tcf[s].rfind(", ") - tcf[s].find(", ") - 2));
    const auto cells = real::SectionRows(field, "CELL_DATA_START");
    std::size_t row = 0;
    double lo = 1e300, hi = -1e300;
    for (int l = 0; l < nlay; ++l)
      for (int r = nrow - 1; r >= 0; --r)
        for (int c = 0; c < ncol; ++c) {
          const std::size_t k = cell(l, r * ncol + c);
          if (status[k] != 0) lo = std::min(lo, expected[k]), hi = std::max(hi, expected[k]);
          if (status[k] != 1) continue;
          ASSERT_LT(row, cells.size());
          ASSERT_EQ(cells[row].size(), flows ? 4u : 1u);
          EXPECT_TRUE(real::Matches(cells[row][0], expected[k]))
              << "layer " << l + 1 << " row " << r + 1 << " column " << c + 1 << ": written " << cells[row][0].value
              << ", the model's " << step[static_cast<std::size_t>(l)].values[static_cast<std::size_t>(r * ncol + c)]
              << (taken[k] ? " (a dry cell, taking the head below: " + std::to_string(expected[k]) + ")" : "");
          dryTaken += taken[k];
          ++row;
        }
    EXPECT_EQ(row, cells.size());
    // A node's head is a weighted mean of its cells' heads: within theirs, never a marker.
    const auto nodes = real::SectionRows(field, "NODE_DATA_START");
    ASSERT_FALSE(nodes.empty());
    for (const auto& node : nodes) {
      ASSERT_EQ(node.size(), 1u);
      EXPECT_LE(std::fabs(node[0].value), 1e29);
      EXPECT_GE(node[0].value, lo - node[0].half_unit - 1e-6 * std::fabs(lo));
      EXPECT_LE(node[0].value, hi + node[0].half_unit + 1e-6 * std::fabs(hi));
    }
  }
  EXPECT_EQ(dryTaken, m.dryTaken) << "cells a dry cell's rule gave the head below";
  // The heads the dry rule replaced are counted in one status line, on every road.
  if (m.dryTaken > 0) {
    EXPECT_EQ(Holding(HookCapture::statuses(), "were of dry cells").size() +
                  Holding(HookCapture::statuses(), "flow package's layer types were not read").size(),
              1u)
        << testing::PrintToString(HookCapture::statuses());
  }
  EXPECT_EQ(confinedKept, m.confinedKept) << "heads below their bottom kept in confined layers";

  if (m.concFile == nullptr) return;
  // Concentrations: each transport step of the model's file, in order, in its step file. A cell
  // without transport (CINACT, or a marker beyond 1e29) has no concentration: it is written as 0 and
  // its share of a node goes to the node's other cells.
  const auto ownConc = real::Steps(real::ReadArrayRecords(dir / m.concFile), nlay);
  const std::vector<std::string> mt3d = ReadLines(dir / ("mt3d/mt3d_" + title + ".tcf"));
  ASSERT_EQ(mt3d.size(), ownConc.size());
  auto without_transport = [&](float v) { return std::fabs(v) > 1e29f || v == static_cast<float>(m.cinact); };
  int withoutTransport = 0;
  for (std::size_t s = 0; s < ownConc.size(); ++s) {
    SCOPED_TRACE("transport step " + std::to_string(s + 1));
    const std::string name = mt3d[s].substr(mt3d[s].find(", ") + 2, mt3d[s].rfind(", ") - mt3d[s].find(", ") - 2);
    const auto cells = real::SectionRows(dir / ("mt3d/" + name), "CELL_DATA_START");
    std::size_t row = 0;
    double lo = 1e300, hi = -1e300;
    for (int l = 0; l < nlay; ++l)
      for (int r = nrow - 1; r >= 0; --r)
        for (int c = 0; c < ncol; ++c, ++row) {
          const std::size_t k = static_cast<std::size_t>(l) * plane + r * ncol + c;
          const float own = ownConc[s][static_cast<std::size_t>(l)].values[static_cast<std::size_t>(r * ncol + c)];
          const bool marker = without_transport(own);
          if (status[k] != 0 && !marker) lo = std::min<double>(lo, own), hi = std::max<double>(hi, own);
          ASSERT_LT(row, cells.size());
          // An inactive cell writes an empty line.
          if (status[k] != 1) {
            EXPECT_TRUE(cells[row].empty());
            continue;
          }
          ASSERT_EQ(cells[row].size(), 1u);
          withoutTransport += marker;
          EXPECT_TRUE(real::Matches(cells[row][0], marker ? 0.0 : own))
              << "layer " << l + 1 << " row " << r + 1 << " column " << c + 1 << ": written " << cells[row][0].value
              << ", the model's " << own;
        }
    EXPECT_EQ(row, cells.size());
    for (const auto& node : real::SectionRows(dir / ("mt3d/" + name), "NODE_DATA_START")) {
      ASSERT_EQ(node.size(), 1u);
      EXPECT_GE(node[0].value, std::min(lo, 0.0) - node[0].half_unit - 1e-6 * std::fabs(lo));
      EXPECT_LE(node[0].value, std::max(hi, 0.0) + node[0].half_unit + 1e-6 * std::fabs(hi));
    }
  }
  EXPECT_EQ(withoutTransport, m.withoutTransport) << "concentrations written as 0 and left out of the node values";
  EXPECT_EQ(Holding(HookCapture::statuses(),
                    std::to_string(m.withoutTransport) + " concentrations of cells without transport")
                .size(),
            m.withoutTransport > 0 ? 1u : 0u);
}

// Where the flow package is not read, a head below its cell's bottom is a dry cell in every
// layer: the confined model's 1364 heads below its bottom take the model's bottom (its 31 constant
// heads below it are kept: a constant head never goes dry), and one status line says how many.
TEST(RealModelRules, FlowPackageNotReadTellsTheHeadsItReplaced) {
  TempDir dir;
  CopyModel("mf2k-mt3d-hsstest", dir);
  Replace(dir / "hsstest_mf2k.nam", "BCF6   11 hsstest.BC6", "");
  HookCapture hooks;
  //            elev geo headN ccf top bot mat por headC flow mt3d
  int flags[] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
  const std::string out = Convert(kMf2000, dir / "hsstest_mf2k.nam", flags, [](ConverterFactory&) {});
  const auto said = Holding(HookCapture::statuses(), "flow package's layer types were not read");
  ASSERT_EQ(said.size(), 1u) << out;
  EXPECT_NE(said[0].find(" 1364 heads "), std::string::npos) << said[0];
  const auto cells = real::SectionRows(dir / "modflow/mod_hsstest_mf2k_365_000.eff", "CELL_DATA_START");
  EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [](const auto& row) { return row.at(0).value == 0.0; }), 1364);
}

// MODFLOW-96 BCF gives no bottom for LAYCON 0 and 2 and no top for 0 and 1: such layers are named
// once through the status hook, and drawn from the nearest layers given (100 thick where none
// is), never as layers of no thickness.
TEST(RealModelRules, LayersWithoutElevationsAreNamedAndDrawn) {
  struct Case {
    const char* folder;
    const char* nameFile;
    const char* named;
    std::vector<double> surfaces;  // of the first cell, from the top
  };
  std::vector<double> p7, p8 = {106.5, 6.5, 6.25, 6.0, 5.75, 5.5, 5.25};
  for (int s = 0; s <= 8; ++s) p7.push_back(-100.0 * s);
  for (int s = 7; s <= 27; ++s) p8.push_back(5.25 - 0.25 * (s - 6));
  for (const Case& c : {Case{"mf96-mt3d-p07", "p7mf.nam", "layers 1-8 ", p7},
                        Case{"mf96-mt3d-p08", "p8mf.nam", "layers 1, 7-27 ", p8}}) {
    SCOPED_TRACE(c.folder);
    TempDir dir;
    CopyModel(c.folder, dir);
    HookCapture hooks;
    int flags[] = {1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
    std::vector<double> surfaces;
    Convert(kGeneric, dir / c.nameFile, flags, [&](ConverterFactory& f) {
      for (int s = 0; s < f.elevations.nv; ++s) surfaces.push_back(f.elevations.data[s]);
    });
    const auto said = Holding(HookCapture::statuses(), "gives no elevation");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(c.named), std::string::npos) << said[0];
    ASSERT_EQ(surfaces.size(), c.surfaces.size());
    for (std::size_t s = 0; s < surfaces.size(); ++s) EXPECT_NEAR(surfaces[s], c.surfaces[s], 1e-9) << "surface " << s;
  }
}

// The MT3D output of a real model when its concentration file is missing, cut, of another grid or
// records a time twice: told through the hooks with the file, and the run's last line says the
// project was written only as far as it could be read.
TEST(RealModelRules, ConcentrationFilesNotFoundOrDamaged) {
  struct Case {
    const char* name;
    std::function<void(const std::string& ucn, const std::vector<real::ArrayRecord>& records)> change;
    const char* told;  // the error the hook is told
    bool byte;         // with the path and a byte of the file
  };
  const Case cases[] = {
      {"missing", [](const std::string& ucn, const auto&) { fs::remove(ucn); },
       "Concentration data not found: no file [p7mf1.ucn], [p7mf.001.ucn], [p7mf001.ucn] or [MT3D001.UCN]", false},
      {"cut", [](const std::string& ucn, const auto&) { fs::resize_file(ucn, fs::file_size(ucn) - 100); },
       "Invalid concentration value", true},
      {"other grid",
       [](const std::string& ucn, const auto& records) {
         real::PatchAt(ucn, records.at(8).header_at + 32, int32_t{20});
       },
       "does not fit the grid", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    CopyModel("mf96-mt3d-p07", dir);
    const std::string ucn = dir / "MT3D001.UCN";
    c.change(ucn, real::ReadArrayRecords(ucn));
    HookCapture hooks;
    int flags[] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1};
    const std::string out = Convert(kGeneric, dir / "p7mf.nam", flags, [](ConverterFactory&) {});
    const auto told = Holding(HookCapture::errors(), c.told);
    ASSERT_EQ(told.size(), 1u) << out;
    if (c.byte) {
      EXPECT_NE(told[0].find(ucn + "] at byte "), std::string::npos) << told[0];
    }
    EXPECT_EQ(LastLine(out), "Project written to OXU file formats as far as it could be read: see the errors above.");
  }
}

// A transport time recorded twice is written once, from its last copy, and said once.
TEST(RealModelRules, ConcentrationTimeRecordedTwiceTakesTheLastCopy) {
  TempDir dir;
  CopyModel("mf2k-mt3d-zeroth", dir);
  const std::string ucn = dir / "MT3D001.UCN";
  const auto records = real::ReadArrayRecords(ucn);
  ASSERT_EQ(records.size(), 5u);
  real::PatchAt(ucn, records[2].header_at + 12, records[1].time);
  HookCapture hooks;
  int flags[] = {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1};
  const std::string out = Convert(kMf2000, dir / "z0mf2k.nam", flags, [](ConverterFactory&) {});
  EXPECT_EQ(Holding(HookCapture::statuses(), "records time 160 more than once").size(), 1u) << out;
  const auto tcf = ReadLines(dir / "mt3d/mt3d_z0mf2k.tcf");
  ASSERT_EQ(tcf.size(), 4u);
  const auto cells = real::SectionRows(dir / "mt3d/mt3d_z0mf2k_160_000000.eff", "CELL_DATA_START");
  ASSERT_EQ(cells.size(), records[2].values.size());
  for (std::size_t n = 0; n < cells.size(); ++n) EXPECT_TRUE(real::Matches(cells[n].at(0), records[2].values[n])) << n;
  EXPECT_EQ(LastLine(out), "Project written to OXU file formats.");
}

INSTANTIATE_TEST_SUITE_P(Table, RealModels, testing::ValuesIn(Models()),
                         [](const testing::TestParamInfo<RealModel>& info) { return std::string(info.param.name); });

}  // namespace
