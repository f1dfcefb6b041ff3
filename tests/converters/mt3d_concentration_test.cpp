#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "converters/ConverterFactory.h"
#include "converters/HookCapture.h"
#include "converters/MemoryStream.h"
#include "converters/PlainModflowReader.h"
#include "converters/mt3d/SpeciesFile.h"
#include "converters/mt3d/TransportInactive.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"
#include "tools/ModflowBinaryFixtures.h"

namespace {

using oxu::fixtures::BinaryWriter;

bool has(const std::string& out, const char* text) { return out.find(text) != std::string::npos; }

// A factory with a grid and open concentration files, one per species.
struct ConcProbe : ConverterFactory {
  ConcProbe(int rows, int cols, int lays, const std::vector<std::string>& files) {
    std::vector<FILE*> streams;
    for (const auto& path : files) streams.push_back(std::fopen(path.c_str(), "rb"));
    set(rows, cols, lays, streams);
  }
  ConcProbe(int rows, int cols, int lays, FILE* stream) { set(rows, cols, lays, {stream}); }
  void set(int rows, int cols, int lays, const std::vector<FILE*>& streams) {
    nrow = rows, ncol = cols, nlay = lays;
    for (FILE* f : streams) conc_files[species_count++] = f;
    conc.SetDimensions(rows * cols * lays, species_count, 1, 1, 0.0);
  }
  // One call; its output in `out`.
  int next() {
    testing::internal::CaptureStdout();
    const int r = parseConcentration(conc, time);
    out = testing::internal::GetCapturedStdout();
    return r;
  }
  SkArray<double> conc;
  float time = -1.0f;
  std::string out;
};

// The real concentration files of the MODFLOW-2000 example, dissolved and sorbed phase read as
// two species side by side: every step equal to an independent reader, then a silent end after
// which the files are closed and forgotten.
TEST(Mt3dConcentration, RealFilesWithAndWithoutSorbedPhase) {
  const std::string dissolved = ModflowData("mf2k-mt3d-zeroth/MT3D001.UCN");
  const std::string sorbed = ModflowData("mf2k-mt3d-zeroth/MT3D001S.UCN");
  const auto a = plain::ReadConcentrations(dissolved, false);
  const auto b = plain::ReadConcentrations(sorbed, false);
  ASSERT_EQ(a.size(), 5u);
  ASSERT_EQ(b.size(), 5u);
  ConcProbe f(1, 101, 1, {dissolved, sorbed});
  for (std::size_t k = 0; k < a.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(f.next(), 1) << f.out;
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.time, b[k].time);  // the last record read: the sorbed phase
    for (int n = 0; n < 101; ++n) {
      ASSERT_EQ(f.conc(n, 0, 0, 0), a[k].values[n]) << n;
      ASSERT_EQ(f.conc(n, 1, 0, 0), b[k].values[n]) << n;
    }
  }
  EXPECT_EQ(f.next(), 0);
  EXPECT_EQ(f.out, "");
  EXPECT_EQ(f.conc_files[0], nullptr);
  EXPECT_EQ(f.next(), 0);
  EXPECT_EQ(f.out, "");
}

// The MODFLOW-96 example's concentration file has record markers and eight layers a step.
TEST(Mt3dConcentration, RealFileWithRecordMarkers) {
  const std::string path = ModflowData("mf96-mt3d-p07/MT3D001.UCN");
  const auto plain = plain::ReadConcentrations(path, true);
  ASSERT_EQ(plain.size() % 8, 0u);
  ConcProbe f(15, 21, 8, {path});
  for (std::size_t step = 0; step < plain.size() / 8; ++step) {
    ASSERT_EQ(f.next(), 1) << f.out;
    for (int l = 0; l < 8; ++l) {
      const auto& rec = plain[step * 8 + l];
      ASSERT_EQ(rec.ilay, l + 1);
      EXPECT_EQ(f.time, plain[step * 8 + 7].time);
      for (int p = 0; p < 315; ++p) ASSERT_EQ(f.conc(l * 315 + p, 0, 0, 0), rec.values[p]);
    }
  }
  EXPECT_EQ(f.next(), 0);
  EXPECT_EQ(f.out, "");
}

// Two layers of 2 x 1 cells, two steps.
std::string two_steps(bool markers, int ncol = 2, int nrow = 1, int second_layer = 2) {
  BinaryWriter w(markers, false);
  for (int s = 1; s <= 2; ++s)
    for (int l = 1; l <= 2; ++l)
      w.conc_record(s, 1, 1, 5.0f * s, ncol, nrow, l == 2 ? second_layer : 1,
                    std::vector<float>(static_cast<std::size_t>(ncol * nrow), 10.0f * s + l));
  return w.str();
}

