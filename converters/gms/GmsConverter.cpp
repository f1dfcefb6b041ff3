// GMS_Converter: the project reader of a GMS text project and its superfile, name-file,
// discretisation and basic package steps.
#include <cstdio>

#include "converters/ModelPath.h"
#include "converters/Reporter.h"
#include "converters/gms/GmsModel.h"
#include "converters/ProjectConverters.h"

void GMS_Converter::parsePROJECT() {
  std::printf("GMS_Converter parsePROJECT\t\t\t\t\t\t\t\t\t\t\t\r");
  if (project_file.GetFileExtension() != "mfs") {
    oxu::Reporter::console().error("Invalid project name [%s] detected for GMS converter, please select a *.mfs file\n",
                                   oxu::BaseName(project_file.DiskPath()).c_str());
    return;
  }
  mfs_file = project_file;
  // A model file that cannot be read is said, and nothing is converted: no grid, or no cells.
  model_unread_ = false;
  parseMFS();
  if (!model_unread_) parseMFN();
  if (!model_unread_) {
    parseDIS();
    parseBA6();
  }
  if (model_unread_) {
    nothing_to_convert = true;
    return;
  }
  parsePOR();

  if (!oxu::gms::OpenResultFiles(*this)) {
    nothing_to_convert = true;
    return;
  }
  scan_result_files(unit_files.data[budget_unit]);
}

void GMS_Converter::parseMFS() {
  std::printf("GMS_Converter parseMFS\t\t\t\t\t\t\t\t\t\t\t\t\r");
  if (!oxu::gms::ReadModelSuperfile(*this)) model_unread_ = true;
}

void GMS_Converter::parseMFN() {
  std::printf("GMS_Converter parseMFN\t\t\t\t\t\t\t\t\t\t\t\t\r");
  if (!oxu::gms::ReadModelNameFile(*this)) model_unread_ = true;
}

void GMS_Converter::parseDIS() {
  std::printf("GMS_Converter parseDIS\n");
  if (!oxu::gms::ReadModelDis(*this, oxu::gms::GridRules{}, true)) model_unread_ = true;
}

void GMS_Converter::parseBA6() {
  std::printf("GMS_Converter parseBA6\n");
  if (!oxu::gms::ReadModelBas6(*this, oxu::gms::GridRules{})) model_unread_ = true;
}
