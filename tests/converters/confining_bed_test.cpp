// The discretisation of a MODFLOW-2000 model whose bottom layer is flagged with a confining bed:
// MODFLOW takes that flag as 0 (no bed lies below the model), so no bottom array stands for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "converters/ClassRoads.h"
#include "converters/HookCapture.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

// Two layers, the bottom one flagged; two stress periods, whose last (the final heads) is kept.
TEST(ConfiningBed, BottomLayerFlagTakenAsZero) {
  for (const char* laycbd : {"0 1", "1 1"}) {
    SCOPED_TRACE(laycbd);
    TempDir dir;
    WriteBytes(dir / "m.nam", "DIS 10 m.dis\nBAS6 11 m.ba6\nDATA(BINARY) 30 m.hds\n");
    // With layer 1 flagged too, its bed's bottom (40) stands between the two layers' bottoms.
    const bool upper = std::string(laycbd) == "1 1";
    WriteBytes(dir / "m.dis", std::string("2 1 1 2 4 2\n") + laycbd +
                                  "\nCONSTANT 1\nCONSTANT 1\nCONSTANT 100\nCONSTANT 50\n" +
                                  (upper ? "CONSTANT 40\n" : "") + "CONSTANT 0\n1.0 1 1.0 SS\n1.0 1 1.0 TR\n");
    WriteBytes(dir / "m.ba6", "FREE\nCONSTANT 1\nCONSTANT 1\n-999\n");
    oxu::fixtures::BinaryWriter heads(false, false);
    for (int p = 1; p <= 2; ++p)
      for (int l = 1; l <= 2; ++l) heads.head_record(1, p, 1.0, p, 1, 1, l, 60.0f - 10.0f * l + p);
    WriteBytes(dir / "m.hds", heads.str());
    //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
    int flags[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    HookCapture hooks;
    const std::string out = RunClassRoad(kMf2000, dir / "m.nam", flags);
    ASSERT_EQ(HookCapture::errors().size(), 1u) << out;
    EXPECT_EQ(HookCapture::errors().front(),
              "DIS [" + (dir / "m.dis") +
                  "]: LAYCBD of the bottom layer 2 is 1; taken as 0, as MODFLOW takes it (no confining bed lies below "
                  "the model).\n");
    EXPECT_EQ(CellValues(dir / "modflow/mod_m_2_000.eff"), (std::vector<double>{52.0, 42.0})) << out;
  }
}

}  // namespace
