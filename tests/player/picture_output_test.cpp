// Picture output: the captured picture turned into image rows, the image files written in each
// format, and the save and print modules on the player's view (software renderer, headless).
#include <stb_image.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gd/gd_scene.h"
#include "kit/gd/fld.h"
#include "kit/gd/gd_modules.h"
#include "model_files.h"
#include "platform/image/ImageWrite.h"
#include "player/modules/Console.h"
#include "player/modules/PictureOutput.h"
#include "player/shell/Oxu4AVBinding.h"
#include "player_fixture.h"
#include "unshown_dialogs.h"

namespace {

namespace fs = std::filesystem;

const std::string kSave = "Application.Playback_TAVO.WriteToImage.OXUSaveViewToImage";

// A decoded image: R, G, B rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return rgb.data() + (std::size_t(y) * width + x) * 3; }
};

Picture read_picture(const std::string& path) {
  Picture p;
  if (path.size() > 4 && (path.substr(path.size() - 4) == ".tif")) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return p;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster(std::size_t(w) * h);
    if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
      p.width = int(w), p.height = int(h);
      for (uint32_t px : raster) p.rgb.insert(p.rgb.end(), {uint8_t(TIFFGetR(px)), uint8_t(TIFFGetG(px)), uint8_t(TIFFGetB(px))});
    }
    TIFFClose(tif);
    return p;
  }
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &n, 3);
  if (data) p.rgb.assign(data, data + std::size_t(p.width) * p.height * 3);
  stbi_image_free(data);
  return p;
}

void expect_colour(const unsigned char* px, int r, int g, int b, int tolerance, const std::string& what) {
  EXPECT_NEAR(px[0], r, tolerance) << what;
  EXPECT_NEAR(px[1], g, tolerance) << what;
  EXPECT_NEAR(px[2], b, tolerance) << what;
}

