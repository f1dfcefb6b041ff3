// Image fixtures: small image files of a given format and pixel size, written at test time
// (JPEG, PNG and BMP with stb_image_write, GIF by hand, TIFF with libtiff). The pixels are a
// plain gradient; only the headers matter to the readers under test.
#pragma once

#include <string>

#include "platform/image/ImageFile.h"

namespace imagefixture {

// Writes a width x height image of the format at path; false when it could not be written.
bool write_image(const std::string& path, platform::ImageFormat format, int width, int height);

// The whole file as bytes, and bytes written back as a file (for cut and altered copies).
std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& bytes);

}  // namespace imagefixture
