// What the last input of the model-file target did, for the seed program's road checks.
#pragma once

#include <string>

namespace modelfiles_target {
// The last command that opened a soundtrack (road 0), or "whole" or the refusal's reason (road 1).
std::string& Outcome();
}  // namespace modelfiles_target
