// Seeds of the HDF5 target: GMS HDF5 projects from the fixture writers (the HDF5 project
// generator, with and without MT3D species, the GMS MODFLOW model writer with HDF5 arrays, and a
// project holding a grid, scatter sets, a TIN, boreholes, materials and units), their HDF5 files
// in text form. The check runs the sound seeds through each road and looks for what each must do.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/common/Bundle.h"
#include "fuzz/common/ModflowSeed.h"
#include "fuzz/hdf5/hdf5_roads.h"
#include "tools/ModflowBinaryFixtures.h"
#include "tools/hdf5/gms_project.h"
#include "tools/hdf5/h5_fixture.h"
#include "tools/hdf5/h5_text.h"

namespace {

// The folder's files (those of subfolders named "<folder>--<name>") with the project first and
// every HDF5 file in its text form.
fuzzbundle::Files Gather(const fuzzbundle::Scratch& dir, const std::string& project) {
  fuzzbundle::Files files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.dir)) {
    if (!e.is_regular_file()) continue;
    const std::string path = e.path().string();
    std::string name = path.substr(dir.dir.size() + 1);
    if (name.find('/') != std::string::npos) name.replace(name.find('/'), 1, "--");
    const std::string text = h5fix::DumpH5Text(path);
    files.push_back({name, text.empty() ? fuzzbundle::ReadFile(path) : text});
    if (path == project) std::swap(files.front(), files.back());
  }
  return files;
}

// A concentration file of the generated grid: two steps of every cell.
std::string ConcentrationFile(int species) {
  oxu::fixtures::BinaryWriter w(false, false);
  const int cells = h5fix::kGmsLayers * h5fix::kGmsRows * h5fix::kGmsCols;
  for (int card : {3000, 100, 1, 110, 4, 120, 1, 130, 170, cells, 180, cells, 190}) w.put_int(card);
  w.put_label("concentration", 40);
  for (int step = 1; step <= 2; ++step) {
    w.put_int(200);
    const unsigned char statuses = step == 1;
    w.put(&statuses, 1);
    w.put_float(1.5f * static_cast<float>(step));
    for (int n = 0; statuses && n < cells; ++n) w.put(&statuses, 1);
    for (int n = 0; n < cells; ++n) w.put_float(static_cast<float>(1000 * species + 100 * step + n));
  }
  w.put_int(210);
  return w.str();
}

// A project of the builders the project converter runs on its own groups.
bool WriteBuildersProject(const std::string& path) {
  h5fix::File f(path);
  f.strings("Ini/Names", {"Units", "Length Units", "Concentration Units"}).strings("Ini/Values", {"", "m", "ppm"});
  f.ints("Material/Id", {0, 4, 5}).strings("Material/Name", {"", "sand", "clay"}, 16);
  f.doubles("2DGridModule/2DGrid/CoordsI", {0, 10, 20}).doubles("2DGridModule/2DGrid/CoordsJ", {0, 5});
  f.doubles("2DGridModule/2DGrid/Datasets/A/Values", {1, 2, 3, 4, 5, 6});
  f.strings("2DGridModule/2DGrid/Datasets/Guid", {"x"});
  for (const char* module : {"2DScatterModule", "3DScatterModule"}) {
    const std::string s = std::string(module) + "/wells/";
    f.strings(s + "PROPERTIES/Name", {"Wells"});
    f.doubles(s + "Nodes/NodeLocs", {1, 2, 3, 4, 5, 6}, {2, 3});
    f.numbers(s + "Datasets/c c/Values", {0.25, 0.5}, h5fix::Stored::kF32);
    f.strings(s + "Datasets/Guid", {"g"});
  }
  f.strings("TINModule/tin 1/PROPERTIES/Name", {"T"}, 64);
  f.doubles("TINModule/tin 1/Nodes/NodeLocs", {0, 0, 1, 10, 0, 2, 0, 10, 3}, {3, 3});
  f.ints("TINModule/tin 1/Elements/Nodeids", {1, 2, 3});
  f.numbers("TINModule/tin 1/Datasets/head/Values", {7, 8, 9, 70, 80, 90}, h5fix::Stored::kF32, {2, 3});
  f.strings("TINModule/tin 1/Datasets/Guid", {"g"});
  f.doubles("BoreholeModule/X Locations", {1, 2, 3}).doubles("BoreholeModule/Y Locations", {4, 5, 6});
  f.doubles("BoreholeModule/Z Locations", {7, 8, 9}).ints("BoreholeModule/Material", {4, 5, 4});
  f.ints("BoreholeModule/Number of Contacts", {2, 1}).strings("BoreholeModule/Name", {"bh 1", "bh 2"}, 16);
  f.attr_numbers("TINModule/tin 1", "Version", {1, 2}, h5fix::Stored::kI32);
  f.attr_string("TINModule/tin 1", "Made by", "fixture");
  f.attr_string("/", "File Type", "GMS", true);
  return f.ok();
}

