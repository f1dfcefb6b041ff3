// The roads of the HDF5 project fuzz target, for its seed program's checks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/common/Bundle.h"

namespace hdf5fuzz {

// The input's road: 0 the project converter, 1 the HDF5 converter class, 2 the HDF5 readers.
inline int Road(std::uint8_t first) { return (first & 0x1f) % 3; }

// Runs the input in the folder: its files written there (HDF5 files from their text form, a name
// "<folder>--<name>" into that subfolder) and the road's reader run over them; for road 2, the
// number of data sets and attributes read whole, otherwise 0.
int RunInput(const fuzzbundle::Scratch& scratch, const std::uint8_t* data, std::size_t size);

}  // namespace hdf5fuzz
