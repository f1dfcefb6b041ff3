// The outcome of a conversion as a host program reads it through the C interface: a run that
// went on past the errors it reported, the same image fault on both image roads, and files
// that are no project.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/image/image_fixture.h"
#include "tools/project/GmsDataSetFixture.h"
#include "tools/project/ModflowModelFixture.h"

namespace {

// A project folder and an empty destination beside it.
struct Site {
  TempDir dir;
  std::string out = dir / "out";
  Site() { std::filesystem::create_directory(out); }
  std::string in(const std::string& name) const { return dir / name; }
  // Converts the project file through the C interface (plain field files, no subfolders, the
  // kinds given in the order of GMStoOXU_Object_Types); its outcome.
  int convert(const std::string& project, const std::string& kinds = "111111111") const {
    GMStoOXU* h = GMStoOXU_new();
    GMStoOXU_Set_Project(h, project.c_str());
    GMStoOXU_Set_Destination(h, out.c_str());
    GMStoOXU_Compress(h, 0);
    auto on = [&](int i) { return kinds.at(static_cast<std::size_t>(i)) != '0' ? 1 : 0; };
    GMStoOXU_Object_Types(h, on(0), on(1), on(2), on(3), on(4), on(5), on(6), on(7), on(8));
    EXPECT_EQ(GMStoOXU_parse_project(h), h);
    const int status = GMStoOXU_Last_Status(h);
    GMStoOXU_delete(h);
    if (status == GMSTOOXU_SUCCEEDED) ExpectWholeFolder(out);
    return status;
  }
  std::vector<std::string> written() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename().string());
    return names;
  }
};

oxu::fixtures::ModflowModel Model(const Site& s) {
  oxu::fixtures::ModflowModel m;
  m.folder = s.dir.path();
  m.nlay = 1, m.nrow = 2, m.ncol = 2;
  return m;
}

// True when an error holds the text, in any case.
bool Said(const std::vector<std::string>& errors, std::string part) {
  auto lower = [](std::string t) {
    for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return t;
  };
  part = lower(part);
  for (const std::string& e : errors)
    if (lower(e).find(part) != std::string::npos) return true;
  return false;
}

// Nodes of one tetrahedron.
const char* kMesh = "MESH3D\nGN 1 0 0 0\nGN 2 1 0 0\nGN 3 0 1 0\nGN 4 0 0 1\nE4T 1 1 2 3 4 1\nEND\n";

}  // namespace

