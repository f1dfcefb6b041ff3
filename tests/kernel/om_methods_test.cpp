// Methods: when they run (notify, nonotify, req, instancing, removal), their sequence numbers,
// change contexts and re-entry.
#include <functional>
#include <map>

#include "om_fixture.h"

namespace kt {
namespace {

// One map for the whole process, built on first use and handed out by reference, so a test can
// install a lambda under a group's name and hook finds it at the next run.
std::map<std::string, std::function<int(OMobj_id, int, int)>>& hooks() {
  static std::map<std::string, std::function<int(OMobj_id, int, int)>> h;
  return h;
}
// The single function behind every "hook" method here. It logs "name:mask" before calling the
// test's lambda, so the log keeps the starting order even when the lambda sets off further runs.
// The lookup goes by the object's own name, not its path; a group without a lambda just succeeds
// with 1.
int hook(OMobj_id id, int mask, int seq) {
  runs().push_back(std::string(OMret_obj_name(id)) + ":" + std::to_string(mask));
  auto it = hooks().find(OMret_obj_name(id));
  return it == hooks().end() ? 1 : it->second(id, mask, seq);
}

class Methods : public Net {
 protected:
  // The map outlives each test, so it is emptied here: a leftover lambda would answer for a later
  // group of the same name, perhaps through references to locals that are gone. Registering the
  // name lets the network texts refer to hook.
  void SetUp() override {
    Net::SetUp();
    hooks().clear();
    OMadd_named_func(&hook, OMstr_to_name("hook"));
  }
};

OMobj_id sub(OMobj_id id, const char* n) { return OMfind_subobj(id, OMstr_to_name(n), 0); }

TEST_F(Methods, NotifyNonotifyAndRequiredValues) {
  restore(R"(
    group M {
      int a = 0;
      int+notify b = 0;
      int+nonotify quiet = 0;
      string+req file;
      method+notify_val upd = "hook";
    };
  )");
  EXPECT_TRUE(runs().empty());  // a value method does not run at restore
  OMset_int_val(at("M.a"), 1);
  EXPECT_TRUE(runs().empty()) << "a required value is empty";
  OMset_str_val(at("M.file"), "x.kd");
  // Filling the required value is itself the change that runs the method, once; the earlier write
  // to M.a adds no run of its own. Mask 1 marks a run for a value.
  EXPECT_EQ(runs(), std::vector<std::string>{"M:1"});
  OMset_int_val(at("M.quiet"), 5);
  EXPECT_EQ(runs().size(), 1u);
  OMset_int_val(at("M.b"), 2);
  EXPECT_EQ(runs().size(), 2u);
  // Writing the same value again is a change too (buttons and triggers rely on it).
  OMset_int_val(at("M.b"), 2);
  EXPECT_EQ(runs().size(), 3u);
  // Made null again: the method waits.
  OMset_obj_val(at("M.file"), OMnull_obj, 0);
  OMset_int_val(at("M.a"), 9);
  // Still 3: neither emptying the required value nor the write to M.a after it gives a run.
  EXPECT_EQ(runs().size(), 3u);
}

TEST_F(Methods, SequenceNumbersTellWhatChangedSinceThePreviousRun) {
  restore(R"(
    group M { int x = 0; int y = 0; int+nonotify out = 0; method upd = "hook"; };
  )");
  std::vector<std::string> seen;
  // The checks come before the write to out, so an "o" in the text would mean that the previous
  // run's own write counts as a change.
  hooks()["M"] = [&](OMobj_id id, int, int seq) {
    std::string s;
    if (OMchanged(sub(id, "x"), seq)) s += "x";
    if (OMchanged(sub(id, "y"), seq)) s += "y";
    if (OMchanged(sub(id, "out"), seq)) s += "o";
    seen.push_back(s);
    OMset_int_val(sub(id, "out"), 1);  // its own write: no new run, not seen as a change later
    return 1;
  };
  OMset_int_val(at("M.x"), 1);
  OMset_int_val(at("M.y"), 1);
  OMpush_ctx(at("M"), 0, 0, 0);
  OMset_int_val(at("M.x"), 2);
  OMset_int_val(at("M.y"), 2);
  EXPECT_EQ(seen.size(), 2u) << "nothing runs inside a context";
  OMpop_ctx(at("M"));
  // The two writes outside a context gave one run each, "x" then "y". The two inside it are merged
  // into a single run that sees both, "xy".
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "y", "xy"}));
  // OMget_obj_seq gives the current number: nothing changed after it.
  int now = OMget_obj_seq(at("M"), OMnull_obj, 0);
  EXPECT_FALSE(OMchanged(at("M.x"), now));
  OMset_int_val(at("M.x"), 3);
  EXPECT_TRUE(OMchanged(at("M.x"), now));
  EXPECT_TRUE(OMchanged(at("M"), now)) << "a group changed when a value inside it changed";
}

TEST_F(Methods, NestedContextsRunMethodsAfterTheOutermostPop) {
  restore("group A { int v = 0; method upd = \"hook\"; }; group B { int v = 0; method upd = \"hook\"; };");
  OMpush_ctx(at("A"), 0, 0, 0);
  OMset_int_val(at("A.v"), 1);
  OMpush_ctx(at("B"), 0, 0, 0);
  OMset_int_val(at("B.v"), 1);
  OMset_int_val(at("A.v"), 2);
  // This pop closes only the inner context. A's is still open, so even B's method waits, and A.v,
  // written twice by now, gives one run in the end.
  OMpop_ctx(at("B"));
  EXPECT_TRUE(runs().empty());
  OMpop_ctx(at("A"));
  EXPECT_EQ(runs(), (std::vector<std::string>{"A:1", "B:1"}));
  EXPECT_EQ(OMpop_ctx(at("A")), 0) << "a pop without a push is refused";
}

