/*
 * Checks that computed values follow their source: as x goes 2, 5, 10, by setter or command, y = x
 * * 3 + 1 gives 7, 16, 31.
 */
#include "om_fixture.h"

namespace kt {
namespace {
using Smoke = Net;
TEST_F(Smoke, Basic) {
  restore(R"(
    group A {
      int x = 2;
      int y = x * 3 + 1;
      string s = "v" + y;
      float f[] = {1.5, 2, 3};
    };
  )");
  EXPECT_EQ(geti("A.x"), 2);
  EXPECT_EQ(geti("A.y"), 7);
  EXPECT_EQ(gets("A.s"), "v7");
  EXPECT_EQ(OMset_int_val(at("A.x"), 5), 1);
  EXPECT_EQ(geti("A.y"), 16);
  EXPECT_EQ(gets("A.s"), "v16");
  EXPECT_EQ(run("A", "x = 10;"), 1) << last_error();
  EXPECT_EQ(geti("A.y"), 31);
}
}  // namespace
}  // namespace kt
