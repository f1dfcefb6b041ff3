// The project pass of MODFLOW2000_Converter: the name file with every file it lists, the
// discretisation and basic packages, the first passes over the budget (or flow-transport link)
// file and the head file, and the MT3D concentration files named after the project.
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "converters/BinaryRecords.h"
#include "converters/ModelPath.h"
#include "converters/ModflowLimits.h"
#include "converters/ProjectConverters.h"
#include "foundation/SkFileReader.h"

namespace {

std::string folder_of(const std::string& path) {
  const auto at = path.find_last_of('/');
  if (at == std::string::npos) return ".";
  return at == 0 ? "/" : path.substr(0, at);
}

// The length of an open file, or 0 when it cannot be told.
long long file_length(FILE* f) {
  struct stat st;
  return f != nullptr && ::fstat(::fileno(f), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

}  // namespace

void MODFLOW2000_Converter::parsePOR() { std::printf("MODFLOW2000_Converter parsePOR\t\t\t\t\t\t\t\t\t\t\r"); }

void MODFLOW2000_Converter::parsePROJECT() {
  std::printf("MODFLOW2000_Converter parsePROJECT\t\t\t\t\t\t\t\t\t\r");
  if (project_file.GetFileExtension() == "nam") nam_file = project_file;

  log_directory = project_file.GetDirectoryName();
  // The log lies beside the project as it is on disk.
  const std::string logPath = folder_of(project_file.DiskPath()) + "/conversion_log.txt";
  log_file = std::fopen(logPath.c_str(), "w");
  std::printf("printed to [%s]\n", logPath.c_str());

  parseNAM();
  parseDIS();
  parseBA6();
  parsePOR();

  FILE* budget = budget_unit == -1 ? nullptr : unit_stream(budget_unit);
  if (budget != nullptr) {
    std::fseek(budget, 0, SEEK_SET);
    if (oxu::bin::IsLinkFile(budget)) {
      mt3d_link = 1;
      parseMT3D_CCF_datapos();
    } else {
      parseCCF_datapos();
    }
  }
  parseHED_datapos();
  if (out_mt3d) open_concentration_files();

  if (log_file != nullptr) std::fclose(log_file);
  log_file = nullptr;
}

void MODFLOW2000_Converter::parseNAM() {
  std::printf("MODFLOW2000_Converter parseNAM\t\t\t\t\t\t\t\t\t\t\r");
  if (!nam_file.FileExists()) {
    std::printf("MODFLOW:: No NAM file detected.\n");
    return;
  }
  SkFileReader reader;
  if (!reader.Open(nam_file.DiskPath())) {
    std::printf("MODFLOW:: Error opening NAM file.\n");
    return;
  }
  const String delimiters("\r\n\t ,");
  const String folder = nam_file.GetDirectoryName();
  long long longest = 0;  // the longest "hds" file so far
  while (reader.ReadLine(delimiters, true, true, false) >= 0) {
    if (reader.WordsFound() == 0) continue;
    const String type = reader.GetWord(0);
    const String unitWord = reader.GetWord(1);
    const String name = reader.GetWord(2);
    // A line without a unit number and a file name sets no unit: it would take over another
    // unit's entry.
    char* end = nullptr;
    const double unitValue = unitWord.GetLength() > 0 ? std::strtod(unitWord.c_str(), &end) : -1.0;
    if (reader.WordsFound() < 3 || unitWord.GetLength() == 0 || *end != '\0' || !(unitValue >= 0.0) ||
        unitValue >= oxu::kMaxUnitNumber + 1.0) {
      std::printf("MODFLOW:: Name file line %d [%s] names no unit 0 to %d and a file; line skipped.\n",
                  reader.CurrentLineNumber(), reader.CurrentLine().c_str(), oxu::kMaxUnitNumber);
      continue;
    }
    const int unit = static_cast<int>(unitValue);
    const SkFile path = oxu::ResolveModelPath(folder, name.c_str());
    const String fullPath = path.GetFilePath();
    const char* full = fullPath.c_str();
    auto open = [&](bool binary, const char* message) {
      if (!set_unit_stream(unit, oxu::OpenModelFile(path, binary))) std::printf(message, full);
    };
    if (strcasecmp(type.c_str(), "BAS6") == 0) {
      bas_unit = unit;
      open(false, "Error opening [%s], BA6 data not used.\n");
    } else if (strcasecmp(type.c_str(), "DIS") == 0) {
      dis_unit = unit;
      open(false, "Error opening [%s], DIS data not used.\n");
    } else if (strcasecmp(type.c_str(), "DATA(BINARY)") == 0) {
      const int dot = name.ReverseFind('.');
      const String extension = dot < 0 ? name : name.Mid(dot + 1, name.GetLength());
      if (extension == "hds") {
        if (head_unit == -1) {
          head_unit = unit;
          open(true, "Error opening [%s], head data not used.\n");
          longest = file_length(unit_stream(unit));
        } else {
          // The longest head file wins; among equal lengths the first.
          FILE* stream = oxu::OpenModelFile(path, true);
          const long long length = file_length(stream);
          if (stream != nullptr && length > longest) {
            head_unit = unit;
            set_unit_stream(unit, stream);
            longest = length;
          } else if (stream != nullptr) {
            std::fclose(stream);
          }
        }
      } else if (extension == "hed") {
        head_unit = unit;
        open(true, "Error opening [%s], head data not used.\n");
      } else if (extension == "cbb" || extension == "bud") {
        budget_unit = unit;
        open(true, "Error opening [%s], cell by cell flow data not used.\n");
      } else {
        open(true, "Error opening [%s], data not used.\n");
      }
    } else {
      open(false, "Error opening [%s], data not used.\n");
    }
  }
  reader.Close();
}
