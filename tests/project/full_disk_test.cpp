// Every road of the project converter into a destination that fills: the writer's test hook
// makes writes fail with ENOSPC after a number of bytes, at several points of each road's output.
// A conversion then either writes its complete set, or reports the disk full through its error
// channel and leaves only files written whole: the steps written before the failure, named
// exactly by the time-control file (never a missing one), whose blocks the flow-data file holds
// (it stands whenever steps are named); no temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "SurfaceBuildersTestUtil.h"
#include "converters/ConvertedSet.h"
#include "converters/formats/StagedFile.h"
#include "foundation/FileSequence.h"
#include "converters/ModelPath.h"
#include "foundation/TextHelpers.h"
#include "project/Geology.h"
#include "tools/image/image_fixture.h"
#include "tools/project/GmsDataSetFixture.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

namespace fs = std::filesystem;
using convertedset::CheckLeft;
using convertedset::Files;
using convertedset::FilesBelow;

long long TotalBytes(const Files& files) {
  long long n = 0;
  for (const auto& [name, bytes] : files) n += static_cast<long long>(bytes.size());
  return n;
}

// What a road's conversion said: success, and the error texts of its channel.
struct Outcome {
  bool ok = false;
  std::string errors;
};

// One road: `convert` writes the inputs into the folder `in` and converts them into `out` (an
// existing folder, which may hold an earlier conversion's files).
struct Road {
  const char* name;
  std::function<Outcome(const std::string& in, const std::string& out)> convert;
};

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t;
  return all;
}

// A converter of a text project with one builder's input files, run through its builder.
struct BuilderRun {
  HookCapture hooks;
  GMStoOXU c;
  BuilderRun(const std::string& in, const std::string& out, const std::string& project = "proj") {
    WriteBytes(in + "/" + project + ".gpr", "");
    GMStoOXU_Set_Project(&c, (in + "/" + project + ".gpr").c_str());
    c.set_destination(out.c_str());
    c.compress = false;
  }
  Outcome finish(bool ok) { return {ok, Joined(hooks.errors())}; }
  oxu::GMSDataSet* data_set(const char* name, int type, int id, const std::vector<double>& values) {
    oxu::GMSDataSet* s = c.new_dataset();
    s->set_name(name);
    s->object_type = type;
    s->object_id = id;
    s->num_values = static_cast<int>(values.size());
    oxu::TimeStep* t = s->add_time_step(0.0);
    t->append_components(values.data(), values.size());
    return s;
  }
};

