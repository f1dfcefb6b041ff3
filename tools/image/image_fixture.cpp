/*
 * Makes small gradient pictures in five formats and moves whole files between disk and memory.
 * write_image turns down sizes below 1 and picks the encoder by format: stb_image_write for JPEG,
 * PNG and BMP, libtiff for TIFF, while a GIF is first built as a byte string and then goes out
 * through write_file. The pixels come from gradient, except in a GIF, which alternates its two
 * colours. The functions share no state, so they can be called in any order.
 */
#include "tools/image/image_fixture.h"

#include <algorithm>

#include <stb_image_write.h>
#include <tiffio.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace imagefixture {

namespace {

// Rows are packed without padding and channels interleaved, as the encoders below are told to
// expect. The mask wraps the ramp: x 30, y 20, channel 1 gives 210 + 60 + 50 = 320, stored as 64.
std::vector<unsigned char> gradient(int width, int height, int channels) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        pixels[(static_cast<std::size_t>(y) * width + x) * channels + c] =
            static_cast<unsigned char>((x * 7 + y * 3 + c * 50) & 0xFF);
  return pixels;
}

// GIF stores its sizes low byte first, so 300 becomes 0x2C 0x01; bits above the sixteenth are
// dropped.
void put16(std::string& s, int v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

// A two-colour GIF whose LZW stream sends a clear code before every pixel, so that every code
// stays three bits wide.
std::string gif_bytes(int width, int height) {
  std::string s = "GIF89a";
  put16(s, width);
  put16(s, height);
  s += '\x80';  // global colour table of two entries
  s += '\0';
  s += '\0';
  // The explicit length keeps the leading zero bytes, at which a plain C string would end.
  s += std::string("\0\0\0\xFF\xFF\xFF", 6);
  s += ',';
  put16(s, 0);
  put16(s, 0);
  put16(s, width);
  put16(s, height);
  s += '\0';
  s += '\x02';  // minimum code size: clear is 4, end is 5
  std::string data;
  std::uint32_t bits = 0;
  int count = 0;
  // Codes are packed from the lowest bit up. At most 7 bits wait between calls, so `bits` never
  // holds more than 10. Codes 4, 0, 4 make 4 + (4 << 6) = 260: byte 0x04 goes out and one bit, a
  // 1, stays.
  auto code = [&](unsigned c) {
    bits |= c << count;
    count += 3;
    while (count >= 8) {
      data += static_cast<char>(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  };
  const long pixels = static_cast<long>(width) * height;
  for (long i = 0; i < pixels; ++i) {
    code(4);
    code(static_cast<unsigned>(i & 1));
  }
  code(5);
  if (count > 0) data += static_cast<char>(bits & 0xFF);
  // Image data travels in blocks led by a length byte, hence at most 255 bytes each: 300 bytes
  // become blocks of 255 and 45. The zero length after the loop ends the chain.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    s += static_cast<char>(n);
    s += data.substr(at, n);
  }
  s += '\0';
  s += ';';
  return s;
}

bool write_tiff(const std::string& path, int width, int height) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // The whole image is one strip, filled by the scanlines in order from the top.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
  std::vector<unsigned char> pixels = gradient(width, height, 1);
  bool ok = true;
  // A failed row ends the loop but not the function, so the handle is still closed.
  for (int y = 0; y < height && ok; ++y)
    ok = TIFFWriteScanline(tif, pixels.data() + static_cast<std::size_t>(y) * width, static_cast<uint32_t>(y), 0) == 1;
  TIFFClose(tif);
  return ok;
}

}  // namespace

bool write_image(const std::string& path, platform::ImageFormat format, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  switch (format) {
    case platform::ImageFormat::Jpeg:
      return stbi_write_jpg(path.c_str(), width, height, 3, gradient(width, height, 3).data(), 90) != 0;
    case platform::ImageFormat::Png:
      return stbi_write_png(path.c_str(), width, height, 4, gradient(width, height, 4).data(), width * 4) != 0;
    case platform::ImageFormat::Bmp:
      return stbi_write_bmp(path.c_str(), width, height, 3, gradient(width, height, 3).data()) != 0;
    case platform::ImageFormat::Gif:
      return write_file(path, gif_bytes(width, height));
    case platform::ImageFormat::Tiff:
      return write_tiff(path, width, height);
    case platform::ImageFormat::Unknown:
      break;
  }
  return false;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace imagefixture
