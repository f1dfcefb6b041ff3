// Image headers: format and pixel size of JPEG, PNG, BMP, GIF and TIFF files, read without
// decoding pixels; cut, fake and hostile files fail with a status and never crash or hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdint>

#include "foundation/TempDir.h"
#include "platform/image/ImageFile.h"
#include "tools/image/image_fixture.h"

using platform::ImageFormat;
using platform::ImageInfo;

namespace {

struct Case {
  ImageFormat format;
  const char* name;
  int width, height;
  bool cut;  // also cut short in the truncation sweep (one case per format)
};

const Case kCases[] = {
    {ImageFormat::Jpeg, "a.jpg", 300, 400, true}, {ImageFormat::Jpeg, "one.jpg", 1, 1, false},
    {ImageFormat::Png, "a.png", 37, 23, true},    {ImageFormat::Bmp, "a.bmp", 5, 301, true},
    {ImageFormat::Gif, "a.gif", 17, 9, true},     {ImageFormat::Tiff, "a.tif", 400, 3, true},
    {ImageFormat::Tiff, "tall.tiff", 2, 1000, false},
};

// A little-endian TIFF header and one directory of long-valued tags, written by hand.
std::string HandTiff(std::uint32_t width, std::uint32_t height, std::uint16_t entries = 8) {
  std::string s("II*\0\x08\0\0\0", 8);
  auto put16 = [&](std::uint32_t v) { s += static_cast<char>(v & 0xFF), s += static_cast<char>((v >> 8) & 0xFF); };
  auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  const std::uint32_t tags[][2] = {{256, width}, {257, height}, {258, 8}, {259, 1},
                                   {262, 1},     {273, 200},    {278, 1}, {279, 1}};
  put16(entries);
  for (const auto& t : tags) {
    put16(t[0]);
    put16(4);  // LONG
    put32(1);
    put32(t[1]);
  }
  put32(0);
  s.resize(210, '\0');
  return s;
}

}  // namespace

TEST(ImageFile, EachFormatGivesItsSizeInBothForms) {
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    ASSERT_TRUE(imagefixture::write_image(path, c.format, c.width, c.height));
    ImageInfo info;
    std::string why;
    ASSERT_EQ(platform::read_image_info(path.c_str(), info, &why), platform::kImageOk) << why;
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_GT(info.channels, 0);

    platform::ImageHandle* h = platform::image_create();
    int w = -1, hh = -1;
    ImageFormat f = ImageFormat::Unknown;
    EXPECT_NE(platform::image_get_info(h, &w, &hh, &f, nullptr), platform::kImageOk);  // nothing read yet
    EXPECT_EQ(w, -1);
    ASSERT_EQ(platform::image_read(path.c_str(), 0, h), platform::kImageOk);
    ASSERT_EQ(platform::image_get_info(h, &w, &hh, &f, nullptr), platform::kImageOk);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(hh, c.height);
    EXPECT_EQ(f, c.format);
    EXPECT_STREQ(platform::image_format_name(f), platform::image_format_name(c.format));
    platform::image_free(h);
  }
}

TEST(ImageFile, OnlyTheHeaderIsRead) {
  // A JPEG cut right after its frame header and a TIFF whose pixel strip lies past the end of the
  // file still give their size: no pixel is decoded.
  TempDir dir;
  const std::string jpg = dir / "a.jpg";
  ASSERT_TRUE(imagefixture::write_image(jpg, ImageFormat::Jpeg, 300, 400));
  std::string bytes = imagefixture::read_file(jpg);
  const std::size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  imagefixture::write_file(jpg, bytes.substr(0, sof + 19));
  ImageInfo info;
  ASSERT_EQ(platform::read_image_info(jpg.c_str(), info), platform::kImageOk);
  EXPECT_EQ(info.height, 400);

  const std::string tif = dir / "a.tif";
  imagefixture::write_file(tif, HandTiff(64000, 48000).substr(0, 120));
  ASSERT_EQ(platform::read_image_info(tif.c_str(), info), platform::kImageOk);
  EXPECT_EQ(info.width, 64000);
  EXPECT_EQ(info.height, 48000);
}