// MODFLOW through the C interface: the step files, the time-control and flow-data files and the
// side files, in subfolders; the last conversion's status must agree with what was written.
Outcome Modflow(const std::string& in, const std::string& out, bool compress, const std::string& title = "model") {
  HookCapture hooks;
  oxu::fixtures::ModflowModel model;
  model.title = title;
  model.folder = in;
  model.nlay = 2, model.nrow = 6, model.ncol = 7;
  model.periods = {{10.0, 4}, {4.0, 4}};
  EXPECT_NE(oxu::fixtures::WriteModflowModel(model), "");
  EXPECT_TRUE(oxu::fixtures::WriteModflowTextProject(in + "/site.gpr", {model.title + ".mfs"}));
  GMStoOXU* c = GMStoOXU_new();
  GMStoOXU_Set_Project(c, (in + "/site.gpr").c_str());
  GMStoOXU_Set_Destination(c, out.c_str());
  GMStoOXU_Compress(c, compress);
  GMStoOXU_Use_Subfolders(c, 1);
  GMStoOXU_Object_Types(c, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(GMStoOXU_parse_project(c), c);
  const int status = GMStoOXU_Last_Status(c);
  GMStoOXU_delete(c);
  EXPECT_TRUE(status == GMSTOOXU_SUCCEEDED || status == GMSTOOXU_FAILED) << status;
  const std::string errors = Joined(hooks.errors());
  EXPECT_EQ(status == GMSTOOXU_SUCCEEDED, errors.empty()) << errors;
  return {status == GMSTOOXU_SUCCEEDED, errors};
}

// MT3D: 1 layer of 2 by 2 cells, one species with three output times; the project's and the
// species file's title.
Outcome Mt3d(const std::string& in, const std::string& out, const std::string& title = "plume") {
  BuilderRun r(in, out, title);
  WriteBytes(in + "/model.mfs", "MFS\nNAME 1 model.mfn\nIJK -y +x +z\nORIG 0 0 0\nROTZ 0\n");
  WriteBytes(in + "/model.mfn", "DIS 11 model.dis\nBAS6 12 model.ba6\n");
  WriteBytes(in + "/model.dis",
             "# DIS\n1 2 2 1 4 2\n0\nINTERNAL 1.0 (FREE) -1\n10 20\nINTERNAL 1.0 (FREE) -1\n5 5\n"
             "CONSTANT 100\nCONSTANT 90\n365.0 1 1.0 TR\n");
  WriteBytes(in + "/model.ba6", "# BAS6\nFREE\nINTERNAL 1 (FREE) 0\n1 1\n1 1\n");
  WriteBytes(in + "/" + title + ".mts", "SPC salt\nREFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 d\n");
  gmsfix::CardWriter w({false, 4, 1});
  w.i32(1).i32(100).i32(7).i32(110).i32(4).i32(120).i32(1);
  for (double t : {1.0, 2.0, 3.0}) {
    w.i32(200).flag(0).real(t);
    for (int i = 0; i < 4; ++i) w.real(t * 10 + i);
  }
  w.i32(210);
  WriteBytes(in + "/" + title + "001.con", w.str());
  r.c.mt3d_builder.add_file((in + "/model.mfs").c_str());
  r.c.mt3d_builder.add_file((in + "/" + title + ".mts").c_str());
  return r.finish(r.c.mt3d_builder.Write_File());
}

// FEMWATER: a prism and a pyramid, the field file and its four side files.
Outcome Femwater(const std::string& in, const std::string& out) {
  BuilderRun r(in, out);
  WriteBytes(in + "/model.fws", "GEOM mesh.3dm\n");
  WriteBytes(in + "/mesh.3dm",
             "MESH3D\nGN 6 0 0 0\nGN 1 1 0 0\nGN 2 0 1 0\nGN 3 0 0 1\nGN 4 1 0 1\nGN 5 0 1 1\n"
             "GN 7 5 5 0\nGN 8 6 5 0\nGN 9 6 6 0\nGN 10 5 6 0\nGN 11 5.5 5.5 1\n"
             "GE6 1 6 1 2 3 4 5 4\nE5P 2 7 8 9 10 11 7\nEND\n");
  r.c.femw_builder.add_file((in + "/model.fws").c_str());
  return r.finish(r.c.femw_builder.Write_File());
}

Outcome Boreholes(const std::string& in, const std::string& out) {
  BuilderRun r(in, out);
  for (const auto& [name, text] :
       {std::pair<std::string, std::string>{"site.mat", "MAT\nMN 1 sand\nMN 2 clay\n"},
        {"site.bor", "BEGH\nNAME one\nCONT 3\n1 2 30 1\n1 2 20 2\n1 2 10 1\nBEGH\nNAME two\nCONT 2\n5 6 7 2\n5 6 1 1\n"}}) {
    WriteBytes(in + "/" + name, text);
    r.c.bore_builder.add_file((in + "/" + name).c_str());
  }
  return r.finish(r.c.bore_builder.Write_File());
}

// The geology converters write one file each and report through message boxes (standard error
// here); their output goes into `out`.
Outcome Geology(const std::string& in, const std::string& out, bool pgf) {
  const std::string geo = in + "/site.geo";
  std::string text = pgf ? "t\nElevation A B C\n4 3 0 1 2\n" : "title\nElevation top mid base m\n4 3 0 1 2\n";
  for (int i = 0; i < 4; ++i) text += std::to_string(i) + " " + std::to_string(2 * i) + " 100 90 80 W" + std::to_string(i) + "\n";
  WriteBytes(geo, text);
  testing::internal::CaptureStderr();
  const std::string target = out + (pgf ? "/site.pgf" : "/site.gmf");
  const int rc = pgf ? GEOtoPGF(geo.c_str(), target.c_str()) : GEOtoGMF(geo.c_str(), target.c_str());
  return {rc == 0, testing::internal::GetCapturedStderr()};
}

// Images: a description file naming two images (copies and control-point files), and a plain
// image copied with its world file.
Outcome Images(const std::string& in, const std::string& out, bool description) {
  BuilderRun r(in, out);
  EXPECT_TRUE(imagefixture::write_image(in + "/a.tif", platform::ImageFormat::Tiff, 30, 20));
  if (description) {
    EXPECT_TRUE(imagefixture::write_image(in + "/b.jpg", platform::ImageFormat::Jpeg, 20, 10));
    WriteBytes(in + "/site.img", "TIFF a.tif\nPT1 1 2 3 4\nPT2 5 6 7 8\nJPEG b.jpg\nPT1 1 2 3 4\nPT3 4 5 6 7\n");
    r.c.image_builder.add_file((in + "/site.img").c_str());
  } else {
    WriteBytes(in + "/a.tfw", "1\n0\n0\n-1\n100\n200\n");
    r.c.image_builder.add_file((in + "/a.tif").c_str());
  }
  return r.finish(r.c.image_builder.Write_File());
}

constexpr int kGrid2d = 4, kTin = 1, kScat2d = 5, kScat3d = 8;

// A 2-D grid of nodes (cellCentred: of cells, values estimated at the nodes) with two data sets.
Outcome Grid(const std::string& in, const std::string& out, bool cellCentred) {
  BuilderRun r(in, out);
  r.c.compress = true;
  r.data_set("top", kGrid2d, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  r.data_set("base", kGrid2d, 0, {9, 8, 7, 6, 5, 4, 3, 2, 1});
  WriteBytes(in + "/g.2dg", std::string(cellCentred ? "TYPE 1\n" : "") + "DIM 4 4\n0\n10\n20\n30\n0\n10\n20\n30\n");
  r.c.grid2d_builder.add_file((in + "/g.2dg").c_str());
  return r.finish(r.c.grid2d_builder.Write_File());
}

// Two TINs of one file, each with its surfaces and field file.
Outcome Tins(const std::string& in, const std::string& out) {
  BuilderRun r(in, out);
  r.data_set("head", kTin, 7, {1, 2, 3, 4});
  const std::string tin = "VERT 4\n0 0 10\n10 0 20\n0 10 30\n10 10 40\nTRI 2\n1 2 3\n2 4 3\n";
  WriteBytes(in + "/s.tin", "TIN\nBEGT\nID 7\nTNAM one\n" + tin + "ENDT\nBEGT\nID 7\nTNAM two\n" + tin + "ENDT\n");
  r.c.tin_builder.add_file((in + "/s.tin").c_str());
  return r.finish(r.c.tin_builder.Write_File());
}

Outcome Scatter(const std::string& in, const std::string& out, bool threeD) {
  BuilderRun r(in, out);
  if (threeD) {
    r.data_set("conc", kScat3d, 4, {1, 2, 3});
    r.data_set("head", kScat3d, 4, {4, 5, 6});
    WriteBytes(in + "/p.sc3", "BEGSET\nNAME north\nID 4\nIXYZ 3\n1 0 0 1\n2 1 0 2\n3 2 1 3\nENDSET\n"
                              "BEGSET\nNAME south\nID 4\nIXYZ 3\n1 5 0 1\n2 6 0 2\n3 7 1 3\nENDSET\n");
    r.c.scat3d_builder.add_file((in + "/p.sc3").c_str());
    return r.finish(r.c.scat3d_builder.Write_File());
  }
  r.data_set("conc", kScat2d, 4, {1, 2, 3});
  r.data_set("head", kScat2d, 4, {4, 5, 6});
  WriteBytes(in + "/p.xy", "BEGSET\nNAME north\nID 4\nIXY 3\n1 0 0\n2 1 0\n3 2 1\nENDSET\n"
                          "BEGSET\nNAME south\nID 4\nIXY 3\n1 5 0\n2 6 0\n3 7 1\nENDSET\n");
  r.c.scat2d_builder.add_file((in + "/p.xy").c_str());
  return r.finish(r.c.scat2d_builder.Write_File());
}

const Road kRoads[] = {
    {"MODFLOW", [](const std::string& i, const std::string& o) { return Modflow(i, o, false); }},
    {"MODFLOW gzip", [](const std::string& i, const std::string& o) { return Modflow(i, o, true); }},
    {"MT3D", [](const std::string& i, const std::string& o) { return Mt3d(i, o); }},
    {"FEMWATER", Femwater},
    {"boreholes", Boreholes},
    {"geology surfaces", [](const std::string& i, const std::string& o) { return Geology(i, o, false); }},
    {"geology pre-geology", [](const std::string& i, const std::string& o) { return Geology(i, o, true); }},
    {"image description", [](const std::string& i, const std::string& o) { return Images(i, o, true); }},
    {"image copy", [](const std::string& i, const std::string& o) { return Images(i, o, false); }},
    {"2-D grid", [](const std::string& i, const std::string& o) { return Grid(i, o, false); }},
    {"cell-centred grid", [](const std::string& i, const std::string& o) { return Grid(i, o, true); }},
    {"TIN", Tins},
    {"3-D scatter", [](const std::string& i, const std::string& o) { return Scatter(i, o, true); }},
    {"2-D scatter", [](const std::string& i, const std::string& o) { return Scatter(i, o, false); }},
};

// The points where the disk fills, as parts of the complete set's bytes (the first byte, inside
// the first file, a quarter, half-way, three quarters, near the end, the very last byte).
const double kFillPoints[] = {0.0, 0.02, 0.25, 0.5, 0.75, 0.9, 1.0};

struct NoLimit {
  ~NoLimit() { oxu::formats::set_write_limit(-1); }
};

}  // namespace

TEST(FullDisk, EveryRoadWritesItsWholeSetOrKeepsWhatItFinished) {
  NoLimit reset;
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    // The complete set, written with room enough.
    TempDir ref;
    fs::create_directory(ref / "in");
    fs::create_directory(ref / "out");
    const Outcome good = road.convert(ref / "in", ref / "out");
    ASSERT_TRUE(good.ok) << good.errors;
    const Files complete = FilesBelow(ref / "out");
    ASSERT_FALSE(complete.empty());
    const long long total = TotalBytes(complete);

    std::size_t keptSteps = 0;
    for (double part : kFillPoints) {
      const long long room = part >= 1.0 ? total - 1 : static_cast<long long>(static_cast<double>(total) * part);
      SCOPED_TRACE("room " + std::to_string(room) + " of " + std::to_string(total));
      TempDir dir;
      fs::create_directory(dir / "in");
      fs::create_directory(dir / "out");
      oxu::formats::set_write_limit(room);
      const Outcome run = road.convert(dir / "in", dir / "out");
      oxu::formats::set_write_limit(-1);
      const Files left = FilesBelow(dir / "out");
      if (run.ok) {
        EXPECT_TRUE(left == complete) << "a conversion reported whole left a different set";
        continue;
      }
      EXPECT_NE(run.errors.find(std::strerror(ENOSPC)), std::string::npos) << run.errors;
      // (The cell-centred grid writes its surfaces' head lines first, and their rows later.)
      keptSteps += CheckLeft(left, complete, std::string(road.name) == "cell-centred grid");
    }
    if (std::string(road.name).rfind("MODFLOW", 0) == 0) {
      EXPECT_GT(keptSteps, 0u) << "no fill point kept a step";
    }
  }
}

