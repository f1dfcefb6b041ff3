// Seeds of the image target: image files of every format from the image fixture writer, alone
// and in text projects with image descriptions, control points and world files. The check runs
// each seed through its road and looks for what it must read or write.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/common/Bundle.h"
#include "fuzz/images/image_roads.h"
#include "tools/image/image_fixture.h"

using fuzzbundle::Pack;
using platform::ImageFormat;

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  fuzzbundle::Scratch dir;
  struct Kind {
    ImageFormat format;
    const char* name;
    const char* keyword;
    const char* world;
  };
  const Kind kinds[] = {{ImageFormat::Jpeg, "site.jpg", "JPEG", "site.jgw"}, {ImageFormat::Png, "site.png", "PNG", "site.pgw"},
                        {ImageFormat::Bmp, "site.bmp", "BMP", "site.bpw"},   {ImageFormat::Gif, "site.gif", "GIF", "site.gfw"},
                        {ImageFormat::Tiff, "site.tif", "TIFF", "site.tfw"}};
  for (const Kind& k : kinds) {
    const std::string path = dir / k.name;
    if (!imagefixture::write_image(path, k.format, 5, 3)) continue;
    const std::string image = fuzzbundle::ReadFile(path);
    seeds.push_back(Pack(1, {{k.name, image}}));
    seeds.push_back(Pack(0, {{"site.gpr", "IMAGE site.img\nIMG other.img\n"},
                             {"site.img", std::string("# control points\r\n") + k.keyword + " " + k.name +
                                              "\r\n\r\nPT1 10 20 1000 2000\r\nPT2, 4.5, 0, 1e3, -2.25\r\nPT3\t0\t3\t7\t8\r\n"},
                             {"other.img", std::string(k.keyword) + " " + k.name + "\n"},
                             {k.name, image},
                             {k.world, "1\n0\n0\n-1\n100\n200\n"}}));
  }
  return seeds;
}

// Every image seed must be read as 5 x 3 pixels by both readers; every project seed naming a JPEG
// or TIFF image must have the image builder write its files.
bool FuzzRoadsAlive() {
  bool alive = true;
  for (const std::string& seed : FuzzSeeds()) {
    fuzzbundle::Scratch scratch;
    const imagefuzz::Sizes sizes =
        imagefuzz::RunInput(scratch, reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    const std::string first = seed.substr(4, seed.find('\n') - 4);
    if (seed[0] % 2 == 1) {
      if (sizes.header_width == 5 && sizes.header_height == 3 && sizes.image_width == 5 && sizes.image_height == 3)
        continue;
      std::fprintf(stderr, "dead road: the image %s read as %d x %d and %d x %d\n", first.c_str(), sizes.header_width,
                   sizes.header_height, sizes.image_width, sizes.image_height);
    } else {
      // The image builder copies the images of "JPEG" and "TIFF" lines and writes their
      // control points.
      std::vector<std::string> written;
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(scratch / "out.dir", ec))
        written.push_back(e.path().filename().string());
      std::sort(written.begin(), written.end());
      const bool jpeg = seed.find("\r\nJPEG ") != std::string::npos, tiff = seed.find("\r\nTIFF ") != std::string::npos;
      const std::vector<std::string> expected =
          jpeg || tiff ? std::vector<std::string>{"site.gcp", jpeg ? "site.jpg" : "site.tif"} : std::vector<std::string>{};
      if (written == expected) continue;
      const std::string name = expected.empty() ? "no copied image" : expected[1];
      std::fprintf(stderr, "dead road: the project naming %s wrote:", name.c_str());
      for (const std::string& w : written) std::fprintf(stderr, " %s", w.c_str());
      std::fprintf(stderr, "\n");
    }
    alive = false;
  }
  return alive;
}
