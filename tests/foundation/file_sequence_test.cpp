// Numbered file sequences: the files that follow a numbered file on disk, and the names of the
// members after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/FileSequence.h"
#include "foundation/TempDir.h"

namespace {

// Entry k of following is the name that index k must give, and its size is the expected count, so
// an empty list means nothing follows.
struct SequenceCase {
  const char* what;
  std::vector<std::string> files;  // written in the folder
  std::string start;
  std::vector<std::string> following;  // expected, in order
};

// The run climbs from the number that ends the stem and stops at the first number with no file.
// From frame0007, 8 and 9 exist but 10 does not, so the count is 2 and frame0011 is not reached.
TEST(FileSequence, CountsAndNamesTheFilesThatFollow) {
  const std::vector<SequenceCase> cases = {
      {"padded run stops at the first gap", {"frame0007.tif", "frame0008.tif", "frame0009.tif", "frame0011.tif"},
       "frame0007.tif", {"frame0008.tif", "frame0009.tif"}},
      {"numbers grow past the digit count", {"frame9.tif", "frame10.tif", "frame11.tif"}, "frame9.tif",
       {"frame10.tif", "frame11.tif"}},
      {"padding is a minimum width", {"s099.png", "s100.png"}, "s099.png", {"s100.png"}},
      {"no trailing digit", {"photo.tif", "photo1.tif"}, "photo.tif", {}},
      {"digits only: empty stem", {"0007.tif", "0008.tif"}, "0007.tif", {"0008.tif"}},
      {"a dot inside the stem", {"a.b7.tif", "a.b8.tif"}, "a.b7.tif", {"a.b8.tif"}},
      {"other extensions do not count", {"f1.tif", "f2.png"}, "f1.tif", {}},
      {"no extension", {"frame7", "frame8"}, "frame7", {}},
      {"missing start file", {"frame8.tif"}, "frame7.tif", {}},
      {"names found in any case", {"SHOT01.TIF", "shot02.tif"}, "SHOT01.TIF", {"shot02.tif"}},
      {"a number too long for 64 bits", {"n1234567890123456789.tif", "n1234567890123456790.tif"},
       "n1234567890123456789.tif", {}},
  };
  for (const SequenceCase& c : cases) {
    // A fresh folder for each case, because files left by another case could lengthen the run.
    TempDir dir;
    for (const std::string& f : c.files) WriteBytes(dir / f, "x");
    const String start((dir / c.start).c_str());
    ASSERT_EQ(CountSequenceFiles(start), static_cast<int>(c.following.size())) << c.what;
    for (std::size_t k = 0; k < c.following.size(); ++k) {
      // The preset text makes a call that leaves name alone fail the comparison below.
      String name = "unchanged";
      GetSequenceFileName(start, static_cast<int>(k), name);
      EXPECT_EQ(std::string(name.c_str()), dir / c.following[k]) << c.what << " " << k;
    }
  }
}

TEST(FileSequence, NamesMembersThatDoNotExistAndLeavesOtherNamesAlone) {
  TempDir dir;
  WriteBytes(dir / "frame0007.tif", "x");
  WriteBytes(dir / "photo.tif", "x");
  String name;
  // Index 0 is the file after the start, so index 4 gives 7 + 1 + 4 = 12, padded to four digits.
  GetSequenceFileName(String((dir / "frame0007.tif").c_str()), 4, name);
  EXPECT_EQ(std::string(name.c_str()), dir / "frame0012.tif");
  // A backslash separates folders too.
  std::string windows = dir / "frame0007.tif";
  windows[windows.rfind('/')] = '\\';
  GetSequenceFileName(String(windows.c_str()), 0, name);
  EXPECT_EQ(std::string(name.c_str()), dir / "frame0008.tif");

  // The first has a file but no number, the second a number but no file.
  for (const std::string& start : {dir / "photo.tif", dir / "missing7.tif"}) {
    String kept = "kept";
    GetSequenceFileName(String(start.c_str()), 0, kept);
    EXPECT_STREQ(kept.c_str(), "kept") << start;
  }
  String kept = "kept";
  // By the same sum -1 would name the start file itself, 7 + 1 - 1 = 7; it is refused and the text
  // stays.
  GetSequenceFileName(String((dir / "frame0007.tif").c_str()), -1, kept);
  EXPECT_STREQ(kept.c_str(), "kept");
}

}  // namespace