// One file of a MODFLOW run fails at a time, on the project road: its first bytes, its last bytes
// (a compressed file's gzip member ends with them), its close or its rename. Whatever the file,
// the run ends FAILED and says which file and why; the file does not stand (the time-control and
// flow-data files may, cut back to the steps they hold whole), and what stands is whole: the
// time-control file names only step files that stand, never more steps than the flow-data file
// holds.
TEST(WriteFaults, EveryFileOfAModflowRunFailsTheRunWithItsReason) {
  using convertedset::kFaultKinds;
  for (bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    TempDir ref;
    fs::create_directory(ref / "in");
    fs::create_directory(ref / "out");
    const Outcome good = Modflow(ref / "in", ref / "out", compress);
    ASSERT_TRUE(good.ok) << good.errors;
    const Files complete = FilesBelow(ref / "out");
    ASSERT_EQ(complete.size(), 8u + 7u) << "8 steps, the time-control, flow-data and porosity files, 4 side files";
    for (const auto& [file, bytes] : complete) {
      const std::string name = fs::path(file).filename().string();
      for (const convertedset::FaultKind& kind : kFaultKinds) {
        SCOPED_TRACE(file + ": " + kind.what);
        TempDir dir;
        fs::create_directory(dir / "in");
        fs::create_directory(dir / "out");
        Outcome run;
        {
          convertedset::Fault fault(kind.fault(name, bytes.size()));
          run = Modflow(dir / "in", dir / "out", compress);
        }
        EXPECT_FALSE(run.ok);
        EXPECT_NE(run.errors.find("/" + name + ": " + std::strerror(kind.reason)), std::string::npos) << run.errors;
        const Files left = FilesBelow(dir / "out");
        // The time-control and flow-data files are cut back to the last step they hold whole, and
        // may stand so; any other file stands whole or not at all.
        if (!convertedset::CutAtSteps(file)) {
          EXPECT_EQ(left.count(file), 0u);
        }
        CheckLeft(left, complete);
      }
    }
  }
}

