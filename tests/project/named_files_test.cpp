// The files a project names and the files a run writes, through the C interface: two models in
// one folder write no file twice, every form of the project path converts alike on both roads,
// and a named input that is missing or a folder fails the run and names its path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "foundation/WithinTimeLimit.h"
#include "project/FemwaterTestMesh.h"
#include "project/GMStoOXU.h"
#include "project/ProjectTestUtil.h"
#include "tools/hdf5/h5_fixture.h"
#include "tools/project/GmsDataSetFixture.h"
#include "tools/project/ModflowModelFixture.h"

namespace fs = std::filesystem;

namespace {


// A FEMWATER solution in the folder: its mesh and one data set of the mesh ("head").
void WriteFemwater(const std::string& folder) {
  WriteBytes(folder + "/model.fws", "GEOM mesh.3dm\nPSOL heads.dat\n");
  WriteBytes(folder + "/mesh.3dm", kFemwaterMesh);
  gmsfix::DataSet head;
  head.name = "head";
  head.values = 11;
  gmsfix::Step step;
  for (int i = 0; i < 11; ++i) step.values.push_back(i * 1.5);
  head.steps = {step};
  WriteBytes(folder + "/heads.dat", gmsfix::AsciiFile({head}, 6));
}

// A small MODFLOW model "model.mfs" in the folder.
void WriteModflow(const std::string& folder) {
  oxu::fixtures::ModflowModel model;
  model.folder = folder;
  model.nlay = 2, model.nrow = 2, model.ncol = 3;
  model.periods = {{10.0, 2}};
  ASSERT_NE(oxu::fixtures::WriteModflowModel(model), "");
}

struct Outcome {
  int status = GMSTOOXU_NOT_RUN;
  std::vector<std::string> errors;
  std::vector<std::string> statuses;
};

// One conversion through the C interface, uncompressed.
Outcome Convert(const std::string& project, const std::string& destination, bool subfolders = false,
                bool femwaterOnly = false) {
  HookCapture hooks;
  GMStoOXU* h = GMStoOXU_new();
  GMStoOXU_Set_Project(h, project.c_str());
  GMStoOXU_Set_Destination(h, destination.c_str());
  GMStoOXU_Compress(h, 0);
  GMStoOXU_Use_Subfolders(h, subfolders ? 1 : 0);
  if (femwaterOnly) GMStoOXU_Object_Types(h, 0, 0, 1, 0, 0, 0, 0, 0, 0);
  GMStoOXU_parse_project(h);
  Outcome o{GMStoOXU_Last_Status(h), hooks.errors(), hooks.statuses()};
  GMStoOXU_delete(h);
  if (o.status == GMSTOOXU_SUCCEEDED) ExpectWholeFolder(destination);
  return o;
}

// Every file below the folder, by its path relative to it, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadAll(e.path().string());
  return files;
}

// The node count of a field file and the coordinate file it names.
struct FieldNodes {
  long long nnodes = -1;
  std::string nodesFile;
};
FieldNodes ReadFieldNodes(const std::string& bytes) {
  FieldNodes f;
  const std::size_t count = bytes.find("NNODES ");
  if (count != std::string::npos) f.nnodes = std::atoll(bytes.c_str() + count + 7);
  const std::string key = "NODES FILE \"";
  const std::size_t name = bytes.find(key);
  if (name != std::string::npos) {
    const std::size_t from = name + key.size();
    f.nodesFile = bytes.substr(from, bytes.find('"', from) - from);
  }
  return f;
}

// The rows of a side file: its lines after the comment line that are not empty.
long long Rows(const std::string& bytes) {
  const std::vector<std::string> lines = Lines(bytes);
  long long rows = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) rows += !lines[i].empty();
  return rows;
}

