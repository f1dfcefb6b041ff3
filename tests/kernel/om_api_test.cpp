// The C calls: names and lookups, scalars, arrays, kit arrays, data types, progress, the OMX
// wrapper classes and the main loop.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kit/kernel/omx.h"
#include "om_fixture.h"

namespace kt {
namespace {

using Api = Net;

// M has one member for each kind of value the C calls handle. The prim any has no type of its own,
// ints takes its length 3 from its initializer, mat has a fixed 16 elements, and names starts with
// none.
constexpr const char* kValues = R"(
  group M {
    int i = 3;
    double d = 1.5;
    string s = "text";
    ptr p;
    int hasP = 0;
    prim any;
    int ints[] = {1, 2, 3};
    float mat[16];
    string names[];
    group WindowIn { group handle { ptr window; }; };
  };
)";

TEST_F(Api, ScalarsByIdAndByName) {
  restore(kValues);
  OMobj_id m = at("M");
  EXPECT_STREQ(OMret_obj_name(m), "M");
  EXPECT_TRUE(OMequal_objs(OMret_obj_parent(m), OMinst_obj));
  EXPECT_TRUE(OMis_null_obj(OMfind_subobj(m, OMstr_to_name("nothing"), 0)));
  // One missing part in a dotted path, even in the middle, makes the whole lookup return the null
  // id.
  EXPECT_TRUE(OMis_null_obj(OMfind_str_subobj(m, "WindowIn.nothing.window", 1)));
  EXPECT_FALSE(OMis_null_obj(OMfind_str_subobj(m, "WindowIn.handle.window", 1)));
  int i = 0;
  double d = 0;
  ASSERT_TRUE(OMget_name_int_val(m, OMstr_to_name("i"), &i));
  EXPECT_EQ(i, 3);
  // Reads convert to the type asked for: the int 3 arrives as 3.0. The member itself stays an int,
  // which is why the write below loses its fraction: 7.9 is stored as 7, not rounded to 8.
  ASSERT_TRUE(OMget_name_real_val(m, OMstr_to_name("i"), &d));
  EXPECT_EQ(d, 3.0);
  ASSERT_TRUE(OMset_name_real_val(m, OMstr_to_name("i"), 7.9));
  EXPECT_EQ(geti("M.i"), 7);
  ASSERT_TRUE(OMset_name_str_val(m, OMstr_to_name("s"), "new"));
  char buf[3];
  // The call takes the address of a pointer to the caller's buffer. With three bytes there is room
  // for two characters and the terminator, so "new" comes back as "ne".
  char* b = buf;
  ASSERT_TRUE(OMget_name_str_val(m, OMstr_to_name("s"), &b, sizeof buf));
  EXPECT_STREQ(buf, "ne") << "text is cut to the buffer";
  EXPECT_FALSE(OMget_int_val(at("M.s"), &i)) << "text is not a number";
  // Text written to an int is accepted only if it reads as a number: "abc" is refused, while "12"
  // on the next line becomes 12.
  EXPECT_FALSE(OMset_str_val(at("M.i"), "abc")) << "type mismatch";
  EXPECT_TRUE(OMset_str_val(at("M.i"), "12"));
  EXPECT_EQ(geti("M.i"), 12);
  // Pointers: empty at first, then a pointer and back to null.
  void* p = &i;
  // A pointer that was never set makes the read fail. This differs from one set to null further
  // down, where the read succeeds and yields null.
  EXPECT_FALSE(OMget_name_ptr_val(m, OMstr_to_name("p"), &p, 0));
  ASSERT_TRUE(OMset_name_ptr_val(m, OMstr_to_name("p"), &d, 0));
  ASSERT_TRUE(OMget_ptr_val(at("M.p"), &p, 0));
  EXPECT_EQ(p, &d);
  ASSERT_TRUE(OMset_ptr_val(at("M.p"), nullptr, 0));
  ASSERT_TRUE(OMget_ptr_val(at("M.p"), &p, 0));
  EXPECT_EQ(p, nullptr);
  // Failed calls on null and unknown ids.
  EXPECT_FALSE(OMget_int_val(OMnull_obj, &i));
  // This id is made by hand and belongs to no object, so the write has to fail instead of reaching
  // some other object's value.
  EXPECT_FALSE(OMset_int_val(OMobj_id{1, 999999}, 1));
  EXPECT_STREQ(OMret_obj_name(OMnull_obj), "");
  EXPECT_FALSE(OMset_int_val(m, 1)) << "a group is not a value";
}

TEST_F(Api, DataTypesOfValuesAndPrims) {
  restore(kValues);
  int t = 0;
  ASSERT_TRUE(OMget_data_type(at("M.i"), &t));
  EXPECT_EQ(t, OM_TYPE_INT);
  OMget_data_type(at("M.d"), &t);
  EXPECT_EQ(t, OM_TYPE_DOUBLE);
  OMget_data_type(at("M.s"), &t);
  EXPECT_EQ(t, OM_TYPE_STRING);
  OMget_data_type(at("M.mat"), &t);
  EXPECT_EQ(t, OM_TYPE_FLOAT);
  EXPECT_FALSE(OMget_data_type(at("M.any"), &t)) << "a prim without a value has no type";
  // A prim takes the type it is given (the copy module sets its outputs' type first).
  ASSERT_TRUE(OMset_data_type(at("M.any"), OM_TYPE_STRING));
  // The prim holds the text "7" at this point. Changing its type to int below must turn that into
  // the number 7 and not drop the value.
  ASSERT_TRUE(OMset_str_val(at("M.any"), "7"));
  OMget_data_type(at("M.any"), &t);
  EXPECT_EQ(t, OM_TYPE_STRING);
  ASSERT_TRUE(OMset_data_type(at("M.any"), OM_TYPE_INT));
  EXPECT_EQ(geti("M.any"), 7) << "the value is converted";
  EXPECT_FALSE(OMset_data_type(at("M.any"), 99));
}

TEST_F(Api, ArraysElementsAndStrings) {
  restore(kValues);
  OMobj_id ints = at("M.ints");
  int n = 0, v = 0;
  ASSERT_TRUE(OMget_array_size(ints, &n));
  EXPECT_EQ(n, 3);
  ASSERT_TRUE(OMget_iarray_val(ints, 2, &v));
  EXPECT_EQ(v, 3);
  // Valid indexes run from 0 to size - 1, here 0 to 2, so the size itself and negative indexes are
  // both refused.
  EXPECT_FALSE(OMget_iarray_val(ints, 3, &v));
  EXPECT_FALSE(OMget_iarray_val(ints, -1, &v));
  // Growing from 3 to 5 elements fills the new places with zero, as the read of index 4 shows.
  ASSERT_TRUE(OMset_array_size(ints, 5));
  OMget_array_size(ints, &n);
  EXPECT_EQ(n, 5);
  OMget_iarray_val(ints, 4, &v);
  EXPECT_EQ(v, 0);
  const float f[3] = {0.5f, 1.5f, 2.5f};
  // The element type given here describes the source buffer, not the array. The array keeps its
  // int type, so 2.5 is stored as 2.
  ASSERT_TRUE(OMset_array(ints, OM_TYPE_FLOAT, f, 3, 0));
  OMget_iarray_val(ints, 2, &v);
  EXPECT_EQ(v, 2) << "stored as the array's int type";
  EXPECT_FALSE(OMset_array_size(ints, -1));
  EXPECT_FALSE(OMset_array_size(ints, 1 << 30)) << "a huge size is refused, not allocated";
  // An empty string array; sized and written element by element in one context.
  OMobj_id names = at("M.names");
  ASSERT_TRUE(OMget_array_size(names, &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(OMret_str_array_val(names, 0, nullptr, 0), nullptr);
  // The push and the pop name the same object and must stay paired around the sizing and the two
  // writes. The size has to be set first, since the array is still empty and has no elements 0 and
  // 1 to write.
  OMpush_ctx(names, 2, 1, 0);
  ASSERT_TRUE(OMset_array_size(names, 2));
  ASSERT_TRUE(OMset_str_array_val(names, 0, "a.kdv"));
  ASSERT_TRUE(OMset_str_array_val(names, 1, "b.kdv"));
  OMpop_ctx(names);
  // With no buffer given, the call returns an allocated copy that belongs to the caller and is
  // released with free. For an element that does not exist it returns null, as seen above on the
  // empty array.
  char* s = OMret_str_array_val(names, 1, nullptr, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "b.kdv");
  std::free(s);
}

TEST_F(Api, KitArraysReadAndWriteBack) {
  restore(R"(group M { float mat[] = {0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0}; double sum = prod(mat + 1); };)");
  // Passing the type as unset asks for the array in its own type; the call fills in float and the
  // size 16.
  int type = OM_TYPE_UNSET, size = 0;
  char* raw = nullptr;
  ASSERT_TRUE(OMget_array(at("M.mat"), &type, &raw, &size, OM_GET_ARRAY_RW));
  EXPECT_EQ(type, OM_TYPE_FLOAT);
  ASSERT_EQ(size, 16);
  auto* m = reinterpret_cast<float*>(raw);
  // Multiples of 5 are the diagonal of a 4 by 4 matrix stored in one row of 16 (0, 5, 10 and 15),
  // so this writes an identity.
  for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  m[12] = 3.0f;
  EXPECT_DOUBLE_EQ(getr("M.sum"), 1.0) << "nothing written before the release";
  // Releasing an array fetched for reading and writing is what stores it back, so the sum follows
  // only now. Each factor is an element plus 1: the four diagonal ones give 2 each, element 12
  // gives 3 + 1 = 4, and the remaining eleven zeros give 1, which makes 64.
  ARRfree_f(raw);
  EXPECT_DOUBLE_EQ(getr("M.sum"), 2.0 * 2 * 2 * 2 * 4);
  // A read-only copy leaves the object alone.
  int t2 = OM_TYPE_UNSET;
  auto* ro = static_cast<float*>(OMret_array_ptr(at("M.mat"), OM_GET_ARRAY_RD, &size, &t2));
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(ro[12], 3.0f);
  ro[12] = 9.0f;
  ARRfree_f(ro);
  double v;
  OMget_rarray_val(at("M.mat"), 12, &v);
  EXPECT_EQ(v, 3.0);
  // Plain kit arrays are zeroed; huge counts are refused.
  auto* bytes = static_cast<unsigned char*>(ARRalloc_f(nullptr, OM_TYPE_BYTE, 1024, "texels"));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[1023], 0);
  ARRfree_f(bytes);
  // At eight bytes per double this count exceeds what size_t can hold. A plain multiplication
  // would wrap round, so the size has to be checked before anything is allocated.
  EXPECT_EQ(ARRalloc_f(nullptr, OM_TYPE_DOUBLE, SIZE_MAX / 4, "huge"), nullptr);
  ARRfree_f(nullptr);
}

// A module class in the style of the replay module: a group wrapper with int and string members.
class Counter : public OMXgroup {
 public:
  // OMXobj is a virtual base, so this most derived class has to construct it itself. Count and
  // File are tied to the members of those names under id, so using them reads and writes the
  // network.
  explicit Counter(OMobj_id id)
      : OMXobj(id), OMXgroup(id, nullptr, 0, nullptr, nullptr, OMX_INIT_CLASS_PTR),
        Count(id, "Count", 2, this), File(id, "File", 2, this, "string") {}
  const char* class_name() const override { return "Counter"; }
  // A static_cast cannot go down from a virtual base, so callers holding an OMXobj come through
  // here. The void pointer is a Counter and may only be cast back to exactly that type; another
  // name gives null.
  void* cast(const char* name) override { return std::strcmp(name, "Counter") == 0 ? this : nullptr; }
  int Update(int, int seq) {
    // Only a change of File since seq counts. An update run for another reason leaves Count as it
    // is.
    if (File.changed(seq)) Count = static_cast<int>(Count) + 1;
    return 1;
  }
  OMXint Count;
  OMXstr File;
};

int counter_inst(OMobj_id id, int, int) {
  // The pointer is not kept here. The constructor ties the wrapper to id, OMret_omx_ptr finds it
  // again from there, and counter_free ends its life.
  new Counter(id);
  return 1;
}
int counter_free(OMobj_id id, int, int) {
  // Needs the wrapper that counter_inst made for the same id. It goes through cast so that delete
  // gets the real Counter pointer.
  delete static_cast<Counter*>(OMret_omx_ptr(id, 0)->cast("Counter"));
  return 1;
}
int counter_update(OMobj_id id, int mask, int seq) {
  OMXobj* o = OMret_omx_ptr(id, 0);
  // If id has no wrapper, or one of another class, the update returns 0 and touches nothing.
  auto* c = o ? static_cast<Counter*>(o->cast("Counter")) : nullptr;
  return c ? c->Update(mask, seq) : 0;
}

TEST_F(Api, WrapperClassesBindAModuleInstance) {
  // The script names these functions by their text, and the restore below already creates C, so
  // they are registered first.
  OMadd_named_func(&counter_inst, OMstr_to_name("Counter__inst"));
  OMadd_named_func(&counter_free, OMstr_to_name("Counter__free"));
  OMadd_named_func(&counter_update, OMstr_to_name("Counter__Update__stub"));
  restore(R"(
    library ANIM {
      module Counter {
        int Count = 0;
        string File;
        method+notify_inst inst = "Counter__inst";
        method+notify_deinst free = "Counter__free";
        method+notify_val upd = "Counter__Update__stub";
      };
    };
    ANIM.Counter C;
  )");
  OMXobj* w = OMret_omx_ptr(at("C"), 0);
  ASSERT_NE(w, nullptr);
  auto* c = static_cast<Counter*>(w->cast("Counter"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<int>(c->Count), 0);
  EXPECT_EQ(c->File.ret_str_val(), nullptr) << "an empty value has no text";
  // The assignment writes the network value, which runs the module's update before the next line:
  // Count goes from 0 to 1. The plain C call on C.File takes the same path and brings it to 2.
  c->File = "a.gfa";
  EXPECT_EQ(geti("C.Count"), 1);
  OMset_str_val(at("C.File"), "b.gfa");
  EXPECT_EQ(static_cast<int>(c->Count), 2);
  EXPECT_EQ(c->File.str(), "b.gfa");
  EXPECT_EQ(OMret_omx_ptr(at("ANIM.Counter"), 0), nullptr) << "the template has no object";
  OMdel_obj(at("C"), 0);  // the removal method frees the wrapper (leak-checked by the sanitizer)
  EXPECT_EQ(OMret_omx_ptr(at("C"), 0), nullptr);
}

// The tree read through the C calls (subobjects in order, what each is, the template a copy was
// made from), and the full-width change numbers: a change more than 2^32 numbers after another is
// still seen, where the int numbers come round.
TEST_F(Api, TheTreeAndFullWidthChangeNumbers) {
  restore(R"(
    library L { group Base { int v = 1; }; Base Derived { v = 2; }; };
    group G { L.Derived made; int n = 0; method run = "record"; };
    group H { group inner { int w = G.made.v; }; };
  )");
  const OMobj_id g = at("G"), made = at("G.made");
  int n = 0;
  // Methods count as subobjects too: made, n and run give 3, listed in the order they were
  // declared.
  ASSERT_EQ(OMget_num_subobjs(g, &n), 1);
  ASSERT_EQ(n, 3);
  const struct {
    const char* name;
    int cls;
  } subs[] = {{"made", OM_CLASS_GROUP}, {"n", OM_CLASS_VALUE}, {"run", OM_CLASS_METHOD}};
  for (int i = 0; i < n; ++i) {
    OMobj_id c;
    int cls = -1;
    ASSERT_EQ(OMget_array_subobj(g, i, &c, 0), 1) << i;
    EXPECT_STREQ(OMret_obj_name(c), subs[i].name);
    ASSERT_EQ(OMget_obj_class(c, &cls), 1) << i;
    EXPECT_EQ(cls, subs[i].cls) << i;
  }
  OMobj_id c = OMnull_obj;
  // The index equal to the count is already out of range, as is -1.
  EXPECT_EQ(OMget_array_subobj(g, 3, &c, 0), 0);
  EXPECT_EQ(OMget_array_subobj(g, -1, &c, 0), 0);
  EXPECT_EQ(OMget_num_subobjs(OMnull_obj, &n), 0);
  int cls = -1;
  ASSERT_EQ(OMget_obj_class(at("L"), &cls), 1);
  EXPECT_EQ(cls, OM_CLASS_LIBRARY);
  EXPECT_EQ(OMis_template(at("L.Base")), 1);
  EXPECT_EQ(OMis_template(made), 0);
  // made -> L.Derived -> L.Base, which is a copy of nothing.
  OMobj_id origin;
  ASSERT_EQ(OMget_obj_origin(made, &origin), 1);
  EXPECT_TRUE(OMequal_objs(origin, at("L.Derived")));
  ASSERT_EQ(OMget_obj_origin(origin, &origin), 1);
  EXPECT_TRUE(OMequal_objs(origin, at("L.Base")));
  EXPECT_EQ(OMget_obj_origin(origin, &origin), 0);

  const std::uint64_t now = OMget_change_number();
  // The comparison is strict: a change must have a number above the given one, so the current
  // number reports nothing.
  EXPECT_EQ(OMchanged_after(g, now), 0);
  ASSERT_EQ(OMset_int_val(at("G.made.v"), 3), 1);
  EXPECT_GT(OMget_change_number(), now);
  EXPECT_EQ(OMchanged_after(g, now), 1) << "a value inside a group inside it";
  EXPECT_EQ(OMchanged_after(at("H"), now), 1) << "a link inside it that reads the value";
  EXPECT_EQ(OMchanged_after(at("G.n"), now), 0);
  const std::uint64_t later = OMget_change_number();
  EXPECT_EQ(OMchanged_after(g, later), 0);
  // A change numbered 2^32 + 2^31 changes after `later`: the int numbers have come round and take
  // it for an older one, the whole numbers do not.
  uruzuzu::Kernel::get().skip_changes(later + (std::uint64_t{3} << 31) - OMget_change_number() - 1);
  // The skip leaves the counter just below later + 3 * 2^31, so this write gets at least that
  // number. Since 3 * 2^31 is 2^32 + 2^31, the low 32 bits of the distance are 2^31, one more than
  // the largest int.
  ASSERT_EQ(OMset_int_val(at("G.made.v"), 4), 1);
  EXPECT_GE(OMget_change_number(), later + (std::uint64_t{3} << 31));
  EXPECT_EQ(OMchanged_after(g, later), 1);
  EXPECT_EQ(OMchanged(g, static_cast<int>(static_cast<std::uint32_t>(later))), 0) << "the int numbers come round";
}

// Watched objects: the kernel keeps the number of the newest change inside any of them, at any
// depth and also through a link that reads a value elsewhere; changes elsewhere leave it alone.
TEST_F(Api, TheNewestChangeInsideWatchedObjects) {
  restore(R"(
    group W { group inner { int v = 1; }; int linked => Elsewhere.t; };
    group V { int u = 0; };
    group Elsewhere { int t = 0; int other = 0; };
  )");
  ASSERT_EQ(OMwatch_changes(at("W")), 1);
  ASSERT_EQ(OMwatch_changes(at("V")), 1);
  EXPECT_EQ(OMwatch_changes(OMnull_obj), 0);
  // Read after both objects are watched, so that only the writes below can move it. One number
  // serves all watched objects together.
  const std::uint64_t start = OMget_watched_change_number();
  ASSERT_EQ(OMset_int_val(at("Elsewhere.other"), 5), 1);
  EXPECT_EQ(OMget_watched_change_number(), start) << "a change outside every watched object";
  const struct {
    const char* value;
    const char* where;
  } writes[] = {{"W.inner.v", "a value in a group inside one"},
                {"Elsewhere.t", "a value that a link inside one reads"},
                {"V.u", "a value of the other one"}};
  for (const auto& w : writes) {
    const std::uint64_t before = OMget_watched_change_number();
    // Adding 1 to the current value makes sure that each write really changes something.
    ASSERT_EQ(OMset_int_val(at(w.value), geti(w.value) + 1), 1) << w.value;
    EXPECT_GT(OMget_watched_change_number(), before) << w.where;
    // The write was the last change anywhere, so the watched number must have caught up with the
    // overall one.
    EXPECT_EQ(OMget_watched_change_number(), OMget_change_number()) << w.where;
  }
}

TEST_F(Api, ProgressReportsAndStopRequests) {
  std::vector<std::pair<int, std::string>> seen;
  // The label may be null, and a std::string cannot be built from null, so it is recorded as "-".
  // The handler refers to the local list and is therefore removed before the test ends.
  uruzuzu::set_status_handler([&](int p, const char* label) { seen.emplace_back(p, label ? label : "-"); });
  // Starts at 1 so that the 0 checked below must have been written by the call.
  int stop = 1;
  OMstatus_check(0, "GFA Load", &stop);
  EXPECT_EQ(stop, 0);
  uruzuzu::request_status_stop(true);
  OMstatus_check(50, nullptr, &stop);
  EXPECT_EQ(stop, 1);
  // The request stays set until it is withdrawn, so it is cleared here and does not reach later
  // tests.
  uruzuzu::request_status_stop(false);
  OMstatus_check(100, "<idle>", nullptr);
  uruzuzu::set_status_handler(nullptr);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], (std::pair<int, std::string>{50, "-"}));
  EXPECT_EQ(seen[2], (std::pair<int, std::string>{100, "<idle>"}));
}

TEST_F(Api, MainLoopRunsRequestsFromOtherThreadsUntilExit) {
  uruzuzu::EventLoop::get().reset();  // the real clock
  restore("group Application { string filename = \"\"; int activate = 0; };");
  // The second thread only posts. The kernel calls inside the posted function run on the thread
  // that is in OMmain_loop, and OMexit comes last so that both values are written before the loop
  // ends.
  std::thread listener([] {
    uruzuzu::EventLoop::get().post([] {
      OMset_str_val(at("Application.filename"), "c:\\models\\site.kd");
      OMset_int_val(at("Application.activate"), 1);
      OMexit(0);
    });
  });
  int code = OMmain_loop(0);
  // Joined before the thread object is destroyed; destroying a std::thread that is still joinable
  // ends the program.
  listener.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(gets("Application.filename"), "c:\\models\\site.kd");
  EXPECT_EQ(geti("Application.activate"), 1);
}

TEST_F(Api, StartUpCallsAreHarmless) {
  char args[] = "\"/opt/oxu/bin/oxu_ikv\" -silent -novcp";
  EXPECT_TRUE(OMpre_init(nullptr, 0, args, 1));
  EXPECT_TRUE(OMset_my_proc_name(OMstr_to_name("uruzuzu")));
  EXPECT_TRUE(OMset_init_state(0));
  EXPECT_TRUE(OMbase_init());
  EXPECT_TRUE(OMbase_init()) << "twice is fine";
  EXPECT_TRUE(OMfinish_init());
  EXPECT_EQ(OMmajor_version, 73);
  EXPECT_GE(OMminor_version, 1);
  // The kit's modules are found under the template root, which is where a script's plain "timer"
  // type comes from.
  EXPECT_FALSE(OMis_null_obj(OMfind_subobj(OMtempl_obj, OMstr_to_name("timer"), 0)));
}

}  // namespace
}  // namespace kt
