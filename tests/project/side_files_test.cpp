// Side files, time-control and flow-data files in each writer's form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/HostLocale.h"
#include "project/ProjectTestUtil.h"
#include "converters/formats/SideFiles.h"

using namespace oxu::formats;


TEST(SideFiles, NodeCoordinatesEndWithAnEmptyLineInTheProjectForm) {
  TempDir dir;
  // A flat list read in threes: two nodes here. The 1e6 checks that large values are written out
  // in full and not with an exponent.
  const std::vector<double> xyz = {1.0, 2.0, 3.0, -4.5, 0.0, 1e6};
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_node_coordinates(o, "# GMStoOXU generated node coordinates file", xyz, true); }),
            CrLf({"# GMStoOXU generated node coordinates file", "1.000000 2.000000 3.000000",
                  "-4.500000 0.000000 1000000.000000", ""}));
  // The FEMWATER form: its own comment, no empty last line.
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_node_coordinates(o, "OXU\\IKV generated node coordinates file", xyz, false); }),
            CrLf({"OXU\\IKV generated node coordinates file", "1.000000 2.000000 3.000000",
                  "-4.500000 0.000000 1000000.000000"}));
}

// The element type decides the form: integers are written plain, doubles with six decimals, one
// value to a line.
TEST(SideFiles, ValueFiles) {
  TempDir dir;
  const std::vector<int> layers = {0, 0, 1};
  const std::vector<double> elev = {10.0, 2.25};
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_value_file(o, "# GMStoOXU generated geo_layer data file", layers); }),
            CrLf({"# GMStoOXU generated geo_layer data file", "0", "0", "1"}));
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_value_file(o, "# GMStoOXU generated cell porosity value file", elev); }),
            CrLf({"# GMStoOXU generated cell porosity value file", "10.000000", "2.250000"}));
  const std::vector<int> materials = {7, 4};
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_value_file(o, "OXU\\IKV Generated cell material ID file", materials); }),
            CrLf({"OXU\\IKV Generated cell material ID file", "7", "4"}));
}

TEST(SideFiles, ConnectivityRowForms) {
  TempDir dir;
  // Eight indices at eight to a row give one cell. The order 0 1 3 2 must come out as it went in,
  // not sorted.
  const std::vector<int> hex = {0, 1, 3, 2, 4, 5, 7, 6};
  EXPECT_EQ(Written(dir, [&](TextOut& o) {
              write_connectivity(o, "# GMStoOXU generated cell connectivity file", hex, 8, ConnRow::BlankBetween);
            }),
            CrLf({"# GMStoOXU generated cell connectivity file", "0 1 3 2 4 5 7 6"}));
  // The same count of indices at four to a row gives two cells. This row form leaves a blank at
  // the end of the line, which the other does not.
  const std::vector<int> tets = {0, 1, 2, 3, 1, 2, 3, 4};
  EXPECT_EQ(Written(dir, [&](TextOut& o) {
              write_connectivity(o, "OXU\\IKV Generated cell connectivity file", tets, 4, ConnRow::BlankAfterEach);
            }),
            CrLf({"OXU\\IKV Generated cell connectivity file", "0 1 2 3 ", "1 2 3 4 "}));
}

TEST(SideFiles, TimeControlWithAndWithoutItsHeader) {
  TempDir dir;
  // The caller writes the header once and then the steps; a step on its own, as in the next check,
  // brings no header with it.
  EXPECT_EQ(Written(dir, [&](TextOut& o) {
              write_grid_header(o, 30.0, 1000.0, -2000.5, "d");
              write_time_control_step(o, "1/6/2000", "MOD_site_5_000000.efz");
            }),
            CrLf({"# OXU\\IKV generated file", "GRID", "30.000000 1000.000000 -2000.500000 0.0", "TIME d",
                  "1/6/2000, MOD_site_5_000000.efz, -1"}));
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_time_control_step(o, "1/1/2000 12:30:00 AM", "MT3D_site_0_500000.eff"); }),
            CrLf({"1/1/2000 12:30:00 AM, MT3D_site_0_500000.eff, -1"}));
  // A model without a time unit writes "TIME " and the line end.
  EXPECT_EQ(Written(dir, [&](TextOut& o) { write_grid_header(o, 0, 0, 0, ""); }),
            CrLf({"# OXU\\IKV generated file", "GRID", "0.000000 0.000000 0.000000 0.0", "TIME "}));
}

