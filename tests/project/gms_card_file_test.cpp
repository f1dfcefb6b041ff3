// The one reader of GMS binary card files as the concentration readers use it: one card per
// call, unknown cards said and passed over, sizes checked before values, statuses skipped.
#include <gtest/gtest.h>

#include <cstring>

#include "converters/gms/GmsCardFile.h"
#include "converters/HookCapture.h"
#include "project/ProjectTestUtil.h"
#include "tools/project/GmsDataSetFixture.h"

using namespace oxu::cards;

namespace {

// Writes the bytes to a file in its own folder, opens it and reads the leading version word, so
// the first next() of a test lands on a card id. Each byte string must therefore start with a word
// such as 3000. As file is declared after dir, it is destroyed first.
struct Opened {
  TempDir dir;
  GmsCardFile file;
  Opened(const CardRules& rules, const std::string& bytes) : file(rules) {
    WriteBytes(dir / "plume001.con", bytes);
    file.open((dir / "plume001.con").c_str(), "plume001.con");
    int32_t version = 0;
    file.read_word(version);
  }
};

}  // namespace

TEST(GmsCardFile, ConcentrationFileOneCardAtATime) {
  HookCapture hooks;
  gmsfix::CardWriter w({false, 4, 2});
  // The 4 after card 110 and the 2 after card 120 give the sizes of a real and of a status flag,
  // matching the 4 and 2 given to the writer. Card 140 is the unknown one and carries no operand,
  // so the reader finds 170 right behind it.
  w.i32(3000).i32(100).i32(7).i32(110).i32(4).i32(120).i32(2).i32(130).i32(140).i32(170).i32(4);
  // This step has its status flag set: time 2.5, then four flags of 2 bytes, then four values. The
  // next step has the flag at 0 and goes from its time 5.0 straight to the values.
  w.i32(190).text("conc", 40).i32(200).flag(1).real(2.5).flag(1).flag(0).flag(1).flag(0).real(1).real(2).real(3).real(4);
  w.i32(200).flag(0).real(5.0).real(9).real(8).real(7).real(6).i32(210);
  Opened o(mt3d_rules(), w.str());
  Card card;
  std::vector<int> ids;
  std::vector<double> times, values(4);
  for (;;) {
    const Next n = o.file.next(mt3d_cards(), card);
    if (n == Next::End || n == Next::Failed) break;
    if (n == Next::Unknown) continue;
    ids.push_back(card.id);
    if (card.id == 210) break;
    if (card.id != 200) continue;
    times.push_back(card.value);
    // Statuses lie between the time and the values, so they must be consumed first. A count of 0
    // reads none, and the null buffer drops those that are read.
    ASSERT_TRUE(o.file.read_statuses(card.statuses ? 4 : 0, nullptr));
    ASSERT_TRUE(o.file.read_values(values.data(), 4));
  }
  EXPECT_EQ(ids, (std::vector<int>{100, 110, 120, 130, 170, 190, 200, 200, 210}));
  EXPECT_EQ(times, (std::vector<double>{2.5, 5.0}));
  // The buffer is overwritten at each step, so only the values of the second step are left.
  EXPECT_EQ(values, (std::vector<double>{9, 8, 7, 6}));
  EXPECT_EQ(hooks.errors(), std::vector<std::string>{"MT3D : Write File - Invalid Card [140] found in plume001.con: reading stopped\n"});
}

TEST(GmsCardFile, ConcentrationSizesAreCheckedBeforeValues) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  // The first case has card 110 but no 120 before the step; the third ends right after the id 120,
  // where the size should follow.
  const std::vector<Case> cases = {
      {"step before the sizes", gmsfix::CardWriter({}).i32(3000).i32(110).i32(4).i32(200).str(),
       "MT3D : Write File - Values before their sizes in plume001.con\n"},
      {"reals of 5 bytes", gmsfix::CardWriter({}).i32(3000).i32(110).i32(5).i32(120).i32(1).i32(220).str(),
       "MT3D : Write File - Unsupported value size 5 in plume001.con\n"},
      {"short flag size card", gmsfix::CardWriter({}).i32(3000).i32(120).str(),
       "MT3D : Write_File - Invalid status flag size in plume001.con\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    HookCapture hooks;
    Opened o(mt3d_rules(), k.bytes);
    Card card;
    Next n;
    // Stops at the first result other than Card, so an Unknown would also end the loop and then
    // fail the check below.
    while ((n = o.file.next(mt3d_cards(), card)) == Next::Card) {
    }
    EXPECT_EQ(n, Next::Failed);
    ASSERT_FALSE(hooks.errors().empty());
    EXPECT_EQ(hooks.errors()[0], k.error);
  }
  // Flags of 3 bytes are unsigned 24-bit numbers; values cut short name the last value read.
  HookCapture hooks;
  // The writer stops at the id 200 and the rest is appended as raw bytes. Both nonzero flags have
  // a zero first byte, so a reader that looked at that byte alone would take them for 0.
  std::string bytes = gmsfix::CardWriter({}).i32(3000).i32(110).i32(4).i32(120).i32(3).i32(200).str();
  bytes += std::string("\x00\x00\x01", 3);
  const float time = 1.0f, value = 0.5f;
  bytes.append(reinterpret_cast<const char*>(&time), 4);
  bytes += std::string("\x00\x01\x00\x00\x00\x00", 6);
  // Only one of the two values is there, so read_values fails on the second and the message quotes
  // 0.500000.
  bytes.append(reinterpret_cast<const char*>(&value), 4);
  Opened o(mt3d_rules(), bytes);
  Card card;
  while (o.file.next(mt3d_cards(), card) == Next::Card && card.id != 200) {
  }
  ASSERT_EQ(card.id, 200);
  EXPECT_TRUE(card.statuses);
  unsigned char status[2];
  ASSERT_TRUE(o.file.read_statuses(2, status));
  EXPECT_EQ(status[0], 1);
  EXPECT_EQ(status[1], 0);
  double v[2];
  EXPECT_FALSE(o.file.read_values(v, 2));
  EXPECT_EQ(hooks.errors(),
            std::vector<std::string>{"MT3D : Write File - Invalid Data Value 0.500000 in plume001.con\n"});
}

// With concentration_rules the messages go to standard output, so the test captures that instead
// of using the hooks. Card 100 has no operand behind it: the call fails once, and the next one
// gives End without a further message.
TEST(GmsCardFile, ModelConverterReaderSpeaksOnTheConsole) {
  testing::internal::CaptureStdout();
  {
    Opened o(concentration_rules(), gmsfix::CardWriter({}).i32(3000).i32(140).i32(100).str());
    Card card;
    EXPECT_EQ(o.file.next(concentration_cards(), card), Next::Unknown);
    EXPECT_EQ(o.file.next(concentration_cards(), card), Next::Failed);
    EXPECT_EQ(o.file.next(concentration_cards(), card), Next::End);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "MT3D : Write File - Invalid Card [140] found\nMT3D : Write_File - Invalid Type\n");
}
