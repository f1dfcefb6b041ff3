// The project pass of MODFLOW2000_Converter: the name file with every file it lists, the
// discretisation and basic packages, the first passes over the budget (or flow-transport link)
// file and the head file, and the MT3D concentration files named after the project.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "converters/ModelPath.h"
#include "converters/modflow/ModflowLimits.h"
#include "converters/ProjectConverters.h"
#include "converters/Reporter.h"
#include "converters/modflow/ResultFileKind.h"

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

  log_directory = oxu::DiskFolder(project_file);
  // The log lies beside the project as it is on disk.
  const std::string logPath = oxu::FolderOf(project_file.DiskPath()) + "/conversion_log.txt";
  log_file = std::fopen(logPath.c_str(), "w");
  if (log_file != nullptr) std::printf("printed to [%s]\n", logPath.c_str());
  else
    oxu::Reporter::console().error("MODFLOW2000_Converter : cannot create the conversion log [%s]: %s\n",
                                   logPath.c_str(), std::strerror(errno));

  auto close_log = [this] {
    if (log_file != nullptr) std::fclose(log_file);
    log_file = nullptr;
  };
  parseNAM();
  // An unstructured grid has no rows and columns to write.
  if (dis_unit == -1 && !disu_file.empty()) {
    oxu::Reporter::console().error(
        "MODFLOW2000_Converter : the name file [%s] gives an unstructured grid (DISU [%s]), which is not read: only "
        "a structured grid (DIS) is converted.\n",
        nam_file.DiskPath(), disu_file.c_str());
    nothing_to_convert = true;
    close_log();
    return;
  }
  parseDIS();
  parseBA6();
  // Without its basic package the model has no cell status: nothing is written, as on every road
  // (said by parseBA6).
  if (bas_unit == -1 || unit_stream(bas_unit) == nullptr) {
    nothing_to_convert = true;
    close_log();
    return;
  }
  read_flow_package_terms();
  parsePOR();

  FILE* budget = budget_unit == -1 ? nullptr : unit_stream(budget_unit);
  scan_result_files(budget);
  // Without a budget file there are no face flows: no column is written for them, as on the plain
  // road (a budget or link file that could not be opened was said as the name file was read).
  if (budget == nullptr) {
    if (out_ccf_cells && budget_ranks.empty() && !link_listed)
      oxu::Reporter::console().status(
          "MODFLOW2000_Converter : the name file [%s] lists no budget file; no face "
          "flows are written.\n",
          nam_file.DiskPath());
    out_ccf_cells = false;
    out_flow_data = false;
  }
  if (out_mt3d) find_concentration_files();
  // The time steps come from the head file: without one, or without a step in it, there is
  // nothing to write.
  if (head_unit == -1) {
    report_no_head_file("MODFLOW2000_Converter :");
    nothing_to_convert = true;
  } else if (unit_stream(head_unit) == nullptr) {
    // The head file that could not be opened was told with its name as the name file was read.
    std::printf("MODFLOW2000_Converter : no time step is written.\n");
    nothing_to_convert = true;
  } else if (std::none_of(step_times.data, step_times.data + std::max(0, step_times.count()),
                          [](double t) { return t != -1.0; })) {
    oxu::Reporter::console().error("MODFLOW2000_Converter : the head file [%s] holds no time step to write.\n",
                                   unit_name(head_unit).c_str());
    nothing_to_convert = true;
  }

  close_log();
}

