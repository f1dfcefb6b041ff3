// Test helper: paths of the real outside model files.
#pragma once

#include <string>

inline std::string ModflowData(const std::string& name) { return std::string(OXU_TESTDATA_DIR) + "/modflow/" + name; }
