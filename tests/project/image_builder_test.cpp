// The image builder: images copied with their world files, image description files turned into
// ground-control-point files, image groups of HDF5 projects, and the faults of the copy and the
// size read kept out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "converters/gms/Hdf5.h"
#include "converters/HookCapture.h"
#include "project/GMStoOXU.h"
#include "project/OutputName.h"
#include "project/ProjectTestUtil.h"
#include "project/builders/ImageBuilder.h"
#include "tools/hdf5/h5_fixture.h"
#include "tools/image/image_fixture.h"

using platform::ImageFormat;

namespace {

const std::string kRule = std::string(60, '_') + "\n\n";
const std::string kHeading = "Converting Image data to GCP and Image Files\n";

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// A project folder and an output folder, and a converter pointed at them.
struct ImageProject {
  TempDir dir;
  std::string project = dir / "project";
  std::string out = dir / "out";
  GMStoOXU c;

  ImageProject() {
    std::filesystem::create_directory(project);
    std::filesystem::create_directory(out);
    c.project_file.SetFile((project + "/site.gpr").c_str());
    c.set_destination(out.c_str());
  }
  std::string in(const std::string& name) const { return project + "/" + name; }
  bool run(const std::string& name) {
    c.image_builder.add_file(in(name).c_str());
    return c.image_builder.Write_File();
  }
};

// Runs from another folder for as long as it lives.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

}  // namespace

TEST(ImageBuilder, DescriptionFileGivesControlPointRows) {
  // JPEG through one road, TIFF through the other: both give the pixel-centre rows of a 400
  // pixel high image.
  for (const auto& [keyword, name, format] : {std::tuple{"JPEG", "Site.jpg", ImageFormat::Jpeg},
                                              std::tuple{"TIFF", "Site.TIF", ImageFormat::Tiff}}) {
    SCOPED_TRACE(keyword);
    HookCapture hooks;
    ImageProject p;
    ASSERT_TRUE(imagefixture::write_image(p.in(name), format, 300, 400));
    WriteBytes(p.in("site.img"), std::string("# control points\r\n") + keyword + " " + name +
                                     "\r\n\r\nPT1 10 20 1000 2000\r\nPT2, 290.5, 0, 1e3, -2.25\r\nPT3\t0\t400\t7\t8\r\nNOTE x");
    EXPECT_TRUE(p.run("site.img"));
    const std::string lower = name == std::string("Site.jpg") ? "site.jpg" : "site.tif";
    EXPECT_EQ(ReadAll(p.out + "/site.gcp"), CrLf({"9.500000\t-379.500000\t1000.000000\t2000.000000",
                                                  "290.000000\t-399.500000\t1000.000000\t-2.250000",
                                                  "-0.500000\t0.500000\t7.000000\t8.000000"}));
    EXPECT_EQ(ReadAll(p.out + "/" + lower), ReadAll(p.in(name)));
    EXPECT_TRUE(hooks.errors().empty());
    EXPECT_EQ(hooks.statuses(), (std::vector<std::string>{kRule, kHeading, "Copied IMAGE file : " + lower + "\n",
                                                          "Writing IMAGE Output files : \n", "   site"}));
  }
}

TEST(ImageBuilder, ImageIsCopiedWithTheWorldFileBesideIt) {
  // The current folder holds a world file of the same name; the one beside the image is copied.
  HookCapture hooks;
  ImageProject p;
  ASSERT_TRUE(imagefixture::write_image(p.in("aerial.tif"), ImageFormat::Tiff, 8, 6));
  WriteBytes(p.in("Aerial.TFW"), "1\n0\n0\n-1\n100\n200\n");
  const std::string elsewhere = p.dir / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  WriteBytes(elsewhere + "/aerial.tfw", "decoy\n");
  InFolder cwd(elsewhere);
  EXPECT_TRUE(p.run("aerial.tif"));
  EXPECT_EQ(ReadAll(p.out + "/aerial.tfw"), "1\n0\n0\n-1\n100\n200\n");
  EXPECT_EQ(ReadAll(p.out + "/aerial.tif"), ReadAll(p.in("aerial.tif")));
  EXPECT_FALSE(Exists(p.out + "/aerial.gcp"));
  EXPECT_TRUE(hooks.errors().empty());
  EXPECT_EQ(hooks.statuses(), (std::vector<std::string>{kRule, kHeading, "Copied IMAGE file : aerial.tif\n",
                                                        "Copied IMAGE world file : aerial.tfw\n"}));

  // With no world file beside the image, the one of the current folder is not taken.
  HookCapture again;
  ImageProject q;
  ASSERT_TRUE(imagefixture::write_image(q.in("aerial.tif"), ImageFormat::Tiff, 8, 6));
  EXPECT_TRUE(q.run("aerial.tif"));
  EXPECT_FALSE(Exists(q.out + "/aerial.tfw"));
  EXPECT_EQ(again.statuses().back(), "Copied IMAGE file : aerial.tif\n");
}

