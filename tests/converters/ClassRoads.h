// Test helper: runs one of the converter classes over a project, as a host program does.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "converters/Converter.h"
#include "converters/ProjectConverters.h"

// The converter class a host picks for its kind of project: a plain MODFLOW name file, a
// MODFLOW-2000 name file, a Visual MODFLOW grid file, a GMS superfile or a GMS HDF5 project.
enum Road { kGeneric, kMf2000, kVmf, kGms, kGmsHdf5 };

// Runs the converter class of `road` over `project` with the given eleven output flags; what it
// printed on standard output.
inline std::string RunClassRoad(Road road, const std::string& project, int* flags) {
  SkFile file(project.c_str());
  testing::internal::CaptureStdout();
  auto run = [&](ConverterFactory& f) { Converter().create_converter(f, file, 0, nullptr, false, flags, false, 0, 0, 0, 0); };
  if (road == kVmf) {
    Visual_MODFLOW_Converter f;
    run(f);
  } else if (road == kMf2000) {
    MODFLOW2000_Converter f;
    run(f);
  } else if (road == kGms) {
    GMS_Converter f;
    run(f);
  } else if (road == kGmsHdf5) {
    GMS_HDF5_Converter f;
    run(f);
  } else {
    ConverterFactory f;
    run(f);
  }
  return testing::internal::GetCapturedStdout();
}
