// Surface, scatter CSV and pre-geology files in each dialect.
#include <gtest/gtest.h>

#include <vector>

#include "project/ProjectTestUtil.h"
#include "converters/formats/SurfaceFiles.h"

using namespace oxu::formats;


// Runs the surface, scatter and pre-geology writers on tiny inputs and compares the complete
// output with the expected lines, so a lost blank or a changed number format fails a test. Each
// case hands Written a lambda that fills a TextOut, and CrLf builds the text to compare with.
// Several expected lines end in a blank, and the dialects differ in where they do, so those blanks
// are part of the format and must not be trimmed.
TEST(SurfaceFile, GridOfFourPointsAndAnEmptySurface) {
  TempDir dir;
  // A flat run of x, y, value triples: 12 numbers make 4 points.
  const std::vector<double> xyv = {0, 0, 1, 10, 0, 2, 0, 5, 3, 10, 5, 4};
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_surface_file(o, xyv); }),
            CrLf({"# GMStoOXU generated .gmf file", "Surface 1", "0.000000 0.000000 1.000000",
                  "10.000000 0.000000 2.000000", "0.000000 5.000000 3.000000", "10.000000 5.000000 4.000000"}));
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_surface_file(o, {}); }),
            CrLf({"# GMStoOXU generated .gmf file", "Surface 1"}));
}

TEST(SurfaceFile, GeologyDialect) {
  TempDir dir;
  EXPECT_EQ(Written(dir, [&](TextOut& o) {
              GeoSurfaceWriter w(o);
              w.header("ft");
              w.surface("sand", "top");
              // x and y are texts and come out as given (100.5), while the number 90.0 gets six
              // decimals.
              w.point("100.5", "200", 90.0);
              w.surface("clay", "base");
              w.finish();
            }),
            CrLf({"# OXU\\IKV geo to gmf converted file", "Units ft", "surface sand top", "100.5 200 90.000000",
                  "surface clay base", "End"}));
  EXPECT_EQ(Written(dir, [&](TextOut& o) {
              GeoSurfaceWriter w(o);
              // An empty unit leaves the Units line out altogether.
              w.header("");
              w.finish();
            }),
            CrLf({"# OXU\\IKV geo to gmf converted file", "End"}));
}

TEST(SurfaceFile, NamesAreCleanedPerWriter) {
  // Blanks and tabs become underscores either way; the flag decides whether quotes are dropped.
  EXPECT_EQ(clean_file_name("my \"conc\"\tset", true), "my_conc_set");
  EXPECT_EQ(clean_file_name("my \"conc\"\tset", false), "my_\"conc\"_set");
}

TEST(ScatterCsv, TextAndHdf5Layouts) {
  TempDir dir;
  const std::vector<double> xyz = {1, 2, 3, 4, 5, 6};
  // With six decimals the second value would read as zero, so the exponent form is expected for
  // it.
  const std::vector<double> values = {0.5, -0.0000001};
  ScatterSet set{xyz, {"conc"}, values, "ft", "mg/L"};
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_scatter_csv(o, ScatterLayout::Text, set); }),
            CrLf({"# GMStoOXU generated .csv file", "X,Y,Z,@@conc ", "Elevation ft", "2 1 mg/L",
                  "1.000000 2.000000 3.000000 0.500000", "4.000000 5.000000 6.000000 -1.000000e-07"}));
  // Unlike the text layout, this one quotes the name and ends the unit line and each row with a
  // blank.
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_scatter_csv(o, ScatterLayout::Hdf5, set); }),
            CrLf({"# GMStoOXU generated .csv file", "X,Y,Z,@@\"conc\" ", "Elevation ft", "2 1 mg/L ",
                  "1.000000 2.000000 3.000000 0.500000 ", "4.000000 5.000000 6.000000 -1.000000e-07 "}));
  // Without data sets the line after the elevation still reads "2 1": its second number does not
  // count them.
  ScatterSet none{xyz, {}, {}, "", ""};
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_scatter_csv(o, ScatterLayout::Hdf5, none); }),
            CrLf({"# GMStoOXU generated .csv file", "X,Y,Z,@@", "Elevation ", "2 1 ", "1.000000 2.000000 3.000000 ",
                  "4.000000 5.000000 6.000000 "}));
  // Three coordinates make one point, so only the first of the two values is written.
  ScatterSet spaced{std::span<const double>(xyz.data(), 3), {"my conc"}, values, "", ""};
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_scatter_csv(o, ScatterLayout::Text, spaced); }),
            CrLf({"# GMStoOXU generated .csv file", "X,Y,Z,@@my_conc ", "Elevation ", "1 1 ",
                  "1.000000 2.000000 3.000000 0.500000"}));
}

TEST(PreGeology, BoreholeDialectsAndGeologyDialect) {
  TempDir dir;
  const std::vector<std::string> names = {"sand", "clay"};
  const std::vector<PgfRow> rows = {{1, 2, 30, 0, "B1"}, {1, 2, 20, -1, "B1"}};
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_pre_geology(o, PgfDialect::Hdf5, names, 2, rows); }),
            CrLf({"# GMStoOXU generated .pgf file", "Elevation sand clay ", "2 1",
                  "1.000000 2.000000 30.000000 0 B1", "1.000000 2.000000 20.000000 -1 B1"}));
  // The text dialect has its own title without "#", and zero rows still give the complete head.
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_pre_geology(o, PgfDialect::Text, names, 0, {}); }),
            CrLf({"GMStoOXU generated pgf file", "Elevation sand clay ", "0 1"}));
  EXPECT_EQ(Written(dir,
                    [&](TextOut& o) {
                      // Here the unit follows the names, "$$" stands where the other dialects put
                      // the row count, and the row's texts are copied unchanged.
                      write_geo_pgf_head(o, names, "ft");
                      write_geo_pgf_row(o, "10", "20.5", "100.000000", "sand", "W-1");
                    }),
            CrLf({"OXU\\IKV GEOtoPGF converted pre-geology file.", "Elevation sand clay ft", "$$ 1",
                  "10 20.5 100.000000 sand W-1"}));
}