void MODFLOW2000_Converter::parseNAM() {
  std::printf("MODFLOW2000_Converter parseNAM\t\t\t\t\t\t\t\t\t\t\r");
  long long longest = 0;  // the longest head file competing by length so far
  int head_rank = -1;     // how the head file taken so far was told
  read_name_file([&](const String& type, int unit, const String& name, const SkFile& path) {
    // Messages name the file as the name file spells it (as it is on disk when it is there).
    const char* full = path.DiskPath();
    // A package the conversion reads that cannot be opened is an error; any other file is only
    // noted (a list file the model has not written yet, say).
    std::string why;  // what keeps the file from being read as a model file
    auto open = [&](bool binary, const char* message, bool read) {
      if (set_unit_stream(unit, oxu::OpenModelFile(path, binary, &why))) return;
      // A file that is there but no regular file (a pipe, a device, a folder) is said for any package.
      if (read || !why.empty()) oxu::Reporter::console().error(message, full, oxu::CauseText(why, full).c_str());
      else std::printf(message, full, oxu::ReasonText(why).c_str());
    };
    if (strcasecmp(type.c_str(), "BAS6") == 0) {
      report_second_result_file("BAS6", bas_unit, unit, true);  // the last one listed is read
      bas_unit = unit;
      open(false, "Error opening [%s]%s, BA6 data not used.\n", true);
    } else if (strcasecmp(type.c_str(), "DIS") == 0) {
      report_second_result_file("DIS", dis_unit, unit, true);  // the last one listed is read
      dis_unit = unit;
      open(false, "Error opening [%s]%s, DIS data not used.\n", true);
    } else if (strcasecmp(type.c_str(), "DISU") == 0) {
      disu_file = full;
      open(false, "Error opening [%s]%s, DISU data not used.\n", false);
    } else if (read_link_line(type, unit, name, path)) {
      // The link file, or the LMT package that names it.
    } else if (strcasecmp(type.c_str(), "DATA(BINARY)") == 0) {
      FILE* stream = oxu::OpenModelFile(path, true, &why);
      const oxu::ResultFileGuess kind = oxu::ClassifyResultFile(name, stream);
      const int dot = name.ReverseFind('.');
      // A "hed" file always takes the head unit; other head files compete by length, the
      // longest winning and the first among equal lengths. A file told by a surer way (a
      // lower-case extension before any case, any extension before the first record) wins.
      const bool hed = dot >= 0 && strcasecmp(name.Mid(dot + 1, name.GetLength()).c_str(), "hed") == 0;
      // A head file that cannot be opened never takes the place of one that can.
      const bool opened_head = head_unit != -1 && unit_stream(head_unit) != nullptr;
      if (kind.kind == oxu::ResultKind::Link) {
        take_link_file(unit, stream, full, why);
      } else if (kind.kind == oxu::ResultKind::Head && stream == nullptr && opened_head) {
        oxu::Reporter::console().error("Error opening [%s]%s, head data not used.\n", full,
                                       oxu::ReasonText(why).c_str());
      } else if (kind.kind == oxu::ResultKind::Head && kind.rank >= head_rank) {
        const long long length = file_length(stream);
        if (kind.rank > head_rank || hed || head_unit == -1 || (stream != nullptr && length > longest)) {
          report_second_result_file("head", head_unit, unit, true);
          head_unit = unit;
          head_rank = kind.rank;
          if (!set_unit_stream(unit, stream))
            oxu::Reporter::console().error("Error opening [%s]%s, head data not used.\n", full,
                                           oxu::CauseText(why, full).c_str());
          if (!hed) longest = length;
        } else {
          report_second_result_file("head", head_unit, unit, false);
          if (stream != nullptr) std::fclose(stream);
        }
      } else if (kind.kind == oxu::ResultKind::Budget) {
        take_budget_file(unit, kind.rank, stream, full, why);
      } else {
        if (kind.kind == oxu::ResultKind::Head) report_second_result_file("head", head_unit, unit, false);
        report_skipped_result_file(kind, full);
        if (!set_unit_stream(unit, stream))
          std::printf("Error opening [%s]%s, data not used.\n", full, oxu::ReasonText(why).c_str());
      }
    } else {
      // The flow package: its HDRY and layer types tell dry cells from confined heads, so one that
      // cannot be opened is told.
      bool flow_package = false;
      for (const char* flow : {"BCF6", "LPF", "UPW"})
        if (strcasecmp(type.c_str(), flow) == 0) {
          report_second_result_file("flow package", flow_unit, unit, true);
          flow_unit = unit, flow_type = flow, flow_package = true;
        }
      note_formatted_head_file(type, name, path);
      if (flow_package) open(false, "Error opening [%s]%s, flow package data not used.\n", true);
      else open(false, "Error opening [%s]%s, data not used.\n", false);
    }
  });
  finish_link_file();
}
