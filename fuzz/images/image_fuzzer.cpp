// Fuzz target over images: the first byte chooses the road (a GMS text project naming image
// descriptions, world files and control points, converted by the image builder; or an image
// file whose header is read in both forms), the rest is the files (see fuzz/common/Bundle.h),
// the first of them the project or the image.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/common/Bundle.h"
#include "fuzz/common/ProjectRun.h"
#include "platform/image/ImageFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzbundle::QuietStdout(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzbundle::Scratch scratch;
  const fuzzbundle::Files files = fuzzbundle::Prepare(scratch, data, size);
  if (files.empty()) return 0;
  if (data[0] % 2 == 0) {
    fuzzbundle::ConvertProject(scratch, files, data[0]);
  } else {
    const std::string path = scratch / files.front().first;
    platform::ImageInfo info;
    std::string reason;
    platform::read_image_info(path.c_str(), info, &reason);
    platform::ImageHandle* handle = platform::image_create();
    int w = 0, h = 0, channels = 0;
    platform::ImageFormat format;
    if (platform::image_read(path.c_str(), 0, handle) == 0) platform::image_get_info(handle, &w, &h, &format, &channels);
    platform::image_free(handle);
  }
  return 0;
}