TEST(ImageBuilder, DestinationEqualToTheProjectFolderKeepsTheImage) {
  // Set as destination, the project folder receives every copy onto its own source: each is
  // skipped by identity, also through a link, and the control points are still written.
  HookCapture hooks;
  ImageProject p;
  p.c.set_destination(p.project.c_str());
  ASSERT_TRUE(imagefixture::write_image(p.in("photo.jpg"), ImageFormat::Jpeg, 30, 40));
  WriteBytes(p.in("photo.jgw"), "0.5\n0\n0\n-0.5\n10\n20\n");
  const std::string image = ReadAll(p.in("photo.jpg"));
  EXPECT_TRUE(p.run("photo.jpg"));
  EXPECT_EQ(ReadAll(p.in("photo.jpg")), image);
  EXPECT_EQ(ReadAll(p.in("photo.jgw")), "0.5\n0\n0\n-0.5\n10\n20\n");

  WriteBytes(p.in("photo.img"), "JPEG photo.jpg\nPT1 1 2 3 4\n");
  p.c.image_builder.files.clear();
  EXPECT_TRUE(p.run("photo.img"));
  EXPECT_EQ(ReadAll(p.in("photo.jpg")), image);
  EXPECT_EQ(ReadAll(p.in("photo.gcp")), CrLf({"0.500000\t-37.500000\t3.000000\t4.000000"}));
  EXPECT_TRUE(hooks.errors().empty());

  // A symbolic link and a hard link in the output folder that lead to the source.
  ImageProject q;
  ASSERT_TRUE(imagefixture::write_image(q.in("a.jpg"), ImageFormat::Jpeg, 5, 5));
  ASSERT_TRUE(imagefixture::write_image(q.in("b.jpg"), ImageFormat::Jpeg, 5, 5));
  ASSERT_EQ(::symlink(q.in("a.jpg").c_str(), (q.out + "/a.jpg").c_str()), 0);
  ASSERT_EQ(::link(q.in("b.jpg").c_str(), (q.out + "/b.jpg").c_str()), 0);
  const std::string a = ReadAll(q.in("a.jpg")), b = ReadAll(q.in("b.jpg"));
  EXPECT_EQ(oxu::copy_file_over(q.in("a.jpg"), q.out + "/a.jpg"), oxu::CopyOutcome::SameFile);
  EXPECT_EQ(oxu::copy_file_over(q.in("b.jpg"), q.out + "/b.jpg"), oxu::CopyOutcome::SameFile);
  EXPECT_EQ(ReadAll(q.in("a.jpg")), a);
  EXPECT_EQ(ReadAll(q.in("b.jpg")), b);

  // A longer earlier file is replaced whole; a missing source fails.
  WriteBytes(q.out + "/c.jpg", std::string(100000, 'x'));
  EXPECT_EQ(oxu::copy_file_over(q.in("a.jpg"), q.out + "/c.jpg"), oxu::CopyOutcome::Copied);
  EXPECT_EQ(ReadAll(q.out + "/c.jpg"), a);
  EXPECT_EQ(oxu::copy_file_over(q.in("gone.jpg"), q.out + "/d.jpg"), oxu::CopyOutcome::Failed);
  EXPECT_FALSE(Exists(q.out + "/d.jpg"));
}

