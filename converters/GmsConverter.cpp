// GMS_Converter: the project reader of a GMS text project and its superfile, name-file,
// discretisation and basic package steps.
#include <cstdio>

#include "converters/ModelPath.h"
#include "converters/Reporter.h"
#include "converters/GmsModel.h"
#include "converters/ProjectConverters.h"

// Runs the reading steps of one project in a fixed order, handing the converter itself to the
// shared readers. A project file whose extension is not exactly mfs is reported and nothing is
// read. Otherwise the project file doubles as the superfile, and the result files are opened only
// after the steps for the model's own files.
void GMS_Converter::parsePROJECT() {
  std::printf("GMS_Converter parsePROJECT\t\t\t\t\t\t\t\t\t\t\t\r");
  if (project_file.GetFileExtension() != "mfs") {
    oxu::Reporter::console().error("Invalid project name [%s] detected for GMS converter, please select a *.mfs file\n",
                                   oxu::BaseName(project_file.DiskPath()).c_str());
    return;
  }
  mfs_file = project_file;
  parseMFS();
  parseMFN();
  parseDIS();
  parseBA6();
  parsePOR();

  // On failure the flag is set and the scan of the budget unit's file is skipped, though the steps
  // above have already run.
  if (!oxu::gms::OpenResultFiles(*this)) {
    nothing_to_convert = true;
    return;
  }
  scan_result_files(unit_files.data[budget_unit]);
}

void GMS_Converter::parseMFS() {
  std::printf("GMS_Converter parseMFS\t\t\t\t\t\t\t\t\t\t\t\t\r");
  oxu::gms::ReadModelSuperfile(*this);
}

void GMS_Converter::parseMFN() {
  std::printf("GMS_Converter parseMFN\t\t\t\t\t\t\t\t\t\t\t\t\r");
  oxu::gms::ReadModelNameFile(*this);
}

void GMS_Converter::parseDIS() {
  std::printf("GMS_Converter parseDIS\n");
  oxu::gms::ReadModelDis(*this, oxu::gms::GridRules{}, true);
}

void GMS_Converter::parseBA6() {
  std::printf("GMS_Converter parseBA6\n");
  oxu::gms::ReadModelBas6(*this, oxu::gms::GridRules{});
}
