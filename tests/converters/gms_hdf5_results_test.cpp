// The head and budget readers of GMS_HDF5_Converter: those of MODFLOW2000_Converter on the
// budget file (entry 0) and head file (entry 1), with list entries placed by the record's own
// NROW and NCOL. Each test shows where they differ from the readers of a GMS text project.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "converters/GmsProjectRun.h"
#include "converters/gms/Hdf5.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"
#include "tools/hdf5/gms_project.h"

namespace {

constexpr int kCells = h5fix::kGmsRows * h5fix::kGmsCols;

using gmsrun::convert;
using gmsrun::project_in;

constexpr const char* kWhole = "Project written to OXU file formats.\n";

// Converts the generated HDF5 project with `budget` as its budget file; the run ends with `last`.
void convert_with_budget(GMS_HDF5_Converter& f, const TempDir& dir, const std::string& budget,
                         const std::string& last) {
  const std::string project = h5fix::WriteGmsProject(project_in(dir));
  ASSERT_NE(project, "");
  WriteBytes(dir / "site.ccf", budget);
  const std::string out = convert(f, project);
  EXPECT_TRUE(out.size() >= last.size() && out.compare(out.size() - last.size(), last.size(), last) == 0) << out;
}

std::string capture(const std::function<void()>& run) {
  testing::internal::CaptureStdout();
  run();
  return testing::internal::GetCapturedStdout();
}

// The generated head file with the heads of step 1, layer 1 replaced: cell 0 holds 1.0e30 and
// cell 1 holds 200000 (both above 100000).
void write_high_heads(const std::string& path) {
  oxu::fixtures::BinaryWriter heads(false, false);
  for (int s = 1; s <= 2; ++s)
    for (int l = 0; l < h5fix::kGmsLayers; ++l) {
      heads.put_int(s);
      heads.put_int(1);
      heads.put_float(static_cast<float>(s));
      heads.put_float(static_cast<float>(s));
      heads.put_label("            HEAD");
      heads.put_int(h5fix::kGmsCols);
      heads.put_int(h5fix::kGmsRows);
      heads.put_int(l + 1);
      for (int n = 0; n < kCells; ++n) {
        float v = static_cast<float>(h5fix::GmsHead(s, l, n));
        if (s == 1 && l == 0 && n == 0) v = 1.0e30f;
        if (s == 1 && l == 0 && n == 1) v = 200000.0f;
        heads.put_float(v);
      }
    }
  WriteBytes(path, heads.str());
}

// A head above 100000 stays as read, but a marker beyond 1e29 is a dry cell and takes the head
// below; the readers of a GMS text project take both for dry cells.
TEST(GmsHdf5Results, HeadsAboveOneHundredThousandStayMarkersDoNot) {
  TempDir dir;
  h5fix::GmsProject p = project_in(dir);
  p.text_arrays = true;  // the same model as a text project (the superfile) and an HDF5 project
  const std::string project = h5fix::WriteGmsProject(p);
  ASSERT_NE(project, "");
  write_high_heads(dir / "site.hed");

  GMS_HDF5_Converter hdf5;
  std::string out = convert(hdf5, project);
  EXPECT_NE(out.find(kWhole), std::string::npos) << out;
  hdf5.current_time = 1.0;
  out = capture([&] { hdf5.parseHED_data(); });
  EXPECT_EQ(out, "MODFLOW2000_Converter parseHED_data\t\t\t\t\t\t\t\t\t\r");
  ASSERT_EQ(hdf5.heads.size, kCells * 2);
  EXPECT_EQ(hdf5.heads.data[0], static_cast<float>(h5fix::GmsHead(1, 1, 0)));
  EXPECT_EQ(hdf5.heads.data[1], 200000.0f);
  EXPECT_EQ(hdf5.heads.data[2], static_cast<float>(h5fix::GmsHead(1, 0, 2)));

  GMS_Converter text;
  convert(text, dir / "site.mfs");
  text.current_time = 1.0;
  capture([&] { text.parseHED_data(); });
  ASSERT_EQ(text.heads.size, kCells * 2);
  // Bottom 50 - 10 lies below the bottom: the cell takes the head of the cell below.
  EXPECT_EQ(text.heads.data[0], static_cast<float>(h5fix::GmsHead(1, 1, 0)));
  EXPECT_EQ(text.heads.data[1], static_cast<float>(h5fix::GmsHead(1, 1, 1)));
}

// The four slots print their own trace lines only, and the time-step table is stress periods by
// all time steps, whether the head scan ran or not.
TEST(GmsHdf5Results, TraceLinesAndStepTable) {
  TempDir dir;
  h5fix::GmsProject p = project_in(dir);
  p.period_steps = {2, 3};
  const std::string project = h5fix::WriteGmsProject(p);
  ASSERT_NE(project, "");
  GMS_HDF5_Converter f;
  const std::string out = convert(f, project);
  EXPECT_NE(out.find(kWhole), std::string::npos) << out;
  for (const char* line : {"MODFLOW2000 parseHED_datapos\t\t\t\t\t\t\t\t\r",
                           "MODFLOW2000_Converter parseHED_data\t\t\t\t\t\t\t\t\t\r",
                           "MODFLOW2000 parseCCF_datapos\t\t\t\t\t\t\t\t\t\t\t\r",
                           "MODFLOW2000 parseCCF\t\t\t\t\t\t\t\t\t\t\t\t\t\r"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  for (const char* text : {"ConverterFactory! parseHED_datapos", "ConverterFactory parseHED_data",
                           "Generic parseCCF", "Reading head with", "Attempting to set value", "[1 1]["})
    EXPECT_EQ(out.find(text), std::string::npos) << text;

  EXPECT_EQ(f.total_steps, 5);
  ASSERT_EQ(f.step_times.ni, 2);
  ASSERT_EQ(f.step_times.nj, 5);
  EXPECT_EQ(f.step_times(0, 0, 0, 0), 1.0);
  EXPECT_EQ(f.step_times(0, 1, 0, 0), 2.0);
  EXPECT_EQ(f.step_times(1, 2, 0, 0), -1.0);
  EXPECT_EQ(f.step_times(0, 4, 0, 0), -1.0);
  EXPECT_EQ(f.head_positions.nj, 5);
  EXPECT_EQ(f.head_positions(0, 1, 0, 0), 2 * (44 + 4 * kCells));
  EXPECT_EQ(f.budget_positions.nj, 5);
  EXPECT_EQ(f.budget_positions.nv, 12);

  // Budget only: the head scan does not run, the table has the same shape, no step.
  GMS_HDF5_Converter budget_only;
  int flags[] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  convert(budget_only, project, flags);
  EXPECT_EQ(budget_only.head_positions.data, nullptr);
  ASSERT_EQ(budget_only.step_times.ni, 2);
  ASSERT_EQ(budget_only.step_times.nj, 5);
  EXPECT_EQ(budget_only.step_times(0, 0, 0, 0), -1.0);
  ASSERT_NE(budget_only.budget_positions.data, nullptr);
  EXPECT_EQ(budget_only.budget_positions(0, 0, 0, 0), 8);
}

// A budget file in the full form (positive NLAY): face flows and storage are found by the scan
// and read by the data pass; front-face flows come out negated.
TEST(GmsHdf5Results, FullFormBudget) {
  oxu::fixtures::BinaryWriter budget(false, false);
  const char* labels[] = {"FLOW RIGHT FACE", "FLOW FRONT FACE", "FLOW LOWER FACE", "         STORAGE"};
  for (int s = 1; s <= 2; ++s)
    for (int t = 0; t < 4; ++t) {
      budget.full_budget_header(s, 1, labels[t], h5fix::kGmsCols, h5fix::kGmsRows, h5fix::kGmsLayers);
      for (int n = 0; n < kCells * h5fix::kGmsLayers; ++n) budget.put_float(static_cast<float>(10 * s + t + n));
    }
  TempDir dir;
  GMS_HDF5_Converter f;
  convert_with_budget(f, dir, budget.str(), kWhole);
  EXPECT_TRUE(f.has_storage);
  const int record = 8 + 16 + 12 + 4 * kCells * h5fix::kGmsLayers;
  for (int t = 0; t < 4; ++t) EXPECT_EQ(f.budget_positions(0, 1, 0, t), (4 + t) * record + 8) << t;
  f.current_time = 2.0;
  capture([&] { f.parseCCF_data(); });
  ASSERT_EQ(f.face_flows.ni, kCells * h5fix::kGmsLayers);
  for (int n : {0, 5, 23}) {
    EXPECT_EQ(f.face_flows(n, 0, 0, 0), 20.0f + n);
    EXPECT_EQ(f.face_flows(n, 0, 0, 1), -(21.0f + n));
    EXPECT_EQ(f.face_flows(n, 0, 0, 2), 22.0f + n);
    EXPECT_EQ(f.storage.data[n], 23.0f + n);
  }
}

// List entries count ICELL in the record's own NROW and NCOL: a constant-head record written
// with the rows and columns swapped places its cells by them.
TEST(GmsHdf5Results, ListEntriesUseTheRecordsExtent) {
  oxu::fixtures::BinaryWriter budget(false, false);
  budget.budget_header(1, 1, "   CONSTANT HEAD", h5fix::kGmsRows, h5fix::kGmsCols, h5fix::kGmsLayers, 2);
  budget.put_int(3);
  for (const int icell : {6, 13, 12}) {
    budget.put_int(icell);
    budget.put_float(static_cast<float>(icell) / 2);
  }
  // A well record of the grid's own extent: ICELL = NROW x NCOL + 1 is column 0, row 0, layer 1.
  budget.budget_header(1, 1, "           WELLS", h5fix::kGmsCols, h5fix::kGmsRows, h5fix::kGmsLayers, 5);
  budget.put_int(2);
  budget.put_label("           IFACE");
  budget.put_int(1);
  budget.put_int(kCells + 1);
  budget.put_float(-4.0f);
  budget.put_float(6.0f);
  TempDir dir;
  GMS_HDF5_Converter f;
  // The budget file holds no face flows: told.
  convert_with_budget(f, dir, budget.str(),
                      "Project written to OXU file formats as far as it could be read: see the errors above.\n");
  ASSERT_TRUE(f.has_constant_head && f.has_wells);
  f.current_time = 1.0;
  capture([&] { f.parseCCF_data(); });
  ASSERT_EQ(f.constant_head.ni, 3);
  // (column, row, layer, value), with 3 columns and 4 rows a layer.
  const float expected[3][4] = {{2, 1, 0, 3.0f}, {0, 0, 1, 6.5f}, {2, 3, 0, 6.0f}};
  for (int e = 0; e < 3; ++e)
    for (int v = 0; v < 4; ++v) EXPECT_EQ(f.constant_head(e, 0, 0, v), expected[e][v]) << e << " " << v;
  ASSERT_EQ(f.wells.ni, 1);
  EXPECT_EQ(f.wells(0, 0, 0, 0), 0.0f);
  EXPECT_EQ(f.wells(0, 0, 0, 1), 0.0f);
  EXPECT_EQ(f.wells(0, 0, 0, 2), 1.0f);
  EXPECT_EQ(f.wells(0, 0, 0, 3), -4.0f);
}

}  // namespace

// With the HDF5 library not to be loaded, the project's file list cannot be read: the converter
// says so with the library's name and the loader's reason, and writes nothing.
TEST(GmsHdf5Results, ALibraryThatCannotBeLoadedStopsTheConversionWithTheReason) {
  struct Restore {
    ~Restore() { oxu::h5::UseLibrary(nullptr); }
  } restore;
  TempDir dir;
  const std::string project = h5fix::WriteGmsProject(project_in(dir));
  ASSERT_NE(project, "");
  ASSERT_FALSE(oxu::h5::UseLibrary("liboxu-no-such-hdf5.so.0"));
  GMS_HDF5_Converter f;
  const std::string out = convert(f, project);
  EXPECT_NE(out.find("GMS_HDF5_Converter : parsePROJECT - Cannot open the project ["), std::string::npos) << out;
  EXPECT_NE(out.find("]: the HDF5 library liboxu-no-such-hdf5.so.0 cannot be loaded: liboxu-no-such-hdf5.so.0: "),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Project written to OXU file formats."), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "modflow"));
}
