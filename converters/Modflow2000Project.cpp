// The project pass of MODFLOW2000_Converter: the name file with every file it lists, the
// discretisation and basic packages, the first passes over the budget (or flow-transport link)
// file and the head file, and the MT3D concentration files named after the project.
#include <strings.h>
#include <sys/stat.h>

#include <string>

#include "converters/ModelPath.h"
#include "converters/ModflowLimits.h"
#include "converters/ProjectConverters.h"

namespace {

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
  const std::string logPath = oxu::FolderOf(project_file.DiskPath()) + "/conversion_log.txt";
  log_file = std::fopen(logPath.c_str(), "w");
  std::printf("printed to [%s]\n", logPath.c_str());

  parseNAM();
  parseDIS();
  parseBA6();
  parsePOR();

  scan_result_files(budget_unit == -1 ? nullptr : unit_stream(budget_unit));
  if (out_mt3d) open_concentration_files();

  if (log_file != nullptr) std::fclose(log_file);
  log_file = nullptr;
}

void MODFLOW2000_Converter::parseNAM() {
  std::printf("MODFLOW2000_Converter parseNAM\t\t\t\t\t\t\t\t\t\t\r");
  long long longest = 0;  // the longest "hds" file so far
  read_name_file([&](const String& type, int unit, const String& name, const SkFile& path) {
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
  });
}
