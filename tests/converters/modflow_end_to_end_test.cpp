#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converters/Converter.h"
#include "converters/ModflowPackageFixtures.h"
#include "converters/PlainModflowReader.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

// The MODFLOW-96 example converted whole: its head file named as the name-file reader expects,
// read-only inputs, heads as cell data in the step's field file.
TEST(ModflowEndToEnd, RealModflow96Example) {
  TempDir dir;
  CopyModflow96Example(dir);
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);

  ConverterFactory f;
  SkFile project((dir / "p7mf.nam").c_str());
  //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  int flags[] = {0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0};
  testing::internal::CaptureStdout();
  Converter().create_converter(f, project, 0, nullptr, false, flags, false, 0, 0, 0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
  // No budget file: the flows come from the link file of the name file's LMT line.
  EXPECT_EQ(f.mt3d_link, 1);
  EXPECT_TRUE(f.out_ccf_cells);
  EXPECT_TRUE(f.out_flow_data);

  const auto tcf = ReadLines(dir / "modflow/mod_p7mf.tcf");
  ASSERT_EQ(tcf.size(), 1u);
  EXPECT_NE(tcf[0].find(", mod_p7mf_1_000.eff, -1"), std::string::npos) << tcf[0];

  // One line per active cell after CELL_DATA_START, written with six decimals: the heads of the
  // file first, layer by layer, the rows from the last.
  const auto field = ReadLines(dir / "modflow/mod_p7mf_1_000.eff");
  const auto start = std::find(field.begin(), field.end(), "CELL_DATA_START");
  ASSERT_NE(start, field.end());
  const auto plain = plain::ReadHeads(dir / "p7.hds", true);
  ASSERT_EQ(plain.size(), 8u);
  ASSERT_EQ(field.end() - start - 1, 8 * 315);
  auto line = start + 1;
  for (const auto& layer : plain)
    for (int r = 14; r >= 0; --r)
      for (int c = 0; c < 21; ++c, ++line)
        ASSERT_NEAR(std::stod(*line), layer.values[r * 21 + c], 5e-7) << "layer " << layer.ilay << " row " << r;
  EXPECT_TRUE(std::filesystem::exists(dir / "general/node_coordinates.xyz"));
  EXPECT_TRUE(std::filesystem::exists(dir / "general/connectivity.conn"));
}

// A generated project of two stress periods (5 and 3 steps) with heads and a compact budget:
// a field file and a time-control line for every step, flow-data sections for every step.
TEST(ModflowEndToEnd, EveryStepOfAGeneratedProject) {
  TempDir dir;
  WriteBytes(dir / "model.nam", "BAS 1 model.bas\nBCF 11 model.bcf\nDATA(BINARY) 30 model.hds\nDATA(BINARY) 31 model.cbb\n");
  WriteBytes(dir / "model.bas", kBas);
  WriteBytes(dir / "model.bcf", kBcf);
  oxu::fixtures::BinaryWriter heads(false, false), budget(false, false);
  auto head = [](int l, int s, int n) { return (l == 0 ? 50.0f : 5.0f) + static_cast<float>(s) + 0.5f * n; };
  for (int s = 1; s <= 8; ++s) {
    const int kper = s <= 5 ? 1 : 2, kstp = s <= 5 ? s : s - 5;
    for (int l = 0; l < 2; ++l) {
      heads.put_int(kstp);
      heads.put_int(kper);
      heads.put_float(static_cast<float>(s));
      heads.put_float(static_cast<float>(s));
      heads.put_label("            HEAD");
      heads.put_int(2);
      heads.put_int(3);
      heads.put_int(l + 1);
      for (int n = 0; n < 6; ++n) heads.put_float(head(l, s, n));
    }
    for (const char* label : {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE", "STORAGE"}) {
      budget.budget_header(kstp, kper, label, 2, 3, 2, 1);
      for (int n = 0; n < 12; ++n) budget.put_float(static_cast<float>(s));
    }
    budget.budget_header(kstp, kper, "WELLS", 2, 3, 2, 5);
    budget.put_int(1);
    budget.put_int(1);
    budget.put_int(7);
    budget.put_float(-100.0f);
  }
  WriteBytes(dir / "model.hds", heads.str());
  WriteBytes(dir / "model.cbb", budget.str());

  ConverterFactory f;
  SkFile project((dir / "model.nam").c_str());
  //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
  int flags[] = {0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0};
  testing::internal::CaptureStdout();
  Converter().create_converter(f, project, 0, nullptr, false, flags, false, 0, 0, 0, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("term skipped"), std::string::npos) << out;

  const auto tcf = ReadLines(dir / "modflow/mod_model.tcf");
  ASSERT_EQ(tcf.size(), 8u);
  for (int s = 1; s <= 8; ++s) {
    SCOPED_TRACE(s);
    const std::string name = "mod_model_" + std::to_string(s) + "_000.eff";
    EXPECT_NE(tcf[s - 1].find(", " + name + ", -1"), std::string::npos) << tcf[s - 1];
    // Active cells, layer by layer, the rows from the last: head and the three face flows.
    const auto field = ReadLines(dir / ("modflow/mod_model_" + std::to_string(s) + "_000.eff"));
    const auto start = std::find(field.begin(), field.end(), "CELL_DATA_START");
    ASSERT_NE(start, field.end());
    const std::vector<std::pair<int, int>> cells = {{0, 4}, {0, 5}, {0, 0}, {0, 1}, {1, 4},
                                                    {1, 5}, {1, 2}, {1, 3}, {1, 0}, {1, 1}};
    ASSERT_EQ(field.end() - start - 1, static_cast<long>(cells.size()));
    for (std::size_t k = 0; k < cells.size(); ++k) {
      std::istringstream row(start[1 + k]);
      double h, fx, fy, fz;
      row >> h >> fx >> fy >> fz;
      EXPECT_EQ(h, head(cells[k].first, s, cells[k].second));
      EXPECT_EQ(fx, s);
      EXPECT_EQ(fy, -s);
      EXPECT_EQ(fz, s);
    }
  }
  const std::string flow = ReadBytes(dir / "modflow/flow_data.dwr");
  std::size_t wells = 0, storage = 0;
  for (std::size_t at = 0; (at = flow.find("WELLS", at)) != std::string::npos; ++at) ++wells;
  for (std::size_t at = 0; (at = flow.find("STORAGE", at)) != std::string::npos; ++at) ++storage;
  EXPECT_EQ(wells, 8u);
  EXPECT_EQ(storage, 8u);
}

}  // namespace
