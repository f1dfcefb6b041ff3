// The view's mouse in the running player on a virtual X display: real pointer events (XTest)
// dragged over the bundled example model change the picture, and the Az-El panel's centre button
// brings the first picture back.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "xvfb_display.h"
#include "model_files.h"
#include "tools/gfa/gfa_flipbook.h"

namespace {

using xvfb::Display;
namespace fs = std::filesystem;

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[3 * (std::size_t(y) * width + x)]; }
};

// A P6 picture as the probe writes it.
Picture read_ppm(const std::string& path) {
  Picture p;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max = 0;
  if (!(in >> magic >> p.width >> p.height >> max) || magic != "P6" || p.width <= 0 || p.height <= 0 ||
      p.width > 10000 || p.height > 10000)
    return Picture{};
  in.get();
  p.rgb.resize(3 * std::size_t(p.width) * p.height);
  in.read(reinterpret_cast<char*>(p.rgb.data()), std::streamsize(p.rgb.size()));
  if (!in) return Picture{};
  return p;
}

// Pixels that differ between two pictures of the same size within the rectangle.
long differing(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return -1;
  long n = 0;
  for (int y = std::max(0, y0); y < std::min(a.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(a.width, x1); ++x)
      if (!std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) ++n;
  return n;
}

// Where the button picture `bmp` (a file of the player's pictures), shown at `size` x `size`, lies
// in `shot` within the rectangle [x0, x1) x [y0, y1): the place of least difference from the
// picture averaged down to that size. Answers the button's middle.
bool find_button(const Picture& shot, const std::string& bmp, int size, int x0, int y0, int x1, int y1, int& bx,
                 int& by) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(bmp.c_str(), &w, &h, &n, 3);
  if (!data) return false;
  std::vector<int> t(3 * std::size_t(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      for (int c = 0; c < 3; ++c) {
        int sx0 = x * w / size, sx1 = std::max(sx0 + 1, (x + 1) * w / size);
        int sy0 = y * h / size, sy1 = std::max(sy0 + 1, (y + 1) * h / size);
        int sum = 0, cnt = 0;
        for (int sy = sy0; sy < sy1; ++sy)
          for (int sx = sx0; sx < sx1; ++sx, ++cnt) sum += data[3 * (sy * w + sx) + c];
        t[3 * std::size_t(y * size + x) + c] = sum / cnt;
      }
  stbi_image_free(data);
  long best = LONG_MAX;
  for (int y = std::max(0, y0); y + size <= std::min(shot.height, y1); ++y)
    for (int x = std::max(0, x0); x + size <= std::min(shot.width, x1); ++x) {
      long d = 0;
      for (int ty = 0; ty < size && d < best; ++ty) {
        const unsigned char* row = shot.at(x, y + ty);
        for (int k = 0; k < 3 * size; ++k) d += std::abs(int(row[k]) - t[3 * std::size_t(ty * size) + k]);
      }
      if (d < best) best = d, bx = x, by = y;
    }
  bx += size / 2, by += size / 2;
  // On average within a sixth of the range per channel.
  return best < long(3) * size * size * 42;
}

class ViewMouseXvfb : public Display {
 protected:
  // A picture of the window once it no longer changes (two shots alike in a row).
  // The shots are kept as test artifacts.
  // The window is looked for again while no shot of it can be had (a message window of the same
  // title may have been found first and be gone).
  Picture settled(std::string& window, const std::string& name) {
    std::string path = dir_ + "/" + name + ".ppm";
    Picture last;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::remove(path.c_str());
      probe({"shot", window, path});
      Picture now = read_ppm(path);
      if (now.rgb.empty()) {
        window = find_window(2);
        continue;
      }
      if (!now.rgb.empty() && now.rgb == last.rgb) {
        fs::create_directories(std::string(OXU_BUILD_DIR) + "/tests/artifacts");
        fs::copy_file(path, std::string(OXU_BUILD_DIR) + "/tests/artifacts/view_mouse_" + name + ".ppm",
                      fs::copy_options::overwrite_existing);
        return now;
      }
      last = std::move(now);
    }
    return last;
  }
};

TEST_F(ViewMouseXvfb, ADragChangesThePictureAndTheCentreButtonBringsTheFirstBack) {
  const std::string model = dir_ + "/example.kd";
  ASSERT_TRUE(gfafix::write_file(model, gfafix::example_model()));
  Child player = start({"-newwindow", model}, "player");
  std::string window = find_window();
  ASSERT_FALSE(window.empty()) << slurp(player.err);
  const std::string pixmaps = std::string(OXU_BUILD_DIR) + "/runtime/pixmaps/";
  // The control panel (the toggle at the left of the bottom bar) with its Az-El page.
  // On a busy machine the window can stand still before its bottom bar is drawn: the settled
  // picture is taken again until the button shows.
  Picture start;
  int bx = 0, by = 0;
  wait_until([&] {
    start = settled(window, "start");
    return !start.rgb.empty() &&
           find_button(start, pixmaps + "AltAzButton.bmp", 24, 0, start.height - 60, 200, start.height, bx, by);
  }, 60, 0);
  ASSERT_FALSE(start.rgb.empty());
  ASSERT_TRUE(find_button(start, pixmaps + "AltAzButton.bmp", 24, 0, start.height - 60, 200, start.height, bx, by));
  probe({"click", window, std::to_string(bx), std::to_string(by)});
  Picture first = settled(window, "first");
  ASSERT_FALSE(first.rgb.empty());
  // The view takes the window's right part; the model lies about its middle.
  const int x = first.width - 351, y = first.height / 2 - 60;
  const int x0 = x - 150, y0 = y - 150, x1 = x + 150, y1 = y + 150;
  ASSERT_GT(differing(first, Picture{first.width, first.height, std::vector<unsigned char>(first.rgb.size(), 0)}, x0,
                      y0, x1, y1),
            1000)
      << "the model is drawn";

  // Middle button: the model moves in the screen plane with the pointer.
  ASSERT_EQ(probe({"drag", window, "2", std::to_string(x), std::to_string(y), std::to_string(x + 60),
                   std::to_string(y + 40)}),
            "");
  Picture moved = settled(window, "moved");
  EXPECT_GT(differing(first, moved, x0, y0, x1, y1), 1000) << "the drag changed the picture";

  // The Az-El panel's centre button ("Center Model using Azimuth and Elevation").
  ASSERT_TRUE(find_button(moved, pixmaps + "CenterButton.bmp", 24, 0, 0, 300, moved.height - 60, bx, by));
  probe({"click", window, std::to_string(bx), std::to_string(by)});
  Picture back = settled(window, "back");
  long left = differing(first, back, x0, y0, x1, y1);
  EXPECT_GE(left, 0);
  EXPECT_LT(left, 300 * 300 / 200) << "the first picture again";
  probe({"close", window});
  EXPECT_EQ(wait_exit(player, 60), 1) << slurp(player.err);
}

}  // namespace