TEST(ImageFile, EveryCutOfAFileFailsOrGivesTheTrueSize) {
  TempDir dir;
  for (const Case& c : kCases) {
    if (!c.cut) continue;
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    ASSERT_TRUE(imagefixture::write_image(path, c.format, c.width, c.height));
    const std::string bytes = imagefixture::read_file(path);
    const std::string cut = dir / "cut";
    // Every cut inside the first bytes (where the headers are), then a few further on.
    for (std::size_t n = 0; n < bytes.size(); n += n < 160 ? 1 : n < 1024 ? 37 : bytes.size() / 5) {
      imagefixture::write_file(cut, bytes.substr(0, n));
      ImageInfo info;
      info.width = -7;
      const platform::ImageStatus status = platform::read_image_info(cut.c_str(), info);
      if (status == platform::kImageOk) {
        EXPECT_EQ(info.width, c.width) << n;
        EXPECT_EQ(info.height, c.height) << n;
      } else {
        EXPECT_EQ(info.width, -7) << n;  // untouched
      }
      if (n < 8) {
        EXPECT_NE(status, platform::kImageOk) << n;
      }
    }
  }
}

TEST(ImageFile, FakeAndHostileFilesFailCleanly) {
  TempDir dir;
  struct Bad {
    const char* name;
    std::string bytes;
    platform::ImageStatus status;
  };
  const Bad bad[] = {
      {"empty.jpg", "", platform::kImageUnknownFormat},
      {"text.jpg", "JPEG site.jpg\nPT1 10 20 1000 2000\n", platform::kImageUnknownFormat},
      // A header that stb_image's other readers might take (TGA has no signature) is refused.
      {"tga.tif", std::string("\0\0\x02\0\0\0\0\0\0\0\0\0\x04\0\x04\0\x18\0", 18) + std::string(48, '\x7F'),
       platform::kImageUnknownFormat},
      {"sig.png", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\xEE'), platform::kImageBadHeader},
      {"soi.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, '\0'), platform::kImageBadHeader},
      {"gif.gif", "GIF89a\0\0\0\0", platform::kImageBadHeader},
      {"far.tif", std::string("II*\0\xFF\xFF\xFF\x7F", 8) + std::string(32, '\0'), platform::kImageBadHeader},
      {"mm.tif", std::string("MM\0*\0\0\0\x08\xFF\xFF", 10), platform::kImageBadHeader},
      {"zero.tif", HandTiff(0, 10), platform::kImageBadHeader},
      {"huge.tif", HandTiff(3000000000u, 10), platform::kImageBadHeader},
      {"count.tif", HandTiff(10, 10, 0xFFFF), platform::kImageBadHeader},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const std::string path = dir / b.name;
    imagefixture::write_file(path, b.bytes);
    ImageInfo info;
    std::string why;
    EXPECT_EQ(platform::read_image_info(path.c_str(), info, &why), b.status);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(info.width, 0);
  }

  // Nothing to read: a missing file, a folder, a FIFO (no hang), no name at all.
  ImageInfo info;
  EXPECT_EQ(platform::read_image_info((dir / "missing.jpg").c_str(), info), platform::kImageCannotOpen);
  EXPECT_EQ(platform::read_image_info(dir.path().c_str(), info), platform::kImageCannotOpen);
  const std::string fifo = dir / "pipe.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(platform::read_image_info(fifo.c_str(), info), platform::kImageCannotOpen);
  EXPECT_EQ(platform::read_image_info(nullptr, info), platform::kImageCannotOpen);
  EXPECT_EQ(platform::read_image_info("", info), platform::kImageCannotOpen);

  // A failed read after a good one: the handle answers with the failure and leaves the outputs.
  const std::string good = dir / "good.png";
  ASSERT_TRUE(imagefixture::write_image(good, ImageFormat::Png, 3, 4));
  platform::ImageHandle* h = platform::image_create();
  ASSERT_EQ(platform::image_read(good.c_str(), 0, h), platform::kImageOk);
  EXPECT_EQ(platform::image_read((dir / "text.jpg").c_str(), 0, h), platform::kImageUnknownFormat);
  int w = -1;
  EXPECT_EQ(platform::image_get_info(h, &w, nullptr, nullptr, nullptr), platform::kImageUnknownFormat);
  EXPECT_EQ(w, -1);
  platform::image_free(h);
  platform::image_free(nullptr);
  EXPECT_NE(platform::image_read(good.c_str(), 0, nullptr), platform::kImageOk);
}
