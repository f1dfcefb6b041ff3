// Seeds of the HDF5 target: GMS HDF5 projects from the fixture writers (the HDF5 project
// generator and the GMS MODFLOW model writer with HDF5 arrays), their HDF5 files in text form.
#include <string>
#include <vector>

#include "fuzz/common/Bundle.h"
#include "tools/hdf5/gms_project.h"
#include "tools/hdf5/h5_spec.h"
#include "fuzz/common/ModflowSeed.h"

namespace {

// The folder's files with the project first and every HDF5 file in its text form.
fuzzbundle::Files Gather(const fuzzbundle::Scratch& dir, const std::string& project) {
  fuzzbundle::Files files;
  for (auto& [name, bytes] : fuzzbundle::ReadFolder(dir.dir)) {
    const std::string spec = h5fix::DumpSpec(dir / name);
    files.push_back({name, spec.empty() ? bytes : spec});
    if (dir / name == project) std::swap(files.front(), files.back());
  }
  return files;
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  using h5fix::GmsDamage;
  for (GmsDamage damage : {GmsDamage::kNone, GmsDamage::kListVariableLength, GmsDamage::kTopAsFloat32,
                           GmsDamage::kStatusAsInt16, GmsDamage::kTopShort}) {
    fuzzbundle::Scratch dir;
    h5fix::GmsProject project;
    project.folder = dir.dir;
    project.damage = damage;
    const std::string path = h5fix::WriteGmsProject(project);
    if (path.empty()) continue;
    const fuzzbundle::Files files = Gather(dir, path);
    seeds.push_back(fuzzbundle::Pack(damage == GmsDamage::kNone ? 1 : 0, files));
    if (damage == GmsDamage::kNone) seeds.push_back(fuzzbundle::Pack(0, files));
  }
  {
    fuzzbundle::Scratch dir;
    const std::string superfile =
        fuzzbundle::WriteSmallModflowModel(dir.dir, 2, {{1.0, 1}}, oxu::fixtures::ModflowArrays::kHdf5);
    const std::string project = dir / "site.gpr";
    if (!superfile.empty() &&
        oxu::fixtures::WriteModflowHdf5Project(project, {superfile.substr(superfile.rfind('/') + 1)}))
      seeds.push_back(fuzzbundle::Pack(0, Gather(dir, project)));
  }
  return seeds;
}