// Runs in a folder and goes back to the one before when it ends.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    if (::getcwd(before_, sizeof before_) == nullptr) before_[0] = '\0';
    ok_ = ::chdir(folder.c_str()) == 0;
  }
  ~InFolder() {
    if (before_[0] != '\0' && ::chdir(before_) != 0) ADD_FAILURE() << "cannot return to " << before_;
  }
  bool ok() const { return ok_; }

 private:
  char before_[PATH_MAX];
  bool ok_ = false;
};

bool Contains(const std::vector<std::string>& messages, const std::string& text) {
  for (const std::string& m : messages)
    if (m.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

// MODFLOW and FEMWATER converted into one folder: each field file's node count is the row count
// of the coordinate file it names; FEMWATER's coordinates take their own name only where
// MODFLOW's stand in the same folder.
TEST(NamedFiles, TwoModelsInOneFolderWriteNoFileTwice) {
  TempDir dir;
  const std::string in = dir / "In";
  fs::create_directory(in);
  WriteModflow(in);
  WriteFemwater(in);
  WriteBytes(in + "/site.gpr", "MODFLOW model.mfs\nFEMWATER model.fws\n");

  // The HDF5 road runs the solutions in the table's order: FEMWATER here comes first.
  {
    h5fix::File f(in + "/site.h5.gpr");
    f.strings("Solutions/Solution Type", {"FEMWSOL", "MODFSOL"});
    f.strings("Model Files/Model Files", {"model.fws", "model.mfs"}, 64);
    ASSERT_TRUE(f.ok()) << f.error();
  }
  std::map<std::string, std::string> files;
  for (const char* project : {"site.gpr", "site.h5.gpr"}) {
    SCOPED_TRACE(project);
    const std::string out = dir / (std::string("out-") + project);
    fs::create_directory(out);
    const Outcome both = Convert(in + "/" + project, out);
    EXPECT_EQ(both.status, GMSTOOXU_SUCCEEDED);
    EXPECT_TRUE(both.errors.empty()) << both.errors.front();
    files = FilesBelow(out);
    int fields = 0;
    for (const auto& [name, bytes] : files) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".eff") continue;
      ++fields;
      const FieldNodes f = ReadFieldNodes(bytes);
      ASSERT_TRUE(files.count(f.nodesFile)) << name << " names " << f.nodesFile;
      EXPECT_EQ(f.nnodes, Rows(files.at(f.nodesFile))) << name << " and " << f.nodesFile;
    }
    EXPECT_EQ(fields, 3);  // two MODFLOW steps and the FEMWATER mesh
    const std::string title = fs::path(project).stem().string();
    EXPECT_EQ(ReadFieldNodes(files.at("FEM_" + title + ".eff")).nodesFile, "FEM_" + title + ".xyz");
    EXPECT_EQ(Rows(files.at("FEM_" + title + ".xyz")), 11);
    EXPECT_EQ(ReadFieldNodes(files.at("mod_model_5_000.eff")).nodesFile, "node_coordinates.xyz");
  }

  // FEMWATER alone keeps the shared name.
  const std::string alone = dir / "alone";
  fs::create_directory(alone);
  EXPECT_EQ(Convert(in + "/site.gpr", alone, false, true).status, GMSTOOXU_SUCCEEDED);
  EXPECT_EQ(ReadFieldNodes(ReadAll(alone + "/FEM_site.eff")).nodesFile, "node_coordinates.xyz");
  EXPECT_EQ(Rows(ReadAll(alone + "/node_coordinates.xyz")), 11);

  // With subfolders each model's coordinates lie in a folder of its own, under the shared name.
  const std::string sub = dir / "sub";
  fs::create_directory(sub);
  EXPECT_EQ(Convert(in + "/site.gpr", sub, true).status, GMSTOOXU_SUCCEEDED);
  EXPECT_EQ(ReadFieldNodes(ReadAll(sub + "/fem/FEM_site.eff")).nodesFile, "node_coordinates.xyz");
  EXPECT_EQ(Rows(ReadAll(sub + "/fem/node_coordinates.xyz")), 11);
  EXPECT_EQ(Rows(ReadAll(sub + "/general/node_coordinates.xyz")), Rows(files.at("node_coordinates.xyz")));
}

