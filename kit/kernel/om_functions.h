// The expression operators of the network language, with their argument counts.
#pragma once

#include <string>

namespace uruzuzu {

struct FunctionInfo {
  const char* name;
  int min_args;
  int max_args;  // -1: any number
};

const FunctionInfo* find_function(const std::string& name);

}  // namespace uruzuzu
