// GMS text projects (GMS_Converter) and GMS HDF5 projects (GMS_HDF5_Converter): generated
// projects converted end to end, the project readers' edge cases and every damaged HDF5
// variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "converters/Converter.h"
#include "converters/GmsProjectRun.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/hdf5/gms_project.h"
#include "tools/hdf5/h5_fixture.h"

namespace {

using h5fix::GmsDamage;


using gmsrun::convert;
using gmsrun::kAll;
using gmsrun::project_in;

std::string lower_path(const std::string& path) { return SkFile(path.c_str()).GetFilePath().c_str(); }

// The heads of the active cells of step s in a field file: layers first to last, rows from the
// last, columns from the first; cell 11 of layer 0 is inactive.
void expect_heads(const std::string& field_file, int step, int dir_x = 1) {
  const auto field = ReadLines(field_file);
  const auto start = std::find(field.begin(), field.end(), "CELL_DATA_START");
  ASSERT_NE(start, field.end());
  ASSERT_EQ(field.end() - start - 1, 23);
  auto line = start + 1;
  for (int l = 0; l < 2; ++l)
    for (int r = 2; r >= 0; --r)
      for (int c = 0; c < 4; ++c) {
        if (l == 0 && r * 4 + c == 11) continue;
        std::istringstream row(*line++);
        double h = 0, fx = 0, fy = 0, fz = 0;
        row >> h >> fx >> fy >> fz;
        EXPECT_NEAR(h, h5fix::GmsHead(step, l, r * 4 + c), 1e-6) << l << " " << r << " " << c;
        EXPECT_EQ(fx, dir_x * step);
        EXPECT_EQ(fy, -step);
        EXPECT_EQ(fz, step);
      }
}

// A text project, every input read-only (the head file included), converted whole.
TEST(GmsTextProject, ConvertsEndToEnd) {
  TempDir dir;
  h5fix::GmsProject p = project_in(dir);
  p.text_arrays = true;
  ASSERT_NE(h5fix::WriteGmsProject(p), "");
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_read);
  GMS_Converter f;
  const std::string out = convert(f, dir / "SITE.MFS");
  EXPECT_NE(out.find("GMS_Converter parsePROJECT\t\t\t\t\t\t\t\t\t\t\t\r"), std::string::npos);
  EXPECT_NE(out.find("GMS_Converter parseDIS\n"), std::string::npos);
  EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("not found"), std::string::npos) << out;
  EXPECT_EQ(f.nlay, 2);
  EXPECT_EQ(f.origin_x, 1000.0);
  EXPECT_EQ(f.origin_z, 0.0);
  EXPECT_EQ(f.length_units, "ft");
  EXPECT_EQ(f.ref_time.value, oxu::DateFromParts(2004, 6, 15, 12, 30, 0).value);
  ASSERT_EQ(f.material_ids.size, 1);
  EXPECT_EQ(f.material_ids.data[0], 3);
  EXPECT_EQ(f.elevations(5, 0, 0, 0), 105.0);
  EXPECT_EQ(f.active_per_layer.data[0], 11);
  EXPECT_EQ(f.mt3d_link, 0);
  ASSERT_EQ(f.unit_files.size, 2);
  EXPECT_EQ(ReadLines(dir / "modflow/mod_site.tcf").size(), 2u);
  expect_heads(dir / "modflow/mod_site_1_000.eff", 1);
  expect_heads(dir / "modflow/mod_site_2_000.eff", 2);
}

TEST(GmsTextProject, ProjectNameAndResultFiles) {
  TempDir dir;
  h5fix::GmsProject p = project_in(dir);
  p.text_arrays = true;
  ASSERT_NE(h5fix::WriteGmsProject(p), "");
  std::filesystem::copy_file(dir / "site.mfs", dir / "site.mfs.bak");
  {
    GMS_Converter f;
    testing::internal::CaptureStdout();
    f.project_file.SetFile((dir / "site.mfs.bak").c_str());
    f.parsePROJECT();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "GMS_Converter parsePROJECT\t\t\t\t\t\t\t\t\t\t\t\rInvalid project name [site.mfs.bak] detected for GMS "
              "converter, please select a *.mfs file\n");
    EXPECT_EQ(f.nlay, 0);
  }
  {
    // A budget file that begins with the link tag in lower case is a link file.
    std::string ccf = ReadBytes(dir / "site.ccf");
    ccf.replace(0, 11, "mt3d4.00.00");
    WriteBytes(dir / "site.ccf", ccf);
    GMS_Converter f;
    f.project_file.SetFile((dir / "site.mfs").c_str());
    testing::internal::CaptureStdout();
    f.parsePROJECT();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(f.mt3d_link, 1);
  }
  {
    std::filesystem::remove(dir / "site.ccf");
    GMS_Converter f;
    f.project_file.SetFile((dir / "site.mfs").c_str());
    testing::internal::CaptureStdout();
    f.parsePROJECT();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find((dir / "site.ccf") + " file not found\n"), std::string::npos) << out;
    EXPECT_EQ(f.unit_files.size, 2);
    EXPECT_EQ(f.unit_files.data[0], nullptr);
    // The heads are read without a budget.
    EXPECT_NE(f.unit_files.data[1], nullptr);
    EXPECT_NE(f.head_positions.data, nullptr);
  }
}

