// The picture is turned into R, G, B rows once and handed to the format's writer, which writes
// through the one descriptor opened here, so that every failed write is seen.
#include "platform/image/ImageWrite.h"

#include "platform/image/TiffDescriptor.h"

#include <fcntl.h>
#include <stb_image_write.h>
#include <strings.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Saves a BGR picture in the format its path names. write_image_bgr24 checks its arguments before
// touching the disk, opens the file, picks one writer and closes the descriptor itself, so the
// writers must leave it open. Output from stb_image_write, the TGA code and libtiff all ends in
// sink_write, whose Sink remembers a failed write. A failure after the open, the close included,
// makes the result false and removes the path.
enum class Format { None, Bmp, Png, Jpeg, Tga, Tiff };

// The largest side a writer takes (JPEG's limit) and the largest picture in bytes.
constexpr int kMaxSide = 65535;
// Keeps w * 3 and w * h * 3 within int for the writers. Sides alone don't ensure that: 20000 x
// 20000 passes kMaxSide, but its 1,200,000,000 bytes exceed this limit of 1,073,741,823.
constexpr long long kMaxBytes = INT_MAX / 2;

// The dot is looked for only from the last slash on, so "pics.png/scan" gives None rather than
// Png.
Format format_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(slash ? slash : path, '.');
  if (dot == nullptr) return Format::None;
  struct Entry {
    const char* ext;
    Format format;
  };
  static const Entry kFormats[] = {{".bmp", Format::Bmp},  {".png", Format::Png},   {".jpg", Format::Jpeg},
                                   {".jpeg", Format::Jpeg}, {".tga", Format::Tga},   {".tif", Format::Tiff},
                                   {".tiff", Format::Tiff}};
  for (const Entry& e : kFormats)
    if (strcasecmp(dot, e.ext) == 0) return e.format;
  return Format::None;
}

void say(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

// ---- stb_image_write through a descriptor

struct Sink {
  int fd;
  // Stays set once raised: sink_write returns nothing, so this flag is how a failure reaches the
  // caller, and later calls with the same Sink write nothing.
  bool failed = false;
};

void sink_write(void* context, void* data, int size) {
  auto* sink = static_cast<Sink*>(context);
  const char* p = static_cast<const char*>(data);
  std::size_t left = size > 0 ? static_cast<std::size_t>(size) : 0;
  while (left > 0 && !sink->failed) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t n = ::write(sink->fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too; otherwise the loop could spin without progress.
    if (n <= 0) {
      sink->failed = true;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

bool write_stb(int fd, Format format, int w, int h, const unsigned char* rgb) {
  Sink sink{fd};
  int ok = 0;
  switch (format) {
    case Format::Bmp: ok = stbi_write_bmp_to_func(sink_write, &sink, w, h, 3, rgb); break;
    case Format::Png: ok = stbi_write_png_to_func(sink_write, &sink, w, h, 3, rgb, w * 3); break;
    case Format::Jpeg: ok = stbi_write_jpg_to_func(sink_write, &sink, w, h, 3, rgb, 90); break;
    default: break;
  }
  // Both tests are needed: stb's result covers the encoding but can't know that the callback
  // failed to write.
  return ok != 0 && !sink.failed;
}

// ---- TGA: uncompressed, the top row first with the origin bit set (top left), the order of
// the picture itself; readers that ignore the origin bit and keep the stored order show it
// upright too.

bool write_tga(int fd, int w, int h, const unsigned char* bgr) {
  unsigned char header[18] = {};
  header[2] = 2;  // uncompressed true colour
  // Sizes are stored low byte first: a width of 1000 (0x03E8) gives 0xE8, then 0x03. kMaxSide
  // makes two bytes enough.
  header[12] = static_cast<unsigned char>(w & 0xFF);
  header[13] = static_cast<unsigned char>(w >> 8);
  header[14] = static_cast<unsigned char>(h & 0xFF);
  header[15] = static_cast<unsigned char>(h >> 8);
  header[16] = 24;    // bits a pixel
  header[17] = 0x20;  // first row at the top, no alpha bits
  Sink sink{fd};
  sink_write(&sink, header, sizeof header);
  // TGA stores blue, green, red, so the caller's pixels go out unswapped. The cast only fits the
  // callback's signature; sink_write doesn't modify the data.
  sink_write(&sink, const_cast<unsigned char*>(bgr), w * h * 3);
  return !sink.failed;
}

// ---- TIFF through the descriptor

tmsize_t tiff_write(thandle_t h, void* buf, tmsize_t size) {
  Sink sink{tiff_fd::fd_of(h)};
  sink_write(&sink, buf, static_cast<int>(size));
  return sink.failed ? -1 : size;
}
// Returning 1 marks the message as handled, so libtiff doesn't pass it on to its global handler.
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool write_tiff(int fd, const char* path, int w, int h, const unsigned char* rgb) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return false;
  TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_quiet, nullptr);
  TIFF* tif = TIFFClientOpenExt(path, "w", tiff_fd::handle(fd), tiff_fd::read, tiff_write, tiff_fd::seek,
                                tiff_fd::close, tiff_fd::size, tiff_fd::map, tiff_fd::unmap, options);
  TIFFOpenOptionsFree(options);
  if (tif == nullptr) return false;
  // The strip size comes last because TIFFDefaultStripSize works from the row size, which needs
  // the width, bits and samples set before it.
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w)) == 1 &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h)) == 1 &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1 && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3) == 1 &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) == 1 &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) == 1 &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0)) == 1;
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  for (int y = 0; ok && y < h; ++y) {
    // libtiff takes a non-const buffer and may alter it while encoding, so it gets a copy of the
    // row.
    std::memcpy(row.data(), rgb + static_cast<std::size_t>(y) * row.size(), row.size());
    ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  // TIFFClose returns nothing, so flushing first is what reveals a failure in writing the
  // remaining data or the directory.
  ok = ok && TIFFFlush(tif) == 1;
  TIFFClose(tif);
  return ok;
}

}  // namespace

bool write_image_bgr24(const char* path, int width, int height, const unsigned char* pixels, bool private_file,
                       std::string* reason) {
  if (path == nullptr || path[0] == '\0') {
    say(reason, "no file name");
    return false;
  }
  const Format format = format_of(path);
  if (format == Format::None) {
    say(reason, "the file's extension names no image format written here");
    return false;
  }
  if (width <= 0 || height <= 0 || pixels == nullptr) {
    say(reason, "empty picture");
    return false;
  }
  if (width > kMaxSide || height > kMaxSide || 3LL * width * height > kMaxBytes) {
    say(reason, "picture too large");
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<unsigned char> rgb(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    // Swaps the outer bytes: blue 10, green 20, red 30 becomes 30, 20, 10.
    rgb[3 * i] = pixels[3 * i + 2];
    rgb[3 * i + 1] = pixels[3 * i + 1];
    rgb[3 * i + 2] = pixels[3 * i];
  }

  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= private_file ? (O_EXCL | O_NOFOLLOW) : O_TRUNC;
  const int fd = ::open(path, flags, private_file ? 0600 : 0666);
  if (fd < 0) {
    say(reason, std::string("cannot create the file: ") + std::strerror(errno));
    return false;
  }
  bool ok = format == Format::Tiff  ? write_tiff(fd, path, width, height, rgb.data())
            : format == Format::Tga ? write_tga(fd, width, height, pixels)
                                    : write_stb(fd, format, width, height, rgb.data());
  // close can report a write error that was delayed until then.
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(path);
    say(reason, "the file could not be written");
  }
  return ok;
}

}  // namespace platform
