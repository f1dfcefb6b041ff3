// Values that are no numbers (NaN, -NaN, inf, -inf) in every kind of source the project road
// reads them from: binary data sets of TINs, scatter sets, 2-D grids and FEMWATER solutions (on
// the text and the HDF5 roads), their step times, MODFLOW budget terms (text and HDF5 roads) and
// MT3D concentrations. Each is told once for its source, naming it, and written as 0. A step time
// of a binary result file (head and budget records, on both roads) places its step nowhere: the
// step is skipped and the file told once. No written file, plain or compressed, holds a "nan" or
// "inf" word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "converters/NonFiniteWords.h"
#include "project/FemwaterTestMesh.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/hdf5/h5_fixture.h"
#include "tools/project/GmsDataSetFixture.h"
#include "tools/project/ModflowModelFixture.h"

namespace fs = std::filesystem;
using nonfinite::Content;
using nonfinite::HoldsNonFiniteWord;
using nonfinite::kSpellings;
using nonfinite::Spelling;

namespace {


// A binary data set of one step at time 1 over `count` values 1, 2, ...; value `bad` (when not
// -1) is `v`; the step time is `v` instead with `badTime`.
std::string BinaryData(int objectType, int objectId, int count, int bad, double v, bool badTime = false) {
  gmsfix::DataSet d;
  d.name = "head";
  d.object_id = objectId;
  d.values = count;
  gmsfix::Step step;
  step.time = badTime ? v : 1.0;
  for (int i = 0; i < count; ++i) step.values.push_back(i == bad ? v : i + 1.0);
  d.steps = {step};
  return gmsfix::BinaryFile({d}, objectType, {});
}

// A FEMWATER solution (mesh of 11 nodes) whose data set is binary.
void Femwater(const std::string& folder, double v) {
  WriteBytes(folder + "/model.fws", "GEOM mesh.3dm\nPSOL heads.dat\n");
  WriteBytes(folder + "/mesh.3dm", kFemwaterMesh);
  WriteBytes(folder + "/heads.dat", BinaryData(6, 0, 11, 3, v));
}

// A MODFLOW model of 2 x 2 cells whose right-face flow of cell 1 in the first step is `v`.
void Modflow(const std::string& folder, double v) {
  oxu::fixtures::ModflowModel m;
  m.folder = folder;
  m.nrow = 2, m.ncol = 2;
  m.flow = [v](int s, int face, long long n) {
    return s == 1 && face == 0 && n == 1 ? v : oxu::fixtures::ModflowFlow(s, face, n);
  };
  ASSERT_NE(oxu::fixtures::WriteModflowModel(m), "");
}

// A MODFLOW model of 2 x 2 cells with two steps (at 0.5 and 1) whose `field` of step 2 is the
// value in its head records (face -1) or in the budget records of every face (face 0), named by
// a text or an HDF5 project.
std::function<void(const std::string&, double)> ModflowTimes(bool hdf5, int face, const std::string& field) {
  return [=](const std::string& folder, double v) {
    oxu::fixtures::ModflowModel m;
    m.folder = folder;
    m.nrow = 2, m.ncol = 2;
    m.periods = {{1.0, 2}};
    m.header_time = [=](int s, int f, const std::string& name, double written) {
      return s == 2 && (f == face || (face >= 0 && f >= 0)) && name == field ? v : written;
    };
    ASSERT_NE(oxu::fixtures::WriteModflowModel(m), "");
    const std::string project = folder + "/site.gpr";
    ASSERT_TRUE(hdf5 ? oxu::fixtures::WriteModflowHdf5Project(project, {"model.mfs"})
                     : oxu::fixtures::WriteModflowTextProject(project, {"model.mfs"}));
  };
}

// What a step of heads skipped for its time gives: the heads of its time are missing.
const char* const kNoHeads = "MODFLOW : read_HED - @/model.hed holds no heads at time 1; layer 1 is written as inactive\n";

// One MT3D species beside the model whose concentration file holds `v` at cell 2, or as the time
// of its one step with `badTime`.
void Mt3d(const std::string& folder, double v, bool badTime = false) {
  WriteBytes(folder + "/Plume.mts", "SPC salt\nREFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 d\nBTN plume.btn\n");
  WriteBytes(folder + "/plume.btn",
             "h1\nh2\n         1         2         2         1         1\n d m g\n T F F F F\n 0\n"
             "       103       1.0\n10 10\n       103       1.0\n20 20\n         0     100.0\n         0      10.0\n"
             "       103       1.0\n0.1 0.2\n0.3 0.4\n");
  gmsfix::CardWriter w({false, 4, 1});
  w.i32(1).i32(100).i32(7).i32(110).i32(4).i32(120).i32(1);
  w.i32(200).flag(0).real(badTime ? v : 1.0);
  for (int n = 0; n < 4; ++n) w.real(n == 2 && !badTime ? v : n);
  WriteBytes(folder + "/plume001.con", w.i32(210).str());
}

void Hdf5Project(const std::string& path, const std::vector<std::string>& types, const std::vector<std::string>& files) {
  h5fix::File f(path);
  f.strings("Solutions/Solution Type", types);
  f.strings("Model Files/Model Files", files, 64);
  ASSERT_TRUE(f.ok()) << f.error();
}

struct Source {
  const char* what;
  // Writes site.gpr and its files into the folder for the value.
  std::function<void(const std::string& folder, double v)> make;
  // The one message, "@" standing for the folder and "%" for the value's spelling.
  std::string said;
  // What follows from it, said after it (a step skipped for its time holds no heads).
  std::vector<std::string> then = {};
};

std::string Filled(std::string text, const std::string& folder, const std::string& spelled) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
  for (std::size_t at; (at = text.find('%')) != std::string::npos;) text.replace(at, 1, spelled);
  return text;
}

}  // namespace

