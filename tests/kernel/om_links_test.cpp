// Writes through single-path expressions, add_rw and multiply_rw, references, array elements,
// null values and cycles.
#include <cmath>

#include "om_fixture.h"

namespace kt {
namespace {

using Links = Net;

TEST_F(Links, WritesReachTheirSourcesThroughInvertibleLinks) {
  restore(R"(
    group P {
      group georepParam { int cur_frame = 0; int delay = 0; };
      group GeomRep { int CCurrentFrame = 0; };
      group Set_KDV {
        int cur_frame = GeomRep.CCurrentFrame;
        double bg_red = View.back_col[0];
        int view_height = add_rw(Shell.clientHeight, (1 - do_fullscreen) * (-1 * bottom_panel_height));
      };
      group View { float back_col[] = {0, 0, 0}; };
      group Shell { int clientHeight = 500; };
      int do_fullscreen = 0;
      int bottom_panel_height = 39;
      group curFrame { int value => add_rw(georepParam.cur_frame, 1); };
      group delayUI { double value => multiply_rw(georepParam.delay, 0.001); };
    };
  )");
  // A single path: writing the value writes its source.
  ASSERT_TRUE(OMset_int_val(at("P.Set_KDV.cur_frame"), 7));
  EXPECT_EQ(geti("P.GeomRep.CCurrentFrame"), 7);
  EXPECT_EQ(geti("P.Set_KDV.cur_frame"), 7);
  // An indexed path writes one element.
  ASSERT_TRUE(OMset_real_val(at("P.Set_KDV.bg_red"), 0.5));
  double v;
  OMget_rarray_val(at("P.View.back_col"), 0, &v);
  EXPECT_DOUBLE_EQ(v, 0.5);
  // add_rw: x = value - c.
  EXPECT_EQ(geti("P.Set_KDV.view_height"), 461);
  ASSERT_TRUE(OMset_int_val(at("P.Set_KDV.view_height"), 600));
  EXPECT_EQ(geti("P.Shell.clientHeight"), 639);
  EXPECT_EQ(geti("P.Set_KDV.view_height"), 600);
  ASSERT_TRUE(OMset_int_val(at("P.curFrame.value"), 5));
  EXPECT_EQ(geti("P.georepParam.cur_frame"), 4);
  OMset_int_val(at("P.georepParam.cur_frame"), 0);
  EXPECT_EQ(geti("P.curFrame.value"), 1);
  // multiply_rw: x = value / c, whole numbers land whole in int values.
  for (double seconds : {0.3, 0.5, 1.1, 2.9}) {
    ASSERT_TRUE(OMset_real_val(at("P.delayUI.value"), seconds));
    EXPECT_EQ(geti("P.georepParam.delay"), static_cast<int>(std::lround(seconds * 1000))) << seconds;
  }
  OMset_int_val(at("P.georepParam.delay"), 250);
  EXPECT_DOUBLE_EQ(getr("P.delayUI.value"), 0.25);
}

TEST_F(Links, AzimuthSelectorWritesThroughTwoInverses) {
  // output = multiply_rw(tmp, 1/15) with tmp = add_rw(aziVal, AzEl_Mult * -360).
  restore(R"(
    group Az_El {
      double aziVal = 400.0;
      int AzEl_Mult = 1;
      double tmp => add_rw(aziVal, AzEl_Mult * -360);
      double output => multiply_rw(tmp, 1.0 / 15);
    };
  )");
  EXPECT_NEAR(getr("Az_El.output"), 40.0 / 15, 1e-12);
  ASSERT_TRUE(OMset_int_val(at("Az_El.output"), 3));
  EXPECT_DOUBLE_EQ(getr("Az_El.aziVal"), 15 * 3 + 360);
}

TEST_F(Links, ReferencesStandForTheirTargets) {
  restore(R"(
    group Iscene { group View { group View { int refresh = 1; float back_col[] = {0, 0, 0}; }; }; };
    group geom_player { group &in_view => Iscene.View.View; };
    group mod {
      group &view_in => geom_player.in_view;
      int refresh => view_in.refresh;
      string name => "x" + view_in.refresh;
    };
  )");
  OMobj_id ref = at("mod.view_in"), target;
  int mode = -1;
  ASSERT_TRUE(OMget_obj_ref_mode(ref, &mode));
  EXPECT_EQ(mode, OM_OBJ_REF);
  ASSERT_TRUE(OMget_obj_val(ref, &target));
  EXPECT_TRUE(OMequal_objs(target, at("Iscene.View.View")));
  // Lookups go through references.
  EXPECT_TRUE(OMequal_objs(OMfind_str_subobj(OMinst_obj, "mod.view_in.back_col", 0), at("Iscene.View.View.back_col")));
  // A reference to a value: reads and writes reach the target.
  ASSERT_TRUE(OMget_obj_val(at("mod.refresh"), &target));
  EXPECT_TRUE(OMequal_objs(target, at("Iscene.View.View.refresh")));
  OMset_int_val(at("mod.refresh"), 0);
  EXPECT_EQ(geti("Iscene.View.View.refresh"), 0);
  EXPECT_EQ(gets("mod.name"), "x0");
  // Re-pointing a reference re-evaluates what reads through it.
  restore("group Other { int refresh = 42; };");
  ASSERT_TRUE(OMset_obj_val(at("geom_player.in_view"), at("Other"), 0));
  EXPECT_EQ(geti("mod.refresh"), 42);
  EXPECT_EQ(gets("mod.name"), "x42");
  // A null target empties the reference.
  ASSERT_TRUE(OMset_obj_val(at("geom_player.in_view"), OMnull_obj, 0));
  EXPECT_FALSE(OMget_obj_val(at("mod.view_in"), &target));
  EXPECT_FALSE(valid("mod.refresh"));
}

TEST_F(Links, NullValuesAreDistinctFromEmptyText) {
  restore(R"(
    group Animator { string soundtrack; };
    group LoadFile { string soundtrack = Animator.soundtrack; string filename = ""; };
  )");
  EXPECT_FALSE(valid("LoadFile.soundtrack"));
  EXPECT_TRUE(valid("LoadFile.filename"));
  EXPECT_EQ(gets("LoadFile.filename"), "");
  OMset_str_val(at("LoadFile.soundtrack"), "/tmp/s.wav");
  EXPECT_EQ(gets("Animator.soundtrack"), "/tmp/s.wav");
  // Making the value null writes null through the link.
  ASSERT_TRUE(OMset_obj_val(at("LoadFile.soundtrack"), OMnull_obj, 0));
  EXPECT_FALSE(valid("Animator.soundtrack"));
  EXPECT_FALSE(valid("LoadFile.soundtrack"));
  char* p = nullptr;
  EXPECT_EQ(OMget_str_val(at("LoadFile.soundtrack"), &p, 0), 0);
}

TEST_F(Links, AWriteReplacesAnExpressionThatCannotBeWrittenBack) {
  restore(R"(
    group C { int a = 1; int b = a + 1; int c = b * 2; float arr[] = {a, 0.5}; int back = add_rw(a + 0, 1); };
  )");
  // The written value replaces the expression for good; its readers follow it.
  ASSERT_TRUE(OMset_int_val(at("C.b"), 5));
  EXPECT_EQ(geti("C.a"), 1);
  EXPECT_EQ(geti("C.b"), 5);
  EXPECT_EQ(geti("C.c"), 10);
  OMset_int_val(at("C.a"), 3);
  EXPECT_EQ(geti("C.b"), 5);
  // Command texts too, and an inverse whose inner expression cannot be inverted.
  ASSERT_EQ(run("C", "back = 9;"), 1) << last_error();
  EXPECT_EQ(geti("C.back"), 9);
  EXPECT_EQ(geti("C.a"), 3);
  // An element whose expression cannot be written: the array becomes a literal around it, an
  // element that is a path still writes its source.
  ASSERT_TRUE(OMset_rarray_val(at("C.arr"), 0, 7.0));
  EXPECT_EQ(geti("C.a"), 7);
  ASSERT_TRUE(OMset_rarray_val(at("C.arr"), 1, 2.0));
  double v = 0;
  OMget_rarray_val(at("C.arr"), 0, &v);
  EXPECT_DOUBLE_EQ(v, 7.0);
  OMget_rarray_val(at("C.arr"), 1, &v);
  EXPECT_DOUBLE_EQ(v, 2.0);
  OMset_int_val(at("C.a"), 1);
  OMget_rarray_val(at("C.arr"), 0, &v);
  EXPECT_DOUBLE_EQ(v, 7.0);
  // A value that does not fit keeps the expression.
  restore("group S { int a = 2; int b = a * 3; };");
  EXPECT_EQ(OMset_str_val(at("S.b"), "abc"), 0);
  OMset_int_val(at("S.a"), 4);
  EXPECT_EQ(geti("S.b"), 12);
}

TEST_F(Links, CyclesAreRefused) {
  restore(R"(
    group C { int a = 1; int b = a + 1; int c = b * 2; };
  )");
  // A command that would close a cycle changes nothing.
  EXPECT_EQ(run("C", "a => c + 1;"), 0);
  EXPECT_NE(last_error().find("cycle"), std::string::npos) << last_error();
  EXPECT_EQ(geti("C.a"), 1);
  OMset_int_val(at("C.a"), 3);
  EXPECT_EQ(geti("C.c"), 8);
  // A network text with a cycle reports it and leaves the values empty.
  restore("group D { int x = y + 1; int y = x + 1; int z = 4; };", false);
  EXPECT_NE(last_error().find("cycle"), std::string::npos);
  EXPECT_EQ(geti("D.z"), 4);
}

TEST_F(Links, LinksMadeAtTheLevelOfATemplateFollowEachCopy) {
  restore(R"(
    library L {
      macro Btn {
        int x = 3;
        group Button { int x = 0; int y; };
        Button.x = x;
        Button.y = x * 2;
        group Dialog { float red; };
        Dialog.red = Button.x / 10.0;
      };
      Btn Copy { };
      macro Outer { group G { int v; }; };
      Outer.G.v = base;
      int base = 1;
    };
    group App {
      int base = 7;
      L.Btn b1 { x = 10; };
      L.Copy b2 { x = 20; };
      L.Outer o { };
    };
  )");
  struct Case {
    const char* path;
    double want;
  };
  const Case before[] = {{"App.b1.Button.x", 10}, {"App.b1.Button.y", 20},   {"App.b1.Dialog.red", 1.0},
                         {"App.b2.Button.x", 20}, {"App.b2.Dialog.red", 2.0}, {"App.o.G.v", 7}};
  for (const Case& c : before) EXPECT_DOUBLE_EQ(getr(c.path), c.want) << c.path;
  // Each copy follows its own values, and writes reach them through the links.
  OMset_int_val(at("App.b1.x"), 30);
  ASSERT_TRUE(OMset_int_val(at("App.b2.Button.x"), 40));
  const Case after[] = {{"App.b1.Button.x", 30}, {"App.b1.Button.y", 60}, {"App.b2.x", 40},
                        {"App.b2.Button.y", 80}, {"App.b1.Dialog.red", 3.0}};
  for (const Case& c : after) EXPECT_DOUBLE_EQ(getr(c.path), c.want) << c.path;
  // Copies made later by a command text, from a copy, too.
  ASSERT_EQ(run("App", "L.Copy b3 { x = 5; };"), 1) << last_error();
  EXPECT_EQ(geti("App.b3.Button.y"), 10);
  EXPECT_EQ(geti("App.b2.Button.y"), 80);
}

TEST_F(Links, ForwardNamesResolveOnceDeclared) {
  restore(R"(
    group F { int total = later.v * 2; };
    group later { int v = 21; };
  )");
  EXPECT_EQ(geti("F.total"), 42);
  // A name still unknown at the end of the text is reported with its position...
  restore("group G {\n  int w = missing.v + 1;\n};", false);
  EXPECT_NE(last_error().find("line 2, column 11"), std::string::npos) << last_error();
  EXPECT_FALSE(valid("G.w"));
  // ...and the link takes its value when the name appears.
  restore("group missing { int v = 1; };");
  EXPECT_EQ(geti("G.w"), 2);
}

TEST_F(Links, PropagationReachesEveryDependantOnceInOrder) {
  // A diamond: d reads b and c, both read a; d is computed once, after both.
  OMadd_named_func(&record, OMstr_to_name("record"));
  restore(R"(
    group Dia {
      int a = 1;
      int b = a + 1;
      int c = a * 10;
      group M { int d = b + c; method upd = "record"; };
    };
  )");
  runs().clear();
  OMset_int_val(at("Dia.a"), 2);
  EXPECT_EQ(geti("Dia.M.d"), 23);
  EXPECT_EQ(runs(), std::vector<std::string>{"M:1"});
}

TEST_F(Links, ArraysOfReferences) {
  restore(R"(
    group A { int x = 1; };
    group B { int x = 2; };
    group pick { group &pick_data[] => val_list(A, B); int second => pick_data[1].x; };
  )");
  OMobj_id e;
  ASSERT_TRUE(OMget_array_val(at("pick.pick_data"), 1, &e, 0));
  EXPECT_TRUE(OMequal_objs(e, at("B")));
  EXPECT_FALSE(OMget_array_val(at("pick.pick_data"), 2, &e, 0));
  EXPECT_EQ(geti("pick.second"), 2);
  ASSERT_TRUE(OMset_int_val(at("pick.second"), 5));
  EXPECT_EQ(geti("B.x"), 5);
}

TEST_F(Links, TypedReferencesTakeOnlyCopiesOfTheirTemplate) {
  restore(R"(
    library L { group GDview_templ { int frames = 1; }; group Other { int frames = 2; }; };
    library M { L.GDview_templ SpecialView { frames = 5; }; };
    L.GDview_templ view;
    M.SpecialView special;
    L.Other other;
    group plain { int frames = 3; };
    group user {
      L.GDview_templ &ok => view;
      L.GDview_templ &derived => special;
      L.GDview_templ &loose => plain;
      int n => ok.frames + derived.frames + loose.frames;
    };
  )");
  EXPECT_EQ(geti("user.n"), 9);
  restore("user { L.GDview_templ &bad => other; };", false);
  EXPECT_NE(last_error().find("'other' is not a GDview_templ"), std::string::npos) << last_error();
  OMobj_id t;
  EXPECT_FALSE(OMget_obj_val(at("user.bad"), &t));
  EXPECT_EQ(OMset_obj_val(at("user.ok"), at("other"), 0), 0);
  ASSERT_TRUE(OMget_obj_val(at("user.ok"), &t)) << "a refused target leaves the reference as it was";
  EXPECT_TRUE(OMequal_objs(t, at("view")));
}

TEST_F(Links, DeepTreesAreCopiedChangedAndRemovedWithoutRecursion) {
  restore("group deep0 { int v = 0; };");
  OMobj_id cur = at("deep0");
  for (int i = 1; i < 20000; ++i) {
    std::string name = "deep" + std::to_string(i);
    ASSERT_EQ(OMparse_buffer(cur, ("group " + name + ";").c_str(), 0), 1);
    cur = OMfind_subobj(cur, OMstr_to_name(name.c_str()), 0);
  }
  ASSERT_EQ(OMparse_buffer(cur, "int leaf = 1;", 0), 1);
  int now = OMget_obj_seq(OMnull_obj, OMnull_obj, 0);
  EXPECT_EQ(run("", "deep0 copy;"), 1) << last_error();
  OMset_int_val(OMfind_subobj(cur, OMstr_to_name("leaf"), 0), 2);
  EXPECT_TRUE(OMchanged(at("deep0"), now));
  EXPECT_EQ(OMdel_obj(at("copy"), 0), 1);
  EXPECT_EQ(OMdel_obj(at("deep0"), 0), 1);
}

}  // namespace
}  // namespace kt
