// Seeds of the project target: text projects of every object kind (the MODFLOW and MT3D ones
// written by the fixture writer of GMS models, with data sets from the data-set fixture writer)
// and geology files.
#include <string>
#include <vector>

#include "fuzz/common/Bundle.h"
#include "tools/project/GmsDataSetFixture.h"
#include "fuzz/common/ModflowSeed.h"

using fuzzbundle::Files;
using fuzzbundle::Pack;

namespace {

const char* const kMesh =
    "MESH3D\n"
    "GN 6 0 0 0\nGN 1 1 0 0\nGN 2 0 1 0\nGN 3 0 0 1\nGN 4 1 0 1\nGN 5 0 1 1\n"
    "GN 7 5 5 0\nGN 8 6 5 0\nGN 9 6 6 0\nGN 10 5 6 0\nGN 11 5.5 5.5 1\n"
    "GE6 1 6 1 2 3 4 5 4\nE5P 2 7 8 9 10 11 7\nEND\n";

const char* const kIni = "; settings\r\n[Units]\r\nLength Units=meters\r\nTime Units=days\r\n"
                         "Concentration Units=mg/L\r\nMass Units=kg\r\n";

}  // namespace

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  // A GMS MODFLOW model with a data set on its grid and a settings profile.
  {
    fuzzbundle::Scratch dir;
    const std::string superfile = fuzzbundle::WriteSmallModflowModel(dir.dir, 2, {{1.0, 1}, {2.0, 2}});
    const std::string name = superfile.substr(superfile.rfind('/') + 1);
    Files files = {{"site.gpr", "MODFLOW " + name + "\nSTNGS site.ini\nDATA heads.dat\n"}, {"site.ini", kIni}};
    for (auto& f : fuzzbundle::ReadFolder(dir.dir)) files.push_back(std::move(f));
    gmsfix::DataSet heads = gmsfix::SampleScalar();
    files.push_back({"heads.dat", gmsfix::BinaryFile({heads}, 7, {})});
    seeds.push_back(Pack(0, files));
  }
  seeds.push_back(Pack(0, {{"fem.gpr", "FEMWSOL model.fws\nDATA v.dat\n"},
                           {"model.fws", "GEOM mesh.3dm\n"},
                           {"mesh.3dm", kMesh},
                           {"v.dat", gmsfix::AsciiFile({gmsfix::SampleVector()}, 4)}}));
  seeds.push_back(Pack(0x80, {{"surf.gpr", "TIN surface.tin\nGRID2D g.2dg\nSCAT3D p.sc3\nSCAT2D p.xy\n"},
                              {"surface.tin", "TIN\nBEGT\nTNAM top\nVERT 3\n0 0 10\n10 0 20\n0 10 30\nTRI 1\n1 2 3\nENDT\n"},
                              {"g.2dg", "GRID2D\nIJ -y\nORIGIN 100 200 0\nROTZ 90\nDIM 2 2\n0\n10\n0\n5\n"},
                              {"p.sc3", "SCAT3D\nBEGSET\nNAME \"North Field\"\nID 7\nIXYZ 2\n1 1 2 3\n2 4 5 6\nENDSET\n"},
                              {"p.xy", "SCAT2D\nBEGSET\nNAME North\nID 4\nIXY 2\n1 0 0\n2 1 1\nENDSET\n"}}));
  seeds.push_back(Pack(0x40, {{"bore.gpr", "MAT site.mat\nBHOLE site.bor\n"},
                              {"site.mat", "MAT\nMN 1 \"fine sand\"\nMN 2 clay\n"},
                              {"site.bor", "BOR\nBEGH\nNAME \"well one\"\nCONT 3\n1 2 30 1\n1 2 20 2\n1 2 10 2\n"
                                           "BEGH\nNAME w2\nCONT 2\n5 6 7 1\n5 6 1 2\n"}}));
  const std::string geology = "title\nDepth top mid base m\n5 3 0 1 2\n1 2 100 10 30 W1\n3 4 100 pinch 30 W2\n"
                              "5 6 100 10 missing W3\n";
  seeds.push_back(Pack(1, {{"in.geo", geology}}));
  seeds.push_back(Pack(2, {{"in.geo", geology}}));
  return seeds;
}