TEST(GmsHdf5Project, ConvertsEndToEnd) {
  TempDir dir;
  const std::string project = h5fix::WriteGmsProject(project_in(dir));
  ASSERT_NE(project, "");
  GMS_HDF5_Converter f;
  const std::string out = convert(f, project);
  EXPECT_NE(out.find("GMS_HDF5_Converter parsePROJECT\t\t\t\t\t\t\t\t\t\t\r"), std::string::npos);
  EXPECT_NE(out.find("GMS_HDF5_Converter parseBA6\t\t\t\t\t\t\t\t\t\t\t\r"), std::string::npos);
  EXPECT_NE(out.find("opened [" + (dir / "site.hed") + "] hed file\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  // The top from the array file, its multiplier not applied; -1 stored as 1.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(f.elevations(i, 0, 0, 0), 100.0 + i);
  EXPECT_EQ(f.ibound(5, 0, 0, 0), 1);
  EXPECT_EQ(f.ibound(11, 0, 0, 0), 0);
  EXPECT_EQ(f.active_per_layer.data[0], 11);
  EXPECT_EQ(ReadLines(dir / "modflow/mod_site.tcf").size(), 2u);
  expect_heads(dir / "modflow/mod_site_1_000.eff", 1);
  expect_heads(dir / "modflow/mod_site_2_000.eff", 2);
  // The project file is closed again: it can be written over.
  h5fix::File again(project);
  EXPECT_TRUE(again.ok());
}

// The file list: "mfn" names lead to the superfile ("mfn" replaced everywhere), species and
// porosity files, other extensions ignored, Windows paths taken by their base name.
TEST(GmsHdf5Project, FileList) {
  const struct {
    std::vector<std::string> list;
    bool mts_exists;
    std::string mfs, por, mts;
  } cases[] = {
      {{"Model.mfn"}, true, "model.mfs", "", ""},
      {{"mfnrun.mfn"}, true, "mfsrun.mfs", "", ""},
      {{"C:\\Work\\GMS\\Site.MFS"}, true, "site.mfs", "", ""},
      {{"a.mts", "a.ptk"}, true, "", "a.mts", "a.mts"},
      {{"a.ptk", "a.mts"}, true, "", "a.mts", "a.mts"},
      {{"a.mts", "a.ptk"}, false, "", "a.ptk", "a.mts"},
      {{"a.hed", "a.mfs.bak"}, true, "", "", ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    h5fix::GmsProject p = project_in(dir);
    p.file_list = c.list;
    ASSERT_NE(h5fix::WriteGmsProject(p), "");
    if (c.mts_exists) WriteBytes(dir / "a.mts", "");
    GMS_HDF5_Converter f;
    f.project_file.SetFile((dir / "site.h5").c_str());
    testing::internal::CaptureStdout();
    f.parsePROJECT();
    const std::string out = testing::internal::GetCapturedStdout();
    auto expect = [&](const SkFile& file, const std::string& name) {
      EXPECT_EQ(std::string(file.GetFilePath().c_str()), name.empty() ? "" : lower_path(dir / name)) << c.list[0];
    };
    expect(f.mfs_file, c.mfs);
    expect(f.por_file, c.por);
    expect(f.mts_file, c.mts);
  }
}

// Damaged projects fail with a message and leave the conversion running on what was read; a
// grid array that cannot be read ends the model's conversion, and no step is written.
struct Damaged {
  GmsDamage damage;
  const char* message;  // "" for a variant that reads correctly
  bool grid_refused = false;
  const char* then = "";  // said after the message (past the file it names)
};

void convert_damaged(const std::vector<Damaged>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.damage));
    TempDir dir;
    h5fix::GmsProject p = project_in(dir);
    p.damage = c.damage;
    const std::string project = h5fix::WriteGmsProject(p);
    ASSERT_NE(project, "");
    GMS_HDF5_Converter f;
    const std::string out = convert(f, project);
    if (*c.message == '\0') {
      EXPECT_EQ(out.find("Error"), std::string::npos) << out;
      EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
    } else {
      const std::size_t at = out.find(c.message);
      ASSERT_NE(at, std::string::npos) << out;
      EXPECT_NE(out.find(c.then, at), std::string::npos) << out;
    }
    if (c.grid_refused) {
      EXPECT_NE(out.find("could not all be read; the model is not converted.\n"), std::string::npos) << out;
      EXPECT_NE(out.find("Project not written to OXU file formats"), std::string::npos) << out;
      EXPECT_EQ(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
      EXPECT_FALSE(std::filesystem::exists(dir / "modflow/mod_site_1_000.eff"));
      EXPECT_FALSE(std::filesystem::exists(dir / "modflow/mod_site.tcf"));
    }
    if (c.damage == GmsDamage::kTopShort) {
      for (int i = 0; i < 12; ++i) EXPECT_EQ(f.elevations(i, 0, 0, 0), i < 4 ? 100.0 + i : 0.0);
    }
    if (c.damage == GmsDamage::kTopAsFloat32) {
      EXPECT_EQ(f.elevations(11, 0, 0, 0), 111.0);
    }
    if (c.damage == GmsDamage::kStatusAsInt16) {
      EXPECT_EQ(f.active_per_layer.data[0], 11);
    }
  }
}

TEST(GmsHdf5Project, DamagedProjectFiles) {
  convert_damaged({
      {GmsDamage::kListAsNumbers, "Error reading the model's file list: \"3DGridModule/3DGrid 0/MODFLOW Model 0/"
                                  "Name File\": the elements are not strings\n"},
      {GmsDamage::kListAsGroup,
       "Error reading the model's file list: \"/3DGridModule/3DGrid 0/MODFLOW Model 0/Name File\" in [", false,
       "site.h5] is a group, not a data set\n"},
      {GmsDamage::kListVariableLength, ""},
      {GmsDamage::kNoModel, "MODFLOW:: No mfs file detected.\n"},
      // An object of another kind where a group of the list's path belongs is no missing model.
      {GmsDamage::kModuleIsDataset, "Error reading the model's file list: \"/3DGridModule\" in [", false,
       "site.h5] is a data set, not a group\n"},
      {GmsDamage::kGridIsDataset, "Error reading the model's file list: \"/3DGridModule/3DGrid 0\" in [", false,
       "site.h5] is a data set, not a group\n"},
      {GmsDamage::kModuleLowerCase, "MODFLOW:: No mfs file detected.\n"},
      {GmsDamage::kNotHdf5, "GMS_HDF5_Converter : parsePROJECT - Cannot open the project ["},
  });
}

TEST(GmsHdf5Project, DamagedArrayFiles) {
  convert_damaged({
      {GmsDamage::kTopAsStrings, "Error reading HDF5 array [Arrays/top] of [", true},
      {GmsDamage::kTopAsFloat32, ""},
      {GmsDamage::kTopOversized, "\"Arrays/top\": more than 12 elements\n", true},
      {GmsDamage::kTopShort, ""},
      {GmsDamage::kTopMissing, "\"/Arrays/top\" in [", true, "] is missing, not a data set\n"},
      {GmsDamage::kArrayFileMissing, "absent.h5\" cannot be opened: No such file or directory\n", true},
      {GmsDamage::kStatusAsFloats, "\"Arrays/ibound1\": the elements are not integers\n", true},
      {GmsDamage::kStatusAsInt16, ""},
  });
}

// Without head output the time-step table still has the shape of the stress periods (no step
// is written) and the budget is scanned all the same; a missing budget file ends the project
// reading with the HDF5 file closed.
TEST(GmsHdf5Project, BudgetOnlyAndMissingFiles) {
  TempDir dir;
  const std::string project = h5fix::WriteGmsProject(project_in(dir));
  {
    GMS_HDF5_Converter f;
    int flags[] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const std::string out = convert(f, project, flags);
    EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
    EXPECT_EQ(f.step_times.ni, 1);
    EXPECT_EQ(f.step_times.nj, 2);
    EXPECT_EQ(f.step_times(0, 1, 0, 0), -1.0);
    ASSERT_NE(f.budget_positions.data, nullptr);
    EXPECT_EQ(f.head_positions.data, nullptr);
  }
  std::filesystem::remove(dir / "site.ccf");
  GMS_HDF5_Converter f;
  const std::string out = convert(f, project);
  EXPECT_NE(out.find((dir / "site.ccf") + " file not found\n"), std::string::npos) << out;
  // The heads are converted without a budget.
  EXPECT_NE(out.find("opened ["), std::string::npos) << out;
  EXPECT_NE(f.head_positions.data, nullptr);
  EXPECT_NE(out.find("Project written to OXU file formats as far as it could be read"), std::string::npos) << out;
  EXPECT_TRUE(f.out_head_nodes);
  h5fix::File again(project);
  EXPECT_TRUE(again.ok());
  // The budget data pass without a budget file.
  testing::internal::CaptureStdout();
  f.parseCCF_data();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MODFLOW2000 parseCCF\t\t\t\t\t\t\t\t\t\t\t\t\t\r" +
                                                        (dir / "site.ccf") + " file not found\n");
}

// An "IJK" line with "-x" reverses the right-face flows, besides the front-face flows.
TEST(GmsHdf5Project, AxisSignsOfTheFaceFlows) {
  TempDir dir;
  h5fix::GmsProject p = project_in(dir);
  p.ijk = "IJK 3 4 2 -x";
  const std::string project = h5fix::WriteGmsProject(p);
  GMS_HDF5_Converter f;
  const std::string out = convert(f, project);
  EXPECT_NE(out.find("Project written to OXU file formats.\n"), std::string::npos) << out;
  EXPECT_EQ(f.dir_x, -1);
  EXPECT_EQ(f.dir_y, -1);
  expect_heads(dir / "modflow/mod_site_2_000.eff", 2, -1);
}

}  // namespace
