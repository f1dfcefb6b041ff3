// The seed corpus of the record fuzz target: sample records of every type, old-layout records,
// truncations and count bombs.
#pragma once

#include <string>
#include <vector>

namespace gfafix {

std::vector<std::string> corpus();
// Writes the corpus into `dir` (created when missing), one file per input.
bool write_corpus(const std::string& dir);

}  // namespace gfafix
