// The concentration reader of GMS_HDF5_Converter: one GMS binary data-set file per species, each
// call one time step of every species; and a generated GMS HDF5 project whose species reach the
// MT3D output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "converters/GmsProjectRun.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"
#include "tools/hdf5/gms_project.h"

namespace {

// A concentration file: the version word, then cards.
class ConFile {
 public:
  ConFile() { w_.put_int(3000); }
  ConFile& i32(int32_t v) { return w_.put_int(v), *this; }
  ConFile& sized(double v, int size, bool real) {
    if (real && size == 4) {
      w_.put_float(static_cast<float>(v));
    } else if (real) {
      w_.put(&v, 8);
    } else {
      const int32_t i = static_cast<int32_t>(v);
      w_.put(&i, static_cast<std::size_t>(size));  // little-endian: the low bytes
    }
    return *this;
  }
  // Cards 100, 110, 120, 130, 170, 180 and 190.
  ConFile& header(int real_size, int flag_size, int cells) {
    i32(100).i32(1).i32(110).i32(real_size).i32(120).i32(flag_size).i32(130);
    i32(170).i32(cells).i32(180).i32(cells).i32(190);
    w_.put_label("concentration", 40);
    real_ = real_size, flag_ = flag_size;
    return *this;
  }
  // Card 200: statuses when `statuses` (all 1 but the cell `inactive`), then the values.
  ConFile& step(double time, const std::vector<double>& values, bool statuses = false, int inactive = -1) {
    i32(200).sized(statuses ? 1 : 0, flag_, false).sized(time, real_, true);
    if (statuses)
      for (std::size_t n = 0; n < values.size(); ++n) sized(static_cast<int>(n) == inactive ? 0 : 1, flag_, false);
    for (double v : values) sized(v, real_, true);
    return *this;
  }
  std::string str() const { return w_.str(); }

 private:
  oxu::fixtures::BinaryWriter w_{false, false};
  int real_ = 4, flag_ = 1;
};

// A converter of a 1-layer grid of 1 x 3 cells reading the given files, each opened and read
// past its version word as the project reader leaves it.
class Reader {
 public:
  explicit Reader(const std::vector<std::string>& files) {
    f.nrow = 1, f.ncol = 3, f.nlay = 1;
    for (const std::string& bytes : files) {
      const std::string path = dir / ('s' + std::to_string(f.species_count) + ".con");
      WriteBytes(path, bytes);
      FILE* fp = std::fopen(path.c_str(), "rb");
      char version[4];
      EXPECT_EQ(std::fread(version, 1, 4, fp), 4u);
      f.conc_files[f.species_count++] = fp;
    }
    conc.SetDimensions(3, std::max(1, f.species_count), 1, 1, -1.0);
  }
  // One call: its result, with what it printed.
  int call(std::string* said = nullptr) {
    testing::internal::CaptureStdout();
    const int result = f.parseConcentration(conc, time);
    const std::string out = testing::internal::GetCapturedStdout();
    if (said) *said = out;
    return result;
  }
  std::vector<double> column(int s) { return {conc(0, s, 0, 0), conc(1, s, 0, 0), conc(2, s, 0, 0)}; }

