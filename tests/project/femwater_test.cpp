// The FEMWATER builder: solution and mesh reading, cropping and renumbering, and the field file
// with its four side files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converters/gms/Hdf5.h"
#include "converters/HookCapture.h"
#include "tools/hdf5/h5_fixture.h"
#include "project/GMStoOXU.h"
#include "project/FemwaterTestMesh.h"
#include "project/ProjectTestUtil.h"

namespace {

// A project folder with a solution file, a mesh and an output folder.
struct FemProject {
  // Declared first, so the folder exists before the output path is built from it and is destroyed
  // after the converter.
  TempDir dir;
  GMStoOXU c;
  std::string out = dir / "out";

  // The project file is empty and is not parsed here: tests hand files straight to the builder.
  // Its name still matters, as "proj" becomes part of output names such as FEM_proj.eff.
  // Compression is off so that tests can compare plain text.
  FemProject() {
    std::filesystem::create_directory(out);
    WriteBytes(dir / "proj.gpr", "");
    GMStoOXU_Set_Project(&c, (dir / "proj.gpr").c_str());
    c.set_destination(out.c_str());
    c.compress = false;
  }
  // Overwrites model.fws on disk but adds its path to the builder's list, so names registered
  // earlier stay in that list.
  void solution(const std::string& text) {
    WriteBytes(dir / "model.fws", text);
    c.femw_builder.add_file((dir / "model.fws").c_str());
  }
  // Runs the builder; a run that succeeds leaves a whole folder.
  bool convert() {
    const bool ok = c.femw_builder.Write_File();
    // The folder is checked after success alone, since a run that fails may stop partway through
    // its output.
    if (ok) ExpectWholeFolder(out);
    return ok;
  }
  // Component k of node i holds 10 * i + k, so a number in the output tells where it came from: 62
  // is component 2 of node 6. The counts are set before the step is added because the step is
  // sized from them.
  oxu::GMSDataSet* dataset(const char* name, int objectType, int values, int comps) {
    oxu::GMSDataSet* d = c.new_dataset();
    d->set_name(name);
    d->object_type = objectType;
    d->num_values = values;
    d->num_components = comps;
    oxu::TimeStep* s = d->add_time_step(0.0);
    s->set_value_width(static_cast<std::size_t>(comps));
    for (int i = 0; i < values; ++i)
      for (int k = 0; k < comps; ++k) {
        const double v = 10.0 * i + k;
        s->append_components(&v, 1);
      }
    return d;
  }
  // Looks directly in the output folder; with subfolders on, the name would have to include the
  // subfolder.
  std::string file(const std::string& name) const { return ReadAll(out + "/" + name); }
};

}  // namespace

TEST(Femwater, PrismAndPyramidWithoutDataSets) {
  HookCapture hooks;
  FemProject p;
  p.solution("GEOM mesh.3dm\n");
  WriteBytes(p.dir / "mesh.3dm", kFemwaterMesh);
  ASSERT_TRUE(p.convert());
  // The eleven empty lines after NODE_DATA_START are one row for each node: the sole node
  // variable, Elevation, lives in a side file, so the rows have nothing to hold. The last line has
  // no line end and is therefore joined on outside CrLf.
  EXPECT_EQ(p.file("FEM_proj.eff"),
            CrLf({"# GMStoOXU generated field file", "DEFINITION Mesh+Node_Data+Cell_Data", "NSPACE 3", "NNODES 11",
                  "NUM_NODE_DATA 1", "NUM_CELL_DATA 1", "NCELL_SETS 2",
                  "NODES FILE \"node_coordinates.xyz\" ROW 2 X 1 Y 2 Z 3",
                  "NODE_DATA_DEF 0 \"Elevation\" \"\" FILE \"node_elevations.nd\" ROW 2", "NODE_DATA_START", "", "",
                  "", "", "", "", "", "", "", "", "",
                  "CELL_SET_DEF 0 1 Pyr \"Pyr\" FILE \"FEM_proj.conn\" ROW 2",
                  "CELL_SET_DEF 1 1 Prism \"Prism\" FILE \"FEM_proj.conn\" ROW 3"}) +
                "CELL_DATA_DEF 0 \"Material_Number\" \"\" FILE \"FEM_Material_ID.cell\" ROW 2 COLS 1");
  // Stored orders: pyramid N5 N1 N2 N3 N4, prism N4 N5 N6 N1 N2 N3, as indices of the GN records.
  EXPECT_EQ(p.file("FEM_proj.conn"),
            CrLf({"OXU\\IKV Generated cell connectivity file", "10 6 7 8 9 ", "3 4 5 0 1 2 "}));
  // Materials follow the order of the connectivity rows, pyramid before prism; a different order
  // would give the cells each other's material.
  EXPECT_EQ(p.file("FEM_Material_ID.cell"), CrLf({"OXU\\IKV Generated cell material ID file", "7", "4"}));
  const std::string xyz = p.file("node_coordinates.xyz");
  // The inner find locates the end of the title line and the outer one the end of the first
  // coordinate row, so both lines are compared with their line ends.
  EXPECT_EQ(xyz.substr(0, xyz.find("\r\n", xyz.find("\r\n") + 2) + 2),
            CrLf({"OXU\\IKV generated node coordinates file", "0.000000 0.000000 0.000000"}));
  EXPECT_NE(p.file("node_elevations.nd").find("OXU\\IKV Converted node elevations file.\r\n0.000000\r\n"),
            std::string::npos);
  EXPECT_TRUE(hooks.errors().empty());
  EXPECT_EQ(hooks.statuses().at(1), "Converting FEMWATER data to the TCF file format.\n\n");
}