TEST(ImageBuilder, FailedSizeReadWritesNoRows) {
  // Fake, cut and missing images: the failure is reported once, no control-point file is made
  // and the rows of that image are dropped; the next image is converted as usual. A missing
  // image fails the builder at the end, as it does on a plain IMAGE line.
  struct Bad {
    const char* what;
    std::string bytes;  // "" : no file at all
    const char* error;
    bool converted;
  };
  std::string jpeg;
  {
    TempDir t;
    ASSERT_TRUE(imagefixture::write_image(t / "x.jpg", ImageFormat::Jpeg, 30, 40));
    jpeg = ReadAll(t / "x.jpg");
  }
  const Bad cases[] = {
      {"text", "not an image\n", "Image : Write_File - Unable to read the size of image [bad.jpg]\n", true},
      {"cut", jpeg.substr(0, 20), "Image : Write_File - Unable to read the size of image [bad.jpg]\n", true},
      {"missing", "", nullptr, false},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.what);
    HookCapture hooks;
    ImageProject p;
    if (!b.bytes.empty()) WriteBytes(p.in("bad.jpg"), b.bytes);
    ASSERT_TRUE(imagefixture::write_image(p.in("good.tif"), ImageFormat::Tiff, 4, 10));
    WriteBytes(p.in("two.img"), "JPEG bad.jpg\nPT1 1 2 3 4\nPT2 1 2 3 4\nTIFF good.tif\nPT1 1 2 3 4\n");
    EXPECT_EQ(p.run("two.img"), b.converted);
    EXPECT_FALSE(Exists(p.out + "/bad.gcp"));
    EXPECT_EQ(ReadAll(p.out + "/good.gcp"), CrLf({"0.500000\t-7.500000\t3.000000\t4.000000"}));
    ASSERT_EQ(hooks.errors().size(), 1u);
    if (b.error) {
      EXPECT_EQ(hooks.errors()[0], b.error);
    } else {
      EXPECT_EQ(hooks.errors()[0].rfind("Image : Write_File - Unable to copy [", 0), 0u) << hooks.errors()[0];
    }
    EXPECT_EQ(hooks.statuses().back(), "   good");
  }
}

TEST(ImageBuilder, SecondImageClosesTheFirstControlPointFile) {
  HookCapture hooks;
  ImageProject p;
  ASSERT_TRUE(imagefixture::write_image(p.in("a.jpg"), ImageFormat::Jpeg, 10, 100));
  ASSERT_TRUE(imagefixture::write_image(p.in("b.png"), ImageFormat::Png, 10, 50));
  WriteBytes(p.in("pair.img"), "JPEG a.jpg\nPT1 1 2 3 4\nJPEG b.png\nPT1 1 2 3 4\nPT2 5 6 7 8\n");
  EXPECT_TRUE(p.run("pair.img"));
  EXPECT_EQ(ReadAll(p.out + "/a.gcp"), CrLf({"0.500000\t-97.500000\t3.000000\t4.000000"}));
  EXPECT_EQ(ReadAll(p.out + "/b.gcp"), CrLf({"0.500000\t-47.500000\t3.000000\t4.000000",
                                             "4.500000\t-43.500000\t7.000000\t8.000000"}));
  EXPECT_EQ(hooks.statuses().back(), "   b");
}

