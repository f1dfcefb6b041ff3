// Geology files: the header rules of both converters, GEOtoGMF's surface blocks and GEOtoPGF's
// borings with their cuts, and the failures shown in message boxes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/SkFileReader.h"
#include "project/Geology.h"
#include "project/ProjectTestUtil.h"

using oxu::GeologyHeader;
using oxu::GeologyReader;

namespace {

struct HeaderCase {
  const char* text;
  GeologyReader reader;
  int mode, lines, surfaces;
  std::vector<std::string> names, materials;
  const char* units;
};

// Files in a fresh folder; the geology converters' message boxes go to standard error.
struct GeologyRun {
  TempDir dir;
  std::string geo = dir / "in.geo";
  std::string out = dir / "out.pgf";
  std::string errors;

  int gmf(const std::string& text) {
    WriteBytes(geo, text);
    testing::internal::CaptureStderr();
    const int rc = GEOtoGMF(geo.c_str(), out.c_str());
    errors = testing::internal::GetCapturedStderr();
    return rc;
  }
  int pgf(const std::string& text) {
    WriteBytes(geo, text);
    testing::internal::CaptureStderr();
    const int rc = GEOtoPGF(geo.c_str(), out.c_str());
    errors = testing::internal::GetCapturedStderr();
    return rc;
  }
  std::string written() const { return ReadAll(out); }
  std::vector<std::string> lines_written() const { return Lines(written()); }
  // Files of the folder other than the input and the output.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string p = e.path().string();
      if (p != geo && p != out) names.push_back(e.path().filename().string());
    }
    return names;
  }
};

}  // namespace

TEST(GeologyHeader, NamesMaterialsUnitsAndModes) {
  const std::vector<HeaderCase> cases = {
      {"t\nElevation top base ft\n100 2 5 7\n", GeologyReader::Pgf, 1, 100, 2, {"top", "base"}, {"5", "7"}, "ft"},
      {"t\nDepth top base\n3 2\n", GeologyReader::Pgf, -1, 3, 2, {"material_0", "material_1"}, {"0", "0"}, ""},
      {"t\nDepth a b c\n3 3\n", GeologyReader::Gmf, -1, 3, 3, {"material_0", "material_1", "material_2"},
       {"0", "0", "1"}, ""},
      {"t\nElevation top base\n1 2 0 1\n", GeologyReader::Gmf, 1, 1, 2, {"top", "base"}, {"0", "1"}, ""},
      {"t\nElevation a b c d\n1 2 0 1\n", GeologyReader::Gmf, 1, 1, 2, {"material_0", "material_1"}, {"0", "1"}, ""},
      // The keyword's case: GEOtoGMF ignores it, GEOtoPGF reads the word as the integer 0.
      {"t\nelevation a b\n1 2 0 1\n", GeologyReader::Gmf, 1, 1, 2, {"a", "b"}, {"0", "1"}, ""},
      {"t\nelevation a b\n1 2 0 1\n", GeologyReader::Pgf, 0, 1, 2, {"a", "b"}, {"0", "1"}, ""},
      // A missing material word is empty; blank and comment lines do not shift the header.
      {"t\n\n# note\nElevation a b\n\n1 2 4\n", GeologyReader::Pgf, 1, 1, 2, {"a", "b"}, {"4", ""}, ""},
  };
  TempDir dir;
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.text);
    WriteBytes(dir / "h.geo", c.text);
    SkFileReader in;
    ASSERT_TRUE(in.Open((dir / "h.geo").c_str()));
    GeologyHeader h;
    std::string error;
    ASSERT_TRUE(oxu::read_geology_header(in, c.reader, h, error)) << error;
    EXPECT_EQ(h.mode, c.mode);
    EXPECT_EQ(h.lineCount, c.lines);
    EXPECT_EQ(h.surfaceCount, c.surfaces);
    EXPECT_EQ(h.names, c.names);
    EXPECT_EQ(h.materials, c.materials);
    EXPECT_EQ(h.units, c.units);
  }
}

