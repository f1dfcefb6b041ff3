// The damage a text reader met is told once per kind, naming the file, with the count of the rest;
// words read as whole numbers; messages show no raw bytes.
#include <gtest/gtest.h>

#include <string>

#include "HookCapture.h"
#include "foundation/TempDir.h"
#include "converters/HostHooks.h"
#include "converters/InputDamage.h"
#include "converters/ModelText.h"
#include "foundation/SkFileReader.h"

TEST(InputDamage, EachKindIsToldOnceWithTheCountOfTheRest) {
  HookCapture hooks;
  {
    oxu::InputDamage damage("dir/a b.tin");
    damage.not_a_number("two", 14);
    damage.not_a_number("three", 20);
    damage.not_a_number("x", 21);
    damage.add("short", "2 values for 3 nodes in " + damage.named() + ": the rest written as 0");
    EXPECT_TRUE(damage.any());
  }
  ASSERT_EQ(hooks.errors().size(), 2u);
  EXPECT_EQ(hooks.errors()[0], "value 'two' at line 14 of [dir/a b.tin] read as 0 (and 2 more like it)\n");
  EXPECT_EQ(hooks.errors()[1], "2 values for 3 nodes in [dir/a b.tin]: the rest written as 0\n");
}

// A word where a number stands reads as its number prefix, a D exponent as the E exponent it
// stands for; a word that is not all number is told with the value it read as.
TEST(InputDamage, WordsReadAsWholeNumbers) {
  const struct {
    const char* word;
    double value;
    int whole;
    const char* said;  // empty: nothing told
  } cases[] = {
      {"1.5", 1.5, 1, ""},
      {"-3", -3, -3, ""},
      {"1.e+01", 10, 10, ""},
      {".5", 0.5, 0, ""},
      {"1D+03", 1000, 1000, ""},
      {"2.5d-1", 0.25, 0, ""},
      {"-4D2", -400, -400, ""},
      {"two", 0, 0, "value 'two' at line 2 of [n.txt] read as 0"},
      {"2abc", 2, 2, "value '2abc' at line 2 of [n.txt] read as 2"},
      {"2.5x", 2.5, 2, "value '2.5x' at line 2 of [n.txt] read as 2.5"},
      {"1D", 1, 1, "value '1D' at line 2 of [n.txt] read as 1"},
      {"3e", 3, 3, "value '3e' at line 2 of [n.txt] read as 3"},
  };
  TempDir dir;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.word);
    WriteBytes(dir / "n.txt", std::string("# comment\n") + k.word + " " + k.word + "\n");
    HookCapture hooks;
    {
      oxu::InputDamage damage("n.txt");
      SkFileReader in;
      ASSERT_TRUE(in.Open((dir / "n.txt").c_str()));
      ASSERT_EQ(oxu::read_model_line(in), 2);
      double d = -1;
      int n = -1;
      EXPECT_TRUE(oxu::read_number(in, 0, d, damage));
      EXPECT_EQ(d, k.value);
      EXPECT_TRUE(oxu::read_number(in, 1, n, damage));
      EXPECT_EQ(n, k.whole);
      EXPECT_FALSE(oxu::read_number(in, 2, d, damage));
    }
    if (*k.said == '\0') {
      EXPECT_TRUE(hooks.errors().empty()) << ::testing::PrintToString(hooks.errors());
    } else {
      // The double and the int read of the word are one kind: told once.
      ASSERT_EQ(hooks.errors().size(), 1u) << ::testing::PrintToString(hooks.errors());
      EXPECT_EQ(hooks.errors()[0], std::string(k.said) + " (and 1 more like it)\n");
    }
  }
}

// A word of bytes that are no text is shown escaped, a long one cut.
TEST(InputDamage, WordsOfNoTextAreShownEscapedAndCut) {
  TempDir dir;
  WriteBytes(dir / "b.bin", std::string("\x01\xfe\x7f" "ab\n", 6) + std::string(100, 'z') + "\n");
  HookCapture hooks;
  {
    oxu::InputDamage damage("b.bin");
    SkFileReader in;
    ASSERT_TRUE(in.Open((dir / "b.bin").c_str()));
    double d = 0;
    ASSERT_GT(oxu::read_model_line(in), 0);
    oxu::read_number(in, 0, d, damage);
    damage.tell();
    ASSERT_GT(oxu::read_model_line(in), 0);
    oxu::read_number(in, 0, d, damage);
  }
  ASSERT_EQ(hooks.errors().size(), 2u) << ::testing::PrintToString(hooks.errors());
  EXPECT_EQ(hooks.errors()[0], "value '\\x01\\xfe\\x7fab' at line 1 of [b.bin] read as 0\n");
  EXPECT_EQ(hooks.errors()[1], "value '" + std::string(40, 'z') + "...' at line 2 of [b.bin] read as 0\n");
}

// Every message shows the bytes of the input that are no text escaped; text and UTF-8 stay.
TEST(Messages, CarryNoRawBytes) {
  HookCapture hooks;
  report_error("Missing [%s]\n", "a\x01\xc3\xa9\xff\x1b[2J\tb");
  ASSERT_EQ(hooks.errors().size(), 1u);
  EXPECT_EQ(hooks.errors()[0], "Missing [a\\x01\xc3\xa9\\xff\\x1b[2J\tb]\n");
}
