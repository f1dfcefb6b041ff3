// GMS_HDF5_Converter: the project reader of a GMS HDF5 project (the file list of its first
// MODFLOW model), and its superfile, name-file, discretisation and basic package steps, whose
// arrays may lie in HDF5 files.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "converters/Reporter.h"
#include "converters/gms/GmsModel.h"
#include "converters/gms/Hdf5.h"
#include "converters/ModelPath.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/ProjectConverters.h"

namespace {

// Where the file list of the first MODFLOW model of the first 3-D grid lies.
constexpr const char* kNameFile = "3DGridModule/3DGrid 0/MODFLOW Model 0/Name File";
// Bounds of the file list: entries and bytes per name.
constexpr std::uint64_t kMaxListEntries = 10000;
constexpr std::size_t kMaxNameLength = 4096;

// The file names listed in the project's "Name File" data set; none when the project holds no
// such list (reported when the list is there but unreadable). False (reported, with the
// reason: no HDF5 library to be had, say) when the project cannot be opened.
bool ReadFileList(const SkFile& project, std::vector<std::string>& names) {
  namespace h5 = oxu::h5;
  h5::Handle file;
  std::string why;
  if (!h5::OpenFile(project.DiskPath(), file, why)) {
    oxu::Reporter::console().error("GMS_HDF5_Converter : parsePROJECT - Cannot open the project [%s]: %s\n",
                                   project.DiskPath(), why.c_str());
    return false;
  }
  // A project without the list holds no model; an object of another kind on its path (a data set
  // where a group belongs, say) is damage, told with the list's other damage.
  if (h5::KindAt(file.get(), kNameFile) == h5::Kind::kMissing) return true;
  if (!h5::ReadStrings(file.get(), kNameFile, names, {-1, kMaxListEntries, kMaxNameLength}, why)) {
    oxu::Reporter::console().error("GMS_HDF5_Converter : parsePROJECT - Error reading the model's file list: %s\n",
                                   why.c_str());
    names.clear();
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

oxu::gms::GridRules Hdf5GridRules() {
  oxu::gms::GridRules rules;
  rules.hdf5_arrays = true;
  auto& t = rules.texts;
  t.kind = "GMS_HDF5_Converter";
  t.heading_error = "GMS_HDF5_Converter : Write_File - Error reading translation coordinates! \n%s\n";
  t.column_error = "GMS_HDF5_Converter : Write_File - Error reading column coordinates! \n%s\n";
  t.row_error = "GMS_HDF5_Converter : Write_File - Error reading row coordinates! \n%s\n";
  t.elevation_error = "GMS_HDF5_Converter : Write_File - Error reading cell elevation! \n%s\n";
  t.bas_open_failed = "BA6 File not detected.\n";
  return rules;
}

}  // namespace

void GMS_HDF5_Converter::parsePROJECT() {
  std::printf("GMS_HDF5_Converter parsePROJECT\t\t\t\t\t\t\t\t\t\t\r");
  const String folder = oxu::DiskFolder(project_file);
  std::vector<std::string> entries;
  if (!ReadFileList(project_file, entries)) {
    nothing_to_convert = true;
    return;
  }
  for (const std::string& entry : entries) {
    const std::string name = Lower(entry);
    const String extension = SkFile(name.c_str()).GetFileExtension();
    if (extension == "mfs") {
      mfs_file = oxu::ResolveModelPath(folder, name.c_str());
    } else if (extension == "mfn") {
      std::string superfile = name;
      for (std::size_t at = superfile.find("mfn"); at != std::string::npos; at = superfile.find("mfn", at + 3))
        superfile.replace(at, 3, "mfs");
      mfs_file = oxu::ResolveModelPath(folder, superfile.c_str());
    } else if (extension == "mts") {
      por_file = oxu::ResolveModelPath(folder, name.c_str());
      mts_file = por_file;
    } else if (extension == "ptk") {
      if (!por_file.FileExists()) por_file = oxu::ResolveModelPath(folder, name.c_str());
    }
  }

  grid_unread_ = false;
  // A superfile or name file that cannot be read is said, and nothing is converted.
  parseMFS();
  if (!grid_unread_) parseMFN();
  if (grid_unread_) {
    nothing_to_convert = true;
    return;
  }
  parseDIS();
  parseBA6();
  // A grid whose arrays could not all be read (said by the readers) is not converted.
  if (grid_unread_) {
    nothing_to_convert = true;
    return;
  }
  parsePOR();

  // The time steps come from the head file's scan, which gives the table its shape (stress
  // periods by all time steps); without it the table has that shape all the same, every entry
  // -1.0 (no step).
  if (oxu::StepTableAcceptable(nper, total_steps)) step_times.SetDimensions(nper, total_steps, 1, 1, -1.0);

  if (!oxu::gms::OpenResultFiles(*this)) {
    nothing_to_convert = true;
    return;
  }
  std::printf("opened [%s] hed file\n", hed_file.DiskPath());

  if (out_head_nodes || out_head_cells) parseHED_datapos();
  if (unit_files.data[0] != nullptr && out_ccf_cells) parseCCF_datapos();

  if (out_mt3d) {
    parseMTS();
    conc_data_sets_.reset();  // the readers of files opened before
    for (int i = 0; i < conc_files.size; ++i) {
      if (conc_files.data[i] != nullptr) std::fclose(conc_files.data[i]);
      conc_files.data[i] = nullptr;
    }
    conc_files.set_size(std::max(0, species_count), nullptr);
    conc_paths.assign(static_cast<std::size_t>(conc_files.size), std::string());
    const String title = project_file.GetFileTitle();
    for (int i = 0; i < conc_files.size; ++i) {
      String name;
      name.Format("%s_MT3DMS\\%s00%d.con", title.c_str(), title.c_str(), i + 1);
      const SkFile file = oxu::ResolveModelPath(folder, name.c_str());
      FILE* stream = open_concentration_file(file);
      if (stream == nullptr) break;
      conc_files.data[i] = stream;
      conc_paths[static_cast<std::size_t>(i)] = file.DiskPath();
      unsigned char version[4];
      if (std::fread(version, 1, sizeof version, stream) != sizeof version) {
        oxu::Reporter::console().error("MT3D : Write_File - Invalid Version number in species file [%d]\t\n", i);
        out_mt3d = false;
        break;
      }
    }
  }
}

void GMS_HDF5_Converter::parseMFS() {
  std::printf("GMS_HDF5_Converter parseMFS\t\t\t\t\t\t\t\t\t\t\t\r");
  if (!oxu::gms::ReadModelSuperfile(*this)) grid_unread_ = true;
}

void GMS_HDF5_Converter::parseMFN() {
  std::printf("GMS_HDF5_Converter parseMFN\t\t\t\t\t\t\t\t\t\t\t\r");
  if (!oxu::gms::ReadModelNameFile(*this)) grid_unread_ = true;
}

void GMS_HDF5_Converter::parseDIS() {
  std::printf("GMS_HDF5_Converter parseDIS\t\t\t\t\t\t\t\t\t\t\t\r");
  if (!oxu::gms::ReadModelDis(*this, Hdf5GridRules(), false)) grid_unread_ = true;
}

void GMS_HDF5_Converter::parseBA6() {
  std::printf("GMS_HDF5_Converter parseBA6\t\t\t\t\t\t\t\t\t\t\t\r");
  if (!oxu::gms::ReadModelBas6(*this, Hdf5GridRules())) grid_unread_ = true;
}

// The readers of MODFLOW2000_Converter, on the budget file in entry 0 and the head file in
// entry 1 of unit_files; list entries of a budget record are placed with the record's own NROW
// and NCOL.
ConverterFactory::ResultPass GMS_HDF5_Converter::result_pass(int entry, const char* trace) {
  ResultPass pass;
  pass.file = entry < unit_files.size ? unit_files.data[entry] : nullptr;
  pass.unit = entry;
  pass.trace = trace;
  pass.lists_by_record = true;
  return pass;
}

void GMS_HDF5_Converter::parseHED_datapos() {
  modflow2000_head_scan(result_pass(1, "MODFLOW2000 parseHED_datapos\t\t\t\t\t\t\t\t\r"));
}

void GMS_HDF5_Converter::parseHED_data() {
  modflow2000_head_data(result_pass(1, "MODFLOW2000_Converter parseHED_data\t\t\t\t\t\t\t\t\t\r"));
}

void GMS_HDF5_Converter::parseCCF_datapos() {
  modflow2000_budget_scan(result_pass(0, "MODFLOW2000 parseCCF_datapos\t\t\t\t\t\t\t\t\t\t\t\r"));
}

void GMS_HDF5_Converter::parseCCF_data() {
  modflow2000_budget_data(result_pass(0, "MODFLOW2000 parseCCF\t\t\t\t\t\t\t\t\t\t\t\t\t\r"));
}