enum class Seed { kGms, kGmsDamaged, kSpecies, kModflow, kBuilders };

// The files of a seed project written into the folder.
fuzzbundle::Files WriteSeed(Seed seed, const fuzzbundle::Scratch& dir,
                            h5fix::GmsDamage damage = h5fix::GmsDamage::kNone) {
  if (seed == Seed::kModflow) {
    const std::string superfile =
        fuzzbundle::WriteSmallModflowModel(dir.dir, 2, {{1.0, 1}}, oxu::fixtures::ModflowArrays::kHdf5);
    const std::string project = dir / "site.gpr";
    if (superfile.empty() ||
        !oxu::fixtures::WriteModflowHdf5Project(project, {superfile.substr(superfile.rfind('/') + 1)}))
      return {};
    return Gather(dir, project);
  }
  if (seed == Seed::kBuilders)
    return WriteBuildersProject(dir / "site.gpr") ? Gather(dir, dir / "site.gpr") : fuzzbundle::Files{};
  h5fix::GmsProject project;
  project.folder = dir.dir;
  project.damage = damage;
  if (seed == Seed::kSpecies) project.file_list = {"site.mfs", "site.mts"};
  const std::string path = h5fix::WriteGmsProject(project);
  if (path.empty()) return {};
  if (seed == Seed::kSpecies) {
    fuzzbundle::WriteFile(dir / "site.mts", "SPC Benzene\nSPC Toluene\nUNITS d d\n");
    std::filesystem::create_directory(dir / "site_MT3DMS");
    for (int k = 1; k <= 2; ++k)
      fuzzbundle::WriteFile(dir / ("site_MT3DMS/site00" + std::to_string(k) + ".con"), ConcentrationFile(k));
  }
  return Gather(dir, path);
}

std::string Input(Seed seed, unsigned char road, h5fix::GmsDamage damage = h5fix::GmsDamage::kNone) {
  fuzzbundle::Scratch dir;
  const fuzzbundle::Files files = WriteSeed(seed, dir, damage);
  return files.empty() ? "" : fuzzbundle::Pack(road, files);
}

}  // namespace

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  using h5fix::GmsDamage;
  for (GmsDamage damage : {GmsDamage::kNone, GmsDamage::kListVariableLength, GmsDamage::kTopAsFloat32,
                           GmsDamage::kStatusAsInt16, GmsDamage::kTopShort})
    seeds.push_back(Input(Seed::kGms, 1, damage));
  seeds.push_back(Input(Seed::kSpecies, 1));
  seeds.push_back(Input(Seed::kModflow, 0));
  seeds.push_back(Input(Seed::kBuilders, 0));
  seeds.push_back(Input(Seed::kBuilders, 0xc0));
  seeds.push_back(Input(Seed::kBuilders, 2));
  std::erase(seeds, "");
  return seeds;
}

// Each road run over a sound seed in a folder of its own: the files it must write, or the reads
// it must make.
bool FuzzRoadsAlive() {
  struct Road {
    const char* what;
    Seed seed;
    unsigned char road;
    std::vector<std::string> written;  // files that must be there afterwards, not empty
  };
  const Road roads[] = {
      // Heads and budget.
      {"the HDF5 converter class over a GMS project", Seed::kGms, 1,
       {"modflow/mod_site.tcf", "modflow/mod_site_1_000.eff", "modflow/flow_data.dwr"}},
      {"the HDF5 converter class over a GMS project with species", Seed::kSpecies, 1, {"mt3d/mt3d_site.tcf"}},
      {"the project converter over a MODFLOW HDF5 project", Seed::kModflow, 0,
       {"out.dir/mod_model.tcf", "out.dir/mod_model_1_000.eff"}},
      {"the project converter's builders", Seed::kBuilders, 0,
       {"out.dir/2dg_a.gmf", "out.dir/2ds_wells_c_c.gmf", "out.dir/3ds_wells.csv", "out.dir/tin_t_head.gmf",
        "out.dir/bor.pgf"}},
      {"the HDF5 readers", Seed::kBuilders, 2, {}},
  };
  bool alive = true;
  for (const Road& road : roads) {
    const std::string input = Input(road.seed, road.road);
    fuzzbundle::Scratch scratch;
    const int read = hdf5fuzz::RunInput(scratch, reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    bool ok = !input.empty() && (road.road != 2 || read >= 40);
    for (const std::string& name : road.written) {
      std::error_code ec;
      ok = ok && std::filesystem::is_regular_file(scratch / name, ec) && std::filesystem::file_size(scratch / name, ec) > 0;
    }
    if (!ok) {
      std::fprintf(stderr, "dead road: %s (%d reads; written: %s)\n", road.what, read,
                   fuzzbundle::FileNames(scratch.dir).c_str());
      alive = false;
    }
  }
  return alive;
}