TEST(NonFiniteValues, ToldOncePerSourceAndWrittenAsZero) {
  const std::vector<Source> sources = {
      {"TIN data set",
       [](const std::string& d, double v) {
         WriteBytes(d + "/site.gpr", "TIN s.tin\nDATA tin.dat\n");
         WriteBytes(d + "/s.tin", "BEGT\nTNAM one\nID 1\nVERT 4\n0 0 1\n10 0 2\n0 10 3\n10 10 4\nTRI 2\n1 2 3\n2 4 3\nENDT\n");
         WriteBytes(d + "/tin.dat", BinaryData(1, 1, 4, 2, v));
       },
       "value '%' at [2] of time step 1 of data set \"head\" in [@/tin.dat] read as 0\n"},
      {"scatter data set",
       [](const std::string& d, double v) {
         WriteBytes(d + "/site.gpr", "SCAT2D north.xy\nDATA scat.dat\n");
         WriteBytes(d + "/north.xy", "SCAT2D\nBEGSET\nNAME north\nID 4\nIXY 3\n1 0 0\n2 10 0\n3 0 10\nENDSET\n");
         WriteBytes(d + "/scat.dat", BinaryData(5, 4, 3, 0, v));
       },
       "value '%' at [0] of time step 1 of data set \"head\" in [@/scat.dat] read as 0\n"},
      {"2-D grid data set",
       [](const std::string& d, double v) {
         WriteBytes(d + "/site.gpr", "GRID2D g.2dg\nDATA g.dat\n");
         WriteBytes(d + "/g.2dg", "GRID2D\nDIM 2 2\n0\n10\n0\n10\n");
         WriteBytes(d + "/g.dat", BinaryData(4, 0, 4, 3, v));
       },
       "value '%' at [3] of time step 1 of data set \"head\" in [@/g.dat] read as 0\n"},
      {"step time of a data set",
       [](const std::string& d, double v) {
         WriteBytes(d + "/site.gpr", "TIN s.tin\nDATA tin.dat\n");
         WriteBytes(d + "/s.tin", "BEGT\nTNAM one\nID 1\nVERT 4\n0 0 1\n10 0 2\n0 10 3\n10 10 4\nTRI 2\n1 2 3\n2 4 3\nENDT\n");
         WriteBytes(d + "/tin.dat", BinaryData(1, 1, 4, -1, v, true));
       },
       "value '%' at [0] of the step times in [@/tin.dat] read as 0\n"},
      {"FEMWATER solution, text road",
       [](const std::string& d, double v) {
         WriteBytes(d + "/site.gpr", "FEMWATER model.fws\n");
         Femwater(d, v);
       },
       "value '%' at [3] of time step 1 of data set \"head\" in [@/heads.dat] read as 0\n"},
      {"FEMWATER solution, HDF5 road",
       [](const std::string& d, double v) {
         Hdf5Project(d + "/site.gpr", {"FEMWSOL"}, {"model.fws"});
         Femwater(d, v);
       },
       "value '%' at [3] of time step 1 of data set \"head\" in [@/heads.dat] read as 0\n"},
      {"budget term, text road",
       [](const std::string& d, double v) {
         Modflow(d, v);
         ASSERT_TRUE(oxu::fixtures::WriteModflowTextProject(d + "/site.gpr", {"model.mfs"}));
       },
       "value '%' at [1] of FLOW RIGHT FACE of stress period 1, time step 1 in [@/model.ccf] read as 0\n"},
      {"budget term, HDF5 road",
       [](const std::string& d, double v) {
         Modflow(d, v);
         ASSERT_TRUE(oxu::fixtures::WriteModflowHdf5Project(d + "/site.gpr", {"model.mfs"}));
       },
       "value '%' at [1] of FLOW RIGHT FACE of stress period 1, time step 1 in [@/model.ccf] read as 0\n"},
      {"MT3D concentration",
       [](const std::string& d, double v) {
         Modflow(d, 1.0);
         Mt3d(d, v);
         Hdf5Project(d + "/site.gpr", {"MODFSOL", "MT3DSOL"}, {"model.mfs", "Plume.mts"});
       },
       "MT3D : Write_File - 1 concentrations of species 1 at time 1 in [@/plume001.con] are not numbers; written as "
       "0\n"},
      // Step times of the binary result files: the step is skipped, the file told once.
      {"step time of a head record, text road", ModflowTimes(false, -1, "TOTIM"),
       "Head file [@/model.hed]: stress period 1, time step 2 has no finite time; step skipped\n", {kNoHeads}},
      {"step time of a head record, HDF5 road", ModflowTimes(true, -1, "PERTIM"),
       "Head file [@/model.hed]: stress period 1, time step 2 has no finite time; step skipped\n", {kNoHeads}},
      {"step time of a budget record, text road", ModflowTimes(false, 0, "TOTIM"),
       "Budget file [@/model.ccf]: stress period 1, time step 2 has no finite time; step skipped\n"},
      {"step time of a budget record, HDF5 road", ModflowTimes(true, 0, "DELT"),
       "Budget file [@/model.ccf]: stress period 1, time step 2 has no finite time; step skipped\n"},
      // A concentration data set's step time is a data set's: read as 0.
      {"step time of an MT3D concentration data set",
       [](const std::string& d, double v) {
         Modflow(d, 1.0);
         Mt3d(d, v, true);
         Hdf5Project(d + "/site.gpr", {"MODFSOL", "MT3DSOL"}, {"model.mfs", "Plume.mts"});
       },
       "value '%' at [0] of the step times in [@/plume001.con] read as 0\n"},
  };
  int run = 0;
  for (const Source& source : sources) {
    for (const Spelling& spelling : kSpellings) {
      // Half the runs write compressed files.
      const bool compress = ++run % 2 == 0;
      SCOPED_TRACE(std::string(source.what) + ", " + std::to_string(spelling.value) + (compress ? ", compressed" : ""));
      TempDir dir;
      const std::string out = dir / "out";
      fs::create_directory(out);
      source.make(dir.path(), spelling.value);
      HookCapture hooks;
      GMStoOXU* h = GMStoOXU_new();
      GMStoOXU_Set_Project(h, (dir / "site.gpr").c_str());
      GMStoOXU_Set_Destination(h, out.c_str());
      GMStoOXU_Compress(h, compress ? 1 : 0);
      GMStoOXU_parse_project(h);
      const int status = GMStoOXU_Last_Status(h);
      GMStoOXU_delete(h);
      EXPECT_EQ(status, GMSTOOXU_WITH_ERRORS) << ::testing::PrintToString(hooks.errors());
      std::vector<std::string> said = {Filled(source.said, dir.path(), spelling.name)};
      for (const std::string& then : source.then) said.push_back(Filled(then, dir.path(), spelling.name));
      EXPECT_EQ(hooks.errors(), said);
      std::size_t files = 0;
      for (const auto& e : fs::recursive_directory_iterator(out)) {
        if (!e.is_regular_file()) continue;
        ++files;
        EXPECT_FALSE(HoldsNonFiniteWord(Content(e.path().string()))) << e.path();
      }
      EXPECT_GT(files, 0u);
    }
  }
}
