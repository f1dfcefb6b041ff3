#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/ConverterProbe.h"
#include "converters/HookCapture.h"
#include "converters/mt3d/PorosityReader.h"
#include "foundation/TempDir.h"

namespace {

// 2 rows of 12 columns, 3 layers.
constexpr int kRows = 2, kCols = 12, kLayers = 3, kCells = kRows * kCols * kLayers;

std::string numbers(int first, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::to_string(first + i) + " ";
  return s + "\n";
}

// Layer 1 listed: row 1 as 10 and 2 values, row 2 as a line of 15 values (10 taken) and 2 more;
// layers 2 and 3 constant.
const std::string kArrays = "1 1.0 (12F6.0) 1\n" + numbers(1, 10) + numbers(11, 2) + numbers(21, 15) +
                            numbers(31, 2) + "0 0.25\n# a comment\n0 0.3\n";

std::vector<double> expected() {
  std::vector<double> v(kCells, -1.0);
  for (int c = 0; c < 12; ++c) v[c] = 1 + c;
  for (int c = 0; c < 10; ++c) v[12 + c] = 21 + c;
  v[22] = 31;
  v[23] = 32;
  for (int n = 24; n < 48; ++n) v[n] = 0.25;
  for (int n = 48; n < 72; ++n) v[n] = 0.3;
  return v;
}

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // the first is the source
  bool result;
  const char* message;  // "" for none
  bool values;          // the arrays above were read
};

TEST(Porosity, SourcesAndTheirFailures) {
  // A basic transport package as MT3D reads it: DELR in fields, DELC and HTOP constant, DZ listed
  // and constant, then the porosities listed (103) and constant.
  const std::string head = "t1\nt2\n         3         2        12         3         1\n D M\n T F F F F\n 0 0 0\n";
  std::string row;
  for (int c = 1; c <= 12; ++c) row += "   " + std::to_string(c) + (c < 10 ? ".0" : ".");
  const std::string arrays = "       100       1.0(12F6.0)\n" + row + "\n         0       5.0\n         0     100.0\n" +
                             "       103       1.0\n24*1.0\n         0       1.0\n         0       1.0\n";
  const std::string porosities = "       103       1.0\n" + numbers(1, 12) + numbers(21, 10) + numbers(31, 2) +
                                 "         0      0.25\n         0       0.3\n";
  const std::string btn = head + arrays + porosities;
  // The same with the arrays inline on the package's own unit (31, as its MT3D name file says),
  // rows of fields that touch.
  std::string inline_rows;
  for (int r = 0; r < 2; ++r) {
    inline_rows += "R" + std::to_string(r + 1) + " ";
    for (int c = 0; c < 12; ++c) inline_rows += "-" + std::to_string(100 * (r + 1) + 10 + c);
    inline_rows += "\n";
  }
  const std::string own = head + arrays + "        31      -0.1(T4,12F4.1)  -1\n" + inline_rows +
                          "         0      0.25\n         0       0.3\n";
  const Case cases[] = {
      {"porosity file", {{"model.ptk", "header\nPOROSITY\n" + kArrays}}, true, "", true},
      {"species file", {{"model.mts", "MIX 1\nBTN model.btn\n"}, {"model.btn", btn}}, true, "", true},
      {"species file, arrays on the package's unit",
       {{"model.mts", "MIX 1\nBTN model.btn\n"}, {"model.btn", own}, {"mt.nam", "BTN 31 model.btn\n"}},
       true,
       "",
       false},
      {"POROSITY on the last line", {{"model.ptk", "header\nPOROSITY\n"}}, false,
       "MODFLOW::read_POR no porosity values found in .ptk file\n", false},
      {"no POROSITY line", {{"model.ptk", "header\n0 0.3\n"}}, false,
       "MODFLOW::read_POR no porosity values found in .ptk file\n", false},
      {"no BTN line", {{"model.mts", "MIX 1\n"}}, false, "MODFLOW::read_POR error opening .mts file\n", false},
      {"missing transport file", {{"model.mts", "BTN gone.btn\n"}}, false, "MODFLOW::read_POR error opening .mts file\n",
       false},
      {"listed array cut by the end", {{"model.ptk", "POROSITY\n1 1.0\n" + numbers(1, 10)}}, true,
       "MODFLOW::read_POR porosity array of layer 1 ends with the file\n", false},
      {"transport file cut before its porosities", {{"model.mts", "BTN model.btn\n"}, {"model.btn", "t1\nt2\n"}},
       false, "MODFLOW::read_POR basic transport file ends before its porosity arrays\n", false},
  };
  HookCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [name, text] : c.files) WriteBytes(dir / name, text);
    std::vector<double> values(kCells, -1.0);
    HookCapture::errors().clear();
    const SkFile source((dir / c.files[0].first).c_str());
    EXPECT_EQ(oxu::ReadPorosity(source, kRows, kCols, kLayers, values.data(), oxu::Reporter::hooks()), c.result);
    if (*c.message) {
      ASSERT_EQ(HookCapture::errors().size(), 1u);
      EXPECT_EQ(HookCapture::errors()[0], c.message);
    } else {
      EXPECT_TRUE(HookCapture::errors().empty());
    }
    if (c.values) {
      EXPECT_EQ(values, expected());
    }
    // Layer 1 of the inline spelling: fields of one implied decimal, times -0.1.
    if (c.files.size() > 1 && c.files[1].second == own) {
      for (int r = 0; r < kRows; ++r)
        for (int col = 0; col < kCols; ++col)
          EXPECT_NEAR(values[r * kCols + col], (100 * (r + 1) + 10 + col) / 100.0, 1e-12) << r << " " << col;
      EXPECT_EQ(values[kRows * kCols], 0.25);
    }
  }
}

TEST(Porosity, ConverterStep) {
  TempDir dir;
  ConverterProbe f;
  f.nrow = kRows;
  f.ncol = kCols;
  f.nlay = kLayers;
  f.por_file.SetFile((dir / "model.ptk").c_str());
  testing::internal::CaptureStdout();
  f.parsePOR();
  // A source the project names that is not there is damage, told with its name.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Generic parsePOR\t\t\t\t\t\t\t\t\t\t\t\t\t\rPOR file [" + (dir / "model.ptk") + "] does not exist.\n");
  EXPECT_EQ(f.por_values.size, 0);

  // Cells of a listed array that ends early stay 0.0.
  WriteBytes(dir / "model.ptk", "POROSITY\n1 1.0\n" + numbers(1, 12) + numbers(13, 5));
  f.por_file.SetFile((dir / "model.ptk").c_str());
  testing::internal::CaptureStdout();
  f.parsePOR();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("porosity array of layer 1 ends with the file"), std::string::npos);
  ASSERT_EQ(f.por_values.size, kCells);
  // A line of 12 values gives 10; the surplus of the next line falls into the following row.
  EXPECT_EQ(f.por_values[9], 10.0);
  EXPECT_EQ(f.por_values[10], 13.0);
  EXPECT_EQ(f.por_values[14], 17.0);
  EXPECT_EQ(f.por_values[15], 0.0);
  EXPECT_EQ(f.por_values[kCells - 1], 0.0);
}

}  // namespace
