// GMS_Converter: the project reader of a GMS text project and its superfile, name-file,
// discretisation and basic package steps.
#include <strings.h>

#include <cstdio>

#include "converters/BinaryRecords.h"
#include "converters/GmsModel.h"
#include "converters/ModelPath.h"
#include "converters/ProjectConverters.h"

void GMS_Converter::parsePROJECT() {
  std::printf("GMS_Converter parsePROJECT\t\t\t\t\t\t\t\t\t\t\t\r");
  if (project_file.GetFileExtension() != "mfs") {
    std::printf("Invalid project name [%s] detected for GMS converter, please select a *.mfs file\n",
                project_file.GetFileName().c_str());
    return;
  }
  mfs_file = project_file;
  parseMFS();
  parseMFN();
  parseDIS();
  parseBA6();
  parsePOR();

  for (int i = 0; i < unit_files.size; ++i) {
    if (unit_files.data[i] != nullptr) std::fclose(unit_files.data[i]);
    unit_files.data[i] = nullptr;
  }
  unit_files.set_size(2, nullptr);
  budget_unit = 0;
  head_unit = 1;
  FILE* budget = oxu::OpenModelFile(ccf_file, true);
  if (budget == nullptr) {
    std::printf("%s file not found\n", ccf_file.GetFilePath().c_str());
    return;
  }
  unit_files.data[budget_unit] = budget;
  // Read-only: the head file is never written, so a write-protected one is as good.
  FILE* heads = oxu::OpenModelFile(hed_file, true);
  if (heads == nullptr) {
    std::printf("%s file not found\n", hed_file.GetFilePath().c_str());
    return;
  }
  unit_files.data[head_unit] = heads;
  if (oxu::bin::IsLinkFile(budget)) {
    mt3d_link = 1;
    parseMT3D_CCF_datapos();
  } else {
    parseCCF_datapos();
  }
  parseHED_datapos();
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
