// Seeds of the project target: text projects of every object kind (the MODFLOW and MT3D ones
// written by the fixture writer of GMS models, with data sets from the data-set fixture writer)
// and geology files; and the roads, each with the files its sound seed must convert to.
#include <string>
#include <utility>
#include <vector>

#include "fuzz/common/Bundle.h"
#include "fuzz/common/ModflowSeed.h"
#include "tools/project/GmsDataSetFixture.h"

using fuzzbundle::Files;
using fuzzbundle::Pack;
using fuzzbundle::TargetWrote;

namespace {

const char* const kMesh =
    "MESH3D\n"
    "GN 6 0 0 0\nGN 1 1 0 0\nGN 2 0 1 0\nGN 3 0 0 1\nGN 4 1 0 1\nGN 5 0 1 1\n"
    "GN 7 5 5 0\nGN 8 6 5 0\nGN 9 6 6 0\nGN 10 5 6 0\nGN 11 5.5 5.5 1\n"
    "GE6 1 6 1 2 3 4 5 4\nE5P 2 7 8 9 10 11 7\nEND\n";

const char* const kIni = "; settings\r\n[Units]\r\nLength Units=meters\r\nTime Units=days\r\n"
                         "Concentration Units=mg/L\r\nMass Units=kg\r\n";

const std::string kGeology = "title\nDepth top mid base m\n3 3 0 1 2\n1 2 100 10 30 W1\n3 4 100 pinch 30 W2\n"
                             "5 6 100 10 missing W3\n";

// One scalar data set of one step at time 1.
gmsfix::DataSet Scalar(const std::string& name, int id, std::vector<double> values) {
  gmsfix::DataSet set;
  set.name = name;
  set.object_id = id;
  set.values = static_cast<int>(values.size());
  set.cells = set.values;
  set.steps = {{1.0, {}, std::move(values)}};
  return set;
}

// The GMS MODFLOW model of the fixture writer (2 layers, 2 rows, `columns` columns), its files
// with the superfile's name.
Files ModflowFiles(int columns, std::string& superfileName) {
  fuzzbundle::Scratch dir;
  const std::string superfile = fuzzbundle::WriteSmallModflowModel(dir.dir, columns, {{1.0, 1}, {2.0, 2}});
  superfileName = superfile.substr(superfile.rfind('/') + 1);
  return fuzzbundle::ReadFolder(dir.dir);
}

// A MODFLOW model with a data set on its grid and a settings profile.
Files ModflowProject() {
  std::string name;
  Files model = ModflowFiles(2, name);
  Files files = {{"site.gpr", "MODFLOW " + name + "\nSTNGS site.ini\nDATA heads.dat\n"}, {"site.ini", kIni}};
  for (auto& f : model) files.push_back(std::move(f));
  files.push_back({"heads.dat", gmsfix::BinaryFile({gmsfix::SampleScalar()}, 7, {})});
  return files;
}

// The MODFLOW model (2 by 2 by 2 cells) with an MT3D solution: the species file names the
// basic transport file, whose porosity arrays follow its grid arrays, and the concentration
// file of the one species holds two output times.
Files Mt3dProject() {
  std::string name;
  Files model = ModflowFiles(2, name);
  Files files = {{"site.gpr", "MODFLOW " + name + "\nMT3D model.mts\nMT3DSOL model.mts\n"},
                 {"model.mts", "SPC tracer\nREFTIME 0 0 2000 1 1 0 0 0\nUNITS 0 d\nBTN model.btn\n"},
                 {"model.btn", "title 1\ntitle 2\n2 2 2 1\nd m kg\nF F F F F F\n1\n"
                               "0 10\n0 20\n0 100\n0 10\n0 10\n0 0.3\n103 1.0\n0.31 0.32\n0.33 0.34\n"}};
  gmsfix::CardWriter con({false, 4, 1});
  con.i32(1).i32(100).i32(7).i32(110).i32(4).i32(120).i32(1);
  for (double time : {1.0, 2.0}) {
    con.i32(200).flag(0).real(time);
    for (int cell = 0; cell < 8; ++cell) con.real(time * 10 + cell);
  }
  con.i32(210);
  files.push_back({"model001.con", con.str()});
  for (auto& f : model) files.push_back(std::move(f));
  return files;
}

// The MODFLOW model with its porosity in a .ptk file.
Files PtkProject() {
  std::string name;
  Files files = {{"site.gpr", ""}, {"model.ptk", "PTK\nPOROSITY\n0 0.2\n1 1.0\n0.21 0.22\n0.23 0.24\n"}};
  for (auto& f : ModflowFiles(2, name)) files.push_back(std::move(f));
  files[0].second = "MODFLOW " + name + "\nPTK model.ptk\n";
  return files;
}

Files FemwaterProject() {
  return {{"fem.gpr", "FEMWSOL model.fws\nDATA v.dat\n"},
          {"model.fws", "GEOM mesh.3dm\n"},
          {"mesh.3dm", kMesh},
          {"v.dat", gmsfix::AsciiFile({gmsfix::SampleVector()}, 4)}};
}

// A TIN, a 2-D grid of nodes and 3-D and 2-D scatter sets, each with a data set of its own id,
// the units from the settings profile.
Files SurfaceProject() {
  return {{"surf.gpr", "STNGS s.ini\nTIN surface.tin\nGRID2D g.2dg\nSCAT3D p.sc3\nSCAT2D p.xy\n"
                       "DATA tin.dat\nDATA grid.dat\nDATA sc3.dat\nDATA sc2.dat\n"},
          {"s.ini", kIni},
          {"surface.tin", "TIN\nBEGT\nTNAM top\nID 3\nVERT 3\n0 0 10\n10 0 20\n0 10 30\nTRI 1\n1 2 3\nENDT\n"},
          {"g.2dg", "GRID2D\nIJ -y\nORIGIN 100 200 0\nROTZ 90\nDIM 2 2\n0\n10\n0\n5\n"},
          {"p.sc3", "SCAT3D\nBEGSET\nNAME \"North Field\"\nID 7\nIXYZ 2\n1 1 2 3\n2 4 5 6\nENDSET\n"},
          {"p.xy", "SCAT2D\nBEGSET\nNAME North\nID 4\nIXY 2\n1 0 0\n2 1 1\nENDSET\n"},
          {"tin.dat", gmsfix::AsciiFile({Scalar("tin height", 3, {1, 2, 3})}, 1)},
          {"grid.dat", gmsfix::AsciiFile({Scalar("grid head", 0, {1, 2, 3, 4})}, 4)},
          {"sc3.dat", gmsfix::AsciiFile({Scalar("conc", 7, {0.5, 1.5})}, 8)},
          {"sc2.dat", gmsfix::AsciiFile({Scalar("level", 4, {3, 4})}, 5)}};
}

// A cell-centred 2-D grid of 2 by 2 cells, one inactive, with its data set.
Files CellGridProject() {
  return {{"cells.gpr", "GRID2D c.2dg\nDATA grid.dat\nSTNGS s.ini\n"},
          {"c.2dg", "GRID2D\nTYPE 1\nIJ -y\nORIGIN 5 5 0\nROTZ 30\nDIM 3 3\n0\n10\n20\n0\n10\n20\nACTIVE\n1 1 0 1\n"},
          {"grid.dat", gmsfix::AsciiFile({Scalar("cell head", 0, {1, 2, 3, 4})}, 4)},
          {"s.ini", kIni}};
}

Files BoreholeProject() {
  return {{"bore.gpr", "MAT site.mat\nBHOLE site.bor\n"},
          {"site.mat", "MAT\nMN 1 \"fine sand\"\nMN 2 clay\n"},
          {"site.bor", "BOR\nBEGH\nNAME \"well one\"\nCONT 3\n1 2 30 1\n1 2 20 2\n1 2 10 2\n"
                       "BEGH\nNAME w2\nCONT 2\n5 6 7 1\n5 6 1 2\n"}};
}

// "" when the file written holds the text, else what it holds.
std::string Holds(const std::string& name, std::string_view text) {
  return fuzzbundle::FileHolds(fuzzbundle::TargetFolder().dir, name, text);
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  // Road bytes: 0 a project (0x80 compressed, 0x40 in subfolders, 0x20 cropped), 1 and 2 a
  // geology file.
  return {Pack(0, ModflowProject()),   Pack(0, Mt3dProject()),       Pack(0x40, PtkProject()),
          Pack(0, FemwaterProject()),  Pack(0x80, SurfaceProject()), Pack(0x20, SurfaceProject()),
          Pack(0x40, CellGridProject()),
          Pack(0x40, BoreholeProject()), Pack(1, {{"in.geo", kGeology}}), Pack(2, {{"in.geo", kGeology}}),
          Pack(1, {{"in.geo", "title\nElevation a b\n4 2 1 0\n0 0 5 1 W\n"}})};
}

std::vector<fuzzbundle::Road> Roads() {
  return {
      {"MODFLOW text project", Pack(0, ModflowProject()), [] { return TargetWrote({"mod_model_3_000.eff"}); }},
      {"MT3D solution", Pack(0, Mt3dProject()),
       [] {
         const std::string missing = TargetWrote({"mt3d_site.tcf", "mt3d_model_1_000000.eff", "mt3d_model_2_000000.eff"});
         return !missing.empty() ? missing : Holds("mod_model.por", "0.34");
       }},
      {"porosity of a .ptk file", Pack(0, PtkProject()), [] { return Holds("mod_model.por", "0.24"); }},
      {"FEMWATER solution", Pack(0, FemwaterProject()), [] { return TargetWrote({"FEM_fem.eff"}); }},
      {"surfaces and scatter sets", Pack(0, SurfaceProject()),
       [] {
         return TargetWrote({"top_tin_height.gmf", "2dg_g.eff", "2dg_grid_head.gmf", "3ds_north_field.csv",
                       "2ds_north_level.gmf"});
       }},
      {"cell-centred grid", Pack(0, CellGridProject()), [] { return TargetWrote({"2dg_c.eff", "2dg_cell_head.gmf"}); }},
      {"boreholes", Pack(0, BoreholeProject()), [] { return Holds("bor_site.pgf", "fine_sand"); }},
      {"geology to surfaces", Pack(1, {{"in.geo", kGeology}}), [] { return TargetWrote({"out.gmf"}); }},
      {"geology to pre-geology", Pack(2, {{"in.geo", kGeology}}), [] { return TargetWrote({"out.pgf"}); }},
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

bool FuzzRoadsAlive() { return fuzzbundle::RoadsAlive(Roads(), &LLVMFuzzerTestOneInput); }