// One FEMWATER project, text and HDF5, named absolute, folder/name, ../folder/name and name
// alone, in a folder whose name holds a blank: every form writes the same five files, the data
// set of the solution included; the two roads write the same bytes.
TEST(NamedFiles, EveryFormOfTheProjectPathConvertsAlike) {
  TempDir dir;
  const std::string model = dir / "My Model";
  fs::create_directories(model + "/text");
  fs::create_directories(model + "/h5");
  fs::create_directory(dir / "elsewhere");
  for (const char* road : {"text", "h5"}) WriteFemwater(model + "/" + road);
  WriteBytes(model + "/text/site.gpr", "FEMWATER model.fws\n");
  {
    h5fix::File f(model + "/h5/site.gpr");
    f.strings("Solutions/Solution Type", {"FEMWSOL"});
    f.strings("Model Files/Model Files", {"model.fws"}, 64);
    ASSERT_TRUE(f.ok()) << f.error();
  }

  std::map<std::string, std::string> first;
  int run = 0;
  for (const char* road : {"text", "h5"}) {
    const std::string sub = std::string("My Model/") + road;
    struct Form {
      std::string cwd, path;
    };
    const Form forms[] = {{dir.path(), dir / (sub + "/site.gpr")},
                          {dir.path(), sub + "/site.gpr"},
                          {dir / "elsewhere", "../" + sub + "/site.gpr"},
                          {dir / sub, "site.gpr"}};
    for (const Form& form : forms) {
      SCOPED_TRACE(std::string(road) + ": " + form.path);
      const std::string out = dir / ("out-" + std::to_string(++run));
      fs::create_directory(out);
      Outcome o;
      {
        InFolder here(form.cwd);
        ASSERT_TRUE(here.ok());
        o = Convert(form.path, out);
      }
      EXPECT_EQ(o.status, GMSTOOXU_SUCCEEDED);
      EXPECT_TRUE(o.errors.empty()) << o.errors.front();
      const auto files = FilesBelow(out);
      EXPECT_EQ(files.size(), 5u);
      ASSERT_TRUE(files.count("FEM_site.eff"));
      EXPECT_NE(files.at("FEM_site.eff").find("NODE_DATA_DEF 0 \"head\" \"\" IN_FILE"), std::string::npos);
      if (first.empty()) first = files;
      EXPECT_TRUE(files == first);
    }
  }
}

