// Image headers: the format from the file's first bytes, then the size from stb_image (JPEG,
// PNG, BMP, GIF) or libtiff (TIFF). Neither decodes pixels here. The file is opened once, must be
// a regular file, and is read through that one descriptor.
#include "platform/image/ImageFile.h"

#include "platform/image/TiffDescriptor.h"

#include "foundation/RegularFile.h"

#include <fcntl.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace platform {

namespace {

// The largest single allocation libtiff may make while reading a directory.
constexpr tmsize_t kTiffMaxAlloc = 16 << 20;

// The length test comes first, so a short file is never compared past the bytes it has. The
// magic's length is passed in because the TIFF marks contain a NUL, where strlen would stop.
bool starts_with(const unsigned char* bytes, std::size_t count, const char* magic, std::size_t n) {
  return count >= n && std::memcmp(bytes, magic, n) == 0;
}

void set_reason(std::string* reason, const char* text) {
  if (reason) *reason = text;
}

// ---- TIFF through our own descriptor (libtiff neither closes nor maps it) ----

tmsize_t tiff_refuse_write(thandle_t, void*, tmsize_t) { return -1; }

// Keeps libtiff's first error as the reason and keeps it (and its warnings) off standard error.
int tiff_error(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* reason = static_cast<std::string*>(user);
  // Later errors tend to be consequences of the first, so they do not overwrite it. vsnprintf cuts
  // a message longer than the buffer and still terminates it.
  if (reason && reason->empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    *reason = text;
  }
  // A nonzero return tells libtiff the error is handled, so its global handler, which prints, is
  // not called.
  return 1;
}
int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Leaves fd open on every path; the caller closes it. The error handler writes into tiffReason, so
// that string has to outlive the TIFF handle, which is closed before this returns.
ImageStatus read_tiff(int fd, const char* path, ImageInfo& out, std::string* reason) {
  std::string tiffReason;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return kImageBadHeader;
  // A directory entry that asks for a larger block makes the read fail instead of reserving the
  // memory.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kTiffMaxAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &tiffReason);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, nullptr);
  // "r" reads the first directory during the open, so a damaged one already shows up as null here;
  // "m" turns memory mapping off.
  TIFF* tif = TIFFClientOpenExt(path, "rm", tiff_fd::handle(fd), tiff_fd::read, tiff_refuse_write, tiff_fd::seek,
                                tiff_fd::close, tiff_fd::size, tiff_fd::map, tiff_fd::unmap, options);
  // The open has copied the settings into the handle, so the options can go whether it succeeded
  // or not.
  TIFFOpenOptionsFree(options);
  if (tif == nullptr) {
    if (reason) *reason = tiffReason.empty() ? "TIFF directory cannot be read" : tiffReason;
    return kImageBadHeader;
  }
  uint32_t width = 0, height = 0;
  uint16_t samples = 1;
  const bool sized = TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
                     TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) == 1;
  // The tag may be absent; libtiff then supplies the standard default of 1.
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFClose(tif);
  // The fields are unsigned 32-bit but ImageInfo takes int: a width of 3000000000 would turn
  // negative in the cast below, so it is refused here.
  if (!sized || width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
    set_reason(reason, "TIFF image has no usable size");
    return kImageBadHeader;
  }
  out.format = ImageFormat::Tiff;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.channels = samples;
  return kImageOk;
}

// ---- JPEG, PNG, BMP, GIF through stb_image's header readers ----

ImageStatus read_stb(int fd, ImageFormat format, ImageInfo& out, std::string* reason) {
  // On success the stream owns fd and fclose closes it; on failure fd is closed by hand. Either
  // way the descriptor is gone when this returns, unlike in read_tiff.
  FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    set_reason(reason, "cannot read the file");
    return kImageCannotOpen;
  }
  int width = 0, height = 0, channels = 0;
  const int ok = stbi_info_from_file(file, &width, &height, &channels);
  std::fclose(file);
  if (ok != 1) {
    // stb_image hands back a static string, or null when it recorded nothing, hence the fallback
    // text.
    const char* why = stbi_failure_reason();
    set_reason(reason, why && *why ? why : "damaged header");
    return kImageBadHeader;
  }
  if (width <= 0 || height <= 0) {
    set_reason(reason, "image has no usable size");
    return kImageBadHeader;
  }
  out.format = format;
  out.width = width;
  out.height = height;
  out.channels = channels;
  return kImageOk;
}

}  // namespace

