// Methods triggered inside a running method: the close of the method's own context runs them
// before it goes on, so it reads their results; running methods wait and run again afterwards.
#include <string>

#include "om_fixture.h"

namespace kt {
namespace {

OMobj_id sub(OMobj_id id, const char* n) { return OMfind_subobj(id, OMstr_to_name(n), 0); }
int value(OMobj_id id, const char* n) {
  int v = -1;
  OMget_int_val(sub(id, n), &v);
  return v;
}

// Doubles its input into `out`.
int doubler(OMobj_id id, int mask, int) {
  record(id, mask, 0);
  OMset_int_val(sub(id, "out"), 2 * value(id, "in"));
  return 1;
}

// When `ask` changed: writes it into the editor's input in a context of its own (or, with
// `plain` set, without one) and keeps what the editor's output reads afterwards in `seen`. Notes
// in `noticed` a change of `back` since its previous run.
int asker(OMobj_id id, int mask, int seq) {
  record(id, mask, 0);
  OMobj_id back = sub(id, "back");
  if (!OMis_null_obj(back) && OMchanged(back, seq)) OMset_int_val(sub(id, "noticed"), 1);
  if (!OMchanged(sub(id, "ask"), seq)) return 1;
  OMobj_id editor = OMfind_str_subobj(OMinst_obj, "Editor", 0);
  if (value(id, "plain")) {
    OMset_int_val(sub(editor, "in"), value(id, "ask"));
  } else {
    OMpush_ctx(id, 0, 0, 0);
    OMset_int_val(sub(editor, "in"), value(id, "ask"));
    OMpop_ctx(id);
  }
  OMset_int_val(sub(id, "seen"), value(editor, "out"));
  return 1;
}

// Chain: writes the next link's input in its own context, notes whether the next link had run
// by then, and marks itself done.
int link(OMobj_id id, int mask, int) {
  record(id, mask, 0);
  OMobj_id next = OMfind_str_subobj(OMinst_obj, ('L' + std::to_string(value(id, "n") + 1)).c_str(), 0);
  if (!OMis_null_obj(next)) {
    OMpush_ctx(id, 0, 0, 0);
    OMset_int_val(sub(next, "in"), 1);
    OMpop_ctx(id);
    OMset_int_val(sub(id, "saw"), value(next, "done"));
  }
  OMset_int_val(sub(id, "done"), 1);
  return 1;
}

class InnerRuns : public Net {
 protected:
  void SetUp() override {
    Net::SetUp();
    OMadd_named_func(&doubler, OMstr_to_name("doubler"));
    OMadd_named_func(&asker, OMstr_to_name("asker"));
    OMadd_named_func(&link, OMstr_to_name("link"));
  }
};

TEST_F(InnerRuns, AMethodReadsWhatItsContextTriggeredButNotAfterAPlainWrite) {
  restore(R"(
    group Editor { int in = 0; int+nonotify out = 0; method upd = "doubler"; };
    group Asker { int ask = 0; int+nonotify plain = 0; int+nonotify seen = -1; method upd = "asker"; };
  )");
  OMset_int_val(at("Asker.ask"), 21);
  EXPECT_EQ(geti("Asker.seen"), 42);
  EXPECT_EQ(runs(), (std::vector<std::string>{"Asker:1", "Editor:1"}));
  // A write outside a context of the method's own waits until the method has returned.
  runs().clear();
  OMset_int_val(at("Asker.plain"), 1);
  OMset_int_val(at("Asker.ask"), 5);
  EXPECT_EQ(geti("Asker.seen"), 42);
  EXPECT_EQ(geti("Editor.out"), 10);
  EXPECT_EQ(runs(), (std::vector<std::string>{"Asker:1", "Editor:1"}));
  // Outside any method a context still runs its methods at its close only.
  runs().clear();
  OMpush_ctx(at("Editor"), 0, 0, 0);
  OMset_int_val(at("Editor.in"), 4);
  EXPECT_TRUE(runs().empty());
  OMpop_ctx(at("Editor"));
  EXPECT_EQ(geti("Editor.out"), 8);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(InnerRuns, ARunningMethodTriggeredFromBelowRunsAgainAfterItReturns) {
  // Editor's output feeds back into Asker's input: Asker is running, so it is queued for later
  // and then sees that change.
  restore(R"(
    group Editor { int in = 0; int+nonotify out = 0; method upd = "doubler"; };
    group Asker {
      int ask = 0;
      int back = Editor.out;
      int+nonotify plain = 0;
      int+nonotify seen = -1;
      int+nonotify noticed = 0;
      method upd = "asker";
    };
    group Watch { int v = Asker.back; method upd = "record"; };
  )");
  OMset_int_val(at("Asker.ask"), 3);
  EXPECT_EQ(geti("Asker.seen"), 6);
  EXPECT_EQ(runs(), (std::vector<std::string>{"Asker:1", "Editor:1", "Watch:1", "Asker:1"}));
  EXPECT_EQ(geti("Asker.noticed"), 1);
  EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(InnerRuns, InnerRoundsNestOnlySoDeepAndTheRestRunsAfterwards) {
  const int n = uruzuzu::Kernel::kMaxNestedFlushes + 4;
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "group L" + std::to_string(i) + " { int in = 0; int+nonotify n = " + std::to_string(i) +
            "; int+nonotify saw = -1; int+nonotify done = 0; method upd = \"link\"; };\n";
  restore(text.c_str());
  OMset_int_val(at("L0.in"), 1);
  ASSERT_EQ(runs().size(), std::size_t(n));
  for (int i = 0; i + 1 < n; ++i) {
    // L0 runs in the outer round, L(k) in inner round k; the last round allowed runs its link
    // to the end before the next one starts.
    int expect = i < uruzuzu::Kernel::kMaxNestedFlushes ? 1 : 0;
    EXPECT_EQ(geti('L' + std::to_string(i) + ".saw"), expect) << i;
    EXPECT_EQ(geti('L' + std::to_string(i) + ".done"), 1) << i;
  }
  EXPECT_TRUE(errors().empty()) << errors().front();
}

}  // namespace
}  // namespace kt
