// Seeds of the image target: image files of every format from the image fixture writer, alone
// and in text projects with image descriptions, control points and world files.
#include <string>
#include <vector>

#include "fuzz/common/Bundle.h"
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
