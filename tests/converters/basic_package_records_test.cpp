// The records of a MODFLOW-2000 basic package where its reader looks for them: the options line
// is the first line after the comment lines ("#" in the first column), blank or not, and its FREE
// option, looked at before the discretisation is read, decides how fixed-format control records
// are read first.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converters/HookCapture.h"
#include "converters/ProjectConverters.h"
#include "converters/TestData.h"
#include "foundation/TempDir.h"

namespace {

class Mf2kProbe : public MODFLOW2000_Converter {
 public:
  using ConverterFactory::set_unit_stream;
};

TEST(BasicPackageRecords, TheOptionsLineStandsWhereItStands) {
  TempDir dir;
  // One layer of one row of three columns.
  WriteBytes(dir / "m.dis", "1 1 3 1 4 2\n0\nCONSTANT 1\nCONSTANT 1\nCONSTANT 1\nCONSTANT 0\n1 1 1 SS\n");
  const struct {
    const char* ba6;
    std::vector<int> status;
    bool free;
  } cases[] = {
      // A blank options line, then a fixed-format record whose values follow in the file (unit 1).
      {"# heading\n\n         1         1(3I2)                          2\n 1-1 0\n-999.\n", {1, 1, 0}, false},
      {"\nCONSTANT 1\n-999.\n", {1, 1, 1}, false},
      {"\r\nINTERNAL 1 (FREE) 0\r\n1 0 -1\r\n-999.\r\n", {1, 0, 1}, false},
      // "#" after blanks is no comment line: that line is the options line.
      {"# heading\n   # options\nCONSTANT 1\n-999.\n", {1, 1, 1}, false},
      {"#a\n#b\nFREE\n         1         1(3I2)                          2\n 1-1 0\n-999.\n", {1, 1, 0}, true},
      {"#a\nNO OPTIONS FREE\nINTERNAL 1 (FREE) 0\n1 0 -1\n-999.\n", {1, 0, 1}, true},
      // A fixed-format record whose fields touch, after a blank line: read by its columns.
      {"#a\n\n  \t\n         01.0000e+00(10e12.4)                   -1\n-999.\n", {1, 1, 1}, false},
      {"#a\nFREE\n\n         01.0000e+00(10e12.4)                   -1\n-999.\n", {1, 1, 1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ba6);
    WriteBytes(dir / "m.ba6", c.ba6);
    HookCapture hooks;
    Mf2kProbe f;
    f.dis_unit = 2, f.bas_unit = 1;
    f.set_unit_stream(2, std::fopen((dir / "m.dis").c_str(), "r"));
    f.set_unit_stream(1, std::fopen((dir / "m.ba6").c_str(), "r"));
    testing::internal::CaptureStdout();
    f.parseDIS();
    const bool free_before_basic = f.free_format;
    f.parseBA6();
    testing::internal::GetCapturedStdout();
    f.tell_input_damage();
    EXPECT_TRUE(HookCapture::errors().empty()) << HookCapture::errors().front();
    EXPECT_EQ(free_before_basic, c.free);
    EXPECT_EQ(std::vector<int>(f.ibound.data, f.ibound.data + 3), c.status);
    EXPECT_TRUE(f.hnoflo_read);
    EXPECT_EQ(f.hnoflo, -999.0);
  }
}

}  // namespace
