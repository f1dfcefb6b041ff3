// The project reader of Visual_MODFLOW_Converter: the companions of the grid file, found by
// the project's title in its folder; the units and the reference date of the project settings;
// the order of the readers; and the MT3D concentration files of the species.
#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>

#include "converters/InputDamage.h"
#include "converters/ModelPath.h"
#include "converters/modflow/BinaryRecords.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/modflow/ResultFileKind.h"
#include "converters/ProjectConverters.h"
#include "converters/Reporter.h"
#include "converters/ShownText.h"
#include "foundation/CNumber.h"
#include "foundation/SkFileReader.h"

namespace {

// Species files are numbered from 001 to 999.
constexpr int kLastSpeciesNumber = 999;

}  // namespace

void Visual_MODFLOW_Converter::parsePROJECT() {
  std::printf("Visual_MODFLOW_Converter parsePROJECT\t\t\t\t\t\t\t\t\r");
  if (project_file.GetFileExtension() != "vmg") {
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parsePROJECT - [%s] is not a Visual MODFLOW grid file (*.vmg).\n",
        project_file.DiskPath());
    return;
  }
  dis_file = project_file;
  // The companions are named after the grid file as it is on disk (found in any case).
  const std::string grid = project_file.DiskPath();
  const std::string stem = grid.substr(0, grid.size() - 3);
  auto companion = [&](const char* extension) { return SkFile((stem + extension).c_str()); };

  for (int i = 0; i < unit_files.size; ++i) {
    if (unit_files.data[i] != nullptr) std::fclose(unit_files.data[i]);
    unit_files.data[i] = nullptr;
  }
  unit_files.set_size(2, nullptr);
  // Both are only read: write-protected files are as good.
  budget_unit = 0;
  ccf_file = companion("flo");
  std::string flowWhy, headWhy;  // what keeps a file from being read as a model file
  unit_files.data[budget_unit] = ccf_file.FileExists() ? oxu::OpenModelFile(ccf_file, true, &flowWhy) : nullptr;
  // The time steps come from the flow file: without it there is none to write.
  if (unit_files.data[budget_unit] == nullptr) {
    if (flowWhy.empty()) flowWhy = oxu::UnusableCause(ccf_file.DiskPath());
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parsePROJECT - The flow file [%s] is not read: %s; "
        "the model gives no time steps.\n",
        ccf_file.DiskPath(), flowWhy.empty() ? "it cannot be opened" : flowWhy.c_str());
  }
  head_unit = 1;
  hed_file = companion("hds");
  unit_files.data[head_unit] = hed_file.FileExists() ? oxu::OpenModelFile(hed_file, true, &headWhy) : nullptr;
  // An empty head file (or a folder of that name) holds no step either.
  bool empty = false;
  if (FILE* heads = unit_files.data[head_unit]) {
    empty = std::fgetc(heads) == EOF;
    if (empty) {
      std::fclose(heads);
      unit_files.data[head_unit] = nullptr;
    } else {
      std::rewind(heads);
    }
  }
  // The time steps come from the head file: without it there is no step to write.
  if (unit_files.data[head_unit] == nullptr) {
    // A file that is not there is named after the project as the project is spelled.
    const std::string named = hed_file.DiskPath();
    const std::string problem = !hed_file.FileExists() ? "is not there"
                                : !headWhy.empty()     ? "is not read: " + headWhy
                                : empty                ? "is empty"
                                                       : "cannot be opened";
    oxu::Reporter::console().error("Visual_MODFLOW_Converter : parsePROJECT - The head file [%s] %s; no time step is "
                                   "written.\n",
                                   named.c_str(), problem.c_str());
    nothing_to_convert = true;
  }

  const SkFile settings = companion("vmf");
  SkFileReader reader;
  std::string settingsWhy = oxu::NotRegularFile(settings.DiskPath());
  if (!settings.FileExists() || !settingsWhy.empty() || !reader.Open(settings.DiskPath())) {
    if (settingsWhy.empty()) settingsWhy = oxu::UnusableCause(settings.DiskPath());
    oxu::Reporter::console().error("Error opening *.vmf: [%s]: %s\n", settings.DiskPath(),
                                   settingsWhy.empty() ? "it cannot be read" : settingsWhy.c_str());
    return;
  }
  mt3d_ref_time.valid = false;
  read_settings(reader);
  reader.Close();
  if (time_units.GetLength() > 0) time_units_file = settings.DiskPath();
  // Settings without the project line or the time unit (not these settings, or cut short).
  if (!mt3d_ref_time.valid) {
    mt3d_ref_time = {0.0, true};
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parsePROJECT - The settings [%s] give no reference date; it is taken as 0.\n",
        settings.DiskPath());
  }
  if (time_units.GetLength() == 0)
    oxu::Reporter::console().error(
        "Visual_MODFLOW_Converter : parsePROJECT - The settings [%s] give no time unit; times are counted as days.\n",
        settings.DiskPath());

  parseDIS();

  FILE* flows = unit_files.data[budget_unit];
  if (flows != nullptr && !oxu::bin::IsLinkFile(flows)) {
    // A cell-by-cell budget file (compact or full form) of the grid: the time steps then come
    // from the head file alone, and the budget is read at them.
    if (oxu::GridSizeAcceptable(nlay, nrow, ncol) && !oxu::IsBudgetOfGrid(flows, ncol, nrow, nlay)) {
      oxu::Reporter::console().error(
          "Visual_MODFLOW_Converter : parsePROJECT - The flow file [%s] is neither an MT3D flow-transport link file "
          "nor a cell-by-cell budget file of this grid; no flows are written.\n",
          ccf_file.DiskPath());
      out_ccf_cells = out_flow_data = false;
    }
    nper = total_steps = 1;  // grown to the steps of the head file
    parseHED_datapos();
    if (out_ccf_cells || out_flow_data) {
      parseCCF_datapos();
      tell_budget_steps_without_heads();
    }
  } else {
    scan_result_files(flows);
  }
  if (out_mt3d) open_species_files();
}

