// The damage a text reader met is told once per kind, naming the file, with the count of the rest.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "HookCapture.h"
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

TEST(InputDamage, NumbersAreReadAsBeforeAndWordsThatAreNoneAreNoted) {
  const auto path = std::filesystem::temp_directory_path() / "oxu_input_damage_test.txt";
  {
    std::ofstream out(path);
    out << "# comment\n1.5 two -3 2.5abc\n";
  }
  HookCapture hooks;
  {
    oxu::InputDamage damage("n.txt");
    SkFileReader in;
    ASSERT_TRUE(in.Open(path.c_str()));
    ASSERT_EQ(oxu::read_model_line(in), 4);
    double d = -1;
    int n = -1;
    EXPECT_TRUE(oxu::read_number(in, 0, d, damage));
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(oxu::read_number(in, 1, d, damage));
    EXPECT_EQ(d, 0.0);
    EXPECT_TRUE(oxu::read_number(in, 2, n, damage));
    EXPECT_EQ(n, -3);
    EXPECT_TRUE(oxu::read_number(in, 3, d, damage));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(oxu::read_number(in, 4, d, damage));
  }
  std::filesystem::remove(path);
  ASSERT_EQ(hooks.errors().size(), 1u);
  EXPECT_EQ(hooks.errors()[0], "value 'two' at line 2 of [n.txt] read as 0\n");
}