TEST(SideFiles, FlowDataRowsOfBothWriters) {
  TempDir dir;
  const std::vector<double> one = {-15.5};
  const std::vector<double> two = {1.0, 2.0};
  const std::vector<double> three = {1.0, 2.0, 3.0};
  EXPECT_EQ(Written(dir, [&](TextOut& o) {
              write_grid_header(o, 0.0, 0.0, 0.0, "d");
              // With the steady flag set, the line is STEADY_STATE and the empty date is not used;
              // the transient step below writes its date after DATE.
              write_flow_step(o, true, "");
              o.line("DRAINS");
              // The last argument is added as it stands after the values, so it has to bring its
              // own leading blank.
              write_flow_row(o, 1.0, 2.0, 3.0, one, " 6.0");  // the model converter classes' drains
              o.line("WELLS");
              // With no values the ending follows the coordinates directly, with no second blank
              // between them.
              write_flow_row(o, 1.0, 2.0, 3.0, {}, " 0.0");
              write_flow_step(o, false, "1/6/2000");
              o.line("DRAINS");
              write_flow_row(o, 1.0, 2.0, 3.0, two);  // the project builder's rows carry every value
              o.line("RIVER_LEAKAGE");
              write_flow_row(o, 1.0, 2.0, 3.0, three);
              o.line("RECHARGE");
            }),
            CrLf({"# OXU\\IKV generated file", "GRID", "0.000000 0.000000 0.000000 0.0", "TIME d", "STEADY_STATE",
                  "DRAINS", "1.000000 2.000000 3.000000 -15.500000 6.0", "WELLS", "1.000000 2.000000 3.000000 0.0",
                  "DATE 1/6/2000", "DRAINS", "1.000000 2.000000 3.000000 1.000000 2.000000", "RIVER_LEAKAGE",
                  "1.000000 2.000000 3.000000 1.000000 2.000000 3.000000", "RECHARGE"}));
}

TEST(SideFiles, CompressedSideFileKeepsItsBytes) {
  TempDir dir;
  // 3000 numbers make 1000 equal rows, so the packed and the plain file are compared over far more
  // than a few lines.
  const std::vector<double> xyz(3000, 0.125);
  const std::string plain = Written(dir, [&](TextOut& o) { write_node_coordinates(o, "# c", xyz, true); });
  const std::string packed = Written(dir, [&](TextOut& o) { write_node_coordinates(o, "# c", xyz, true); }, true);
  bool ok = false;
  EXPECT_EQ(Gunzip(packed, ok), plain);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(AllCrLf(plain));
}

TEST(SideFiles, StepDatesOfTheTimeControlFile) {
  // The date text follows the locale, so it is fixed before the first date is formatted; the
  // month-first dates below depend on it.
  setenv("LC_ALL", "C", 1);
  const std::vector<double> perlen = {10.0, 1.0};
  // Ten days in two steps end at 5 and 10. The second period has no steps, so it adds no time to
  // the list.
  const std::vector<int> nstp = {2, 0};
  EXPECT_EQ(step_elapsed_times(perlen, nstp), (std::vector<double>{5.0, 10.0}));
  const oxu::AutomationDate ref = oxu::DateFromParts(2000, 1, 1, 0, 0, 0);
  EXPECT_EQ(step_date_text(ref, 5.0, "d"), "1/6/2000");
  EXPECT_EQ(step_date_text(ref, 10.0, "d"), "1/11/2000");
  // Six hours are a quarter of a day, so the time of day is written. The whole-day results above
  // fall on midnight and show the date alone.
  EXPECT_EQ(step_date_text(ref, 6.0, "h"), "1/1/2000 6:00:00 AM");
  // A word outside the five units counts as days, whatever came before.
  EXPECT_EQ(step_date_text(ref, 5.0, "D"), "1/6/2000");
  // A thirteenth month is not rolled over into the next year: the date is invalid and stays so
  // when days are added.
  EXPECT_EQ(step_date_text(oxu::DateFromParts(2000, 13, 1, 0, 0, 0), 5.0, "d"), "Invalid DateTime");
  // Four million days are about 10,950 years, which puts the date beyond the year 9999.
  EXPECT_EQ(step_date_text(ref, 4e6, "d"), "Invalid DateTime");
}

// A locale's two-digit year is written whole; the year of an era (the Buddhist era's 2543 for
// 2000) is whole already and stays the era's.
TEST(SideFiles, StepDatesKeepTheLocalesYear) {
  const oxu::AutomationDate ref = oxu::DateFromParts(2000, 1, 1, 0, 0, 0);
  const struct {
    const char* locale;
    std::string day, hour;
  } cases[] = {
      {"en_GB.UTF-8", "06/01/2000", "01/01/2000 06:00:00"},
      {"th_TH.UTF-8", "06/01/2543", "01/01/2543 06:00:00"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.locale);
    // The locale object lives for one pass of the loop, so each case formats its dates under its
    // own locale.
    HostLocale locale(k.locale, HostLocale::Use{false, true, nullptr});
    // A locale the host lacks counts as a failure, not as a skipped case, and the loop goes on to
    // the next one.
    if (!locale.missing.empty()) {
      ADD_FAILURE() << locale.missing;
      continue;
    }
    EXPECT_EQ(step_date_text(ref, 5.0, "d"), k.day);
    EXPECT_EQ(step_date_text(ref, 6.0, "h"), k.hour);
  }
}
