// The roads of the image fuzz target, for its seed program's check.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz/common/Bundle.h"

namespace imagefuzz {

// What an image file road read: the size from the header reader and from the image reader
// (0 where a reader failed).
struct Sizes {
  int header_width = 0, header_height = 0;
  int image_width = 0, image_height = 0;
};

// Runs the input in the folder: its files written there and the road (even: the project
// converter over the first file; odd: the first file read as an image) run over them.
Sizes RunInput(const fuzzbundle::Scratch& scratch, const std::uint8_t* data, std::size_t size);

}  // namespace imagefuzz
