// The discretisation of a MODFLOW-2000 model with confining beds (LAYCBD). MODFLOW takes the
// bottom layer's flag as 0 (no bed lies below the model), so no bottom array stands for it; a bed
// between two layers has its own bottom array, and the mesh, which gives neighbouring layers one
// surface, draws it as part of the layer below, said in one status line.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "converters/ClassRoads.h"
#include "converters/HookCapture.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

// Two layers of one cell; two stress periods, whose last (the final heads) is kept.
TEST(ConfiningBed, BedsAreToldAndTheirBottomsPassedOver) {
  struct Case {
    const char* laycbd;
    const char* surfaces;  // TOP, then the bottoms of layer 1, its bed (when flagged), layer 2
    std::vector<std::string> statuses;
    std::vector<double> elevations;  // of the nodes: layer 1 top and bottom, layer 2 top and bottom
    std::vector<double> heads;       // of the last step, above each layer's bottom
  };
  const std::string bottom_note =
      "LAYCBD of the bottom layer 2 is 1; taken as 0, as MODFLOW takes it (no confining bed lies below the model).\n";
  const std::string bed_note =
      "a confining bed (LAYCBD) lies below layer 1; the mesh gives neighbouring layers one surface, so each bed is "
      "drawn as part of the layer below it\n";
  for (const Case& c : {
           Case{"0 1", "CONSTANT 100\nCONSTANT 50\nCONSTANT 0\n", {bottom_note}, {100, 50, 50, 0}, {52, 42}},
           Case{"1 1", "CONSTANT 100\nCONSTANT 50\nCONSTANT 40\nCONSTANT 0\n", {bottom_note, bed_note}, {100, 50, 50, 0}, {52, 42}},
           // TOP 150, layer 1 bottom 100, bed bottom 90, layer 2 bottom 40: layer 2 keeps its
           // bottom and is drawn from the bottom of layer 1.
           Case{"1 0", "CONSTANT 150\nCONSTANT 100\nCONSTANT 90\nCONSTANT 40\n", {bed_note}, {150, 100, 100, 40}, {120, 60}},
       }) {
    SCOPED_TRACE(c.laycbd);
    TempDir dir;
    WriteBytes(dir / "m.nam", "DIS 10 m.dis\nBAS6 11 m.ba6\nDATA(BINARY) 30 m.hds\n");
    WriteBytes(dir / "m.dis", std::string("2 1 1 2 4 2\n") + c.laycbd + "\nCONSTANT 1\nCONSTANT 1\n" + c.surfaces +
                                  "1.0 1 1.0 SS\n1.0 1 1.0 TR\n");
    WriteBytes(dir / "m.ba6", "FREE\nCONSTANT 1\nCONSTANT 1\n-999\n");
    oxu::fixtures::BinaryWriter heads(false, false);
    for (int p = 1; p <= 2; ++p)
      for (int l = 1; l <= 2; ++l) heads.head_record(1, p, 1.0, p, 1, 1, l, static_cast<float>(c.heads[l - 1] - 2 + p));
    WriteBytes(dir / "m.hds", heads.str());
    //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
    int flags[] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    HookCapture hooks;
    const std::string out = RunClassRoad(kMf2000, dir / "m.nam", flags);
    EXPECT_TRUE(HookCapture::errors().empty()) << out;
    std::vector<std::string> told;
    const std::string prefix = "DIS [" + (dir / "m.dis") + "]: ";
    for (const std::string& s : HookCapture::statuses())
      if (s.rfind(prefix, 0) == 0) told.push_back(s.substr(prefix.size()));
    EXPECT_EQ(told, c.statuses) << out;
    EXPECT_EQ(CellValues(dir / "modflow/mod_m_2_000.eff"), c.heads) << out;
    // One cell: four nodes to a sheet, each at its sheet's elevation.
    std::vector<double> z;
    const std::vector<std::string> lines = ReadLines(dir / "general/elevations.nd");
    for (std::size_t i = 1; i < lines.size(); ++i)
      if (!lines[i].empty()) z.push_back(std::stod(lines[i]));
    std::vector<double> expected;
    for (double e : c.elevations) expected.insert(expected.end(), 4, e);
    EXPECT_EQ(z, expected) << out;
  }
}

}  // namespace
