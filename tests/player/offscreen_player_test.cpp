// The player where no OpenGL context can be made for its window (the offscreen platform): on the
// example model named on its command line the model moves to its loader when the main window is
// shown and on screen, its view draws through the software renderer, the picture output writes the
// view's picture, and a SIGTERM ends it as closing its window does. Where not even the software
// renderer can start, it says so and ends at once.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "process_util.h"

namespace fs = std::filesystem;

namespace {

// The number of distinct colours of a PNG file (0 when it cannot be read).
std::size_t colours_of(const std::string& path) {
  int w = 0, h = 0, n = 0;
  unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (rgb == nullptr) return 0;
  std::set<unsigned> colours;
  for (int i = 0; i < w * h; ++i) colours.insert(unsigned(rgb[3 * i]) << 16 | unsigned(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2]);
  stbi_image_free(rgb);
  return colours.size();
}

TEST(OffscreenPlayer, ShowsTheExampleModelAndEndsOnSigtermAsOnClose) {
  const std::string model = std::string(OXU_BUILD_DIR) + "/examples/example.kd";
  ASSERT_TRUE(fs::exists(model)) << model;
  char tmpl[] = "/tmp/oxu-offscreen-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  Child p = spawn({OXU_PLAYER_CAPTURE, "-newwindow", model},
                  {"QT_QPA_PLATFORM=offscreen", "DISPLAY=", "WAYLAND_DISPLAY=",
                   "OXU_CAPTURE_DIR=" + dir, "HOME=" + dir, "XDG_CONFIG_HOME=" + dir, "XDG_RUNTIME_DIR=" + dir,
                   "TMPDIR=" + dir},
                  dir + "/out", dir + "/err");
  ASSERT_GT(p.pid, 0);
  ASSERT_TRUE(wait_for_text(dir + "/out", "captured: ", 120)) << slurp(dir + "/out") << slurp(dir + "/err");
  // The file router ran when the main window was shown, once it was on screen: the model had
  // moved to its loader before the event loop's first pass, not on the router's first timer tick.
  EXPECT_NE(slurp(dir + "/out").find("first pass: shown 1 on screen 1 loader [" + model + "] waiting []"), std::string::npos)
      << slurp(dir + "/out");
  EXPECT_NE(slurp(dir + "/out").find("captured: renderer 0"), std::string::npos) << "the software renderer draws";
  // Not blank: the model's colours beside the background.
  EXPECT_GT(colours_of(dir + "/output.png"), 8u) << slurp(dir + "/err");
  EXPECT_GT(colours_of(dir + "/window.png"), 8u);

  ASSERT_EQ(kill(p.pid, SIGTERM), 0);
  EXPECT_EQ(wait_exit(p, 60), 1) << "the exit code of a closed window\n" << slurp(dir + "/err");
  EXPECT_EQ(slurp(dir + "/err").find("Failed to create context"), std::string::npos) << slurp(dir + "/err");
  fs::remove_all(dir);
}

TEST(OffscreenPlayer, WithoutAnyRendererSaysSoAndEndsWithTwo) {
  char tmpl[] = "/tmp/oxu-offscreen-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // No EGL driver: the software renderer cannot start either.
  Child p = spawn({OXU_PLAYER_EXE, "-newwindow"},
                  {"QT_QPA_PLATFORM=offscreen", "DISPLAY=", "WAYLAND_DISPLAY=",
                   "__EGL_VENDOR_LIBRARY_FILENAMES=" + dir + "/none.json", "HOME=" + dir, "XDG_CONFIG_HOME=" + dir,
                   "XDG_RUNTIME_DIR=" + dir, "TMPDIR=" + dir},
                  dir + "/out", dir + "/err");
  ASSERT_GT(p.pid, 0);
  EXPECT_EQ(wait_exit(p, 60), 2) << slurp(dir + "/err");
  EXPECT_NE(slurp(dir + "/err").find("oxu_ikv: cannot show 3-D views: no OpenGL context can be made for a window here and "
                                     "the software renderer cannot start"),
            std::string::npos)
      << slurp(dir + "/err");
  fs::remove_all(dir);
}

}  // namespace
