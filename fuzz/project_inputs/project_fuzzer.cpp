// Fuzz target over the project converter's text inputs: the first byte chooses the road (its low
// five bits modulo 3: a GMS text project converted with every builder, or a geology file
// converted to a surface file or a pre-geology file; its high bits choose compression,
// subfolders and cropping), the rest is the files (see fuzz/common/Bundle.h), the first of them
// the project or geology file. A text project reaches superfiles, name files, card, grid and
// index files, porosity and species files, MT3D concentration files, the INI profile, data sets,
// FEMWATER solutions and meshes, boreholes and materials, TINs, 2-D grids (cell-centred ones
// too), scatter sets and image descriptions.
#include <cstdint>
#include <cstdio>

#include "fuzz/common/Bundle.h"
#include "fuzz/common/ProjectRun.h"
#include "project/Geology.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzbundle::QuietStdout(); }

const fuzzbundle::Scratch& fuzzbundle::TargetFolder() {
  static const Scratch scratch;
  return scratch;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzbundle::Scratch& scratch = fuzzbundle::TargetFolder();
  const fuzzbundle::Files files = fuzzbundle::Prepare(scratch, data, size);
  if (files.empty()) return 0;
  const std::string first = scratch / files.front().first;
  switch ((data[0] & 0x1f) % 3) {
    case 0: fuzzbundle::ConvertProject(scratch, files, data[0]); break;
    case 1: GEOtoGMF(first.c_str(), (scratch / "out.gmf").c_str()); break;
    default: GEOtoPGF(first.c_str(), (scratch / "out.pgf").c_str()); break;
  }
  return 0;
}