TEST(GeologyHeader, IncompleteHeadersFailWithTheirMessages) {
  const struct {
    const char* text;
    const char* pgf;
  } cases[] = {
      {"", "GEOtoPGF - Error reading file Elevation/Depth Specifiation."},
      {"title only\n", "GEOtoPGF - Error reading file Elevation/Depth Specifiation."},
      {"t\nElevation a\n", "GEOtoPGF - Error reading total line numbers"},
      {"t\nElevation a\n12\n", "GEOtoPGF - Error reading total line numbers."},
      {"t\nElevation a\n12 0\n", "GEOtoPGF - The surface count 0 is not between 1 and 100000."},
      {"t\nElevation a\n12 2000000000\n", "GEOtoPGF - The surface count 2000000000 is not between 1 and 100000."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    GeologyRun run;
    EXPECT_EQ(run.pgf(c.text), -1);
    EXPECT_NE(run.errors.find(std::string("Data_Error: ") + c.pgf), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(run.out));
    EXPECT_TRUE(run.leftovers().empty());
    EXPECT_EQ(run.gmf(c.text), -1);
    EXPECT_NE(run.errors.find("Data_Error: GEOtoGMF - "), std::string::npos) << run.errors;
  }
}

TEST(GeoToGmf, DepthsPinchesAndMissingValues) {
  GeologyRun run;
  ASSERT_EQ(run.gmf("title\nDepth top mid base m\n5 3 0 1 2\n"
                    "1 2 100 10 30 W1\n"
                    "3 4 100 pinch 30 W2\n"
                    "5 6 100 10 missing W3\n"
                    "7 8 50 pinch pinch W4\n"),
            0);
  // The line count of 5 is larger than the four data lines: no extra points.
  EXPECT_EQ(run.written(), CrLf({"# OXU\\IKV geo to gmf converted file", "Units m", "surface 0 top",
                                 "1 2 100.000000", "3 4 100.000000", "5 6 100.000000", "7 8 50.000000",
                                 "surface 1 mid", "1 2 90.000000", "3 4 100.000000", "5 6 90.000000",
                                 "7 8 50.000000", "surface 2 base", "1 2 70.000000", "3 4 70.000000",
                                 "7 8 50.000000", "End"}));
  EXPECT_TRUE(run.errors.empty()) << run.errors;
}

TEST(GeoToGmf, ElevationsAsReadAndNoUnitsLine) {
  GeologyRun run;
  // Integer mode 0 writes every value as read; the last line has no line end and still counts.
  ASSERT_EQ(run.gmf("t\n0 a b\n2 2 0 1\n1 2 7.5 3\n3 4 8 unk"), 0);
  EXPECT_EQ(run.written(), CrLf({"# OXU\\IKV geo to gmf converted file", "surface 0 a", "1 2 7.500000",
                                 "3 4 8.000000", "surface 1 b", "1 2 3.000000", "End"}));
}

// A header may announce many more surfaces than its lines hold values for: those surfaces get
// their blocks without points, and the values of the others (up to the longest line) are all kept.
TEST(GeoToGmf, SurfacesBeyondTheLongestLineHaveNoPoints) {
  GeologyRun run;
  ASSERT_EQ(run.gmf("t\n0\n2 90000\n1 2 7 8\n3 4 5 6 4.5\n"), 0);
  const std::vector<std::string> lines = run.lines_written();
  ASSERT_EQ(lines.size(), 90000u + 7u);
  EXPECT_EQ(lines[1], "surface 0 material_0");
  EXPECT_EQ(lines[2], "1 2 7.000000");
  EXPECT_EQ(lines[3], "3 4 5.000000");
  EXPECT_EQ(lines[4], "surface 0 material_1");
  EXPECT_EQ(lines[5], "1 2 8.000000");
  EXPECT_EQ(lines[6], "3 4 6.000000");
  EXPECT_EQ(lines[7], "surface 1 material_2");
  EXPECT_EQ(lines[8], "3 4 4.500000");
  EXPECT_EQ(lines[9], "surface 2 material_3");
  EXPECT_EQ(lines[10], "surface 3 material_4");
  EXPECT_EQ(lines[lines.size() - 2], "surface 89998 material_89999");
  EXPECT_EQ(lines.back(), "End");
}

TEST(GeoToGmf, DepthsWithoutATopAreLeftOutWithAMessage) {
  GeologyRun run;
  ASSERT_EQ(run.gmf("t\nDepth a b\n2 2 0 1\n1 2 missing 10\n3 4 100 10\n"), 0);
  EXPECT_EQ(run.written(), CrLf({"# OXU\\IKV geo to gmf converted file", "surface 0 a", "3 4 100.000000",
                                 "surface 1 b", "3 4 90.000000", "End"}));
  EXPECT_NE(run.errors.find("GEOtoGMF - 1 depth values"), std::string::npos) << run.errors;
}

TEST(GeoToPgf, ElevationAndDepthRows) {
  GeologyRun run;
  ASSERT_EQ(run.pgf("t\nElevation A B C\n1 3 0 1 2\n10 20 100 90 80 W1\n"), 0);
  EXPECT_EQ(run.written(), CrLf({"OXU\\IKV GEOtoPGF converted pre-geology file.", "Elevation A B C", "3 1",
                                 "10 20 100 0 W1", "10 20 90 1 W1", "10 20 80 2 W1", ""}));
  ASSERT_EQ(run.pgf("t\nDepth A B C\n1 3 0 1 2\n10 20 100 10 20 W1\n"), 0);
  EXPECT_EQ(run.written(), CrLf({"OXU\\IKV GEOtoPGF converted pre-geology file.", "Elevation A B C", "3 1",
                                 "10 20 100 0 W1", "10 20 90.000000 1 W1", "10 20 80.000000 2 W1", ""}));
  EXPECT_TRUE(run.leftovers().empty());
}

TEST(GeoToPgf, PinchesAndCutsOfABoring) {
  GeologyRun run;
  // Surface 1 pinched out with three surfaces: its row is dropped and the top row takes surface
  // 2's material; with two surfaces the whole location is dropped.
  ASSERT_EQ(run.pgf("t\nElevation A B C\n1 3 0 1 2\n1 2 100 pinch 80 P\n"), 0);
  EXPECT_EQ(run.written(), CrLf({"OXU\\IKV GEOtoPGF converted pre-geology file.", "Elevation A B C", "2 1",
                                 "1 2 100 2 P", "1 2 80 2 P", ""}));
  ASSERT_EQ(run.pgf("t\nElevation A B\n2 2 0 1\n1 2 100 pinch P\n3 4 50 40 Q\n"), 0);
  EXPECT_EQ(run.written(), CrLf({"OXU\\IKV GEOtoPGF converted pre-geology file.", "Elevation A B", "2 1",
                                 "3 4 50 0 Q", "3 4 40 1 Q", ""}));
  // A missing surface cuts the boring: a closing row under the surface above, an opening row
  // just above the next surface present, then that surface's own row under the new label.
  ASSERT_EQ(run.pgf("t\nElevation A B C\n1 3 0 1 2\n1 2 100 missing 80 W\n"), 0);
  EXPECT_EQ(run.written(), CrLf({"OXU\\IKV GEOtoPGF converted pre-geology file.", "Elevation A B C", "4 1",
                                 "1 2 100 0 W", "1 2 100.000000 1 W", "1 2 80.000010 2 W_SPLIT1",
                                 "1 2 80 2 W_SPLIT1", ""}));
}

TEST(GeoToPgf, SearchForTheOpeningRowStaysAmongTheSurfaces) {
  GeologyRun run;
  // The last surface is missing and the line carries an extra numeric word after the label: the
  // extra word is never taken for a surface below.
  ASSERT_EQ(run.pgf("t\nElevation A B C\n1 3 0 1 2\n1 2 100 missing missing 7 55\n"), 0);
  EXPECT_EQ(run.written(), CrLf({"OXU\\IKV GEOtoPGF converted pre-geology file.", "Elevation A B C", "2 1",
                                 "1 2 100 0 7", "1 2 100.000000 1 7", ""}));
}

TEST(GeoToPgf, PlaceholdersNamesOutsideTheNumberingAndCommentLines) {
  GeologyRun run;
  // "$$" is replaced everywhere; material words that are not 0..count leave their names out of
  // the names line though their rows are written.
  ASSERT_EQ(run.pgf("t\nElevation A$$ B\n2 2 0 x\n1 2 10 5 L$$\n3 4 9 4 M\n"), 0);
  EXPECT_EQ(run.written(), CrLf({"OXU\\IKV GEOtoPGF converted pre-geology file.", "Elevation A4", "4 1",
                                 "1 2 10 0 L4", "1 2 5 x L4", "3 4 9 0 M", "3 4 4 x M", ""}));
}

TEST(GeoToPgf, NamesAreOrderedByTheirMaterialNumbersAtAnySurfaceCount) {
  GeologyRun run;
  // Numbers out of order, one number twice (file order kept), forms "%d" never writes.
  ASSERT_EQ(run.pgf("t\nElevation A B C D E F G\n1 7 2 0 2 01 +1 -0 1\n1 2 70 60 50 40 30 20 10 W\n"), 0);
  EXPECT_EQ(run.lines_written()[1], "Elevation B G A C");
  // The largest surface count a file may give, with the material words left to the reader's
  // numbering (0, 0, 1, ..., count - 2).
  const int count = oxu::kMaxGeologySurfaces;
  ASSERT_EQ(run.pgf("t\nElevation\n0 " + std::to_string(count) + "\n"), 0);
  const std::string names = run.lines_written()[1];
  EXPECT_EQ(names.substr(0, 42), "Elevation material_0 material_1 material_2");
  EXPECT_EQ(names.substr(names.size() - 15), " material_99999");
}

TEST(GeoToPgf, ATopThatIsMissingDropsTheLocationWithAMessage) {
  GeologyRun run;
  ASSERT_EQ(run.pgf("t\nDepth A B\n2 2 0 1\n1 2 missing 5 L\n3 4 50 10 M\n"), 0);
  EXPECT_EQ(run.written(), CrLf({"OXU\\IKV GEOtoPGF converted pre-geology file.", "Elevation A B", "2 1",
                                 "3 4 50 0 M", "3 4 40.000000 1 M", ""}));
  EXPECT_NE(run.errors.find("GEOtoPGF - 1 locations have no first surface value"), std::string::npos);
}

TEST(GeoToPgf, FilesThatCannotBeReadOrWritten) {
  {
    GeologyRun run;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GEOtoPGF((run.dir / "none.geo").c_str(), run.out.c_str()), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("File_Error: Error Opening file " + (run.dir / "none.geo") + "."),
              std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GEOtoGMF((run.dir / "none.geo").c_str(), run.out.c_str()), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("File_Error: Error Opening file " + (run.dir / "none.geo")),
              std::string::npos);
    EXPECT_EQ(GEOtoPGF(nullptr, nullptr), -1);
  }
  {
    // Fewer data lines than announced: a data error that says so, and no temporary file remains.
    GeologyRun run;
    EXPECT_EQ(run.pgf("t\nElevation A\n3 1\n1 2 3 L\n"), -1);
    EXPECT_NE(run.errors.find("Data_Error: Error reading in correct number of lines."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(run.out));
    EXPECT_TRUE(run.leftovers().empty());
  }
  {
    // A user's file named like the output with a "1" after it is never touched: the temporary
    // file is named otherwise.
    GeologyRun run;
    WriteBytes(run.out + "1", "mine");
    EXPECT_EQ(run.pgf("t\nElevation A\n1 1\n1 2 3 L\n"), 0);
    EXPECT_EQ(ReadAll(run.out + "1"), "mine");
    EXPECT_EQ(run.leftovers(), std::vector<std::string>{"out.pgf1"});
  }
  {
    GeologyRun run;
    run.out = run.dir / "no/such/folder/out.pgf";
    EXPECT_EQ(run.pgf("t\nElevation A\n1 1\n1 2 3 L\n"), -1);
    EXPECT_NE(run.errors.find("File_Error: Error Opening file "), std::string::npos) << run.errors;
    EXPECT_EQ(run.gmf("t\nElevation A\n1 1\n1 2 3 L\n"), -1);
    EXPECT_NE(run.errors.find("File_Error: Error Opening file " + run.out), std::string::npos) << run.errors;
  }
}

TEST(GeoToPgf, TruncatedAndGarbageInputsEndCleanly) {
  const std::string good = "t\nDepth A B C\n2 3 0 1 2\n1 2 100 missing 30 W\n3 4 90 pinch 20 V\n";
  for (std::size_t cut = 0; cut <= good.size(); ++cut) {
    GeologyRun run;
    const int p = run.pgf(good.substr(0, cut));
    EXPECT_TRUE(p == 0 || p == -1);
    const int g = run.gmf(good.substr(0, cut));
    EXPECT_TRUE(g == 0 || g == -1);
    EXPECT_TRUE(run.leftovers().empty()) << cut;
  }
  GeologyRun run;
  std::string garbage(4096, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131 + 7) % 256);
  run.pgf(garbage);
  run.gmf(garbage);
  EXPECT_TRUE(run.leftovers().empty());
}