// A file being written stands under a name that no folder scan of the project takes up.
TEST(FullDisk, TemporaryNamesAreHiddenFromTheFolderScans) {
  TempDir dir;
  oxu::formats::StagedFile file;
  ASSERT_TRUE(file.open(dir / "mod_site_1_000.eff", false));
  ASSERT_TRUE(file.write("x", 1));
  const std::string temp = fs::path(file.temp_path()).filename().string();
  EXPECT_TRUE(oxu::formats::is_staged_name(temp)) << temp;
  EXPECT_FALSE(oxu::formats::is_staged_name("mod_site_1_000.eff"));
  EXPECT_EQ(FileExists((dir / "*").c_str()), 0);
  EXPECT_EQ(FileExists((dir / "*.eff").c_str()), 0);
  EXPECT_EQ(FileExists((dir / "mod_site_1_000.eff").c_str()), 0);
  EXPECT_EQ(CountSequenceFiles(String((dir / "mod_site_1_000.eff").c_str())), 0);
  ASSERT_TRUE(file.commit());
  EXPECT_EQ(FileExists((dir / "*.eff").c_str()), 1);
  EXPECT_EQ(FilesBelow(dir.path()), (Files{{"mod_site_1_000.eff", "x"}}));
}

// Two models converted into one destination, the title of one the start of the other's (site and
// site_2; a and a_1, a title that ends in digits): converting the one leaves every file of the
// other as it was, its step files, time-control files and porosity file, MODFLOW and MT3D.
TEST(ProjectOutput, AnotherModelsFilesInTheDestinationStay) {
  for (const auto& [one, other] : {std::pair<std::string, std::string>{"site", "site_2"}, {"a", "a_1"}}) {
    SCOPED_TRACE(one + " beside " + other);
    TempDir dir;
    for (const char* sub : {"in1", "in2", "out"}) fs::create_directory(dir / sub);
    ASSERT_TRUE(Modflow(dir / "in1", dir / "out", false, other).ok);
    ASSERT_TRUE(Mt3d(dir / "in1", dir / "out", other).ok);
    const Files before = FilesBelow(dir / "out");
    std::size_t own = 0;
    for (const auto& [name, bytes] : before) own += name.find(other) != std::string::npos;
    ASSERT_EQ(own, 8u + 2u + 3u + 1u) << "8 MODFLOW steps, its time-control and porosity files, 3 MT3D steps and its "
                                         "time-control file";
    ASSERT_TRUE(Modflow(dir / "in2", dir / "out", false, one).ok);
    ASSERT_TRUE(Mt3d(dir / "in2", dir / "out", one).ok);
    const Files after = FilesBelow(dir / "out");
    for (const auto& [name, bytes] : before)
      if (name.find(other) != std::string::npos) {
        EXPECT_TRUE(after.count(name) != 0 && after.at(name) == bytes) << name;
      }
    EXPECT_GT(after.size(), before.size());
  }
}

// A side file that cannot be written (a folder stands at its name) is reported, the side files
// after it are written all the same, and the conversion counts as failed.
TEST(ProjectOutput, SideFileThatCannotBeWrittenIsReportedAndTheOthersFollow) {
  TempDir dir;
  for (const char* sub : {"in", "out", "out/general/geo_layers.nd"}) fs::create_directories(dir / sub);
  const Outcome run = Modflow(dir / "in", dir / "out", false);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.errors, "MODFLOW : Write_File - Cannot open " + (dir / "out/general/geo_layers.nd") + " for writing: Is a directory.\n");
  for (const char* file : {"general/node_coordinates.xyz", "general/elevations.nd", "general/connectivity.conn",
                           "modflow/mod_model.por", "modflow/mod_model.tcf"})
    EXPECT_TRUE(fs::is_regular_file(dir / (std::string("out/") + file))) << file;
}
