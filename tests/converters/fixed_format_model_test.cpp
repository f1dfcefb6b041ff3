// The public MODFLOW-96 model whose arrays are in Fortran fixed format (mf96-mt3d-p10: IBOUND
// under (40i2) with fields that touch, starting heads under (3X,15F8.3) behind row labels, cell
// widths under (10F8.2), control records in columns), converted on the plain MODFLOW road: its
// cell status as the model's own listing printed it, and its heads on the cells where its own
// head file has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "converters/Converter.h"
#include "converters/HookCapture.h"
#include "converters/PlainModflowReader.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"

namespace {

constexpr int kLayers = 4, kRows = 61, kCols = 40;

// The boundary arrays the model's listing printed, layer by layer: after each "BOUNDARY ARRAY
// FOR LAYER" heading, one line per row holding the row's number and its values.
std::vector<std::vector<int>> ListedBoundaryArrays(const std::string& listing) {
  std::vector<std::vector<int>> layers;
  bool in_array = false;
  for (const std::string& line : ReadLines(listing)) {
    if (line.find("BOUNDARY ARRAY FOR LAYER") != std::string::npos) {
      layers.emplace_back();
      in_array = true;
      continue;
    }
    if (!in_array) continue;
    // A row: its number, then its values (the line of column numbers above them has no more
    // numbers than columns).
    std::istringstream words(line);
    std::vector<int> numbers;
    for (int v = 0; words >> v;) numbers.push_back(v);
    if (numbers.size() != kCols + 1u || numbers[0] != static_cast<int>(layers.back().size()) / kCols + 1) continue;
    layers.back().insert(layers.back().end(), numbers.begin() + 1, numbers.end());
    if (layers.back().size() == static_cast<std::size_t>(kRows * kCols)) in_array = false;
  }
  return layers;
}

TEST(FixedFormatModel, ReadsAsItsListingAndItsHeadsLandOnTheirCells) {
  TempDir dir;
  for (const auto& e : std::filesystem::directory_iterator(ModflowData("mf96-mt3d-p10/")))
    std::filesystem::copy_file(e.path(), dir / e.path().filename().string());

  HookCapture hooks;
  ConverterFactory f;
  SkFile project((dir / "p10mf.nam").c_str());
  //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  int flags[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
  testing::internal::CaptureStdout();
  Converter().create_converter(f, project, 0, nullptr, false, flags, false, 0, 0, 0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(HookCapture::errors().empty()) << HookCapture::errors().front();
  EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;

  // The cell status, cell by cell, as the listing printed what MODFLOW read (-1 is stored as 1).
  const auto listed = ListedBoundaryArrays(ModflowData("mf96-mt3d-p10/p10.lst"));
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(kLayers));
  ASSERT_EQ(f.nlay * f.nrow * f.ncol, kLayers * kRows * kCols);
  for (int k = 0; k < kLayers; ++k) {
    ASSERT_EQ(listed[k].size(), static_cast<std::size_t>(kRows * kCols)) << "layer " << k + 1;
    int active = 0;
    for (int i = 0; i < kRows * kCols; ++i) {
      const int want = listed[k][i] == -1 ? 1 : listed[k][i];
      active += want == 1;
      ASSERT_EQ(f.ibound.data[i * kLayers + k], want)
          << "layer " << k + 1 << " row " << i / kCols + 1 << " column " << i % kCols + 1;
    }
    EXPECT_EQ(f.active_per_layer.data[k], active) << "layer " << k + 1;
  }
  // Column and row widths under (10F8.2), one of them written "50." and one "50.0".
  ASSERT_EQ(f.col_edges.size, kCols + 1);
  EXPECT_DOUBLE_EQ(f.col_edges.data[kCols], 11600.0);
  ASSERT_EQ(f.row_edges.size, kRows + 1);
  EXPECT_DOUBLE_EQ(f.row_edges.data[0], 20450.0);

  // One line per active cell after CELL_DATA_START: the heads of the model's own head file, layer
  // by layer, the rows from the last.
  const auto field = ReadLines(dir / "modflow/mod_p10mf_1_000.eff");
  const auto start = std::find(field.begin(), field.end(), "CELL_DATA_START");
  ASSERT_NE(start, field.end());
  const auto heads = plain::ReadHeads(ModflowData("mf96-mt3d-p10/p10.ufh"), true);
  ASSERT_EQ(heads.size(), static_cast<std::size_t>(kLayers));
  auto line = start + 1;
  for (const auto& layer : heads) {
    for (int r = kRows - 1; r >= 0; --r) {
      for (int c = 0; c < kCols; ++c) {
        if (f.ibound.data[(r * kCols + c) * kLayers + layer.ilay - 1] != 1) continue;
        ASSERT_NE(line, field.end());
        ASSERT_NEAR(std::stod(*line), layer.values[r * kCols + c], 1e-6)
            << "layer " << layer.ilay << " row " << r + 1 << " column " << c + 1;
        ++line;
      }
    }
  }
  EXPECT_EQ(line, field.end());
}

}  // namespace
