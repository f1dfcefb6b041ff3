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
#include "kernel/om_fixture.h"
#include "player/shell/Startup.h"

using kt::at;
using kt::errors;
using kt::geti;
using kt::getr;
using kt::gets;

inline void seti(const std::string& path, int v) { ASSERT_EQ(OMset_int_val(at(path), v), 1) << path; }
inline void setr(const std::string& path, double v) { ASSERT_EQ(OMset_real_val(at(path), v), 1) << path; }
inline void sets(const std::string& path, const std::string& v) { ASSERT_EQ(OMset_str_val(at(path), v.c_str()), 1) << path; }
// The texts of a string array ("<null>" for an element without one; empty when unreadable).
inline std::vector<std::string> string_array(const std::string& path) {
  std::vector<std::string> out;
  int n = 0;
  if (OMget_array_size(at(path), &n) != 1) return out;
  for (int i = 0; i < n; ++i) {
    char* text = OMret_str_array_val(at(path), i, nullptr, 0);
    out.emplace_back(text ? text : "<null>");
    std::free(text);
  }
  return out;
}

// The texts of a string array value; {"<none>"} when it has no size.
inline std::vector<std::string> strings(const std::string& path) {
  std::vector<std::string> out;
  int n = 0;
  if (OMget_array_size(at(path), &n) != 1) return {"<none>"};
  for (int i = 0; i < n; ++i) {
    char* text = OMret_str_array_val(at(path), i, nullptr, 0);
    out.push_back(text ? text : "<null>");
    std::free(text);
  }
  return out;
}

class PlayerNet : public ::testing::Test {
 protected:
  void SetUp() override {
    ERRset_handler(&kt::capture);
    errors().clear();
    OMreset();
    uruzuzu::EventLoop::get().reset();
    uruzuzu::EventLoop::get().use_manual_clock();
    OMbase_init();
    ASSERT_TRUE(RegisterNetworkAndMethods()) << (errors().empty() ? "" : errors().front());
  }
  void TearDown() override {
    OMreset();  // removal methods free what views and modules hold
    ERRset_handler(nullptr);
  }
  void set_shell_size(int w, int h) {
    seti("Application.Playback_TAVO.ViewUI.Shell.clientWidth", w);
    seti("Application.Playback_TAVO.ViewUI.Shell.clientHeight", h);
  }
};
