// What the last input of the path target gave, for the seed program's road checks.
#pragma once

#include <string>

namespace pathinputs_target {
// Road 0: the number of mappings and the target x and source x of each; road 1: each name resolved, one a
// line; road 2: the kit arguments, the file to open and the forwarded file, one a line; road 3:
// the forwarded file.
std::string& Outcome();
}  // namespace pathinputs_target
