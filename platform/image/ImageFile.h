// Image files on disk: their format and pixel size, read from the file's header without
// decoding a single pixel. JPEG, PNG, BMP and GIF headers are read with stb_image, the first
// directory of a TIFF file with libtiff. Two forms: a plain call that fills an ImageInfo, and a
// handle form (create, read, ask, free) for callers written around an image handle.
#pragma once

#include <string>

namespace platform {

enum class ImageFormat { Unknown, Jpeg, Png, Bmp, Gif, Tiff };

// "JPEG", "PNG", "BMP", "GIF", "TIFF" or "unknown".
const char* image_format_name(ImageFormat format);

// The format that the first bytes of a file announce (Unknown when none of the five).
ImageFormat image_format_of(const unsigned char* bytes, std::size_t count);

struct ImageInfo {
  ImageFormat format = ImageFormat::Unknown;
  int width = 0;
  int height = 0;
  int channels = 0;  // samples per pixel
};

// Outcomes of reading an image header; 0 is success.
enum ImageStatus : int {
  kImageOk = 0,
  kImageCannotOpen = 1,    // missing, unreadable, or not a regular file
  kImageUnknownFormat = 2, // none of the five formats
  kImageBadHeader = 3,     // the format's header is cut short or damaged
};

// Reads the header of the image file at `path`. kImageOk with `info` filled (width and height
// both at least 1), or another status with `info` untouched and, when `reason` is given, a short
// text saying why.
ImageStatus read_image_info(const char* path, ImageInfo& info, std::string* reason = nullptr);

// The handle form. A handle starts empty; image_read fills it from a file's header (flags: 0,
// none defined yet) and returns its status; image_get_info gives what the last successful read
// found (kImageOk), or leaves the outputs untouched and returns the last read's failure. Any
// output pointer may be null. image_free accepts null.
struct ImageHandle;
ImageHandle* image_create();
int image_read(const char* path, int flags, ImageHandle* handle);
int image_get_info(const ImageHandle* handle, int* width, int* height, ImageFormat* format, int* channels);
void image_free(ImageHandle* handle);

}  // namespace platform
