// The GMS superfile and name-file readers, with the rules of their three users.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converters/gms/GmsIndexFiles.h"
#include "foundation/TempDir.h"

using namespace oxu::gms;

namespace {

// Runs ReadSuperfile on a text written to a temporary folder and keeps what it printed. `out` is
// replaced by each read, while `values` is handed on as it stands, so a second read starts from
// what the first one left there.
struct Superfile {
  TempDir dir;
  std::string out;
  SuperfileValues values;
  ReadResult read(const std::string& text, const SuperfileRules& rules = SuperfileRules{}) {
    WriteBytes(dir / "model.mfs", text);
    testing::internal::CaptureStdout();
    const ReadResult r = ReadSuperfile(SkFile((dir / "model.mfs").c_str()), rules, values);
    out = testing::internal::GetCapturedStdout();
    return r;
  }
};

// One superfile with every keyword at once. The name file is looked for beside the superfile with
// its name in lower case (Model.MFN gives model.mfn), the comma after 100.5 does no harm, and the
// two words before the year in REFTIME are passed over. In the MAT block 7.9 is cut to 7, and MPSC
// closes the block. The unknown keyword OTHER is skipped without a message, which the empty `out`
// shows.
TEST(GmsSuperfile, EveryKeyword) {
  Superfile s;
  ASSERT_EQ(s.read("MFS\n# comment\nNAME 1 Model.MFN\nIJK 3 4 2 -x\nORIG 100.5, 200 3\nROTZ 30\n"
                   "REFTIME x y 2004 6 15 12 30 0\nUNITS ft d\nDMAT 3\nDMAT\nMAT\n5\n7.9\nMPSC\nOTHER 9\n"),
            ReadResult::kDone);
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.values.name_file.GetFilePath(), SkFile((s.dir / "model.mfn").c_str()).GetFilePath());
  EXPECT_EQ(s.values.dir_x, -1);
  EXPECT_EQ(s.values.dir_y, -1);
  EXPECT_EQ(s.values.dir_z, 1);
  EXPECT_EQ(s.values.origin_x, 100.5);
  EXPECT_EQ(s.values.origin_y, 200.0);
  EXPECT_EQ(s.values.origin_z, 3.0);
  EXPECT_EQ(s.values.rot_z, 30.0);
  const oxu::AutomationDate expected = oxu::DateFromParts(2004, 6, 15, 12, 30, 0);
  EXPECT_TRUE(s.values.ref_time.valid);
  EXPECT_EQ(s.values.ref_time.value, expected.value);
  EXPECT_EQ(s.values.length_units, "ft");
  EXPECT_EQ(s.values.time_units, "d");
  // A DMAT line without a value is passed over.
  EXPECT_EQ(s.values.material_ids, (std::vector<int>{3, 5, 7}));
}

// Each case puts a good UNITS line after a line with too few values. An empty length unit
// afterwards shows that reading ended at the bad line, and the message quotes that line in full.
TEST(GmsSuperfile, UnreadableValuesStopTheFile) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"ORIG 1 2\nUNITS m s\n", "MODFLOW : Write_File - Error reading translation coordinates! \nORIG 1 2\n"},
      {"ROTZ\nUNITS m s\n", "MODFLOW : Write_File - Error reading translation coordinates! \nROTZ\n"},
      {"REFTIME 0 0 2005 6\nUNITS m s\n", "MODFLOW : Write_File - Error reading Reference Time! \nREFTIME 0 0 2005 6\n"},
  };
  for (const auto& c : cases) {
    Superfile s;
    EXPECT_EQ(s.read(c.text), ReadResult::kStopped) << c.text;
    EXPECT_EQ(s.out, c.message);
    EXPECT_EQ(s.values.length_units, "") << "lines after the failure are not read";
  }
  // Values are stored as they are read, not once the line is complete: ORIG 1 2 fails for want of
  // a third number, yet x and y already hold 1 and 2.
  Superfile s;
  s.read("ORIG 1 2\n");
  EXPECT_EQ(s.values.origin_x, 1.0);
  EXPECT_EQ(s.values.origin_y, 2.0);
  // Words that are not numbers read as 0 and are no failure.
  s.read("ORIG a b c\n");
  // The same fixture was read before with x at 1, so the 0 here was written by this read and is
  // not a leftover.
  EXPECT_EQ(s.values.origin_x, 0.0);
}

// No MPSC line closes this MAT block. The end of the file does so instead and counts as success,
// with the default id 3 still ahead of the listed ids.
TEST(GmsSuperfile, MaterialBlockEndsAtTheEndOfTheFile) {
  Superfile s;
  EXPECT_EQ(s.read("DMAT 3\nMAT\n5\n7\n"), ReadResult::kDone);
  EXPECT_EQ(s.values.material_ids, (std::vector<int>{3, 5, 7}));
}

// An absent file gives one of two results, depending on whether the rules carry a missing-file
// text: kMissing with it, kOpenFailed without it.
TEST(GmsSuperfile, MissingAndUnopenedFiles) {
  TempDir dir;
  SuperfileValues v;
  SuperfileRules rules;
  rules.missing = "MODFLOW:: No mfs file detected.\n";
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadSuperfile(SkFile((dir / "none.mfs").c_str()), rules, v), ReadResult::kMissing);
  // Without a missing-file message the open fails, silently unless the rules name a message.
  rules.missing = nullptr;
  EXPECT_EQ(ReadSuperfile(SkFile((dir / "none.mfs").c_str()), rules, v), ReadResult::kOpenFailed);
  // The capture spans both reads, so this text also proves that the second one printed nothing.
  // The path and the reason are put in ahead of the newline that ends the rule's text.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "MODFLOW:: No mfs file detected [" + dir / "none.mfs" + "]: it does not exist.\n");
}