TEST(CapturedPicture, RowsAreTurnedOverAndBytesTakenThreeTwoOne) {
  // Rows as stored (bottom first): C D / A B, each pixel A, R, G, B.
  const std::vector<unsigned char> captured = {0, 1, 2, 3, 0, 4, 5, 6,      // C D
                                               10, 20, 30, 40, 0, 7, 8, 9};  // A B
  std::vector<unsigned char> out;
  ASSERT_TRUE(ConvertCapturedPicture(captured.data(), captured.size(), 2, 2, out));
  const std::vector<unsigned char> expected = {40, 30, 20, 9, 8, 7,  // A B on top
                                               3, 2, 1, 6, 5, 4};    // C D below
  EXPECT_EQ(out, expected);
  // A field with fewer pixels than the size says is refused, never read past its end.
  EXPECT_FALSE(ConvertCapturedPicture(captured.data(), captured.size() - 1, 2, 2, out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(ConvertCapturedPicture(captured.data(), captured.size(), 65536, 65536, out));
  // An unreadable size (0) gives an empty picture.
  EXPECT_TRUE(ConvertCapturedPicture(captured.data(), captured.size(), 0, 2, out));
  EXPECT_TRUE(out.empty());
}

TEST(ImageWrite, EveryFormatReadsBackUprightAndBadRequestsWriteNothing) {
  modelfiles::TempDir dir("image write");
  // 3 x 2 pixels, blue-green-red bytes: red, green, blue / white, black, grey; JPEG gets 8 x 8
  // blocks of one colour each (it blurs single pixels): red at the top left, blue below.
  const std::vector<unsigned char> bgr = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 128, 128, 128};
  std::vector<unsigned char> blocks;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) blocks.insert(blocks.end(), {static_cast<unsigned char>(y < 8 ? 0 : 255), 0,
                                                               static_cast<unsigned char>(y < 8 ? 255 : 0)});
  const struct {
    const char* ext;
    int size, tolerance;
  } formats[] = {{"PNG", 3, 0}, {"bmp", 3, 0}, {"tif", 3, 0}, {"jpeg", 16, 8}, {"tga", 3, 0}};
  for (const auto& f : formats) {
    const std::string path = dir.path() + "/picture." + f.ext;
    const int w = f.size, h = f.size == 3 ? 2 : 16;
    std::string reason;
    ASSERT_TRUE(platform::write_image_bgr24(path.c_str(), w, h, f.size == 3 ? bgr.data() : blocks.data(), false, &reason))
        << f.ext << reason;
    const Picture p = read_picture(path);  // honours the file's origin
    ASSERT_EQ(p.width, w) << f.ext;
    ASSERT_EQ(p.height, h) << f.ext;
    expect_colour(p.at(0, 0), 255, 0, 0, f.tolerance, f.ext);  // the top left
    expect_colour(p.at(0, h - 1), f.size == 3 ? 255 : 0, f.size == 3 ? 255 : 0, f.size == 3 ? 255 : 255, f.tolerance,
                  f.ext);  // the bottom left
    if (f.size == 3) {
      expect_colour(p.at(1, 0), 0, 255, 0, 0, f.ext);
      expect_colour(p.at(2, 1), 128, 128, 128, 0, f.ext);
    }
  }
  // TGA: the origin bit is set and the rows run from the top, so a reader that ignores the bit
  // and keeps the stored order shows it upright too: read raw, the first row stored is the top.
  std::ifstream tga(dir.path() + "/picture.tga", std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(tga)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 18u + 3 * 2 * 3);
  EXPECT_EQ(bytes[17] & 0x30, 0x20) << "origin top left";
  auto raw = [&bytes](int x, int stored_row) {  // blue, green, red
    const std::size_t at = 18 + (static_cast<std::size_t>(stored_row) * 3 + static_cast<std::size_t>(x)) * 3;
    return std::vector<unsigned char>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at) + 3);
  };
  EXPECT_EQ(raw(0, 0), (std::vector<unsigned char>{0, 0, 255})) << "red at the top left";
  EXPECT_EQ(raw(2, 0), (std::vector<unsigned char>{255, 0, 0})) << "blue at the top right";
  EXPECT_EQ(raw(0, 1), (std::vector<unsigned char>{255, 255, 255})) << "white at the bottom left";
  EXPECT_EQ(raw(2, 1), (std::vector<unsigned char>{128, 128, 128})) << "grey at the bottom right";
  struct Bad {
    std::string path;
    int width;
  } bad[] = {{dir.path() + "/picture.xyz", 3}, {dir.path() + "/picture", 3}, {dir.path() + "/none/p.png", 3},
             {dir.path() + "/empty.png", 0}};
  for (const Bad& b : bad) {
    EXPECT_FALSE(platform::write_image_bgr24(b.path.c_str(), b.width, 2, bgr.data(), false)) << b.path;
    EXPECT_FALSE(fs::exists(b.path)) << b.path;
  }
  // A private file is never written over an existing file or through a link.
  const std::string existing = dir.file("existing.bmp", "keep");
  EXPECT_FALSE(platform::write_image_bgr24(existing.c_str(), 3, 2, bgr.data(), true));
  const std::string link = dir.path() + "/link.bmp";
  fs::create_symlink(dir.path() + "/target.bmp", link);
  EXPECT_FALSE(platform::write_image_bgr24(link.c_str(), 3, 2, bgr.data(), true));
  EXPECT_FALSE(fs::exists(dir.path() + "/target.bmp"));
  std::ifstream in(existing);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "keep");
}