TEST(ImageBuilder, BadLinesAndMissingFiles) {
  {
    // A short PT1 line ends the run; the control-point file is written whole or not at all.
    HookCapture hooks;
    ImageProject p;
    ASSERT_TRUE(imagefixture::write_image(p.in("s.jpg"), ImageFormat::Jpeg, 10, 100));
    WriteBytes(p.in("s.img"), "JPEG s.jpg\nPT2 1 2 3 4\nPT1 10 20 30\nPT3 1 2 3 4\n");
    EXPECT_FALSE(p.run("s.img"));
    EXPECT_EQ(hooks.errors(), (std::vector<std::string>{"Image : Write_File - Error reading PT1 at line 3 of [" +
                                                        p.in("s.img") + "]: [s.gcp] not written\n"}));
    EXPECT_FALSE(Exists(p.out + "/s.gcp"));
  }
  {
    // Control points before any image: said once, and the run goes on to the image.
    HookCapture hooks;
    ImageProject p;
    ASSERT_TRUE(imagefixture::write_image(p.in("s.jpg"), ImageFormat::Jpeg, 10, 100));
    WriteBytes(p.in("s.img"), "PT2 1 2 3 4\nPT1 1 2 3 4\nJPEG s.jpg\nPT1 1 2 3 4\n");
    EXPECT_TRUE(p.run("s.img"));
    EXPECT_EQ(hooks.errors(), (std::vector<std::string>{"PT2 at line 1 of [" + p.in("s.img") +
                                                        "] comes before any JPEG or TIFF line: not converted (and 1 "
                                                        "more like it)\n"}));
    EXPECT_EQ(hooks.statuses().back(), "   s");
  }
  {
    // A missing description file; "photo.jpeg" is read as one (only .jpg and .tif are images).
    HookCapture hooks;
    ImageProject p;
    EXPECT_FALSE(p.run("gone.img"));
    EXPECT_EQ(hooks.errors(), (std::vector<std::string>{"Image : Write_File - Error opening image description file [" +
                                                        p.in("gone.img") + "]: No such file or directory!\n"}));
    HookCapture again;
    ImageProject q;
    ASSERT_TRUE(imagefixture::write_image(q.in("photo.jpeg"), ImageFormat::Jpeg, 10, 10));
    EXPECT_FALSE(q.run("photo.jpeg"));
    EXPECT_FALSE(Exists(q.out + "/photo.jpeg"));
    ASSERT_EQ(again.errors().size(), 1u);
    EXPECT_EQ(again.errors()[0].rfind("Image : Write_File - [" + q.in("photo.jpeg") + "] is not an image description", 0),
              0u);
  }
  {
    // No image at all; only the first of several is converted.
    HookCapture hooks;
    ImageProject p;
    p.c.use_subfolders = true;
    EXPECT_TRUE(p.c.image_builder.Write_File());
    EXPECT_EQ(hooks.statuses(), (std::vector<std::string>{kRule, kHeading,
                                                          "Project contains no  IMAGE data, conversion complete.\n"}));
    EXPECT_FALSE(Exists(p.out + "/images"));
    ASSERT_TRUE(imagefixture::write_image(p.in("photo.jpg"), ImageFormat::Jpeg, 10, 10));
    ASSERT_TRUE(imagefixture::write_image(p.in("map.tif"), ImageFormat::Tiff, 10, 10));
    p.c.image_builder.add_file(p.in("photo.jpg").c_str());
    p.c.image_builder.add_file(p.in("map.tif").c_str());
    EXPECT_TRUE(p.c.image_builder.Write_File());
    EXPECT_TRUE(Exists(p.out + "/images/photo.jpg"));
    EXPECT_FALSE(Exists(p.out + "/images/map.tif"));
    EXPECT_FALSE(Exists(p.out + "/photo.jpg"));
  }
}

TEST(ImageBuilder, NamesFromTheProjectStayInTheOutputFolder) {
  EXPECT_EQ(oxu::clean_output_name("a:b\x01" "c\x7f.jpg"), "a_b_c_.jpg");
  EXPECT_EQ(oxu::clean_output_name("..\\..\\x/y.tif"), ".._.._x_y.tif");
  EXPECT_EQ(oxu::clean_output_name(".."), "");
  EXPECT_EQ(oxu::clean_output_name("."), "");
  EXPECT_EQ(oxu::clean_output_name(""), "");
  EXPECT_EQ(oxu::clean_output_name("..gcp"), "..gcp");

  // Images named up and out of the project's folder are read there, but written only inside the
  // output folder, under cleaned names.
  HookCapture hooks;
  ImageProject p;
  ASSERT_TRUE(imagefixture::write_image(p.dir / "up.jpg", ImageFormat::Jpeg, 10, 10));
  ASSERT_TRUE(imagefixture::write_image(p.in("a:b\x02.jpg"), ImageFormat::Jpeg, 10, 20));
  WriteBytes(p.in("s.img"), "JPEG ..\\up.jpg\nPT1 1 1 1 1\nJPEG \"a:b\x02.jpg\"\nPT1 1 1 1 1\n");
  EXPECT_TRUE(p.run("s.img"));
  EXPECT_TRUE(Exists(p.out + "/up.jpg"));
  EXPECT_TRUE(Exists(p.out + "/up.gcp"));
  EXPECT_TRUE(Exists(p.out + "/a_b_.jpg"));
  EXPECT_EQ(ReadAll(p.out + "/a_b_.gcp"), CrLf({"0.500000\t-18.500000\t1.000000\t1.000000"}));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(p.dir.path())) ++files;
  EXPECT_EQ(files, 3u);  // project, out, up.jpg: nothing written beside the output folder
  EXPECT_TRUE(hooks.errors().empty()) << hooks.errors()[0];
}

