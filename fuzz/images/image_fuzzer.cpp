// Fuzz target over images: the first byte chooses the road (a GMS text project naming image
// descriptions, world files and control points, converted by the image builder; or an image
// file whose header is read in both forms), the rest is the files (see fuzz/common/Bundle.h),
// the first of them the project or the image.
#include "fuzz/images/image_roads.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/common/ProjectRun.h"
#include "platform/image/ImageFile.h"

namespace imagefuzz {

Sizes RunInput(const fuzzbundle::Scratch& scratch, const std::uint8_t* data, std::size_t size) {
  Sizes sizes;
  const fuzzbundle::Files files = fuzzbundle::Prepare(scratch, data, size);
  if (files.empty()) return sizes;
  if (data[0] % 2 == 0) {
    fuzzbundle::ConvertProject(scratch, files, data[0]);
    return sizes;
  }
  const std::string path = scratch / files.front().first;
  platform::ImageInfo info;
  std::string reason;
  if (platform::read_image_info(path.c_str(), info, &reason) == 0) {
    sizes.header_width = info.width;
    sizes.header_height = info.height;
  }
  platform::ImageHandle* handle = platform::image_create();
  int channels = 0;
  platform::ImageFormat format;
  if (platform::image_read(path.c_str(), 0, handle) == 0)
    platform::image_get_info(handle, &sizes.image_width, &sizes.image_height, &format, &channels);
  platform::image_free(handle);
  return sizes;
}

}  // namespace imagefuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzbundle::QuietStdout(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzbundle::Scratch scratch;
  imagefuzz::RunInput(scratch, data, size);
  return 0;
}
