// Expression operators, arithmetic, text joining, indexing and their updates.
#include "om_fixture.h"

namespace kt {
namespace {

using Expressions = Net;

// Each operator gets a member of one group, so a failed check points to one operator. The second
// half changes i and empty, and the closing check on errors() means that neither the division by
// zero nor the unknown name in is_valid may leave a report.
TEST_F(Expressions, EveryOperatorOfTheNetwork) {
  restore(R"(
    group E {
      int i = 2;
      double d = 2.5;
      string t = "abc";
      float arr[] = {1.0, 4.0, 2.5};
      int ints[] = {2, 3, 4};
      int empty;
      group G { int a = 1; };
      int sw = switch(i, 10, 20, 30);
      int sw_cond = switch((d > 2) + 1, 7, 8);
      int sw_out = is_valid(switch(5, 1, 2));
      int iv_yes = is_valid(t);
      int iv_no = is_valid(empty);
      int iv_unknown = is_valid(nowhere.at_all);
      string fmt = str_format("State %d of %d", (i + 1), 7);
      string fmt2 = str_format("#%02x%02x%02x|%.2f|%s|%%", 255, 16, 0, d, t);
      double add = add_rw(d, 1);
      double mul = multiply_rw(d, 4);
      int eq = (i == 2) + equals(t, "abc") * 10;
      int lt = (i < 3) + less_than(3, i) * 10;
      int gt = (d > 2) + gt_than(1, 2) * 10;
      int ge = (i >= 2) + gt_equals(1, 2) * 10;
      double lst[] = val_list(i, d, 7);
      int n = array_size(arr);
      double mx = max_array(arr);
      int pr = prod(ints);
      string nm = name_of(G);
      int len = strlen(t);
      double pw = pow(i, 10);
      int mg = merge(empty, i);
      double idx = arr[1] + ints[i];
      string cat = "[" + t + "]" + i + d;
      double neg = -d * 2 - -1;
      int notv = !i;
      double dz = 1 / (i - 2);
      int mod = 7 % 4;
      float scaled[] = arr * 2;
      int andor = (i && 0) + (i || 0) * 10;
    };
  )");
  // The selector counts from 1: i is 2, so the second value, 20, is taken. In sw_cond the
  // comparison yields 1, and 1 + 1 picks the second value, 8.
  EXPECT_EQ(geti("E.sw"), 20);
  EXPECT_EQ(geti("E.sw_cond"), 8);
  // Selector 5 lies past the two values, so switch has no value and is_valid turns that into 0.
  EXPECT_EQ(geti("E.sw_out"), 0);
  EXPECT_EQ(geti("E.iv_yes"), 1);
  EXPECT_EQ(geti("E.iv_no"), 0);
  EXPECT_EQ(geti("E.iv_unknown"), 0);
  EXPECT_EQ(gets("E.fmt"), "State 3 of 7");
  // 255, 16 and 0 become ff, 10 and 00, %.2f pads 2.5 to 2.50, and %% leaves one percent sign
  // without taking an argument.
  EXPECT_EQ(gets("E.fmt2"), "#ff1000|2.50|abc|%");
  EXPECT_DOUBLE_EQ(getr("E.add"), 3.5);
  EXPECT_DOUBLE_EQ(getr("E.mul"), 10.0);
  // The units digit holds the operator form and the tens digit the function form, so 11 means both
  // were true. In the next three the function form is false, which leaves 1.
  EXPECT_EQ(geti("E.eq"), 11);
  EXPECT_EQ(geti("E.lt"), 1);
  EXPECT_EQ(geti("E.gt"), 1);
  EXPECT_EQ(geti("E.ge"), 1);
  int n = 0;
  ASSERT_TRUE(OMget_array_size(at("E.lst"), &n));
  ASSERT_EQ(n, 3);
  double v;
  OMget_rarray_val(at("E.lst"), 1, &v);
  EXPECT_DOUBLE_EQ(v, 2.5);
  EXPECT_EQ(geti("E.n"), 3);
  EXPECT_DOUBLE_EQ(getr("E.mx"), 4.0);
  EXPECT_EQ(geti("E.pr"), 24);
  EXPECT_EQ(gets("E.nm"), "G");
  EXPECT_EQ(geti("E.len"), 3);
  EXPECT_DOUBLE_EQ(getr("E.pw"), 1024.0);
  // empty was declared without a value, so merge passes over it and gives i.
  EXPECT_EQ(geti("E.mg"), 2);
  // Indices count from 0: arr[1] is 4.0 and ints[i] with i = 2 is 4, together 8.
  EXPECT_DOUBLE_EQ(getr("E.idx"), 8.0);
  // The join goes left to right, so 2 and 2.5 are appended as text one after the other and not
  // added up to 4.5.
  EXPECT_EQ(gets("E.cat"), "[abc]22.5");
  // The minus signs bind tighter than the product: (-2.5 * 2) - (-1) is -5 + 1.
  EXPECT_DOUBLE_EQ(getr("E.neg"), -4.0);
  EXPECT_EQ(geti("E.notv"), 0);
  EXPECT_FALSE(valid("E.dz"));  // division by zero gives no value
  EXPECT_EQ(geti("E.mod"), 3);
  OMget_rarray_val(at("E.scaled"), 2, &v);
  EXPECT_DOUBLE_EQ(v, 5.0);
  // (2 && 0) gives 0 and (2 || 0) gives 1, so the sum is 0 + 1 * 10.
  EXPECT_EQ(geti("E.andor"), 10);

  // Every operator follows its inputs.
  OMset_int_val(at("E.i"), 3);
  EXPECT_EQ(geti("E.sw"), 30);
  EXPECT_EQ(gets("E.fmt"), "State 4 of 7");
  // i == 2 is now false while the text still matches, so only the tens digit remains.
  EXPECT_EQ(geti("E.eq"), 10);
  EXPECT_DOUBLE_EQ(getr("E.pw"), 59049.0);
  EXPECT_EQ(geti("E.mg"), 3);
  // The divisor is now 3 - 2 = 1, so a member that had no value gains one once its inputs allow
  // it.
  EXPECT_DOUBLE_EQ(getr("E.dz"), 1.0);
  OMset_int_val(at("E.empty"), 9);
  EXPECT_EQ(geti("E.iv_no"), 1);
  // empty now has a value and comes first in the merge, so 9 hides the 3 of i.
  EXPECT_EQ(geti("E.mg"), 9);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(Expressions, MergeOfGroupsTakesTheFirstGroupsValuesOverTheSecond) {
  restore(R"(
    group M {
      group over { int a = 1; int c; group sub { string s = "over"; }; group only_over { int k = 5; }; };
      group base { int a = 10; int b = 20; int c = 30; group sub { string s = "base"; int t = 3; }; };
      group &m => merge(over, base);
      int a = m.a;
      int b = m.b;
      int c = m.c;
      string s = m.sub.s;
      int t = m.sub.t;
      int k = m.only_over.k;
      int scalar = merge(over.c, base.c);
    };
  )");
  struct Case {
    const char* path;
    int want;
  };
  // a is over's, b only base has, c is empty in over so base's shows, groups merge in turn.
  for (const Case& c : {Case{"M.a", 1}, Case{"M.b", 20}, Case{"M.c", 30}, Case{"M.t", 3}, Case{"M.k", 5}, Case{"M.scalar", 30}})
    EXPECT_EQ(geti(c.path), c.want) << c.path;
  EXPECT_EQ(gets("M.s"), "over");
  // The merged group follows both groups' values.
  OMset_int_val(at("M.over.c"), 4);
  OMset_int_val(at("M.base.b"), 21);
  OMset_int_val(at("M.over.a"), 2);
  for (const Case& c : {Case{"M.a", 2}, Case{"M.b", 21}, Case{"M.c", 4}, Case{"M.scalar", 4}})
    EXPECT_EQ(geti(c.path), c.want) << c.path;
  // Its subobjects are found through the reference, as any group's; writes reach the group
  // whose value shows (a value both have: the first group's).
  EXPECT_EQ(geti("M.m.b"), 21);
  // over has no b, so the write goes to base, the group that supplies the value.
  ASSERT_TRUE(OMset_int_val(at("M.m.b"), 22));
  EXPECT_EQ(geti("M.base.b"), 22);
  // over.c was given 4 above, so it is the value that shows and the one written; base.c must keep
  // its 30.
  ASSERT_TRUE(OMset_int_val(at("M.m.c"), 6));
  EXPECT_EQ(geti("M.over.c"), 6);
  EXPECT_EQ(geti("M.base.c"), 30);
  ASSERT_TRUE(OMset_int_val(at("M.scalar"), 8));
  EXPECT_EQ(geti("M.over.c"), 8);
  // References that lead back up are kept as references, so such groups merge too.
  restore(R"(
    group A { group &self => A; group B { group &up => A; int v = 1; }; };
    group &mm => merge(A, A);
    int v = mm.B.up.B.v;
  )");
  // The path goes down into B, back up to A through the reference, and down to v again, so the
  // merge must not expand the groups without end.
  EXPECT_EQ(geti("v"), 1);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(Expressions, IntegerValuesTruncateAndFloatsNarrow) {
  restore(R"(
    group T {
      double src = 2.99;
      int down = src;
      int neg = -src;
      float f = src / 3;
      int huge = src * 1e20;
      byte b[] = {1.5, 300, -4};
    };
  )");
  EXPECT_EQ(geti("T.down"), 2);
  // Conversion cuts toward zero, so -2.99 becomes -2 and not -3.
  EXPECT_EQ(geti("T.neg"), -2);
  // The division is done in double and then rounded to float, so the expected value takes the same
  // two steps to compare equal.
  EXPECT_DOUBLE_EQ(getr("T.f"), static_cast<double>(static_cast<float>(2.99 / 3)));
  // 2.99e20 is far beyond an int and stops at the largest one instead of wrapping.
  EXPECT_EQ(geti("T.huge"), 2147483647);
  int v;
  OMget_iarray_val(at("T.b"), 0, &v);
  EXPECT_EQ(v, 1);
  OMget_iarray_val(at("T.b"), 1, &v);
  // Bytes are held to 0..255: 300 becomes 255, and -4 below becomes 0.
  EXPECT_EQ(v, 255);
  OMget_iarray_val(at("T.b"), 2, &v);
  EXPECT_EQ(v, 0);
}

TEST_F(Expressions, NetworkFormulasOfThePlayer) {
  restore(R"(
    group P {
      group Shell { int x = 100; int width = 1000; };
      group Msg {
        int width = 400;
        int x = Shell.x + ((Shell.width - width) > 0) * ((Shell.width - width) / 2);
      };
      double aziVal = -30.0;
      int AzEl_Mult = switch((aziVal >= 0) + 1, aziVal / 360 - 1, aziVal / 360);
      group colour {
        float red = 1.0; float green = 0.5; float blue = 0.0;
        float c[] = {red, green, blue};
        byte uc[] = c * 255;
        string hex = str_format("#%02x%02x%02x", uc[0], uc[1], uc[2]);
      };
    };
  )");
  // The comparison works as a factor: 1000 - 400 = 600 is positive, so x is 100 + 1 * 300.
  EXPECT_EQ(geti("P.Msg.x"), 400);
  // aziVal is negative, so the selector is 1 and the first value applies: -30 / 360 - 1 is about
  // -1.08, cut to -1.
  EXPECT_EQ(geti("P.AzEl_Mult"), -1);
  // 0.5 * 255 is 127.5, which the byte array cuts to 127, hence 7f.
  EXPECT_EQ(gets("P.colour.hex"), "#ff7f00");
  OMset_int_val(at("P.Shell.width"), 300);
  // 300 - 400 is negative, so the factor is 0 and x falls back to that of Shell.
  EXPECT_EQ(geti("P.Msg.x"), 100);
  OMset_real_val(at("P.aziVal"), 725.0);
  EXPECT_EQ(geti("P.AzEl_Mult"), 2);
}

}  // namespace
}  // namespace kt
