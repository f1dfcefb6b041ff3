// Test helper: generated GMS projects and a whole conversion of one, its output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "converters/Converter.h"
#include "converters/ConverterFactory.h"
#include "foundation/TempDir.h"
#include "tools/hdf5/gms_project.h"

namespace gmsrun {

inline h5fix::GmsProject project_in(const TempDir& dir) {
  h5fix::GmsProject p;
  p.folder = dir.path();
  return p;
}

//                        elev geo headN ccf top bot mat por headC flow mt3d
inline int kAll[] = {0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0};

// Runs the converter on the project file with the output flags; what it printed.
inline std::string convert(ConverterFactory& f, const std::string& project, int* flags = kAll) {
  SkFile file(project.c_str());
  testing::internal::CaptureStdout();
  Converter().create_converter(f, file, 0, nullptr, false, flags, false, 0, 0, 0, 0);
  return testing::internal::GetCapturedStdout();
}

}  // namespace gmsrun
