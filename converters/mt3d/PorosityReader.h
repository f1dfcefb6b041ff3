// Porosity of every cell from an MT3D species file (through the basic transport package it
// names) or from a porosity file holding a POROSITY block. The converter classes and the project
// conversion library read it alike; messages go where the caller's Reporter sends them.
#pragma once

#include "foundation/SkFile.h"
#include "converters/Reporter.h"

namespace oxu {

// Reads nlay porosity arrays from `source` (an "mts" species file or any other porosity file)
// into `values`, element (layer * nrow + row) * ncol + column; cells the file does not give
// keep their values. False after a reported failure. Arrays that end with the file are
// reported and leave the remaining cells as they were.
bool ReadPorosity(const SkFile& source, int nrow, int ncol, int nlay, double* values, const Reporter& reporter);

}  // namespace oxu