TEST(Femwater, DataSetsOfTheMeshAndCropping) {
  HookCapture hooks;
  FemProject p;
  p.solution("GEOM mesh.3dm\n");
  WriteBytes(p.dir / "mesh.3dm", kFemwaterMesh);
  // Type 6 data sets are written and the type 7 one is left out, so the field file declares three
  // node variables: head, velocity and the elevation that the builder adds.
  p.dataset("head", 6, 11, 1);
  p.dataset("other", 7, 11, 1);
  p.dataset("velocity", 6, 11, 3);
  p.c.compress = true;
  // Cropping keeps the pyramid's nodes only (input positions 6..10): the prism is dropped.
  GMStoOXU_Extents(&p.c, 1, 4, 4, 7, 7);
  ASSERT_TRUE(p.convert());
  bool ok = false;
  const std::string field = Gunzip(p.file("FEM_proj.efz"), ok);
  ASSERT_TRUE(ok);
  EXPECT_NE(field.find("NNODES 5\r\nNUM_NODE_DATA 3\r\nNUM_CELL_DATA 1\r\nNCELL_SETS 1\r\n"), std::string::npos);
  // The first row belongs to input node 6, now node 0: head 60, then velocity 60, 61, 62. Values
  // must be looked up by the input position, not by the new number.
  EXPECT_NE(field.find("NODE_DATA_DEF 0 \"head\" \"\" IN_FILE\r\n"
                       "NODE_DATA_DEF 1 \"velocity\" \"\" IN_FILE VECLEN 3\r\n"
                       "NODE_DATA_DEF 2 \"Elevation\" \"\" FILE \"node_elevations.nd\" ROW 2\r\n"
                       "NODE_DATA_START\r\n"
                       "60.000000 60.000000 61.000000 62.000000 \r\n"),
            std::string::npos)
      << field;
  EXPECT_NE(field.find("100.000000 100.000000 101.000000 102.000000 \r\nCELL_SET_DEF 0 1 Pyr"), std::string::npos);
  // Kept nodes 6 to 10 are renumbered from 0, so the pyramid 10 6 7 8 9 becomes 4 0 1 2 3.
  EXPECT_EQ(p.file("FEM_proj.conn"), CrLf({"OXU\\IKV Generated cell connectivity file", "4 0 1 2 3 "}));
  EXPECT_EQ(p.file("FEM_Material_ID.cell"), CrLf({"OXU\\IKV Generated cell material ID file", "7"}));
}

TEST(Femwater, SubfoldersAndProjectsWithoutASolution) {
  HookCapture hooks;
  FemProject p;
  p.c.use_subfolders = true;
  // A file that is not a solution leaves the builder without data. That counts as success, and the
  // subfolder is not created.
  p.c.femw_builder.add_file((p.dir / "grid.3dg").c_str());
  EXPECT_TRUE(p.convert());
  EXPECT_EQ(hooks.statuses().back(), "Project contains no FEMWATER data, conversion complete.\n");
  EXPECT_FALSE(std::filesystem::exists(p.out + "/fem"));

  // Two solution names: the second is used; its last line has no line end and is read.
  WriteBytes(p.dir / "first.fws", "GEOM nothing.3dm\n");
  // This solution names a mesh that does not exist, so the conversion below would fail if the
  // first name were used.
  p.c.femw_builder.add_file((p.dir / "first.fws").c_str());
  p.solution("GEOM mesh.3dm");
  WriteBytes(p.dir / "mesh.3dm", kFemwaterMesh);
  ASSERT_TRUE(p.convert());
  EXPECT_TRUE(std::filesystem::exists(p.out + "/fem/FEM_proj.eff"));
  EXPECT_TRUE(std::filesystem::exists(p.out + "/fem/FEM_Material_ID.cell"));
}