  TempDir dir;
  GMS_HDF5_Converter f;
  SkArray<double> conc;
  float time = -1.0f;
};

// Every accepted size of reals and flags: two steps (the first with statuses), then the end
// card; the file is closed at the end card.
TEST(GmsConcentration, StepsInEveryForm) {
  const int forms[][2] = {{4, 1}, {4, 2}, {4, 4}, {8, 1}, {8, 2}, {8, 4}};
  for (const auto& form : forms) {
    SCOPED_TRACE(testing::Message() << "reals " << form[0] << ", flags " << form[1]);
    Reader r(
        {ConFile().header(form[0], form[1], 3).step(0.5, {1.5, 2.5, 3.5}, true).step(10.0, {4, 5, 6}).i32(210).str()});
    std::string said;
    EXPECT_EQ(r.call(&said), 1);
    EXPECT_EQ(said, "");
    EXPECT_EQ(r.time, 0.5f);
    EXPECT_EQ(r.column(0), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(r.call(), 1);
    EXPECT_EQ(r.time, 10.0f);
    EXPECT_EQ(r.column(0), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(r.call(&said), 0);
    EXPECT_EQ(said, "");
    EXPECT_EQ(r.f.conc_files.data[0], nullptr);
    EXPECT_EQ(r.call(), 0);
  }
}

// Concentrations and step times that are no numbers are read as 0: the values told once for the
// data set when its end card is read, the times once for the file.
TEST(GmsConcentration, ValuesThatAreNoNumbersReadAsZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (const int real : {4, 8}) {
    SCOPED_TRACE(real);
    Reader r({ConFile().header(real, 1, 3).step(1.0, {1, nan, -nan}).step(inf, {-inf, 5, 6}).i32(210).str()});
    std::string said;
    ASSERT_EQ(r.call(&said), 1);
    EXPECT_EQ(said, "");
    EXPECT_EQ(r.column(0), (std::vector<double>{1, 0, 0}));
    ASSERT_EQ(r.call(&said), 1);
    EXPECT_EQ(said, "");
    EXPECT_EQ(r.time, 0.0f);
    EXPECT_EQ(r.column(0), (std::vector<double>{0, 5, 6}));
    ASSERT_EQ(r.call(&said), 0);
    EXPECT_EQ(said,
              "value 'nan' at [1] of time step 1 of data set \"concentration\" in [species 1] read as 0 (and 2 more "
              "like it)\n"
              "value 'inf' at [1] of the step times in [species 1] read as 0\n");
  }
  // A time of double precision past the single precision in which a step keeps its time.
  Reader r({ConFile().header(8, 1, 3).step(1e300, {1, 2, 3}).i32(210).str()});
  std::string said;
  ASSERT_EQ(r.call(&said), 1);
  EXPECT_EQ(said, "Concentration file [species 1]: the step time 1e+300 lies past the range of a step time; read as 0\n");
  EXPECT_EQ(r.time, 0.0f);
  EXPECT_EQ(r.column(0), (std::vector<double>{1, 2, 3}));
}

// A cell the data set marks inactive has no concentration: it reads as a marker beyond 1e29,
// which the writer turns into 0 and leaves out of the node values.
TEST(GmsConcentration, CellMarkedInactiveHasNoConcentration) {
  Reader r({ConFile().header(4, 1, 3).step(1.0, {1, 2, 3}, true, 1).step(2.0, {4, 5, 6}, true).str()});
  ASSERT_EQ(r.call(), 1);
  EXPECT_EQ(r.column(0), (std::vector<double>{1, 1e30, 3}));
  ASSERT_EQ(r.call(), 1);
  EXPECT_EQ(r.column(0), (std::vector<double>{4, 5, 6}));
}

// Species stay in step: each call fills one column per species, and the time is the last
// species'. A file that ends at a card boundary ends the data without a message.
TEST(GmsConcentration, SpeciesSideBySide) {
  Reader r({ConFile().header(4, 1, 3).step(1.0, {1, 2, 3}).step(2.0, {4, 5, 6}).str(),
            ConFile().header(8, 4, 3).step(1.5, {7, 8, 9}).step(2.5, {10, 11, 12}).i32(210).str()});
  ASSERT_EQ(r.call(), 1);
  EXPECT_EQ(r.time, 1.5f);
  EXPECT_EQ(r.column(0), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(r.column(1), (std::vector<double>{7, 8, 9}));
  ASSERT_EQ(r.call(), 1);
  EXPECT_EQ(r.time, 2.5f);
  EXPECT_EQ(r.column(1), (std::vector<double>{10, 11, 12}));
  std::string said;
  EXPECT_EQ(r.call(&said), 0);
  EXPECT_EQ(said, "");
  EXPECT_EQ(r.f.conc_files.data[0], nullptr);
  EXPECT_NE(r.f.conc_files.data[1], nullptr);  // not reached in this call
}

// Damaged files: each failure is said and ends the data; an unknown card is said and passed.
TEST(GmsConcentration, DamagedFiles) {
  const std::string good = ConFile().header(4, 1, 3).step(1.0, {0.25, 0.5, 0.75}).str();
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    std::string said;
  };
  const Case cases[] = {
      {"values cut", good.substr(0, good.size() - 4), 0, "MT3D - Write FileInvalid Data Value 0.500000\n"},
      {"statuses cut", ConFile().header(4, 2, 3).i32(200).sized(1, 2, false).sized(1.0, 4, true).str() + "\1", 0,
       "MT3D : Write File - Invalid Cell Status\n"},
      {"time cut", ConFile().header(8, 1, 3).i32(200).str() + std::string("\0\0\0\0", 5), 0,
       "MT3D : Write File - Invalid Time Size Time\n"},
      {"flag cut", ConFile().header(4, 4, 3).i32(200).str() + std::string("\0", 1), 0,
       "MT3D : Write File - Invalid Reference Time\n"},
      {"unknown card", ConFile().i32(140).str() + good.substr(4), 1, "MT3D : Write File - Invalid Card [140] found\n"},
      {"step before the sizes", ConFile().i32(110).i32(4).i32(200).i32(0).i32(0).str(), 0,
       "MT3D : Write File - Values before their sizes\n"},
      {"reals of 5 bytes", ConFile().i32(110).i32(5).i32(120).i32(1).i32(200).str() + std::string(9, '\0'), 0,
       "MT3D : Write File - Unsupported value size 5\nMT3D : Write File - Invalid Time Size Time\n"},
      {"flags of 3 bytes", ConFile().i32(110).i32(4).i32(120).i32(3).i32(200).str() + std::string(9, '\0'), 0,
       "MT3D : Write File - Unsupported value size 3\nMT3D : Write File - Invalid Reference Time\n"},
      {"type cut", ConFile().i32(100).str(), 0, "MT3D : Write_File - Invalid Type\n"},
      {"real size cut", ConFile().i32(110).i32(4).str().substr(0, 10), 0,
       "MT3D : Write_File - Invalid Floating Type\n"},
      {"flag size cut", ConFile().i32(120).str(), 0, "MT3D : Write_File - Invalid status flag size"},
      {"object id cut", ConFile().i32(160).str(), 0, "MT3D : Write - FileInvalid Object ID\n"},
      {"name cut", ConFile().i32(190).i32(0).str(), 0, "MT3D : Write File - FileInvalid Object name\n"},
      {"reference time cut", ConFile().i32(195).str(), 0, "MT3D : Write File - Invalid Reference Time\n"},
      {"ACTTS cut", ConFile().header(4, 1, 3).i32(220).str(), 0, "MT3D : Write File - Invalid ACTTS Value 0.000000\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reader r({c.bytes});
    std::string said;
    EXPECT_EQ(r.call(&said), c.result);
    EXPECT_EQ(said, c.said);
  }
}

// No species, or a table too small for the grid: nothing is read.
TEST(GmsConcentration, NothingToRead) {
  Reader none(std::vector<std::string>{});
  EXPECT_EQ(none.call(), 0);

  Reader small({ConFile().header(4, 1, 3).step(1.0, {1, 2, 3}).str()});
  small.conc.SetDimensions(2, 1, 1, 1, -1.0);
  std::string said;
  EXPECT_EQ(small.call(&said), 0);
  EXPECT_EQ(said, "MT3D : parseConcentration - The concentration table does not hold 3 cells of 1 species\n");
}

// A file cut at every length is read as far as it holds whole steps, and every call ends.
TEST(GmsConcentration, FileCutAtEveryLength) {
  const std::string whole = ConFile().header(8, 2, 3).step(1.0, {1, 2, 3}, true).step(2.0, {4, 5, 6}).i32(210).str();
  testing::internal::CaptureStdout();
  for (std::size_t size = 4; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    Reader r({whole.substr(0, size)});
    int steps = 0;
    while (r.f.parseConcentration(r.conc, r.time) == 1) ASSERT_LE(++steps, 2);
  }
  testing::internal::GetCapturedStdout();
}

// A generated GMS HDF5 project with two species: the species file names them, their
// concentration files lie in "<title>_MT3DMS", and each step reaches the MT3D output.
class GmsProjectWithSpecies : public testing::Test {
 protected:
  std::string write(int species_files, bool short_second = false) {
    h5fix::GmsProject p = gmsrun::project_in(dir);
    p.file_list = {"site.mfs", "site.mts"};
    const std::string project = h5fix::WriteGmsProject(p);
    WriteBytes(dir / "site.mts", "SPC Benzene\nSPC Toluene\nUNITS d d\n");
    std::filesystem::create_directory(dir / "site_MT3DMS");
    for (int k = 1; k <= species_files; ++k) {
      ConFile con;
      con.header(4, 1, kCells);
      for (int s = 1; s <= 2; ++s) {
        std::vector<double> values;
        for (int n = 0; n < kCells; ++n) values.push_back(1000.0 * k + 100.0 * s + n);
        con.step(s * 1.5, values, s == 1);
      }
      const std::string bytes = k == 2 && short_second ? "\1\0" : con.i32(210).str();
      WriteBytes(dir / ("site_MT3DMS/site00" + std::to_string(k) + ".con"), bytes);
    }
    return project;
  }
  std::string convert(GMS_HDF5_Converter& f, const std::string& project) {
    //            elev geo  headN ccf top  bot  mat  por  headC flow mt3d
    int flags[] = {0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1};
    return gmsrun::convert(f, project, flags);
  }

  static constexpr int kCells = h5fix::kGmsLayers * h5fix::kGmsRows * h5fix::kGmsCols;
  TempDir dir;
};

TEST_F(GmsProjectWithSpecies, StepsReachTheMt3dOutput) {
  GMS_HDF5_Converter f;
  const std::string out = convert(f, write(2));
  // Written to its end; the generated species file names no transport file to take porosities
  // from, which is said.
  EXPECT_NE(out.find("Project written to OXU file formats"), std::string::npos) << out;
  EXPECT_EQ(f.species_count, 2);
  const auto tcf = ReadLines(dir / "mt3d/mt3d_site.tcf");
  ASSERT_EQ(tcf.size(), 2u);
  EXPECT_NE(tcf[0].find(", mt3d_site_1_500000.eff, -1"), std::string::npos) << tcf[0];
  EXPECT_NE(tcf[1].find(", mt3d_site_3_000000.eff, -1"), std::string::npos) << tcf[1];
  for (int s = 1; s <= 2; ++s) {
    const auto lines = ReadLines(dir / (s == 1 ? "mt3d/mt3d_site_1_500000.eff" : "mt3d/mt3d_site_3_000000.eff"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CELL_DATA_DEF 1 \"Toluene\" \"Linear_\" IN_FILE "), lines.end());
    const auto cells = std::find(lines.begin(), lines.end(), "CELL_DATA_START");
    ASSERT_NE(cells, lines.end());
    // The first cell line is row 2, column 0 of the top layer (cell 8).
    std::istringstream row(*(cells + 1));
    double a = 0, b = 0;
    row >> a >> b;
    EXPECT_EQ(a, 1000.0 + 100.0 * s + 8) << s;
    EXPECT_EQ(b, 2000.0 + 100.0 * s + 8) << s;
  }
}

// A species file that is missing, or too short for its version word, switches the MT3D output
// off with a message.
TEST_F(GmsProjectWithSpecies, MissingOrShortSpeciesFile) {
  struct Case {
    int files;
    bool short_second;
    const char* said;
  };
  const Case cases[] = {
      {1, false, "MT3D : Write_File - Error opening "},
      {2, true, "MT3D : Write_File - Invalid Version number in species file [1]\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::filesystem::remove_all(dir / "site_MT3DMS");
    GMS_HDF5_Converter f;
    const std::string out = convert(f, write(c.files, c.short_second));
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    EXPECT_FALSE(f.out_mt3d);
    EXPECT_FALSE(std::filesystem::exists(dir / "mt3d/mt3d_site_1_500000.eff"));
  }
}

}  // namespace
