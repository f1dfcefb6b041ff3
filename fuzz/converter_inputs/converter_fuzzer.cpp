// Fuzz target over the converter classes' inputs: the first byte chooses the class (a plain
// MODFLOW-96 name-file project, a MODFLOW-2000 name file, a GMS text project's superfile, a
// Visual MODFLOW grid file), the rest is the project's files (see fuzz/common/Bundle.h), the
// first of them the project file. The conversion runs with every output on, beside the files.
#include <cstdint>
#include <cstdio>

#include "converters/Converter.h"
#include "converters/ProjectConverters.h"
#include "fuzz/common/Bundle.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzbundle::QuietStdout(); }

namespace {

template <class Factory>
void Convert(const std::string& path, bool compress) {
  Factory factory;
  SkFile project(path.c_str());
  int flags[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  double porosity = 0.25;
  Converter().create_converter(factory, project, 1, &porosity, compress, flags, false, 0, 0, 0, 0);
}

}  // namespace

const fuzzbundle::Scratch& fuzzbundle::TargetFolder() {
  static const Scratch scratch;
  return scratch;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzbundle::Scratch& scratch = fuzzbundle::TargetFolder();
  const fuzzbundle::Files files = fuzzbundle::Prepare(scratch, data, size);
  if (files.empty()) return 0;
  const std::string project = scratch / files.front().first;
  const bool compress = (data[0] & 0x80) != 0;
  switch (data[0] & 3) {
    case 0: Convert<ConverterFactory>(project, compress); break;
    case 1: Convert<MODFLOW2000_Converter>(project, compress); break;
    case 2: Convert<GMS_Converter>(project, compress); break;
    default: Convert<Visual_MODFLOW_Converter>(project, compress); break;
  }
  return 0;
}