TEST(ImageBuilder, Hdf5ImageGroupNamesTheImage) {
  // Image groups of an HDF5 project: the first entry of "Name" beside the project file is
  // copied with its world file, and no control-point file is written. A Windows path falls back
  // to its name beside the project.
  TempDir dir;
  const std::string project = dir / "site.gpr";
  {
    h5fix::File f(project);
    f.strings("Images/aerial/Name", {"C:\\GMS\\Aerial.tif", "other.tif"})
        .vlen_strings("Images/photo/Name", {"photo.jpg"})
        .strings("Images/none/Name", {}, 8)
        .group("Images/nameless")
        .doubles("Images/numbers/Name", {1.0});
    ASSERT_TRUE(f.ok()) << f.error();
  }
  ASSERT_TRUE(imagefixture::write_image(dir / "Aerial.tif", ImageFormat::Tiff, 8, 6));
  WriteBytes(dir / "aerial.tfw", "1\n0\n0\n-1\n100\n200\n");
  ASSERT_TRUE(imagefixture::write_image(dir / "photo.jpg", ImageFormat::Jpeg, 8, 6));
  const std::string out = dir / "out";
  std::filesystem::create_directory(out);

  oxu::h5::Handle file;
  std::string why;
  ASSERT_TRUE(oxu::h5::OpenFile(project, file, why)) << why;
  GMStoOXU c;
  c.project_file.SetFile(project.c_str());
  c.set_destination(out.c_str());
  c.use_subfolders = true;
  c.hdf5_project = true;
  auto run = [&](const char* group) {
    oxu::h5::Handle g;
    EXPECT_TRUE(oxu::h5::OpenGroup(file.get(), std::string("Images/") + group, g, why)) << why;
    c.hdf5_group = g.get();
    return c.image_builder.Write_File();
  };

  HookCapture hooks;
  EXPECT_TRUE(run("aerial"));
  EXPECT_EQ(ReadAll(out + "/images/aerial.tif"), ReadAll(dir / "Aerial.tif"));
  EXPECT_EQ(ReadAll(out + "/images/aerial.tfw"), "1\n0\n0\n-1\n100\n200\n");
  EXPECT_FALSE(Exists(out + "/images/other.tif"));
  EXPECT_FALSE(Exists(out + "/images/aerial.gcp"));
  EXPECT_TRUE(run("photo"));
  EXPECT_TRUE(Exists(out + "/images/photo.jpg"));
  EXPECT_TRUE(hooks.errors().empty());
  EXPECT_EQ(hooks.statuses(),
            (std::vector<std::string>{kRule, kHeading, "Copied IMAGE file : aerial.tif\n",
                                      "Copied IMAGE world file : aerial.tfw\n", kRule, kHeading,
                                      "Copied IMAGE file : photo.jpg\n"}));

  // An empty table is nothing to convert; a missing or numeric one, and no group, fail.
  HookCapture again;
  EXPECT_TRUE(run("none"));
  EXPECT_EQ(again.statuses().back(), "Project contains no  IMAGE data, conversion complete.\n");
  EXPECT_FALSE(run("nameless"));
  EXPECT_FALSE(run("numbers"));
  ASSERT_EQ(again.errors().size(), 2u);
  for (const std::string& e : again.errors())
    EXPECT_EQ(e.rfind("Image : Write_File - Unable to read the image name: ", 0), 0u) << e;
  c.hdf5_group = -1;
  EXPECT_FALSE(c.image_builder.Write_File());
  EXPECT_EQ(again.statuses().back(), "Invalid Model Data.\n");
}

