// Fuzz target over GMS HDF5 projects: the first byte chooses the road (the project converter's
// scan of an HDF5 project with its builders, or the HDF5 converter class), the rest is the files
// (see fuzz/common/Bundle.h), the first of them the project. A file given in the text form of
// tools/hdf5/h5_spec.h is written as the HDF5 file it describes, so that changes reach the
// project's readers of groups, data sets and attributes (and the text files they name) rather
// than the HDF5 library's own checks.
#include <cstdint>
#include <cstdio>

#include "converters/Converter.h"
#include "converters/ProjectConverters.h"
#include "fuzz/common/Bundle.h"
#include "fuzz/common/ProjectRun.h"
#include "tools/hdf5/h5_spec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzbundle::QuietStdout(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzbundle::Scratch scratch;
  const fuzzbundle::Files files = fuzzbundle::Prepare(scratch, data, size);
  if (files.empty()) return 0;
  for (const auto& [name, bytes] : files)
    if (bytes.compare(0, 7, h5fix::kSpecMagic) == 0) h5fix::WriteSpec(bytes, scratch / name);
  if (data[0] % 2 == 0) {
    fuzzbundle::ConvertProject(scratch, files, data[0]);
  } else {
    GMS_HDF5_Converter factory;
    SkFile project((scratch / files.front().first).c_str());
    int flags[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    Converter().create_converter(factory, project, 0, nullptr, (data[0] & 0x80) != 0, flags, false, 0, 0, 0, 0);
  }
  return 0;
}