const char* image_format_name(ImageFormat format) {
  // There is no default label, so a compiler can warn when a new format has no name; a value
  // outside the enumeration falls through to "unknown".
  switch (format) {
    case ImageFormat::Jpeg: return "JPEG";
    case ImageFormat::Png: return "PNG";
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Gif: return "GIF";
    case ImageFormat::Tiff: return "TIFF";
    case ImageFormat::Unknown: break;
  }
  return "unknown";
}

ImageFormat image_format_of(const unsigned char* bytes, std::size_t count) {
  if (bytes == nullptr) return ImageFormat::Unknown;
  if (starts_with(bytes, count, "\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
  if (starts_with(bytes, count, "\x89PNG\r\n\x1A\n", 8)) return ImageFormat::Png;
  if (starts_with(bytes, count, "GIF87a", 6) || starts_with(bytes, count, "GIF89a", 6)) return ImageFormat::Gif;
  // Two letters alone would match plain text that begins with "BM", so the 14 bytes of a BMP file
  // header must be present too.
  if (starts_with(bytes, count, "BM", 2) && count >= 14) return ImageFormat::Bmp;
  // Classic and big TIFF, either byte order.
  if (starts_with(bytes, count, "II*\0", 4) || starts_with(bytes, count, "MM\0*", 4) ||
      starts_with(bytes, count, "II+\0", 4) || starts_with(bytes, count, "MM\0+", 4))
    return ImageFormat::Tiff;
  return ImageFormat::Unknown;
}

// Picks the reader by content, not by file extension. On failure `info` keeps its old value and
// the reason, when asked for, is filled in.
ImageStatus read_image_info(const char* path, ImageInfo& info, std::string* reason) {
  if (path == nullptr || *path == '\0') {
    set_reason(reason, "no file name");
    return kImageCannotOpen;
  }
  // Only a regular file, and never waiting on a pipe named like an image.
  const oxu::InputOpen input = oxu::OpenInput(path);
  if (!input.opened()) {
    set_reason(reason, input.cause().c_str());
    return kImageCannotOpen;
  }
  const int fd = input.fd;
  unsigned char head[16] = {};
  // pread leaves the file offset at 0, which matters because stb_image reads from the current
  // position. Sixteen bytes cover the longest test, BMP's 14.
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  // A failed read (-1) counts as no bytes; cast directly it would become a huge length.
  const ImageFormat format = image_format_of(head, got > 0 ? static_cast<std::size_t>(got) : 0);
  if (format == ImageFormat::Unknown) {
    ::close(fd);
    set_reason(reason, got <= 0 ? "empty file" : "not a JPEG, PNG, BMP, GIF or TIFF file");
    return kImageUnknownFormat;
  }
  // Filled by the readers and copied out only on success.
  ImageInfo found;
  ImageStatus status;
  if (format == ImageFormat::Tiff) {
    status = read_tiff(fd, path, found, reason);
    ::close(fd);
  } else {
    status = read_stb(fd, format, found, reason);  // closes fd
  }
  if (status == kImageOk) info = found;
  return status;
}

// ---- the handle form ----

struct ImageHandle {
  ImageInfo info;
  // Guards `info`: after a failed read the handle may still hold the size of an earlier image, and
  // image_get_info withholds it because of this status.
  int status = kImageCannotOpen;  // nothing read yet
};

// Gives null when memory runs out instead of throwing; the functions below accept a null handle.
ImageHandle* image_create() { return new (std::nothrow) ImageHandle; }

// A handle can be read into again; each call replaces the status, also when it fails.
int image_read(const char* path, int /*flags*/, ImageHandle* handle) {
  if (handle == nullptr) return kImageCannotOpen;
  handle->status = read_image_info(path, handle->info);
  return handle->status;
}

// Null output pointers are skipped, so a caller can ask for the width alone. On an error no output
// is written, and the status of the last read is returned.
int image_get_info(const ImageHandle* handle, int* width, int* height, ImageFormat* format, int* channels) {
  if (handle == nullptr) return kImageCannotOpen;
  if (handle->status != kImageOk) return handle->status;
  if (width) *width = handle->info.width;
  if (height) *height = handle->info.height;
  if (format) *format = handle->info.format;
  if (channels) *channels = handle->info.channels;
  return kImageOk;
}

void image_free(ImageHandle* handle) { delete handle; }

}  // namespace platform