// The settings are tag lines, read as words: "<Project" with the reference date (an automation
// date) in word 2, and a "<Units>" block whose lines name the quantity in word 2 and its unit
// in word 6. Reading ends at "</Project>", at a line without words, at the end of the file, or
// once both the date and the units are read.
void Visual_MODFLOW_Converter::read_settings(SkFileReader& reader) {
  const String delimiters("\r\n\t ,=");
  bool project_seen = false, units_seen = false;
  while (reader.ReadLine(delimiters, true, true, false) > 0) {
    const String key = reader.GetWord(0);
    if (key == "</Project>") return;
    if (key == "<Project") {
      const String word = reader.GetWord(2);
      double date = 0.0;
      if (oxu::read_number_word(word.c_str(), date) != oxu::NumberWord::kWhole) {
        const std::string path = SkFile(project_file.GetDirectoryName(), project_file.GetFileTitle() + ".vmf").DiskPath();
        damage_in(path).add("not a number", "value '" + oxu::shown_word(word.c_str()) + "' at line " +
                                                std::to_string(reader.CurrentLineNumber()) + " of [" + path +
                                                "] (the reference date) read as " + oxu::shown_number(date));
      }
      mt3d_ref_time = {date, true};
      project_seen = true;
      if (units_seen) return;
    } else if (key == "<Units>") {
      units_seen = true;
      while (reader.GetWord(0) != "</Units>") {
        if (reader.ReadLine(delimiters, true, true, false) <= 0) break;
        const String quantity = reader.GetWord(2);
        if (quantity == "Length") {
          length_units = reader.GetWord(6);
        } else if (quantity == "Time") {
          time_units = reader.GetWord(6);
          mt3d_time_units = time_units;
        }
      }
    }
    if (project_seen && units_seen) return;
  }
}

// Species n lies in "<title>.nnn.ucn" (any case). Every species file there is read under its
// number; a number missing below the highest is told, and so is a folder with none. A file that
// is there but cannot be opened is said and switches the MT3D output off.
void Visual_MODFLOW_Converter::open_species_files() {
  for (int i = 0; i < conc_files.size; ++i) {
    if (conc_files.data[i] != nullptr) std::fclose(conc_files.data[i]);
    conc_files.data[i] = nullptr;
  }
  conc_files.set_size(0, nullptr);
  const String folder = oxu::DiskFolder(project_file);
  // The title as the grid file is named on disk.
  const std::string grid = oxu::BaseName(project_file.DiskPath());
  const std::string title = grid.substr(0, grid.size() - 4);
  // The species files in the folder by number: "<title>." three digits ".ucn".
  std::map<int, std::string> files;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() != title.size() + 8 || strncasecmp(name.c_str(), title.c_str(), title.size()) != 0) continue;
      const char* tail = name.c_str() + title.size();
      if (tail[0] != '.' || strcasecmp(tail + 4, ".ucn") != 0) continue;
      if (!std::isdigit(static_cast<unsigned char>(tail[1])) || !std::isdigit(static_cast<unsigned char>(tail[2])) ||
          !std::isdigit(static_cast<unsigned char>(tail[3])))
        continue;
      const int n = (tail[1] - '0') * 100 + (tail[2] - '0') * 10 + (tail[3] - '0');
      if (n < 1 || n > kLastSpeciesNumber) continue;
      // Of two spellings of one number the first in name order is read.
      auto at = files.find(n);
      if (at == files.end() || name < at->second) files[n] = name;
    }
    ::closedir(dir);
  }
  if (files.empty()) {
    oxu::Reporter::console().error(
        "MT3D : Write_File - Concentration data not found: no file [%s.001.ucn] (nor another [%s.nnn.ucn]) in [%s]\n",
        title.c_str(), title.c_str(), folder.c_str());
    out_mt3d = false;
    return;
  }
  std::string missing;
  int gaps = 0;
  for (int n = 1; n < files.rbegin()->first; ++n) {
    if (files.count(n) != 0) continue;
    if (++gaps <= 6) {
      char name[16];
      std::snprintf(name, sizeof name, ".%03d.ucn", n);
      missing += (gaps > 1 ? ", [" : "[") + title + name + "]";
    }
  }
  if (gaps > 0)
    oxu::Reporter::console().error(
        "MT3D : Write_File - No concentration file of %d species below species %d: %s%s not in [%s]; the other "
        "species are read under their numbers\n",
        gaps, files.rbegin()->first, missing.c_str(), gaps > 6 ? " and more" : "", folder.c_str());
  for (const auto& [n, name] : files) {
    SkFile file;
    file.SetFileAndPath(folder, name.c_str());
    FILE* stream = open_concentration_file(file);
    if (stream == nullptr) {
      continue;
    }
    conc_files[species_count] = stream;
    conc_paths.resize(static_cast<std::size_t>(species_count) + 1);
    conc_paths.back() = file.DiskPath();
    String species;
    species.Format("Species_%d", n - 1);
    species_names.push_back(species);
    ++species_count;
  }
  conc_files.resize(species_count, nullptr);
}
