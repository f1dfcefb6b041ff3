// Restores the player's application network in a fresh kernel, as the start-up does, with a
// manual clock; reads and writes values by path and records error reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/kernel/err.h"
#include "kit/kernel/event_loop.h"
#include "kit/kernel/om.h"
#include "kit/kernel/om_kernel.h"
#include "player/shell/Startup.h"

inline std::vector<std::string>& errors() {
  static std::vector<std::string> e;
  return e;
}
inline void capture_error(const char* module, int, const char* message) {
  errors().push_back(std::string(module) + ": " + message);
}
inline OMobj_id at(const std::string& path) { return OMfind_str_subobj(OMinst_obj, path.c_str(), 0); }
inline int geti(const std::string& path, int fallback = -999) {
  int v;
  return OMget_int_val(at(path), &v) ? v : fallback;
}
inline double getr(const std::string& path, double fallback = -999.0) {
  double v;
  return OMget_real_val(at(path), &v) ? v : fallback;
}
inline std::string gets(const std::string& path, const std::string& fallback = "<none>") {
  char* p = nullptr;
  if (!OMget_str_val(at(path), &p, 0) || p == nullptr) return fallback;
  std::string s(p);
  std::free(p);
  return s;
}
inline void seti(const std::string& path, int v) { ASSERT_EQ(OMset_int_val(at(path), v), 1) << path; }
inline void setr(const std::string& path, double v) { ASSERT_EQ(OMset_real_val(at(path), v), 1) << path; }
inline void sets(const std::string& path, const std::string& v) { ASSERT_EQ(OMset_str_val(at(path), v.c_str()), 1) << path; }

class PlayerNet : public ::testing::Test {
 protected:
  void SetUp() override {
    ERRset_handler(&capture_error);
    errors().clear();
    uruzuzu::Kernel::reset();
    uruzuzu::EventLoop::get().reset();
    uruzuzu::EventLoop::get().use_manual_clock();
    OMbase_init();
    ASSERT_TRUE(RegisterNetworkAndMethods()) << (errors().empty() ? "" : errors().front());
  }
  void TearDown() override {
    uruzuzu::Kernel::reset();  // removal methods free what views and modules hold
    ERRset_handler(nullptr);
  }
  void set_shell_size(int w, int h) {
    seti("Application.Playback_TAVO.ViewUI.Shell.clientWidth", w);
    seti("Application.Playback_TAVO.ViewUI.Shell.clientHeight", h);
  }
};
