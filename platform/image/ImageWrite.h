// Writing a 24-bit picture to an image file in the format its extension names: BMP, PNG, JPEG
// (stb_image_write), TGA (our own, rows from the top) or TIFF (libtiff).
#pragma once

#include <string>

namespace platform {

// Writes `width` x `height` pixels: rows packed without padding, the top row first, three bytes a
// pixel in the order blue, green, red. The format is taken from the path's extension, in any
// case: ".bmp", ".png", ".jpg" or ".jpeg", ".tga", ".tif" or ".tiff". With `private_file` the
// file is created new for the user alone (never through a link, never over an existing file).
// Returns true when the whole file was written; otherwise false, a file begun is removed again,
// and `reason` (when given) says why.
bool write_image_bgr24(const char* path, int width, int height, const unsigned char* pixels, bool private_file,
                       std::string* reason = nullptr);

}  // namespace platform