TEST(Femwater, BadMeshesAndFilesThatCannotBeOpened) {
  {
    HookCapture hooks;
    FemProject p;
    p.solution("GEOM missing.3dm\n");
    EXPECT_FALSE(p.convert());
    ASSERT_EQ(hooks.errors().size(), 1u);
    EXPECT_EQ(hooks.errors()[0], "Cannot open " + (p.dir / "missing.3dm") + ": No such file or directory, conversion aborted.\n");
  }
  {
    // Elements with unknown or negative node ids and incomplete records are skipped.
    HookCapture hooks;
    FemProject p;
    // Element 1 alone survives. Elements 2, 3 and 5 name nodes 99, -5 and 2000000000000, the last
    // too large for 32 bits; -5 is refused although a GN record carries it. Element 4 and "GN 6"
    // are cut short and share one message, which gives the line of the first.
    p.solution("GEOM mesh.3dm\n");
    WriteBytes(p.dir / "mesh.3dm",
               "GN 1 0 0 0\nGN 2 1 0 0\nGN 3 0 1 0\nGN 4 0 0 1\nGN -5 0 0 2\n"
               "GE4 1 1 2 3 4 2\nGE4 2 1 2 3 99 2\nGE4 3 1 2 3 -5 2\nGE4 4 1 2\nGN 6\nGE4 5 1 2 3 2000000000000 3");
    ASSERT_TRUE(p.convert());
    EXPECT_EQ(p.file("FEM_proj.conn"), CrLf({"OXU\\IKV Generated cell connectivity file", "3 0 1 2 "}));
    const std::string mesh = "[" + (p.dir / "mesh.3dm") + "]";
    EXPECT_EQ(hooks.errors(),
              (std::vector<std::string>{
                  "incomplete GE4 record at line 9 of " + mesh + " skipped (and 1 more like it)\n",
                  "Femwater : Write_file - 3 elements of " + mesh +
                      " refer to nodes without a GN record and were skipped.\n"}));
  }
  {
    HookCapture hooks;
    FemProject p;
    p.solution("GEOM mesh.3dm\n");
    WriteBytes(p.dir / "mesh.3dm", kFemwaterMesh);
    // A directory under the output file's name makes opening it fail, whatever rights the user
    // running the test has.
    std::filesystem::create_directory(p.out + "/node_elevations.nd");
    EXPECT_FALSE(p.convert());
    EXPECT_EQ(hooks.errors().at(0),
              "Femwater : Write_file - Error opening " + p.out + "/node_elevations.nd for output: Is a directory.\n");
  }
  // Truncated meshes end cleanly: converted up to the cut once they hold a node, else refused.
  const std::string mesh = kFemwaterMesh;
  // The text searched for is ten characters long, so this is the offset just past the first node
  // record, the shortest mesh that holds a node.
  const std::size_t firstNode = mesh.find("GN 6 0 0 0") + 10;
  // Steps of seven bytes make the cuts fall in the middle of records as well as between them. A
  // mesh with nodes but no elements still converts.
  for (std::size_t cut = 0; cut < mesh.size(); cut += 7) {
    HookCapture hooks;
    FemProject p;
    p.solution("GEOM mesh.3dm\n");
    WriteBytes(p.dir / "mesh.3dm", mesh.substr(0, cut));
    EXPECT_EQ(p.convert(), cut >= firstNode) << cut;
  }
}

TEST(Femwater, Hdf5ModelFiles) {
  HookCapture hooks;
  FemProject p;
  p.c.hdf5_project = true;
  EXPECT_FALSE(p.convert());
  EXPECT_EQ(hooks.statuses().back(), "Invalid Model Data.\n");

  // The files are written without registering them with the builder, so their names can come from
  // the HDF5 table alone.
  WriteBytes(p.dir / "model.fws", "GEOM mesh.3dm\n");
  WriteBytes(p.dir / "mesh.3dm", kFemwaterMesh);
  {
    h5fix::File f(p.dir / "proj.h5");
    // The stored folders belong to another machine; the run succeeds because the files are found
    // by their last name in the project folder.
    f.strings("Femwater/Model Files", {"C:\\work\\model.fws", "C:\\work\\mesh.3dm"}, 64);
    ASSERT_TRUE(f.ok()) << f.error();
  }
  oxu::h5::Handle file, group;
  std::string why;
  ASSERT_TRUE(oxu::h5::OpenFile(p.dir / "proj.h5", file, why)) << why;
  ASSERT_TRUE(oxu::h5::OpenGroup(file.get(), "Femwater", group, why)) << why;
  p.c.hdf5_group = group.get();
  ASSERT_TRUE(p.convert());
  // The handles were declared after p and are destroyed before it, so the converter must not keep
  // the group id.
  p.c.hdf5_group = -1;
  EXPECT_EQ(p.file("FEM_Material_ID.cell"), CrLf({"OXU\\IKV Generated cell material ID file", "7", "4"}));
}
