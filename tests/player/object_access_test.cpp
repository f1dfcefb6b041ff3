// ObjectHandle and ObjectArray over a small network: typed reads and writes, neutral results and
// the messages that only handles that are not quiet print.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/om.h"
#include "player/modules/ObjectArray.h"
#include "player/modules/ObjectHandle.h"

namespace {

// Swallows the kernel's error reports while a test runs. The messages compared below are the ones
// the handles print on standard output.
void ignore(const char*, int, const char*) {}

class Access : public ::testing::Test {
 protected:
  // The objects and the event loop are shared by the whole process, so both are reset before the
  // base objects are made and M is restored; otherwise one test would see the values another one
  // wrote.
  void SetUp() override {
    ERRset_handler(&ignore);
    OMreset();
    uruzuzu::EventLoop::get().reset();
    OMbase_init();
    // Several members fail on purpose when read: empty_s, empty_i and p have no value, none has no
    // size and Dangling refers to nothing.
    ASSERT_EQ(OMbrestore_mem(OMinst_obj, R"(
      group M {
        int i = 7;
        float f = 2.5;
        double d = 0.1;
        string s = "text";
        string empty_s;
        int empty_i;
        ptr p;
        int ia[] = {1, 2, 3};
        double fa[] = {0.1, 2.5};
        string sa[] = {"a", "b"};
        int none[];
        group G { int x = 1; };
        group &R => G;
        group &Dangling;
        string soundtrack = "x.wav";
        string name = "C:\\Models\\Site.KD";
      };
    )", 0), 1);
    m = OMfind_str_subobj(OMinst_obj, "M", 0);
  }
  void TearDown() override { ERRset_handler(nullptr); }
  OMobj_id m;
};

// Runs `f` and answers what it printed on standard output.
template <typename F>
std::string printed(F f) {
  // Captures cannot be nested, so `f` must not call printed itself. An expectation that fails
  // inside `f` reports on standard output too and so ends up in the returned text.
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

TEST_F(Access, HandlesFromModulesAreQuietFromBareIdsNot) {
  // A handle made with a mask and a sequence number is quiet. One made from the id alone prints
  // its errors, has mask 0 and takes the object's current sequence number. Children inherit the
  // quiet flag, parents do not.
  ObjectHandle module(m, 1, 5);
  EXPECT_TRUE(module.quiet);
  EXPECT_EQ(std::string(module.name.c_str()), "M");
  ObjectHandle bare(m);
  EXPECT_FALSE(bare.quiet);
  EXPECT_EQ(bare.mask, 0);
  EXPECT_EQ(bare.seq, OMget_obj_seq(m, OMnull_obj, 0));
  EXPECT_TRUE(bare.child("G").quiet == false);
  EXPECT_TRUE(module.child("G").quiet);
  EXPECT_TRUE(bare.parent().quiet) << "parents are always quiet";
}

TEST_F(Access, TypedGettersAndTheirFailures) {
  ObjectHandle h(m);
  EXPECT_EQ(h.get_int("i"), 7);
  EXPECT_DOUBLE_EQ(h.get_float("f"), 2.5);
  EXPECT_TRUE(h.get_bool("i"));
  EXPECT_EQ(std::string(h.get_string("s").c_str()), "text");
  EXPECT_EQ(h.get_int_element(2, "ia"), 3);
  EXPECT_DOUBLE_EQ(h.get_float_element(1, "fa"), 2.5);
  EXPECT_EQ(std::string(h.get_string_element("sa", 1).c_str()), "b");
  struct Fail {
    // Turning each result into a string lets one table hold getters of different types: a failed
    // integer, boolean or pointer gives "0", a float "0.000000" and a string "".
    std::string (*run)(ObjectHandle&);
    const char* message;
  } fails[] = {
      {[](ObjectHandle& x) { return std::to_string(x.get_int("empty_i")); }, "[M] Error retrieving integer value: empty_i\n"},
      {[](ObjectHandle& x) { return std::to_string(x.get_float("s")); }, "[M] Error retrieving float value: s\n"},
      {[](ObjectHandle& x) { return std::to_string(x.get_bool("nothing")); }, "[M] Error retrieving boolean value: nothing\n"},
      {[](ObjectHandle& x) { return std::string(x.get_string("empty_s").c_str()); }, "[M] Error retrieving string value: empty_s\n"},
      {[](ObjectHandle& x) { return std::to_string(x.get_pointer("p") != nullptr); }, "[M] Error retrieving pointer value: p\n"},
      {[](ObjectHandle& x) { return std::to_string(x.get_int_element(9, "ia")); }, "[M] Error retrieving integer array value: ia\n"},
      {[](ObjectHandle& x) { return std::string(x.get_string_element("sa", 5).c_str()); },
       "[M] Error retrieving string array value: sa\n"},
  };
  for (const Fail& f : fails) {
    std::string result;
    EXPECT_EQ(printed([&] { result = f.run(h); }), f.message);
    EXPECT_TRUE(result == "0" || result.empty() || result == "0.000000") << f.message << " gave " << result;
    // The same failing call on a quiet handle has to print nothing.
    ObjectHandle quiet(m, 0, 0);
    EXPECT_EQ(printed([&] { f.run(quiet); }), "") << f.message;
  }
}

TEST_F(Access, MissingSubobjectsAndNullHandles) {
  ObjectHandle h(m);
  // The named string getter is silent on a missing subobject; the buffer form speaks.
  EXPECT_EQ(printed([&] { EXPECT_EQ(h.get_string("missing").length(), 0); }), "");
  // The old content shows that the buffer form writes an empty string on failure instead of
  // leaving the buffer as it was.
  char buffer[16] = "junk";
  EXPECT_EQ(printed([&] { h.get_string("missing", buffer, sizeof buffer); }), "[M] Error retrieving string value: missing\n");
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(printed([&] { h.child("missing"); }), "[M] Error: Attempt to load invalid or null sub object [missing].\n");
  // Existence checks never print and leave the flag alone.
  EXPECT_EQ(printed([&] {
              EXPECT_FALSE(h.has_child("missing"));
              EXPECT_TRUE(h.has_child("G"));
              EXPECT_FALSE(h.has_value("missing"));
              // A member that exists but has no value counts as having none, and so does a group
              // such as G.
              EXPECT_FALSE(h.has_value("empty_s"));
              EXPECT_TRUE(h.has_value("s"));
              EXPECT_TRUE(h.has_value("d"));
              EXPECT_FALSE(h.has_value("G"));
              EXPECT_EQ(h.changed("missing"), 0);
            }),
            "");
  EXPECT_FALSE(h.quiet);
  // A null handle: setters do nothing and print nothing; the bare string getter is silent.
  ObjectHandle null(OMnull_obj);
  EXPECT_EQ(printed([&] {
              null.set_int("i", 1);
              null.set_float(2.0);
              null.set_string("s", "x");
              null.clear_soundtrack();
              EXPECT_EQ(null.get_string().length(), 0);
            }),
            "");
  // Unlike the setters, a typed getter on a null handle still reports its failure, with an empty
  // name in the brackets.
  EXPECT_EQ(printed([&] { null.get_int("i"); }), "[] Error retrieving integer value: i\n");
}

TEST_F(Access, ReferencesResolveOrFallBackQuietly) {
  ObjectHandle h(m);
  ObjectHandle target = h.child("R", true, true);
  EXPECT_EQ(target.get_int("x"), 1);
  ObjectHandle dangling;
  // When the reference cannot be resolved, the handle stays on the reference itself and becomes
  // quiet, although `h` is not. A caller therefore cannot detect the failure with is_null().
  EXPECT_EQ(printed([&] { dangling = h.child("Dangling", true, true); }),
            "[M] Error: Attempt to resolve subobject chain for [Dangling].\n");
  EXPECT_TRUE(dangling.quiet);
  EXPECT_FALSE(dangling.is_null());
  EXPECT_EQ(std::string(dangling.name.c_str()), "Dangling");
}

TEST_F(Access, SettersChangesAndFileNames) {
  ObjectHandle h(m);
  // Taken before any write, so changed() gives 0 for "i" at first and something else once set_int
  // has run.
  int seq = OMget_obj_seq(m, OMnull_obj, 0);
  ObjectHandle since(m, 0, seq, true);
  EXPECT_EQ(since.changed("i"), 0);
  h.set_int("i", 9);
  h.set_float("f", 1.25);
  h.set_string("s", "new");
  EXPECT_NE(since.changed("i"), 0);
  EXPECT_EQ(h.get_int("i"), 9);
  EXPECT_DOUBLE_EQ(h.get_float("f"), 1.25);
  EXPECT_EQ(printed([&] { h.set_int("missing", 1); }), "[M] Error setting integer value: missing\n");
  EXPECT_EQ(printed([&] { h.set_string("i", "abc"); }), "[M] Error setting string value: i\n");
  h.clear_soundtrack();
  EXPECT_FALSE(h.has_value("soundtrack"));
  EXPECT_GT(h.get_filename("name").length(), 0);
  EXPECT_EQ(printed([&] { h.get_filename("empty_s"); }), "[M] Error retrieving file name: empty_s\n");
}

// An array writes its values back to the object when it goes out of scope. The inner blocks matter
// for that reason: the reads after each of them see the edited values only because the array is
// already gone.
TEST_F(Access, ArraysReadEditAndWriteBack) {
  ObjectHandle h(m);
  {
    ObjectArray<int> a(h.child("ia"));
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[1], 2);
    // Writing to index 4 of a 3-element array makes it 5 long, and slot 3, never assigned, reads
    // back as 0 below.
    a[4] = 5;  // grows, the new slots filled with 0
    EXPECT_EQ(a.size(), 5);
    EXPECT_EQ(printed([&] { EXPECT_EQ(a[-1], 0); }), "[-1] index out of bounds.\n");
  }
  EXPECT_EQ(h.get_int_element(3, "ia"), 0);
  EXPECT_EQ(h.get_int_element(4, "ia"), 5);
  {
    ObjectArray<float> f(false, true, h.child("fa"));
    ASSERT_EQ(f.size(), 2);
    // The comparison needs the float constant: 0.1 narrowed to float no longer equals the double
    // 0.1.
    EXPECT_EQ(f[0], 0.1f) << "doubles narrow to float";
    ObjectArray<float> unread(true, false, h.child("fa"));
    EXPECT_EQ(unread.size(), 0);
    // Without this the array, which was never read and is empty, could replace the values of `fa`
    // at the end of the block.
    unread.write_back = false;
  }
  {
    ObjectArray<String> s(true, true, h.child("sa"));
    ASSERT_EQ(s.size(), 2);
    // Setting the element just past the end also grows the array, from 2 to 3, so the resize to 3
    // that follows keeps "c".
    s.set(2, "c");
    s.resize(3);
  }
  EXPECT_EQ(std::string(h.get_string_element("sa", 2).c_str()), "c");
  {
    ObjectArray<int> empty(h.child("none"));
    EXPECT_TRUE(empty.read());
    EXPECT_EQ(empty.size(), 0);
  }
  // Starts at -1 so that the 0 below must come from the call: `none`, declared without a size, now
  // has one of 0.
  int n = -1;
  ASSERT_EQ(OMget_array_size(OMfind_str_subobj(m, "none", 0), &n), 1);
  EXPECT_EQ(n, 0);
  // An array that is not there: the constructor says so (not quiet) and the values are empty.
  std::string said = printed([&] {
    // The braces are needed: with parentheses this line would declare a function instead of an
    // array.
    ObjectArray<int> missing{ObjectHandle(OMnull_obj)};
    EXPECT_EQ(missing.size(), 0);
    missing.write_back = false;
  });
  EXPECT_EQ(said, "Error getting int array values: \n");
}

}  // namespace