// A file cut inside a header field or the values: that field's message (a header told as cut) and
// 0; the steps before the cut were delivered whole.
TEST(Mt3dConcentration, TruncatedFilesNameTheirField) {
  const std::string bytes = two_steps(false);
  struct Case {
    std::size_t size;
    const char* message;
  };
  // Each with the byte where its record, or its values, begin.
  const Case cases[] = {{0, "The concentration file of species 1 is empty\n"},
                        {2, "Invalid Transport Step at byte 0\n"},
                        {6, "Invalid Timestep Index: the file is cut short inside the record header at byte 0\n"},
                        {10, "Invalid Time Period Index: the file is cut short inside the record header at byte 0\n"},
                        {14, "Invalid Time: the file is cut short inside the record header at byte 0\n"},
                        {20, "Invalid Text: the file is cut short inside the record header at byte 0\n"},
                        {34, "Invalid NCOL: the file is cut short inside the record header at byte 0\n"},
                        {38, "Invalid NROWx: the file is cut short inside the record header at byte 0\n"},
                        {42, "Invalid ILAY: the file is cut short inside the record header at byte 0\n"},
                        {48, "Invalid concentration value at byte 44\n"},
                        {52 + 50, "Invalid concentration value at byte 96\n"},
                        {104, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ConcProbe f(1, 2, 2, MemoryStream(bytes.substr(0, c.size)));
    int steps = 0;
    while (f.next() == 1) ++steps;
    EXPECT_EQ(steps, c.size >= 104 ? 1 : 0);
    if (*c.message == '\0') {
      EXPECT_EQ(f.out, "");
    } else {
      EXPECT_TRUE(has(f.out, c.message)) << f.out;
    }
  }
  // Every cut, with and without markers: whole steps only, never a crash.
  for (const bool markers : {false, true}) {
    const std::string all = two_steps(markers);
    testing::internal::CaptureStdout();
    for (std::size_t size = 0; size <= all.size(); ++size) {
      ConcProbe f(1, 2, 2, MemoryStream(all.substr(0, size)));
      int steps = 0;
      while (f.parseConcentration(f.conc, f.time) == 1) ++steps;
      ASSERT_LE(steps, size == all.size() ? 2 : 1) << size;
      if (size == all.size()) {
        EXPECT_EQ(f.conc(3, 0, 0, 0), 22.0);
      }
    }
    testing::internal::GetCapturedStdout();
  }
}

// Records whose extent or layer does not fit the grid are refused before any value is stored.
TEST(Mt3dConcentration, RecordsMustFitTheGrid) {
  struct Case {
    int ncol, nrow, layer;
  };
  for (const Case& c : {Case{3, 1, 2}, Case{2, 2, 2}, Case{2, 1, 3}, Case{2, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.ncol << " " << c.nrow << " " << c.layer);
    TempDir dir;
    WriteBytes(dir / "m.ucn", two_steps(false, c.ncol, c.nrow, c.layer));
    ConcProbe f(1, 2, 2, {dir / "m.ucn"});
    int steps = 0;
    while (f.next() == 1) ++steps;
    EXPECT_EQ(steps, 0);
    EXPECT_TRUE(has(f.out, "does not fit the grid")) << f.out;
    // The byte of the record.
    EXPECT_TRUE(has(f.out, c.ncol == 2 && c.nrow == 1 ? " at byte 52\n" : " at byte 0\n")) << f.out;
  }
  // A table too small for the species is refused as well.
  TempDir dir;
  WriteBytes(dir / "m.ucn", two_steps(false));
  ConcProbe f(1, 2, 2, {dir / "m.ucn"});
  f.conc.SetDimensions(3, 1, 1, 1, 0.0);
  EXPECT_EQ(f.next(), 0);
  EXPECT_TRUE(has(f.out, "does not hold")) << f.out;
}

// With two species the values of species 1 land beside those of species 0.
TEST(Mt3dConcentration, SpeciesSideBySide) {
  TempDir dir;
  WriteBytes(dir / "a.ucn", two_steps(false));
  BinaryWriter w(true, true);  // the second in double precision with markers
  for (int l = 1; l <= 2; ++l) w.conc_record(1, 1, 1, 7.0f, 2, 1, l, {100.0f + l, 200.0f + l});
  WriteBytes(dir / "b.ucn", w.str());
  ConcProbe f(1, 2, 2, {dir / "a.ucn", dir / "b.ucn"});
  ASSERT_EQ(f.next(), 1) << f.out;
  EXPECT_EQ(f.time, 7.0f);
  EXPECT_EQ(f.conc(0, 0, 0, 0), 11.0);
  EXPECT_EQ(f.conc(3, 0, 0, 0), 12.0);
  EXPECT_EQ(f.conc(0, 1, 0, 0), 101.0);
  EXPECT_EQ(f.conc(1, 1, 0, 0), 201.0);
  EXPECT_EQ(f.conc(3, 1, 0, 0), 202.0);
  // The second species has no second step: the call ends with 0.
  EXPECT_EQ(f.next(), 0);
}

struct MtsProbe : ConverterFactory {
  std::string parse() {
    testing::internal::CaptureStdout();
    parseMTS();
    return testing::internal::GetCapturedStdout();
  }
};

TEST(Mt3dSpeciesFile, SpeciesReferenceTimeAndUnits) {
  TempDir dir;
  WriteBytes(dir / "site.mts",
             "# species file\r\nCON 1\r\nSPC \"Tracer A\"\r\nSPC Salt\r\nSPC heat extra\r\nspc ignored\r\n"
             "REFTIME x y 2000 1 2 3 4 5\r\nUNITS h\r\nOTHER 1\r\n");
  MtsProbe f;
  f.out_mt3d = true;
  f.mts_file.SetFile((dir / "site.mts").c_str());
  EXPECT_EQ(f.parse(), "GMS_HDF5_Converter parseMTS\n");
  EXPECT_EQ(f.species_count, 3);
  ASSERT_EQ(f.species_names.size(), 4u);
  EXPECT_EQ(f.species_names[0], "Tracer A");
  EXPECT_EQ(f.species_names[2], "heat");
  EXPECT_EQ(f.species_names[3], "End of species list\n");
  EXPECT_TRUE(f.mt3d_ref_time.valid);
  EXPECT_EQ(f.mt3d_ref_time.value, oxu::DateFromParts(2000, 1, 2, 3, 4, 5).value);
  EXPECT_EQ(f.mt3d_time_units, "h");
  EXPECT_TRUE(f.out_mt3d);

  // 30 February is no date; a short line marks the time invalid with a message.
  WriteBytes(dir / "bad.mts", "SPC a\nREFTIME 0 0 2001 2 30 0 0 0\nUNITS d\n");
  MtsProbe g;
  g.mts_file.SetFile((dir / "bad.mts").c_str());
  g.parse();
  EXPECT_FALSE(g.mt3d_ref_time.valid);
  EXPECT_EQ(g.mt3d_time_units, "d");
  WriteBytes(dir / "short.mts", "REFTIME 0 0 2001 2\nSPC a\n");
  MtsProbe h;
  const std::string out = (h.mts_file.SetFile((dir / "short.mts").c_str()), h.parse());
  EXPECT_TRUE(has(out, "Reference Time")) << out;
  EXPECT_FALSE(h.mt3d_ref_time.valid);
  EXPECT_EQ(h.species_count, 1);

  // No species file: no MT3D output.
  MtsProbe none;
  none.out_mt3d = true;
  none.mts_file.SetFile((dir / "missing.mts").c_str());
  EXPECT_TRUE(has(none.parse(), "Project contains no MT3D data.\n"));
  EXPECT_FALSE(none.out_mt3d);
  EXPECT_TRUE(none.species_names.empty());
}

// The same reader under the project builder's rules: the unit in word 2, a short reference-time
// line ends the reading, messages through the hooks.
TEST(Mt3dSpeciesFile, BuilderRules) {
  HookCapture capture;
  TempDir dir;
  WriteBytes(dir / "Plume.mts", "SPC a\nUNITS time d\nREFTIME 0 0 2001\nSPC b\n");
  oxu::SpeciesFile file;
  oxu::SpeciesFileRules rules;
  rules.units_word = 2;
  EXPECT_EQ(oxu::ReadSpeciesFile(SkFile((dir / "Plume.mts").c_str()), rules, file, oxu::Reporter::hooks()),
            oxu::SpeciesFileResult::BadReferenceTime);
  EXPECT_EQ(file.units, "d");
  EXPECT_EQ(file.names, std::vector<std::string>{"a"});
  ASSERT_EQ(HookCapture::errors().size(), 1u);
  EXPECT_EQ(HookCapture::errors()[0], "MT3D : Write_File - Error reading Reference Time! \nREFTIME 0 0 2001\n");
  EXPECT_EQ(oxu::ReadSpeciesFile(SkFile((dir / "none.mts").c_str()), rules, file, oxu::Reporter::hooks()),
            oxu::SpeciesFileResult::CannotOpen);
  EXPECT_EQ(HookCapture::errors()[1], "MT3D : Write_File - Error opening .mts file [none.mts]\n");
}

}  // namespace

namespace {

// CINACT of a basic transport package of a 1 x 2 x 3 grid, its arrays given in every way MT3D
// reads them; a package cut short, of another grid, or with a damaged array gives no CINACT.
TEST(TransportInactive, ReadPastTheArraysAsMt3dReadsThem) {
  const std::string head =
      "heading 1\nheading 2\n         1         2         3         1         1         1\n"
      " DAY   M   G\n T T T F T\n 1\n";
  const std::string constant = "         0       10.\n";
  struct Case {
    const char* name;
    std::string text;
    bool read;
    double cinact;
    int unit = -1;  // the unit the package is opened on (-1: not known)
  };
  // Arrays inline on the package's own unit (31), read under their formats as under 100; the
  // control record by its columns or by its words.
  const std::string own = "        31        1.(3F4.0)                  1\n   1   2   3\n" +  // DELR
                          std::string("31 1 (2F4.0) -1\n   5   5\n") +                        // DELC
                          "        31        2.(3X,3F4.0)\nR1    1   2   3\nR2    4   5   6\n";  // HTOP
  const std::vector<Case> cases = {
      {"constants", head + std::string(7, ' ') + "\n", false, 0.0},
      {"every array constant",
       head + constant + constant + constant + constant + constant + constant + constant + "  -999.5     0.01\n", true,
       -999.5},
      {"rows by a format, free values with repeats, blocks, zones",
       head + "       100        1.(3F4.0)                  1\n   1   2   3\n" +     // DELR
           "       103        1.\n2*5.\n" +                                          // DELC
           "       101        1.\n2\n1 1 1 3 7.\n2 2 1 3 8.\n" +                     // HTOP
           "       102        1.(3I1)                    1\n2\n1. 2.\n121\n212\n" +  // DZ
           "       103        1.\n6*0.3 / values after the end\n" + constant + constant + "1e30\n",
       true, 1e30},
      {"two species",
       std::string("a\nb\n         1         2         3         1         2         2\nDAY\nT\n 1\n") + constant +
           constant + constant + constant + constant + constant + constant + constant + "     -1.0\n",
       true, -1.0},
      {"another grid", "a\nb\n         1         3         3         1\nDAY\nT\n 1\n", false, 0.0},
      {"cut inside an array", head + constant + "       103        1.\n5.\n", false, 0.0},
      {"a bad repeat count", head + constant + "       103        1.\nx*5. 5.\n", false, 0.0},
      {"arrays on the package's own unit", head + own + constant + constant + constant + constant + "    -999.0\n",
       true, -999.0, 31},
      {"arrays on another unit", head + "        32        1.(3F4.0)\n" + constant + constant + constant + constant +
       constant + constant + "     -77.0\n", true, -77.0, 31},
      {"a binary array on the package's unit", head + "        31        1.(BINARY)\n", false, 0.0, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteBytes(dir / "m.btn", c.text);
    FILE* f = std::fopen((dir / "m.btn").c_str(), "r");
    ASSERT_NE(f, nullptr);
    double cinact = 0.0;
    std::string why;
    EXPECT_EQ(oxu::ReadTransportInactive(f, 1, 2, 3, cinact, why, c.unit), c.read) << why;
    std::fclose(f);
    if (c.read) {
      EXPECT_EQ(cinact, c.cinact);
    } else {
      EXPECT_FALSE(why.empty());
    }
  }
}

// The package is the one an MT3D name file beside the model lists, else the one named after it.
TEST(TransportInactive, PackageFoundByTheNameFileOrTheTitle) {
  TempDir dir;
  WriteBytes(dir / "model.btn", "x");
  EXPECT_EQ(oxu::FindTransportPackage(dir.path().c_str(), "model").GetFileName(), String("model.btn"));
  WriteBytes(dir / "flow.nam", "BAS 1 model.bas\n");
  WriteBytes(dir / "transport.NAM", "LIST 16 t.out\nbtn 1 Sub\\Other.BTN\n");
  std::filesystem::create_directory(dir / "Sub");
  WriteBytes(dir / "Sub/Other.BTN", "x");
  int unit = 0;
  const SkFile found = oxu::FindTransportPackage(dir.path().c_str(), "model", &unit);
  EXPECT_TRUE(found.FileExists());
  EXPECT_EQ(unit, 1);
  EXPECT_EQ(std::string(found.DiskPath()), dir / "Sub/Other.BTN");
}

}  // namespace