// Each run goes on past the error it reports and ends with errors; the files it writes besides
// the error are written whole.
TEST(Outcome, RunsThatWentOnPastErrorsEndWithErrors) {
  const struct {
    const char* what;
    // Writes the inputs; the project's lines.
    std::function<std::string(const Site&)> make;
    std::vector<std::string> files;  // written, among others
    const char* said;                // part of an error
  } cases[] = {
      {"head file missing",
       [](const Site& s) {
         auto m = Model(s);
         m.heads = false;
         oxu::fixtures::WriteModflowModel(m);
         return "MODFLOW model.mfs\n";
       },
       {"mod_model.tcf", "mod_model_1_000.eff", "flow_data.dwr"}, "model.hed file not found"},
      {"budget file missing",
       [](const Site& s) {
         auto m = Model(s);
         m.budget = false;
         oxu::fixtures::WriteModflowModel(m);
         return "MODFLOW model.mfs\n";
       },
       {"mod_model.tcf", "mod_model_1_000.eff", "flow_data.dwr"}, "model.ccf file not found"},
      {"a step without heads",
       [](const Site& s) {
         auto m = Model(s);
         m.periods = {{2.0, 2}};
         oxu::fixtures::WriteModflowModel(m);
         // The head file keeps the records of its first step only.
         const std::string heads = ReadAll(s.in("model.hed"));
         oxu::fixtures::WriteFileBytes(s.in("model.hed"), heads.substr(0, heads.size() / 2));
         return "MODFLOW model.mfs\n";
       },
       {"mod_model.tcf", "mod_model_1_000.eff", "mod_model_2_000.eff"}, "holds no heads at time 2"},
      {"heads that are no numbers",
       [](const Site& s) {
         auto m = Model(s);
         m.head = [](int, long long n) { return n == 0 ? std::nan("") : 95.0; };
         oxu::fixtures::WriteModflowModel(m);
         return "MODFLOW model.mfs\n";
       },
       {"mod_model.tcf", "mod_model_1_000.eff"}, "are not numbers"},
      {"an unknown card in a data-set file",
       [](const Site& s) {
         gmsfix::CardWriter w({false, 8, 1});
         w.i32(3000).i32(100).i32(1).i32(110).i32(8).i32(120).i32(1).i32(999).i32(130).i32(170).i32(1);
         w.i32(200).flag(0).real(2.0).real(42.0).i32(210);
         WriteBytes(s.in("stray.dat"), w.str());
         return "DATA stray.dat\n";
       },
       {}, "Invalid Card [999]"},
      {"a FEMWATER data-set file missing",
       [](const Site& s) {
         WriteBytes(s.in("model.fws"), "GEOM mesh.3dm\nPSOL gone.dat\n");
         WriteBytes(s.in("mesh.3dm"), kMesh);
         return "FEMWATER model.fws\n";
       },
       {"FEM_site.eff", "FEM_site.conn", "node_coordinates.xyz"}, "gone.dat"},
      {"an image of the description file that is no image",
       [](const Site& s) {
         WriteBytes(s.in("photo.tif"), "not an image\n");
         EXPECT_TRUE(imagefixture::write_image(s.in("good.tif"), platform::ImageFormat::Tiff, 4, 10));
         WriteBytes(s.in("photos.img"), "TIFF photo.tif\nPT1 1 2 3 4\nTIFF good.tif\nPT1 1 2 3 4\n");
         return "IMAGE photos.img\n";
       },
       {"photo.tif", "good.tif", "good.gcp"}, "Unable to read the size of image [photo.tif]"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    Site s;
    WriteBytes(s.in("site.gpr"), k.make(s));
    EXPECT_EQ(s.convert(s.in("site.gpr")), GMSTOOXU_WITH_ERRORS);
    EXPECT_TRUE(Said(hooks.errors(), k.said)) << ::testing::PrintToString(hooks.errors());
    const std::vector<std::string> written = s.written();
    for (const std::string& f : k.files) {
      EXPECT_NE(std::find(written.begin(), written.end(), f), written.end()) << f;
      EXPECT_GT(ReadAll(s.out + "/" + f).size(), 0u) << f;
    }
    // No file is left under a temporary name.
    for (const std::string& f : written) EXPECT_NE(f[0], '.') << f;
  }
}

// An image that is missing, a folder or unreadable fails the run on both roads: named on the
// IMAGE line itself or in an image description file, whose other images are still converted.
TEST(Outcome, AnImageFaultFailsOnBothImageRoads) {
  const struct {
    const char* fault;
    std::function<void(const std::string&)> make;  // given the image's path
  } faults[] = {
      {"missing", [](const std::string&) {}},
      {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); }},
      {"unreadable",
       [](const std::string& path) {
         EXPECT_TRUE(imagefixture::write_image(path, platform::ImageFormat::Tiff, 4, 10));
         ::chmod(path.c_str(), 0);
       }},
  };
  for (const auto& f : faults) {
    if (std::string(f.fault) == "unreadable" && ::geteuid() == 0) continue;  // every file opens for root
    for (const bool description : {false, true}) {
      SCOPED_TRACE(std::string(f.fault) + (description ? ", description file" : ", IMAGE line"));
      HookCapture hooks;
      Site s;
      f.make(s.in("Photo.tif"));
      if (description) {
        ASSERT_TRUE(imagefixture::write_image(s.in("good.tif"), platform::ImageFormat::Tiff, 4, 10));
        WriteBytes(s.in("photos.img"), "TIFF Photo.tif\nPT1 1 2 3 4\nTIFF good.tif\nPT1 1 2 3 4\n");
      }
      WriteBytes(s.in("site.gpr"), description ? "IMAGE photos.img\n" : "IMAGE Photo.tif\n");
      EXPECT_EQ(s.convert(s.in("site.gpr")), GMSTOOXU_FAILED);
      EXPECT_TRUE(Said(hooks.errors(), "Photo.tif")) << ::testing::PrintToString(hooks.errors());
      const std::vector<std::string> written = s.written();
      EXPECT_EQ(std::find(written.begin(), written.end(), "photo.gcp"), written.end());
      if (description) {
        EXPECT_NE(std::find(written.begin(), written.end(), "good.gcp"), written.end());
      }
    }
  }
}

// A file of no project line fails with one error naming it as the caller did, and writes
// nothing; a project whose lines name only kinds that are off converts nothing and succeeds.
TEST(Outcome, FilesThatAreNoProject) {
  std::mt19937 rng(64);
  std::string random(3000, '\0');
  for (char& b : random) b = static_cast<char>(rng());
  std::string binary = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(120, '\0');
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  const struct {
    const char* what;
    std::string bytes;
    const char* kinds;
    int status;
  } cases[] = {
      {"empty", "", "111111111", GMSTOOXU_FAILED},
      {"random bytes", random, "111111111", GMSTOOXU_FAILED},
      {"binary", binary, "111111111", GMSTOOXU_FAILED},
      {"no known keyword", "JUNK line\nmodflow lower.mfs\n# MODFLOW commented.mfs\nMODFLOWX prefix.mfs\n",
       "111111111", GMSTOOXU_FAILED},
      {"only kinds that are off", "MODFLOW m.mfs\nTIN t.tin\nIMAGE p.tif\n", "000000000", GMSTOOXU_SUCCEEDED},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    Site s;
    const std::string project = s.in("Not A Project.GPR");
    WriteBytes(project, k.bytes);
    EXPECT_EQ(s.convert(project, k.kinds), k.status);
    if (k.status == GMSTOOXU_FAILED) {
      EXPECT_EQ(hooks.errors(),
                std::vector<std::string>{"GMStoOXU : parse_header - no project lines found in [Not A Project.GPR]\n"});
    } else {
      EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
    }
    EXPECT_TRUE(s.written().empty()) << ::testing::PrintToString(s.written());
  }
}
