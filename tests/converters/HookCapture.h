// Test helper: installs error and status hooks that keep every message, and removes them again.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converters/HostHooks.h"

class HookCapture {
 public:
  HookCapture() {
    errors().clear();
    statuses().clear();
    all().clear();
    GMS_SetErrorFunc([](const char* m) {
      errors().emplace_back(m);
      all().emplace_back(m);
    });
    GMS_SetStatusFunc([](const char* m) {
      statuses().emplace_back(m);
      all().emplace_back(m);
    });
  }
  ~HookCapture() {
    GMS_SetErrorFunc(nullptr);
    GMS_SetStatusFunc(nullptr);
  }
  HookCapture(const HookCapture&) = delete;
  HookCapture& operator=(const HookCapture&) = delete;

  static std::vector<std::string>& errors() {
    static std::vector<std::string> list;
    return list;
  }
  static std::vector<std::string>& statuses() {
    static std::vector<std::string> list;
    return list;
  }
  // Errors and statuses together, in the order they came.
  static std::vector<std::string>& all() {
    static std::vector<std::string> list;
    return list;
  }
};

// Expects that the error hook was told nothing (`said` empty), or one message that holds `said`.
inline void ExpectToldOnly(const std::string& said) {
  const std::vector<std::string>& told = HookCapture::errors();
  if (said.empty()) {
    EXPECT_TRUE(told.empty()) << told.front();
    return;
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told.front().find(said), std::string::npos) << told.front();
}
