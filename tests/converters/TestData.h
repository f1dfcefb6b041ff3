// Test helper: the folder of real outside files. The environment variable OXU_TESTDATA_DIR, when
// set, takes the place of the folder the build names (a checkout in another place than beside
// the shared test data).
#pragma once

#include <cstdlib>
#include <string>

inline std::string TestDataDir() {
  const char* env = std::getenv("OXU_TESTDATA_DIR");
  return env != nullptr && *env != '\0' ? std::string(env) : std::string(OXU_TESTDATA_DIR);
}

inline std::string ModflowData(const std::string& name) { return TestDataDir() + "/modflow/" + name; }