// The project library's builder: DMAT sets the first id; the MT3D grid reader: only NAME, IJK
// word 1 ("-y"), ORIG and ROTZ.
TEST(GmsSuperfile, RulesOfTheOtherReaders) {
  Superfile s;
  SuperfileRules builder;
  builder.dmat = DefaultMaterial::kFirst;
  // With kFirst the DMAT value overwrites the first id, wherever the line stands: the block gives
  // {1, 2}, then DMAT 7 turns it into {7, 2}.
  s.read("MAT\n1\n2\nMPSC\nDMAT 7\n", builder);
  EXPECT_EQ(s.values.material_ids, (std::vector<int>{7, 2}));
  // The ids carry over between reads, so they are emptied to show that DMAT adds an entry when
  // there is no first id to overwrite.
  s.values.material_ids.clear();
  s.read("DMAT 3\n", builder);
  EXPECT_EQ(s.values.material_ids, std::vector<int>{3});

  SuperfileRules grid;
  grid.ijk = IjkRule::kWordOneY;
  grid.reftime_error = nullptr;
  grid.units = false;
  grid.dmat = DefaultMaterial::kIgnored;
  grid.material_block = false;
  grid.translation_error = "MT3D : Write_File - Error reading translation coordinates! \n%s\n";
  Superfile g;
  // Set to 1 so that a reader which wrongly took "-y" from the second word would be seen to change
  // it to -1.
  g.values.dir_y = 1;
  // The first word after IJK is 10, so neither "-y" nor "-x" behind it counts. REFTIME with too
  // few values does not stop this read, as it would under the default rules, and UNITS, DMAT and
  // MAT leave no values.
  EXPECT_EQ(g.read("IJK 10 -y -x\nREFTIME 0\nUNITS m s\nDMAT 4\nMAT\n5\n", grid), ReadResult::kDone);
  EXPECT_EQ(g.values.dir_y, 1);
  EXPECT_EQ(g.values.dir_x, 1);
  EXPECT_EQ(g.values.length_units, "");
  EXPECT_TRUE(g.values.material_ids.empty());
  // Here "-y" is the first word and takes effect. The ROTZ line without a value then fails with
  // the text set in the rules, its %s filled by the line.
  g.read("IJK -y +x +z\nROTZ\n", grid);
  EXPECT_EQ(g.values.dir_y, -1);
  EXPECT_EQ(g.out, "MT3D : Write_File - Error reading translation coordinates! \nROTZ\n");
}

// Binary files are told apart by extension, whatever its case. B.HED replaces a.hed because it
// comes later, but model.bud does not replace model.ccf, since .bud is not taken for a budget
// file.
TEST(GmsNameFile, FilesByTypeLastOneWins) {
  TempDir dir;
  std::filesystem::create_directories(dir / "sub");
  WriteBytes(dir / "sub/model.mfn",
             "DIS 29 model.dis\nBAS6 1 model.ba6\nDATA(BINARY) 30 a.hed\nDATA(BINARY) 31 B.HED\n"
             "DATA(BINARY) 40 model.ccf\nDATA(BINARY) 41 model.bud\nLPF 3 x.lpf\n");
  NameFileEntries e;
  ASSERT_TRUE(ReadNameFile(SkFile((dir / "sub/model.mfn").c_str()), NameFileRules{}, e));
  EXPECT_EQ(e.dis_file.GetFilePath(), SkFile((dir / "sub/model.dis").c_str()).GetFilePath());
  EXPECT_EQ(e.bas6_file.GetFilePath(), SkFile((dir / "sub/model.ba6").c_str()).GetFilePath());
  EXPECT_EQ(e.heads_file.GetFilePath(), SkFile((dir / "sub/b.hed").c_str()).GetFilePath());
  EXPECT_EQ(e.budget_file.GetFilePath(), SkFile((dir / "sub/model.ccf").c_str()).GetFilePath());

  // The project library names the binary files beside the superfile; the MT3D grid reader
  // reads no binary files.
  NameFileRules beside;
  beside.binary_folder = dir.path().c_str();
  // `e` still holds the head file found in "sub", so the path checked next shows that a second
  // read replaces it with the one in the binary folder.
  ASSERT_TRUE(ReadNameFile(SkFile((dir / "sub/model.mfn").c_str()), beside, e));
  EXPECT_EQ(e.heads_file.GetFilePath(), SkFile((dir / "b.hed").c_str()).GetFilePath());
  NameFileEntries none;
  NameFileRules grid;
  grid.binary_files = false;
  ASSERT_TRUE(ReadNameFile(SkFile((dir / "sub/model.mfn").c_str()), grid, none));
  EXPECT_EQ(none.heads_file.GetFilePath(), "");

  testing::internal::CaptureStdout();
  EXPECT_FALSE(ReadNameFile(SkFile((dir / "none.mfn").c_str()), NameFileRules{}, e));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "MODFLOW : (*.mfn) does not exist.\n");
}

}  // namespace
