// A small harness for kernel tests: restores network text under the instance root, reads and
// writes values by path, and records error reports and method runs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/om.h"
#include "kit/kernel/om_kernel.h"

namespace kt {

// The list is a static inside an inline function, so test files that include this header share one
// list. SetUp empties it before each test.
inline std::vector<std::string>& errors() {
  static std::vector<std::string> e;
  return e;
}
inline std::vector<std::string>& runs() {
  static std::vector<std::string> r;
  return r;
}

// The module name goes in front of the message, so tests look for a part of the text instead of
// comparing it whole.
inline void capture(const char* module, int, const char* message) {
  errors().push_back(std::string(module) + ": " + message);
}

inline OMobj_id at(const std::string& path) { return OMfind_str_subobj(OMinst_obj, path.c_str(), 0); }

// A path that cannot be read as an int gives the fallback, so a wrong path shows up as -999 in a
// failed check.
inline int geti(const std::string& path, int fallback = -999) {
  int v;
  return OMget_int_val(at(path), &v) ? v : fallback;
}
inline double getr(const std::string& path, double fallback = -999.0) {
  double v;
  return OMget_real_val(at(path), &v) ? v : fallback;
}
// The text is read into a fixed buffer, so longer values come back cut to 4095 characters.
inline std::string gets(const std::string& path, const std::string& fallback = "<none>") {
  char buf[4096];
  char* p = buf;
  return OMget_str_val(at(path), &p, sizeof buf) ? std::string(buf) : fallback;
}
// Tries number, text, pointer and array in turn; an array of size 0 counts as no value.
inline bool valid(const std::string& path) {
  int n = 0;
  char* p = nullptr;
  double d;
  void* q;
  if (OMget_real_val(at(path), &d)) return true;
  // With a null pointer and size 0 the call hands back storage of its own, which has to be freed
  // here.
  if (OMget_str_val(at(path), &p, 0)) {
    std::free(p);
    return true;
  }
  if (OMget_ptr_val(at(path), &q, 0)) return true;
  return OMget_array_size(at(path), &n) && n > 0;
}

// Records "<object name>:<mask>" for each run; registered under "record".
inline int record(OMobj_id id, int mask, int) {
  runs().push_back(std::string(OMret_obj_name(id)) + ":" + std::to_string(mask));
  return 1;
}

class Net : public ::testing::Test {
 protected:
  // The handler is set and the lists emptied before the kernel starts, so reports from OMbase_init
  // stay visible to the test. Fixtures that add methods do so after this has run.
  void SetUp() override {
    ERRset_handler(&capture);
    errors().clear();
    runs().clear();
    uruzuzu::Kernel::reset();
    uruzuzu::EventLoop::get().reset();
    uruzuzu::EventLoop::get().use_manual_clock();
    OMbase_init();
    OMadd_named_func(&record, OMstr_to_name("record"));
  }
  void TearDown() override { ERRset_handler(nullptr); }

  // Restores `text` under the instance root; expects no error unless told otherwise.
  void restore(const char* text, bool expect_ok = true) {
    // A failed ASSERT leaves this helper but not the calling test. With expect_ok false the result
    // is not checked at all, so the caller must look at the error itself.
    int ok = OMbrestore_mem(OMinst_obj, text, 0);
    if (expect_ok) {
      ASSERT_EQ(ok, 1) << (errors().empty() ? std::string() : errors().front());
    }
  }
  // An empty context means the instance root; otherwise names in the text are resolved from the
  // object at that path.
  int run(const std::string& context, const std::string& text, int flags = 0) {
    return OMparse_buffer(context.empty() ? OMinst_obj : at(context), text.c_str(), flags);
  }
  std::string last_error() const { return errors().empty() ? std::string() : errors().back(); }
};

}  // namespace kt