TEST(ImageBuilder, PicturesOfOneNameAndAPictureNamedTwice) {
  // A picture named twice is copied once and its control points of both lines go to its one
  // control-point file; pictures whose copies or control-point files would take one name get
  // names apart ("_2"), the copy and its control-point file alike, so each pair keeps a title.
  struct Case {
    const char* what;
    std::string description;
    std::vector<std::string> copies;                             // "Copied IMAGE file" names
    std::vector<std::pair<std::string, std::string>> gcps;       // control-point file and its rows
  };
  const std::string row1 = "0.500000\t-7.500000\t3.000000\t4.000000";   // PT 1 2 3 4 on a 10 high image
  const std::string row2 = "4.500000\t-3.500000\t7.000000\t8.000000";   // PT 5 6 7 8 on it
  const std::string row3 = "0.500000\t-17.500000\t3.000000\t4.000000";  // PT 1 2 3 4 on a 20 high image
  const Case cases[] = {
      {"named twice", "JPEG a.tif\nPT1 1 2 3 4\nTIFF a.tif\nPT2 5 6 7 8\n", {"a.tif"}, {{"a.gcp", CrLf({row1, row2})}}},
      {"one title", "TIFF a.tif\nPT1 1 2 3 4\nJPEG a.jpg\nPT1 1 2 3 4\n", {"a.tif", "a_2.jpg"},
       {{"a.gcp", CrLf({row1})}, {"a_2.gcp", CrLf({row3})}}},
      {"one name", "TIFF s1/a.tif\nPT1 1 2 3 4\nTIFF s2/A.tif\nPT1 1 2 3 4\nTIFF s1/a.tif\nPT2 5 6 7 8\n",
       {"a.tif", "a_2.tif"}, {{"a.gcp", CrLf({row1, row2})}, {"a_2.gcp", CrLf({row3})}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    ImageProject p;
    std::filesystem::create_directory(p.in("s1"));
    std::filesystem::create_directory(p.in("s2"));
    ASSERT_TRUE(imagefixture::write_image(p.in("a.tif"), ImageFormat::Tiff, 4, 10));
    ASSERT_TRUE(imagefixture::write_image(p.in("a.jpg"), ImageFormat::Jpeg, 4, 20));
    ASSERT_TRUE(imagefixture::write_image(p.in("s1/a.tif"), ImageFormat::Tiff, 4, 10));
    ASSERT_TRUE(imagefixture::write_image(p.in("s2/A.tif"), ImageFormat::Tiff, 4, 20));
    WriteBytes(p.in("d.img"), k.description);
    EXPECT_TRUE(p.run("d.img"));
    EXPECT_TRUE(hooks.errors().empty()) << hooks.errors()[0];
    std::vector<std::string> copied;
    for (const std::string& s : hooks.statuses())
      if (s.rfind("Copied IMAGE file : ", 0) == 0) copied.push_back(s.substr(20, s.size() - 21));
    EXPECT_EQ(copied, k.copies);
    for (const auto& [gcp, rows] : k.gcps) EXPECT_EQ(ReadAll(p.out + "/" + gcp), rows) << gcp;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(p.out)) ++files;
    EXPECT_EQ(files, k.copies.size() + k.gcps.size());
  }

  // Two IMAGE objects of one run (two image groups, say) naming pictures of one name: each copy
  // takes its own world file's title.
  HookCapture hooks;
  ImageProject p;
  for (const char* s : {"s1", "s2"}) {
    std::filesystem::create_directory(p.in(s));
    ASSERT_TRUE(imagefixture::write_image(p.in(std::string(s) + "/a.tif"), ImageFormat::Tiff, 4, 10));
    WriteBytes(p.in(std::string(s) + "/a.tfw"), std::string(s) + "\n");
  }
  EXPECT_TRUE(p.run("s1/a.tif"));
  p.c.image_builder.files.clear();
  EXPECT_TRUE(p.run("s2/a.tif"));
  EXPECT_TRUE(hooks.errors().empty()) << hooks.errors()[0];
  EXPECT_EQ(ReadAll(p.out + "/a.tif"), ReadAll(p.in("s1/a.tif")));
  EXPECT_EQ(ReadAll(p.out + "/a.tfw"), "s1\n");
  EXPECT_EQ(ReadAll(p.out + "/a_2.tif"), ReadAll(p.in("s2/a.tif")));
  EXPECT_EQ(ReadAll(p.out + "/a_2.tfw"), "s2\n");
}

TEST(ImageBuilder, PictureOfAnImageLineIsChecked) {
  // A picture that is no picture is told as on a description's line; its copy stays.
  for (const std::string& bytes : {std::string("\x13\x9c random bytes"), std::string()}) {
    SCOPED_TRACE(bytes.size());
    HookCapture hooks;
    ImageProject p;
    WriteBytes(p.in("e.jpg"), bytes);
    EXPECT_TRUE(p.run("e.jpg"));
    EXPECT_EQ(hooks.errors(),
              (std::vector<std::string>{"Image : Write_File - Unable to read the size of image [e.jpg]\n"}));
    EXPECT_EQ(ReadAll(p.out + "/e.jpg"), bytes);
  }
}