TEST_F(Methods, MethodsDoNotReenterButChainThroughTheNetwork) {
  restore(R"(
    group A { int in = 0; int+nonotify out = 0; method upd = "hook"; };
    group B { int in = A.out; int+nonotify out = 0; method upd = "hook"; };
  )");
  hooks()["A"] = [](OMobj_id id, int, int) {
    int v = 0;
    OMget_int_val(sub(id, "in"), &v);
    OMset_int_val(sub(id, "in"), v + 100);  // its own input: does not re-enter
    OMset_int_val(sub(id, "out"), v + 1);
    return 1;
  };
  // The test for 2 is what lets the exchange end. Writing 1 to A.in makes A.out 2, so B writes 50
  // back; A then leaves 150 in its input and 51 in A.out, and B finds 51 and stops.
  hooks()["B"] = [](OMobj_id, int, int) {
    if (geti("B.in") == 2) OMset_int_val(at("A.in"), 50);  // back to A once: A runs again after B
    return 1;
  };
  OMset_int_val(at("A.in"), 1);
  // A wrote B.in through A.out; B wrote A.in; each ran after the other and then all settled.
  EXPECT_EQ(runs(), (std::vector<std::string>{"A:1", "B:1", "A:1", "B:1"}));
  EXPECT_EQ(geti("A.in"), 150);
  EXPECT_EQ(geti("B.in"), 51);
}

TEST_F(Methods, RunawayMethodsAreStopped) {
  restore(R"(
    group A { int in = 0; method upd = "hook"; };
    group B { int in = 0; method upd = "hook"; };
  )");
  // Each method writes the other's input. The value is 1 every time, but an equal write still
  // counts as a change, so the pair cannot settle and the kernel has to end it with an error.
  hooks()["A"] = [](OMobj_id, int, int) { return OMset_int_val(at("B.in"), 1); };
  hooks()["B"] = [](OMobj_id, int, int) { return OMset_int_val(at("A.in"), 1); };
  OMset_int_val(at("A.in"), 1);
  EXPECT_NE(last_error().find("keep triggering"), std::string::npos) << last_error();
}

TEST_F(Methods, InstanceMethodsRunOnceInNetworkOrderAndRemovalMethodsAtRemoval) {
  restore(R"(
    library LIB {
      group Mod {
        int+req needed = 1;
        int x = 0;
        method+notify_inst init = "hook";
        method+notify_val upd = "hook";
        method+notify_deinst del = "hook";
      };
    };
    group First { method+notify_inst+notify_val both = "hook"; int v = 0; };
    group Outer {
      LIB.Mod Inner { x = 5; };
    };
    LIB.Mod Last;
  )");
  // Mod's three methods share one function, so the mask tells them apart: 2 at instancing, 1 for a
  // value, 4 at removal. First asks for both instancing and values in one method yet runs once,
  // with 2, and setting x = 5 in Inner adds no value run.
  EXPECT_EQ(runs(), (std::vector<std::string>{"First:2", "Inner:2", "Last:2"}));
  runs().clear();
  OMset_int_val(at("Outer.Inner.x"), 1);
  EXPECT_EQ(runs(), std::vector<std::string>{"Inner:1"});
  runs().clear();
  ASSERT_TRUE(OMdel_obj(at("Outer"), 0));
  EXPECT_EQ(runs(), std::vector<std::string>{"Inner:4"});
  EXPECT_TRUE(OMis_null_obj(at("Outer")));
  // The template itself never ran.
  runs().clear();
  EXPECT_EQ(run("", "-Last;"), 1);
  EXPECT_EQ(runs(), std::vector<std::string>{"Last:4"});
}

TEST_F(Methods, ARestoreNotifiesOnlyGroupsItDidNotMake) {
  restore("group Old { int v = 0; method upd = \"hook\"; };");
  restore("Old { v = 5; }; group New { int v = Old.v; method upd = \"hook\"; };");
  // Old existed before the second restore, so v = 5 is a change to it. New is made by that same
  // restore and stays silent, though its link already yields 5; a later write to Old.v runs both.
  EXPECT_EQ(runs(), std::vector<std::string>{"Old:1"});
  EXPECT_EQ(geti("New.v"), 5);
  runs().clear();
  OMset_int_val(at("Old.v"), 6);
  EXPECT_EQ(runs(), (std::vector<std::string>{"Old:1", "New:1"}));
}

TEST_F(Methods, UnregisteredFunctionsAreReportedOnce) {
  restore("group M { int v = 0; method upd = \"NoSuchFunction\"; };");
  OMset_int_val(at("M.v"), 1);
  OMset_int_val(at("M.v"), 2);
  int count = 0;
  // Both writes trigger the method, but only messages naming the function are counted, so an
  // unrelated error would not disturb the result.
  for (const auto& e : errors()) count += e.find("NoSuchFunction") != std::string::npos;
  EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace kt
