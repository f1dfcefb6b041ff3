// Arrays read as words, one table over every reader that reads them: the name-file roads' array
// records, the MT3D basic transport package's listed arrays and the GMS grid files' INTERNAL
// rows. Each row is one rule, run on each reader; what a reader tells, and what it does with an
// array it cannot finish, is its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "converters/ConverterProbe.h"
#include "converters/HookCapture.h"
#include "converters/InputDamage.h"
#include "converters/Reporter.h"
#include "converters/gms/GmsGridFiles.h"
#include "converters/mt3d/TransportInactive.h"
#include "foundation/TempDir.h"

namespace {

enum Reader { kModflow, kMt3d, kGms };
const char* const kReaderNames[] = {"name-file road", "MT3D package", "GMS grid file"};

struct Outcome {
  std::vector<double> values;
  std::vector<std::string> told;  // messages, or why the array could not be read
  bool next_read = false;         // the record after the array was read as such
};

// Three values as `words` followed (unless `ends`) by the next record, read by `reader`.
Outcome Read(Reader reader, const std::string& words, bool ends) {
  TempDir dir;
  Outcome out;
  HookCapture hooks;
  switch (reader) {
    case kModflow: {
      WriteBytes(dir / "rec.txt", "INTERNAL 1.0\n" + words + (ends ? "" : "next\n"));
      FILE* f = std::fopen((dir / "rec.txt").c_str(), "r");
      ConverterProbe probe;
      probe.project_file.SetFile((dir / "model.nam").c_str());
      Sk1DArray<double> values(3, -1.0);
      testing::internal::CaptureStdout();
      probe.parse_record(f, values, nullptr);
      testing::internal::GetCapturedStdout();
      String word;
      probe.read_word(f, word, false, true, false, 0);
      out.next_read = std::string(word.c_str()) == "next";
      std::fclose(f);
      out.values.assign(values.data, values.data + values.size);
      probe.tell_input_damage();
      break;
    }
    case kMt3d: {
      WriteBytes(dir / "m.btn", "       103        1.\n" + words + (ends ? "" : "         0        5.\n"));
      FILE* f = std::fopen((dir / "m.btn").c_str(), "r");
      {
        oxu::InputDamage damage((dir / "m.btn").c_str(), oxu::Reporter::hooks());
        oxu::TransportRecords records(f, -1, &damage, (dir / "m.btn").c_str());
        out.values.assign(3, -1.0);
        std::string why;
        if (!records.array(1, 3, "PRSITY", out.values.data(), why)) HookCapture::errors().push_back(why);
        double next[3] = {};
        out.next_read = records.array(1, 3, "next", next, why) && next[0] == 5.0;
      }
      std::fclose(f);
      break;
    }
    case kGms: {
      WriteBytes(dir / "m.dis", "1 1 3 1\n0\nINTERNAL\n1 1 1\nINTERNAL\n1\nINTERNAL 1.0 (FREE) -1\n" + words +
                                    (ends ? "" : "CONSTANT 5\n1.0 1\n"));
      oxu::gms::GridRules rules;
      rules.report = &oxu::Reporter::hooks();
      oxu::gms::DisGrid grid;
      const oxu::gms::DisStage stage = oxu::gms::ReadDis(SkFile((dir / "m.dis").c_str()), rules, grid);
      for (int c = 0; c < 3; ++c) out.values.push_back(grid.elevations.size() == 6 ? grid.elevations[c * 2] : -1.0);
      out.next_read = stage == oxu::gms::DisStage::kComplete && grid.elevations[1] == 5.0;
      break;
    }
  }
  out.told = HookCapture::errors();
  return out;
}

TEST(WordArrays, EveryRuleOnEveryReader) {
  const std::string longest(5000, '7');
  const struct {
    const char* rule;
    std::string words;
    std::vector<double> values;
    // What each reader tells (a part of its one message, or of why it stops): "" nothing.
    const char* told[3] = {"", "", ""};
    bool ends = false;  // the file ends after the words
    // What the MT3D reader gives where it stops: the values it did not read are left as they
    // were (-1).
    std::vector<double> mt3d_values = {};
  } rows[] = {
      {"repeat count", "2*4 5\n", {4, 4, 5}},
      {"repeat count of null values", "2* 7\n", {0, 0, 7}},
      {"repeat count as far as the array reaches", "5*1.5\n", {1.5, 1.5, 1.5}},
      {"null value between commas", "1,,2\n", {1, 0, 2}},
      {"comma with blanks around it", "1 , 2 ,3\n", {1, 2, 3}},
      {"null value first", ",1 2\n", {0, 1, 2}},
      {"D exponent", "1.5D+00 2d1 -3.0D-1\n", {1.5, 20, -0.3}},
      {"values over several lines, blank lines and comments", "1\n\n2 # note\n# line\n3\n", {1, 2, 3}},
      {"rest of the last line passed over", "1 2 3 4 5\n", {1, 2, 3}},
      {"slash ends the values", "1 / 5 6\n", {1, 0, 0}},
      {"word in quotes", "'1.5' \"2\",3\n", {1.5, 2, 3}},
      {"line longer than the longest line", std::string(70000, ' ') + "1 2 3\n", {1, 2, 3}},
      {"leading-number word told",
       "2abc 3 4\n",
       {2, 3, 4},
       {"value '2abc' of the array in [", "value '2abc' of PRSITY in [", "value '2abc' at line 8 of ["}},
      {"non-number word told",
       "two 3 4\n",
       {0, 3, 4},
       {"value 'two' of the array in [", "value 'two' of PRSITY in [", "value 'two' at line 8 of ["}},
      {"no repeat count told", "0*3 1 2\n", {0, 1, 2}, {"value '0*3' of", "value '0*3' of", "value '0*3' at line 8"}},
      {"nan word through the value rule",
       "nan 3 -inf\n",
       {0, 3, 0},
       {"value 'nan' at [0] of the array in [", "value 'nan' at [0] of PRSITY in [",
        "value 'nan' at [0] of row 1 of surface 1 in ["}},
      {"cut short told",
       "1 2\n",
       {1, 2, 0},
       {"] ends after 2 of the 3 values of the array; the rest read as zeros", "it ends inside the array PRSITY",
        "MODFLOW : Write_File - Error reading cell elevation!"},
       true,
       {1, 2, -1}},
      {"over-long word told",
       longest + " 1 2\n",
       {0, 0, 0},
       {"holds a word of more than 4096 characters at value 1 of the 3 values of the array",
        "the array PRSITY holds a word of more than 4096 characters",
        "MODFLOW : Write_File - Error reading cell elevation!"},
       true,
       {-1, -1, -1}},
  };
  for (const auto& row : rows) {
    for (const Reader reader : {kModflow, kMt3d, kGms}) {
      SCOPED_TRACE(std::string(row.rule) + " / " + kReaderNames[reader]);
      const Outcome out = Read(reader, row.words, row.ends);
      EXPECT_EQ(out.values, reader == kMt3d && !row.mt3d_values.empty() ? row.mt3d_values : row.values);
      if (!row.ends) {
        EXPECT_TRUE(out.next_read);
      }
      const std::string told = row.told[reader];
      if (told.empty()) {
        EXPECT_TRUE(out.told.empty()) << out.told.front();
      } else {
        ASSERT_EQ(out.told.size(), 1u) << out.told.front();
        EXPECT_NE(out.told.front().find(told), std::string::npos) << out.told.front();
      }
    }
  }
}

}  // namespace
