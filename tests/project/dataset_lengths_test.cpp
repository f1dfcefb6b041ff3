// A data set whose length differs from its object's (TIN nodes, grid nodes or cells, scatter
// points), shorter or longer, is told once naming its file, on every object kind and on both the
// text and the HDF5 road; one of the object's length converts without a word.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SurfaceBuildersTestUtil.h"
#include "tools/hdf5/h5_fixture.h"

namespace {

// One object kind on one road: the object's count, the words that name it in the message, and a
// conversion of a project whose data set holds the values given; the file the message names.
struct Kind {
  const char* what;
  std::size_t count;
  std::string object;
  std::function<std::string(SurfaceProject&, const std::vector<double>&)> convert;
};

std::string Text(SurfaceProject& p, const char* name, const std::string& text, FileBuilder& builder) {
  builder.add_file(p.input(name, text).c_str());
  EXPECT_TRUE(builder.Write_File());
  return p.in(name);
}

std::string Hdf5(SurfaceProject& p, const std::function<void(h5fix::File&)>& make) {
  const std::string file = p.dir / "site.gpr";
  {
    h5fix::File f(file);
    make(f);
    EXPECT_TRUE(f.ok()) << f.error();
  }
  p.c.project_file.SetFile(file.c_str());
  EXPECT_TRUE(p.c.parse_header());
  return file;
}

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"text TIN", 3, "nodes of the TIN [t]",
       [](SurfaceProject& p, const std::vector<double>& v) {
         p.data_set("h", 1, 7, v);
         return Text(p, "s.tin", "TIN\nBEGT\nID 7\nTNAM t\nVERT 3\n0 0 1\n9 0 2\n0 9 3\nTRI 1\n1 2 3\nENDT\n",
                     p.c.tin_builder);
       }},
      {"text grid", 4, "nodes of the grid",
       [](SurfaceProject& p, const std::vector<double>& v) {
         p.data_set("h", 4, 0, v);
         return Text(p, "g.2dg", "DIM 2 2\n0\n10\n0\n5\n", p.c.grid2d_builder);
       }},
      {"text cell-centred grid", 4, "cells of the grid",
       [](SurfaceProject& p, const std::vector<double>& v) {
         p.data_set("h", 4, 0, v);
         return Text(p, "c.2dg", "TYPE 1\nDIM 3 3\n0\n10\n20\n0\n10\n20\n", p.c.grid2d_builder);
       }},
      {"text 2-D scatter set", 2, "points of the set [s]",
       [](SurfaceProject& p, const std::vector<double>& v) {
         p.data_set("h", 5, 1, v);
         return Text(p, "s.xy", "BEGSET\nNAME s\nID 1\nIXY 2\n1 0 0\n2 5 5\nENDSET\n", p.c.scat2d_builder);
       }},
      {"text 3-D scatter set", 2, "points of the set [s]",
       [](SurfaceProject& p, const std::vector<double>& v) {
         p.data_set("h", 8, 1, v);
         return Text(p, "s.sc3", "BEGSET\nNAME s\nID 1\nIXYZ 2\n1 0 0 0\n2 5 5 5\nENDSET\n", p.c.scat3d_builder);
       }},
      {"HDF5 TIN", 3, "nodes of the TIN [t]",
       [](SurfaceProject& p, const std::vector<double>& v) {
         return Hdf5(p, [&](h5fix::File& f) {
           f.strings("TINModule/a/PROPERTIES/Name", {"t"});
           f.doubles("TINModule/a/Nodes/NodeLocs", {0, 0, 1, 9, 0, 2, 0, 9, 3}, {3, 3});
           f.ints("TINModule/a/Elements/Nodeids", {1, 2, 3});
           f.doubles("TINModule/a/Datasets/h/Values", v);
         });
       }},
      {"HDF5 grid", 4, "nodes of the grid",
       [](SurfaceProject& p, const std::vector<double>& v) {
         return Hdf5(p, [&](h5fix::File& f) {
           f.doubles("2DGridModule/2DGrid/CoordsI", {0, 10}).doubles("2DGridModule/2DGrid/CoordsJ", {0, 5});
           f.doubles("2DGridModule/2DGrid/Datasets/h/Values", v);
         });
       }},
      {"HDF5 2-D scatter set", 2, "points of the set [s]",
       [](SurfaceProject& p, const std::vector<double>& v) {
         return Hdf5(p, [&](h5fix::File& f) {
           f.strings("2DScatterModule/a/PROPERTIES/Name", {"s"});
           f.doubles("2DScatterModule/a/Nodes/NodeLocs", {0, 0, 0, 5, 5, 0}, {2, 3});
           f.doubles("2DScatterModule/a/Datasets/h/Values", v);
         });
       }},
      {"HDF5 3-D scatter set", 2, "points of the set [s]",
       [](SurfaceProject& p, const std::vector<double>& v) {
         return Hdf5(p, [&](h5fix::File& f) {
           f.strings("3DScatterModule/a/PROPERTIES/Name", {"s"});
           f.doubles("3DScatterModule/a/Nodes/NodeLocs", {0, 0, 0, 5, 5, 5}, {2, 3});
           f.doubles("3DScatterModule/a/Datasets/h/Values", v);
         });
       }},
  };
  return kinds;
}

}  // namespace

TEST(DataSetLengths, ShorterEqualAndLongerOnEveryKind) {
  for (const Kind& k : Kinds()) {
    for (const long long delta : {-1LL, 0LL, 1LL}) {
      SCOPED_TRACE(std::string(k.what) + (delta < 0 ? ", shorter" : delta > 0 ? ", longer" : ", equal"));
      HookCapture hooks;
      SurfaceProject p;
      const std::size_t have = static_cast<std::size_t>(static_cast<long long>(k.count) + delta);
      std::vector<double> values(have);
      for (std::size_t i = 0; i < have; ++i) values[i] = static_cast<double>(i + 1);
      const std::string file = k.convert(p, values);
      if (delta == 0) {
        EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
        continue;
      }
      const std::string said = std::to_string(have) + " values for " + std::to_string(k.count) + " " + k.object +
                               " in [" + file + "] from the data set [h]: " +
                               (delta < 0 ? "the rest written as 0\n" : "the last 1 not converted\n");
      EXPECT_EQ(hooks.errors(), std::vector<std::string>{said});
    }
  }
}

// An HDF5 data set of a few nodes' object that declares far more values than the file stores
// (chunks never written) is told as longer, and only its object's values are held.
TEST(DataSetLengths, Hdf5ValuesAreReadOnlyToTheirObjectsLength) {
  HookCapture hooks;
  SurfaceProject p;
  const std::string file = Hdf5(p, [](h5fix::File& f) {
    f.strings("TINModule/a/PROPERTIES/Name", {"t"});
    f.doubles("TINModule/a/Nodes/NodeLocs", {0, 0, 1, 9, 0, 2, 0, 9, 3}, {3, 3});
    f.ints("TINModule/a/Elements/Nodeids", {1, 2, 3});
    // 2^26 values, well past what one read may take from the fill value alone.
    f.chunked("TINModule/a/Datasets/h/Values", 1u << 26, 1024, 2.5, 0, std::vector<double>(1024, 1.0), true);
  });
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"67108864 values for 3 nodes of the TIN [t] in [" + file +
                                                     "] from the data set [h]: the last 67108861 not converted\n"});
  EXPECT_EQ(Slice(p.lines("tin_t_h.gmf"), 2, 3),
            (std::vector<std::string>{"0.000000 0.000000 1.000000", "9.000000 0.000000 1.000000",
                                      "0.000000 9.000000 1.000000"}));
}