// A file a project line names that is missing, or a folder, a named pipe or a device in its place:
// reported through the error hook with its path as it stands on disk and the cause, and the run
// fails (never waiting on the pipe). A kind whose project names nothing stays a quiet success.
// Every project also names a small MODFLOW model.
TEST(NamedFiles, NamedInputsThatAreMissingOrNoRegularFilesFailTheRun) {
  enum Make { kMissing, kFolder, kNothing, kRemoved, kPipe, kDevice };
  struct Case {
    const char* kind;
    const char* line;  // after "MODFLOW model.mfs"
    Make make;
    const char* named;  // the file the line names (made a folder for kFolder; kRemoved: a file of
                        // the model, removed)
  };
  const Case cases[] = {
      {"FEMWATER", "FEMWATER NotHere.fws", kMissing, "NotHere.fws"},
      {"FEMWATER", "FEMWATER Sol.fws", kFolder, "Sol.fws"},
      {"FEMWATER", "", kNothing, ""},
      {"MT3D", "MT3D NotHere.mts", kMissing, "NotHere.mts"},
      {"MT3D", "MT3D Species.mts", kFolder, "Species.mts"},
      {"MT3D", "", kNothing, ""},
      {"SCAT2D", "SCAT2D NotHere.xy", kMissing, "NotHere.xy"},
      {"SCAT2D", "SCAT2D Points.xy", kFolder, "Points.xy"},
      {"SCAT2D", "", kNothing, ""},
      {"BOREHOLE", "BHOLE NotHere.bor", kMissing, "NotHere.bor"},
      {"BOREHOLE", "BHOLE NotHere.bor\nMAT Soil.mat", kMissing, "NotHere.bor"},
      {"BOREHOLE", "BHOLE Holes.bor\nMAT Soil.mat", kFolder, "Holes.bor"},
      {"BOREHOLE", "MAT NotHere.mat", kMissing, "NotHere.mat"},
      {"BOREHOLE", "MAT Soil2.mat", kFolder, "Soil2.mat"},
      {"BOREHOLE", "", kNothing, ""},
      {"MODFLOW", "MODFLOW Site.mfs", kFolder, "Site.mfs"},
      {"MODFLOW", "MODFLOW NotHere.mfs", kMissing, "NotHere.mfs"},
      {"MODFLOW", "", kRemoved, "model.dis"},
      {"MODFLOW", "", kRemoved, "model.ba6"},
  };
  std::vector<Case> all;
  for (const Case& c : cases) {
    all.push_back(c);
    // What is a folder in one row is a named pipe and a device in two more.
    if (c.make == kFolder) all.push_back({c.kind, c.line, kPipe, c.named}), all.push_back({c.kind, c.line, kDevice, c.named});
  }
  for (const Case& c : all) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.line + " (" + std::to_string(c.make) + ")");
    TempDir dir;
    // A folder in mixed case: the message names it as it stands on disk.
    const std::string in = dir / "In-Case";
    fs::create_directory(in);
    WriteModflow(in);
    WriteBytes(in + "/Soil.mat", "MN 1 sand\n");
    if (c.make == kFolder) fs::create_directory(in + "/" + c.named);
    if (c.make == kPipe) {
      ASSERT_EQ(::mkfifo((in + "/" + c.named).c_str(), 0600), 0);
    }
    if (c.make == kDevice) fs::create_symlink("/dev/zero", in + "/" + c.named);
    if (c.make == kRemoved) fs::remove(in + "/" + c.named);
    WriteBytes(in + "/site.gpr", std::string("MODFLOW model.mfs\n") + c.line + "\n");
    const std::string out = dir / "out";
    fs::create_directory(out);

    Outcome o;
    if (!ReturnsWithin([&] { o = Convert(in + "/site.gpr", out); }, {in + "/" + c.named})) continue;
    if (c.make == kNothing) {
      EXPECT_EQ(o.status, GMSTOOXU_SUCCEEDED);
      EXPECT_TRUE(o.errors.empty()) << o.errors.front();
      continue;
    }
    EXPECT_EQ(o.status, GMSTOOXU_FAILED);
    // No line says that there is nothing of the kind to convert where its file could not be read.
    const std::string kind = c.kind;
    const std::string nothing = kind == "SCAT2D" ? "2D Scatter" : kind == "BOREHOLE" ? "BORE" : kind;
    for (const std::string& line : o.statuses) {
      EXPECT_EQ(line.find("contains no " + nothing), std::string::npos) << line;
      EXPECT_EQ(line.find("does not exist"), std::string::npos) << line;
    }
    const std::string path = in + "/" + c.named;
    const std::string reason = c.make == kFolder   ? "it is a folder, not a regular file"
                               : c.make == kPipe   ? "it is a named pipe, not a regular file"
                               : c.make == kDevice ? "it is a device, not a regular file"
                                                   : "No such file or directory";
    EXPECT_TRUE(Contains(o.errors, path + "]: " + reason) || Contains(o.errors, path + ": " + reason))
        << (o.errors.empty() ? std::string("no error") : o.errors.front());
    // The MODFLOW model beside it is converted all the same (but for the MODFLOW rows, whose
    // second superfile replaces the first).
    if (std::string(c.kind) != "MODFLOW") {
      EXPECT_TRUE(fs::exists(out + "/node_coordinates.xyz"));
    }
  }
}