// The player's view with a scene: red above the middle, blue below.
class PictureOutput : public PlayerNet {
 protected:
  void SetUp() override {
    close_dialogs_unshown();
    PlayerNet::SetUp();
    set_shell_size(96, 120);
    GDobject* top = GDobject_of_module(at("Application.Playback_TAVO.Iscene.Top.Top"));
    ASSERT_NE(top, nullptr);
    gdtest::Prim quads = gdtest::make_prim(
        GD_PRIM_QUADS, {-10, 0, 0, 10, 0, 0, 10, 10, 0, -10, 10, 0, -10, -10, 0, 10, -10, 0, 10, 0, 0, -10, 0, 0},
        {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    gdtest::set_quad_cells(quads, {0, 1, 2, 3, 4, 5, 6, 7}, 4);
    for (int slot : {GD_RENDERER_SOFTWARE, GD_RENDERER_OPENGL}) {
      top->caches[slot] = quads.cache;
      GDcache_ref(quads.cache);
    }
    width_ = geti(kSave + ".width");
    height_ = geti(kSave + ".height");
    ASSERT_GT(width_, 0);
    ASSERT_GT(height_, 0);
  }
  void TearDown() override {
    PlayerNet::TearDown();
    pPrintBitmapFile = nullptr;
  }
  // What the save module prints on standard error beside its message box (its console lines go
  // to `console_`).
  std::string save(const std::string& path) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    sets(kSave + ".filename", path);
    console_ = testing::internal::GetCapturedStdout();
    return testing::internal::GetCapturedStderr();
  }
  void expect_capture_ended() {
    EXPECT_EQ(geti("Application.Playback_TAVO.Iscene.View.View.output_enabled"), 0);
    int nodes = 0;
    EXPECT_EQ(FLDget_nnodes(at("Application.Playback_TAVO.Iscene.View.View.output"), &nodes), 0) << "released";
  }
  int width_ = 0, height_ = 0;
  std::string console_;
  modelfiles::TempDir dir_{"picture output"};
};

TEST_F(PictureOutput, SavedFilesHoldTheUprightViewInTheChosenFormat) {
  for (const char* name : {"view.png", "view.bmp", "view.tif", "view.jpg", "view.tga"}) {
    const std::string path = dir_.path() + "/" + name;
    // Success is no error: said on the console only.
    EXPECT_EQ(save(path), "") << name;
    EXPECT_EQ(console_, "Done.: File Written [" + path + "]\n") << name;
    const Picture p = read_picture(path);
    ASSERT_EQ(p.width, width_) << name;
    ASSERT_EQ(p.height, height_) << name;
    const int tolerance = std::string(name) == "view.jpg" ? 8 : 0;
    expect_colour(p.at(0, 0), 255, 0, 0, tolerance, name);
    expect_colour(p.at(width_ - 1, 2), 255, 0, 0, tolerance, name);
    expect_colour(p.at(0, height_ - 1), 0, 0, 255, tolerance, name);
    expect_colour(p.at(width_ / 2, height_ - 3), 0, 0, 255, tolerance, name);
    expect_capture_ended();
  }
  // Without the console (no -showconsole) nothing is said.
  SetConsole(false, false);
  const std::string quiet = save(dir_.path() + "/quiet.png");
  SetConsole(true, false);
  EXPECT_EQ(quiet + console_, "");
}

TEST_F(PictureOutput, AFileThatCannotBeWrittenIsReportedWithItsNameAndReason) {
  struct Case {
    std::string path, reason;
  } cases[] = {
      {dir_.path() + "/missing/view.png", "cannot create the file: No such file or directory."},
      {dir_.path() + "/view.unknown", "the file's extension names no image format written here."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save(c.path), "Error!: Error writing to file \"" + c.path + "\": " + c.reason + "\n");
    EXPECT_FALSE(fs::exists(c.path));
    expect_capture_ended();
  }
  // No picture: a view of no size captures nothing.
  seti("Application.Playback_TAVO.Iscene.View.View.width", 0);
  const std::string path = dir_.path() + "/view.png";
  EXPECT_EQ(save(path), "Error!: Error writing to file \"" + path + "\": the view gave no picture.\n");
  EXPECT_FALSE(fs::exists(path));
}

std::vector<std::string>& printed() {
  static std::vector<std::string> p;
  return p;
}
int print_answer = 1;
// Stands in for the helper library's printing: looks at the bitmap it is given.
int fake_print(const char* path, int showDialog) {
  const Picture p = read_picture(path);
  printed().push_back(std::to_string(p.width) + "x" + std::to_string(p.height) + " dialog " + std::to_string(showDialog));
  struct stat st {};
  if (::stat(path, &st) == 0) printed().back() += (st.st_mode & 077) == 0 ? " private" : " shared";
  return print_answer;
}

TEST_F(PictureOutput, PrintingHandsOverAPrivateBitmapAndAlwaysRemovesIt) {
  char pattern[] = "/tmp/print-tmpdir-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  setenv("TMPDIR", pattern, 1);
  const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
  struct Case {
    oxu4av::PrintBitmapFileFn print;
    int answer;
    std::string message;
  } cases[] = {{&fake_print, 1, ""},
               {&fake_print, 0, "Error!: Error initializing printing system.\n"},
               {nullptr, 0, "Error!: Error initializing printing system.\n"}};
  for (const Case& c : cases) {
    printed().clear();
    pPrintBitmapFile = c.print;
    print_answer = c.answer;
    testing::internal::CaptureStderr();
    OMobj_id id = at(kSave);
    EXPECT_EQ(OXUPrintImage(id, OM_EVENT_VAL, OMget_obj_seq(id, OMnull_obj, 0)), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    if (c.print) {
      EXPECT_EQ(printed(), std::vector<std::string>{size + " dialog 1 private"});
    }
    EXPECT_TRUE(fs::is_empty(pattern)) << "the bitmap and its folder are gone";
    expect_capture_ended();
  }
  unsetenv("TMPDIR");
  fs::remove_all(pattern);
}

}  // namespace
