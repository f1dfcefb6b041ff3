/*
 * Fits control points, writes the fit as a world file or the points as a control-point file, and
 * checks what the loaders read back as rows of four numbers. The GeoRef_write functions take an
 * image name and put the name of the written file in the same buffer, so a test that needs the
 * image name again must keep or rebuild it. GeoRef_load_gcp_mappings tries the control-point file
 * first and then the world file. The rows it hands out are given back with
 * GeoRef_free_gcp_mappings and the loaded count.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/GeoRef.h"
#include "foundation/TempDir.h"

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// A type-4 fit with x = 100 + 2u and y = 200 - 2v: the world file 2, 0, 0, -2, 100, 200.
GeoRef* make_affine() {
  // Each point takes its source x and y first, then its target u and v. The points must be set
  // before the fit is computed, and three of them just determine its six values. The caller
  // deletes the result.
  GeoRef* g = GeoRef_new(3);
  GeoRef_set_gcp_values(g, 0, 100, 200, 0, 0);
  GeoRef_set_gcp_values(g, 1, 104, 200, 2, 0);
  GeoRef_set_gcp_values(g, 2, 100, 196, 0, 2);
  GeoRef_process_type(g, 4);
  return g;
}

// One loaded row. From a world file it holds pixel column, negated pixel row, x and y; from a
// control-point file, the first four words of a line.
struct Mapping {
  double a, b, c, d;
};

// Checks only the first want.size() rows, so a caller may list fewer than were loaded. A failed
// ASSERT leaves this helper but not the calling test.
void expect_mappings(double** rows, const std::vector<Mapping>& want, double tolerance) {
  ASSERT_NE(rows, nullptr);
  for (std::size_t i = 0; i < want.size(); ++i) {
    double a, b, c, d;
    ASSERT_EQ(GeoRef_get_gcp_mapping(&rows, static_cast<int>(i), a, b, c, d), 1);
    EXPECT_NEAR(a, want[i].a, tolerance) << "mapping " << i;
    EXPECT_NEAR(b, want[i].b, tolerance) << "mapping " << i;
    EXPECT_NEAR(c, want[i].c, tolerance) << "mapping " << i;
    EXPECT_NEAR(d, want[i].d, tolerance) << "mapping " << i;
  }
}

TEST(GeoRefFiles, WorldFileWrittenThenParsed) {
  TempDir dir;
  GeoRef* g = make_affine();
  char path[512];
  std::snprintf(path, sizeof path, "%s/Map.TIF", dir.path().c_str());
  GeoRef_write_world(g, path);
  EXPECT_EQ(std::string(path), dir / "map.tfw");

  double** rows = nullptr;
  // A world file gives three corners of the image, here 3 by 2 pixels: upper left, lower right and
  // lower left. The lower right is column 2, row 1, so x = 100 + 2 * 2 = 104 and y = 200 - 2 * 1 =
  // 198.
  EXPECT_EQ(GeoRef_load_gcp_mappings(&rows, (dir / "MAP.tif").c_str(), 3, 2), 3);
  expect_mappings(rows, {{0, 0, 100, 200}, {2, -1, 104, 198}, {0, -1, 100, 198}}, 1e-12);
  GeoRef_free_gcp_mappings(&rows, 3);
  EXPECT_EQ(rows, nullptr);

  // A second write moves the first file aside.
  std::snprintf(path, sizeof path, "%s/map.tif", dir.path().c_str());
  // The image name had to be put back in path first, since the earlier write left the world-file
  // name there.
  GeoRef_write_world(g, path);
  EXPECT_TRUE(std::filesystem::exists(dir / "map.tfw.backup"));
  EXPECT_TRUE(std::filesystem::exists(dir / "map.tfw"));
  GeoRef_delete(g);
}

TEST(GeoRefFiles, WorldFileBytes) {
  // A translation fit: the inverse is exact, and so are the six values.
  TempDir dir;
  // The fit moves source (1, 2) to target (4, 6), and the file holds the way back with y reversed:
  // x = 4 - 3 = 1 and y = -6 + 4 = -2. Each value is followed by CRLF and an empty line.
  const double sx[] = {1}, sy[] = {2}, tx[] = {4}, ty[] = {6};
  GeoRef g(1, sx, sy, tx, ty);
  g.process_type(1);
  ASSERT_EQ(g.write_world((dir / "t.tfw").c_str()), 1);
  EXPECT_EQ(ReadBytes(dir / "t.tfw"), "1\r\n\r\n0\r\n\r\n0\r\n\r\n-1\r\n\r\n-3\r\n\r\n4\r\n\r\n");
}

TEST(GeoRefFiles, WorldValuesReadBackExactly) {
  // A raster in degrees: a step of 1.23456789e-5 degree per pixel is lost with six decimals.
  TempDir dir;
  GeoRef* g = GeoRef_new(3);
  GeoRef_set_gcp_values(g, 0, -71.123456789, 42.987654321, 0, 0);
  GeoRef_set_gcp_values(g, 1, -71.1111111, 42.987654321, 1000, 0);
  GeoRef_set_gcp_values(g, 2, -71.123456789, 42.975308642, 0, 1000);
  GeoRef_process_type(g, 4);
  // Kept apart from path, which the write changes to dem.pgw, because the load needs the image
  // name.
  const std::string image = dir / "dem.png";
  char path[512];
  std::snprintf(path, sizeof path, "%s", image.c_str());
  ASSERT_EQ(GeoRef_write_world_n(g, path, sizeof path), 1);
  EXPECT_EQ(std::string(path), dir / "dem.pgw");

  double** rows = nullptr;
  // With 1001 pixels a side the last index is 1000, where the control points lie. A step rounded
  // to 0.000012 would give 0.012 degree over that distance instead of about 0.012346, far outside
  // the tolerance of 1e-8.
  ASSERT_EQ(GeoRef_load_gcp_mappings(&rows, image.c_str(), 1001, 1001), 3);
  // The lower-right pixel lands on the second and third control points' corner.
  expect_mappings(rows, {{0, 0, -71.123456789, 42.987654321},
                         {1000, -1000, -71.1111111, 42.975308642}},
                  1e-8);
  GeoRef_free_gcp_mappings(&rows, 3);
  GeoRef_delete(g);
}

TEST(GeoRefFiles, ControlPointFilesRoundTrip) {
  TempDir dir;
  const double sx[] = {1.5, 10.25, 3}, sy[] = {2, 4.125, 8}, tx[] = {100, 300.5, 150},
               ty[] = {50, 60, 250.75};
  GeoRef affine(3, sx, sy, tx, ty);
  affine.process_type(4);
  // Each line holds target x, negated target y, source x and source y, with six decimals, tabs
  // between them and CRLF at the end.
  ASSERT_EQ(affine.write_GCP((dir / "a.gcp").c_str()), 1);
  EXPECT_EQ(ReadBytes(dir / "a.gcp"),
            "100.000000\t-50.000000\t1.500000\t2.000000\r\n"
            "300.500000\t-60.000000\t10.250000\t4.125000\r\n"
            "150.000000\t-250.750000\t3.000000\t8.000000\r\n");
  char name[1024];
  double** rows = nullptr;
  // The parser takes the path up to and including the dot, adds the extension itself and returns
  // the full name through its second argument.
  EXPECT_EQ(parseGCPFile((dir / "a.").c_str(), name, &rows), 3);
  EXPECT_EQ(std::string(name), dir / "a.gcp");
  // A tolerance of 0 works because these values are exact both in six decimals and in binary.
  expect_mappings(rows, {{100, -50, 1.5, 2}, {300.5, -60, 10.25, 4.125}, {150, -250.75, 3, 8}}, 0);
  GeoRef_free_gcp_mappings(&rows, 3);

  // Types 1 and 2 write the source y reversed.
  GeoRef rotation(2, sx, sy, tx, ty);
  rotation.process_type(2);
  char path[512];
  std::snprintf(path, sizeof path, "%s", (dir / "b.jpg").c_str());
  GeoRef_write_gcp(&rotation, path);
  EXPECT_EQ(std::string(path), dir / "b.gcp");
  EXPECT_EQ(GeoRef_load_gcp_mappings(&rows, (dir / "b.jpg").c_str(), 10, 10), 2);
  expect_mappings(rows, {{100, -50, 1.5, -2}, {300.5, -60, 10.25, -4.125}}, 0);
  GeoRef_free_gcp_mappings(&rows, 2);

  // path already ends in b.gcp, so this write meets the first file under the same name and moves
  // it aside.
  GeoRef_write_gcp(&rotation, path);
  EXPECT_TRUE(std::filesystem::exists(dir / "b.gcp.backup"));
}

TEST(GeoRefFiles, ControlPointFileLayouts) {
  TempDir dir;
  // The count is also the number of rows in want; message is the exact text expected on standard
  // output.
  const struct {
    const char* text;
    int count;
    std::vector<Mapping> want;
    const char* message;
  } cases[] = {
      {"# a comment\n\n1,2,3,4\r\n  5 6\t7 8 9\n#9 9 9 9\n", 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}, ""},
      {"1 2\n", 1, {{1, 2, 0, 0}}, ""},                       // missing words read as 0
      {"x y u v\n3 abc 4 5\n", 2, {{0, 0, 0, 0}, {3, 0, 4, 5}}, ""},  // text reads as 0
      {"1 2 3 4\r5 6 7 8\r", 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}, ""},  // lone CR line ends
      {"", 0, {}, "parseGCPFile: GCP file needs at least one mapping.\n"},
      {"# only\n#comments\n", 0, {}, "parseGCPFile: GCP file needs at least one mapping.\n"},
  };
  for (const auto& c : cases) {
    WriteBytes(dir / "img.gcp", c.text);
    double** rows = nullptr;
    CaptureStdout();
    // A null name buffer is accepted when the caller does not need the path that was found.
    const int n = parseGCPFile((dir / "img.").c_str(), nullptr, &rows);
    EXPECT_EQ(GetCapturedStdout(), c.message) << c.text;
    EXPECT_EQ(n, c.count) << c.text;
    if (n > 0) {
      expect_mappings(rows, c.want, 0);
    } else {
      EXPECT_EQ(rows, nullptr);
    }
    // Also runs for the cases without mappings, where rows is null and n is 0.
    GeoRef_free_gcp_mappings(&rows, n);
  }

  // Gzip-compressed files read alike.
  WriteGzip(dir / "img.gcp", "7 8 9 10\n");
  double** rows = nullptr;
  EXPECT_EQ(parseGCPFile((dir / "img.").c_str(), nullptr, &rows), 1);
  expect_mappings(rows, {{7, 8, 9, 10}}, 0);
  GeoRef_free_gcp_mappings(&rows, 1);

  // No file: 0 without a message.
  CaptureStdout();
  EXPECT_EQ(parseGCPFile((dir / "none.").c_str(), nullptr, &rows), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST(GeoRefFiles, MoreThanAHundredMappingsKeepTheFirstHundred) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 150; ++i) text += std::to_string(i) + " 0 0 0\n";
  WriteBytes(dir / "many.gcp", text);
  double** rows = nullptr;
  CaptureStdout();
  const int n = parseGCPFile((dir / "many.").c_str(), nullptr, &rows);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(n, 100);
  EXPECT_NE(out.find("the first 100 are used"), std::string::npos) << out;
  expect_mappings(rows, {{0, 0, 0, 0}}, 0);
  double a, b, c, d;
  // Rows count from 0, so index 99 is the last one kept, and its first word is the line number 99.
  GeoRef_get_gcp_mapping(&rows, 99, a, b, c, d);
  EXPECT_EQ(a, 99.0);
  GeoRef_free_gcp_mappings(&rows, n);
}

TEST(GeoRefFiles, WorldFileLayouts) {
  TempDir dir;
  // Here message is a printf format: %s becomes the path of the world file, and an empty format
  // ignores that argument.
  const struct {
    const char* text;
    int count;
    const char* message;
  } cases[] = {
      {"2\n0\n0\n-2\n100\n200\n", 3, ""},
      {"# world\n2\n\n0\n0\n#x\n-2\n100\n200\n7\n8\n", 3, ""},  // comments, blanks, extra values
      {"2\n0\n0\n-2\n100\n", 0, "parseWorldFile: world file [%s] needs six values.\n"},
      {"", 0, "parseWorldFile: world file [%s] needs six values.\n"},
  };
  const std::string name = dir / "scan.pgw";
  for (const auto& c : cases) {
    WriteBytes(name, c.text);
    double** rows = nullptr;
    char found[1024] = "";
    CaptureStdout();
    // The image extension png selects the .pgw file; the last two arguments are the image width
    // and height.
    const int n = parseWorldFile((dir / "scan.").c_str(), found, "png", &rows, 3, 2);
    char message[1200];
    std::snprintf(message, sizeof message, c.message, name.c_str());
    EXPECT_EQ(GetCapturedStdout(), message) << c.text;
    EXPECT_EQ(n, c.count) << c.text;
    if (n == 3) {
      EXPECT_EQ(std::string(found), name);
      expect_mappings(rows, {{0, 0, 100, 200}, {2, -1, 104, 198}, {0, -1, 100, 198}}, 0);
    }
    GeoRef_free_gcp_mappings(&rows, n);
  }
  // Text where numbers belong reads as 0.
  WriteBytes(name, "a\nb\nc\nd\ne\nf\n");
  double** rows = nullptr;
  // Unlike a missing value, a word that is not a number still counts towards the six. The pixel
  // side of each row comes from the image size, so 2 and -1 stay while x and y become 0.
  EXPECT_EQ(parseWorldFile((dir / "scan.").c_str(), nullptr, "png", &rows, 3, 2), 3);
  expect_mappings(rows, {{0, 0, 0, 0}, {2, -1, 0, 0}}, 0);
  GeoRef_free_gcp_mappings(&rows, 3);

  // Without a world file or control-point file there are no mappings.
  EXPECT_EQ(GeoRef_load_gcp_mappings(&rows, (dir / "other.png").c_str(), 3, 2), 0);
  EXPECT_EQ(rows, nullptr);
  // scan.pgw is still there, but it does not serve a tif image.
  EXPECT_EQ(parseWorldFile((dir / "scan.").c_str(), nullptr, "tif", &rows, 3, 2), 0);
}

TEST(GeoRefFiles, ControlPointFileWinsAndCommentOnlyFallsBackToWorld) {
  TempDir dir;
  WriteBytes(dir / "photo.jgw", "2\n0\n0\n-2\n100\n200\n");
  WriteBytes(dir / "photo.gcp", "# nothing yet\n");
  double** rows = nullptr;
  CaptureStdout();
  // The comment-only file prints its message and gives no mappings, so the loader goes on to
  // photo.jgw and its three corners.
  EXPECT_EQ(GeoRef_load_gcp_mappings(&rows, (dir / "photo.jpeg").c_str(), 3, 2), 3);
  EXPECT_EQ(GetCapturedStdout(), "parseGCPFile: GCP file needs at least one mapping.\n");
  GeoRef_free_gcp_mappings(&rows, 3);
  WriteBytes(dir / "photo.gcp", "1 2 3 4\n");
  // A single usable line is enough for the control-point file to win: one row, not three.
  EXPECT_EQ(GeoRef_load_gcp_mappings(&rows, (dir / "photo.jpeg").c_str(), 3, 2), 1);
  GeoRef_free_gcp_mappings(&rows, 1);
}

TEST(GeoRefFiles, GetWorldFileLooksBesideTheImageThenHere) {
  TempDir dir;
  TempDir here;
  // The working folder belongs to the whole process, so it is restored at the end for later tests.
  // The checks in between use EXPECT, so a failed one does not skip that step.
  const std::string old = std::filesystem::current_path();
  ASSERT_EQ(chdir(here.path().c_str()), 0);

  EXPECT_STREQ(getWorldFile((dir / "scan.png").c_str()).c_str(), "");
  WriteBytes(here / "scan.pgw", "");
  // A match in the working folder comes back as a bare name, without the image's folder.
  EXPECT_STREQ(getWorldFile((dir / "scan.png").c_str()).c_str(), "scan.pgw");
  EXPECT_STREQ(getWorldFile("scan.png").c_str(), "scan.pgw");
  WriteBytes(dir / "scan.pngw", "");
  EXPECT_EQ(std::string(getWorldFile((dir / "scan.png").c_str()).c_str()), dir / "scan.pngw");
  WriteBytes(dir / "Scan.PGW", "");  // earlier in the table, found whatever its case
  EXPECT_EQ(std::string(getWorldFile((dir / "scan.png").c_str()).c_str()), dir / "Scan.PGW");
  // World files for png lie beside the image and in the working folder, yet neither matches bmp or
  // a name with no extension.
  EXPECT_STREQ(getWorldFile((dir / "scan.bmp").c_str()).c_str(), "");
  EXPECT_STREQ(getWorldFile((dir / "scan").c_str()).c_str(), "");

  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST(GeoRefFiles, NamesAndBuffers) {
  TempDir dir;
  GeoRef* g = make_affine();
  // A longer name than the caller's text: the sized form needs room, the other keeps the text.
  char small[512];
  std::snprintf(small, sizeof small, "%s/a.b", dir.path().c_str());
  const std::string given = small;
  GeoRef_write_world(g, small);
  EXPECT_EQ(std::string(small), given);
  EXPECT_TRUE(std::filesystem::exists(dir / "a.bbw"));
  // a.bbw is two characters longer than a.b, and this size has room only for a.b and its
  // terminating zero. The text is left as it was, so the next call can start from it.
  EXPECT_EQ(GeoRef_write_world_n(g, small, static_cast<int>(given.size()) + 1), 0);
  EXPECT_EQ(GeoRef_write_world_n(g, small, sizeof small), 1);
  EXPECT_EQ(std::string(small), dir / "a.bbw");

  // No extension: no world-file name; the control-point file is still named.
  char bare[512];
  std::snprintf(bare, sizeof bare, "%s/Image", dir.path().c_str());
  EXPECT_EQ(GeoRef_write_world_n(g, bare, sizeof bare), 0);
  // Starts from the same text, since the refused world-file call did not change bare.
  EXPECT_EQ(GeoRef_write_gcp_n(g, bare, sizeof bare), 1);
  EXPECT_EQ(std::string(bare), dir / "image.gcp");

  // The folder keeps its case; only the name is lower-cased.
  std::filesystem::create_directory(dir / "Maps");
  char mixed[512];
  std::snprintf(mixed, sizeof mixed, "%s/Maps/Sheet.JPG", dir.path().c_str());
  EXPECT_EQ(GeoRef_write_world_n(g, mixed, sizeof mixed), 1);
  EXPECT_EQ(std::string(mixed), dir / "Maps/sheet.jgw");
  EXPECT_TRUE(std::filesystem::exists(dir / "Maps/sheet.jgw"));

  // Unwritable places report and give 0.
  CaptureStdout();
  // Both messages are captured together, so their order must match the calls; only the world-file
  // message names the path.
  EXPECT_EQ(g->write_world((dir / "no/such/x.tfw").c_str()), 0);
  EXPECT_EQ(g->write_GCP((dir / "no/such/x.gcp").c_str()), 0);
  EXPECT_EQ(GetCapturedStdout(), "The file " + (dir / "no/such/x.tfw") +
                                     " could not be opened.\nThe file was not opened\n");

  // Null arguments are tolerated: the writers do nothing or give 0, loading without a place for
  // the rows gives 0, and freeing nothing counts as success with 1.
  GeoRef_write_world(nullptr, small);
  EXPECT_EQ(GeoRef_write_gcp_n(nullptr, small, sizeof small), 0);
  EXPECT_EQ(GeoRef_load_gcp_mappings(nullptr, small, 1, 1), 0);
  EXPECT_EQ(GeoRef_free_gcp_mappings(nullptr, 3), 1);
  GeoRef_delete(g);
}

}  // namespace
