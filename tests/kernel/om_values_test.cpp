// Enums with their choices and the read and write attributes of values.
#include "om_fixture.h"

namespace kt {
namespace {

using Values = Net;

TEST_F(Values, EnumsKeepTheirChoices) {
  restore(R"(
    group U {
      enum mode = "Cycle" { choices = {"Once", "Cycle", "Bounce"}; };
      enum plain = 7;
      int next = mode + 1;
      enum follows = next { choices = {"a", "b", "c"}; };
    };
  )");
  EXPECT_EQ(geti("U.mode"), 1);
  EXPECT_EQ(gets("U.mode"), "Cycle");
  EXPECT_EQ(geti("U.follows"), 2);
  EXPECT_EQ(gets("U.follows"), "c");
  EXPECT_EQ(geti("U.plain"), 7) << "an enum without choices holds any int";
  // Writes by index or by text; unknown choices are refused and change nothing.
  struct Case {
    const char* command;
    int ok;
    const char* text;
  };
  const Case cases[] = {
      {"mode = 2;", 1, "Bounce"},  {"mode = \"Once\";", 1, "Once"}, {"mode = \"once\";", 0, "Once"},
      {"mode = 3;", 0, "Once"},    {"mode = -1;", 0, "Once"},       {"mode = 1.7;", 1, "Cycle"},
  };
  for (const Case& c : cases) {
    errors().clear();
    EXPECT_EQ(run("U", c.command), c.ok) << c.command;
    EXPECT_EQ(gets("U.mode"), c.text) << c.command;
    EXPECT_EQ(errors().empty(), c.ok == 1) << c.command;
  }
  EXPECT_EQ(run("U", "mode = 3;"), 0);
  EXPECT_NE(last_error().find("no choice 3"), std::string::npos) << last_error();
  EXPECT_EQ(OMset_str_val(at("U.mode"), "Bounce"), 1);
  EXPECT_EQ(geti("U.mode"), 2);
  EXPECT_EQ(OMset_str_val(at("U.mode"), "Sideways"), 0);
  EXPECT_EQ(OMset_int_val(at("U.mode"), 9), 0);
  EXPECT_EQ(geti("U.mode"), 2);
  // A link follows its source; a result that is no choice leaves the enum empty.
  OMset_int_val(at("U.mode"), 0);
  EXPECT_EQ(gets("U.follows"), "b");
  OMset_int_val(at("U.mode"), 2);
  EXPECT_FALSE(valid("U.follows"));
  // A copy of a template keeps the choices.
  restore(R"(
    library T { group Opt { enum pick = "no" { choices = {"no", "yes"}; }; }; };
    group V { T.Opt o { pick = "yes"; }; };
  )");
  EXPECT_EQ(geti("V.o.pick"), 1);
  EXPECT_EQ(OMset_str_val(at("V.o.pick"), "maybe"), 0);
  // Bad declarations.
  restore("group W { enum e { choices = {1, 2}; }; };", false);
  EXPECT_NE(last_error().find("texts"), std::string::npos) << last_error();
  restore("group W2 { enum e { colours = {\"a\"}; }; };", false);
  EXPECT_NE(last_error().find("choices"), std::string::npos) << last_error();
  restore("group W3 { enum e = \"z\" { choices = {\"a\"}; }; };", false);
  EXPECT_NE(last_error().find("not a choice"), std::string::npos) << last_error();
}

TEST_F(Values, ReadWithoutWriteRefusesWrites) {
  restore(R"(
    group src { int n = 4; };
    module Mod {
      int+read in = src.n;
      int+read fixed = 3;
      int+read+write both = 1;
      int+write out = 0;
      int plain = 0;
      int through = in;
    };
  )");
  // Links still compute a read-only value; nothing writes it, also not through a link.
  OMset_int_val(at("src.n"), 5);
  EXPECT_EQ(geti("Mod.in"), 5);
  struct Case {
    const char* path;
    int ok;
  };
  for (const Case& c : {Case{"Mod.in", 0}, Case{"Mod.fixed", 0}, Case{"Mod.through", 0}, Case{"Mod.both", 1},
                        Case{"Mod.out", 1}, Case{"Mod.plain", 1}})
    EXPECT_EQ(OMset_int_val(at(c.path), 9), c.ok) << c.path;
  EXPECT_EQ(geti("Mod.in"), 5);
  EXPECT_EQ(geti("Mod.fixed"), 3);
  EXPECT_EQ(run("Mod", "fixed = 8;"), 0);
  EXPECT_NE(last_error().find("read only"), std::string::npos) << last_error();
  EXPECT_EQ(OMset_iarray_val(at("Mod.fixed"), 0, 8), 0);
  EXPECT_EQ(geti("Mod.fixed"), 3);
  // The network text still sets it, and a link can still be made to it.
  restore("Mod { fixed = 6; };");
  EXPECT_EQ(geti("Mod.fixed"), 6);
  ASSERT_EQ(run("Mod", "fixed => src.n * 2;"), 1) << last_error();
  EXPECT_EQ(geti("Mod.fixed"), 10);
}

}  // namespace
}  // namespace kt
