// The one road of the data-set fuzz target, for its seed program's check.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataSetsRead {
  int sets = 0;   // data sets read from the file
  int steps = 0;  // time steps visited in them
};

// Writes the bytes to a private file, reads it as a data-set file of a project and visits every
// step and value read.
DataSetsRead ReadDataSets(const uint8_t* data, size_t size);
