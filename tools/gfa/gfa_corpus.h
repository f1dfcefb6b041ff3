// The seed corpora of the fuzz targets. Records: sample records of every type, old-layout
// records, truncations and count bombs. Whole files: a mode byte (bit 0: gzip the rest first,
// bit 1: read with the full render cache) and a flipbook file (the fixture flipbook, the sample
// and example models, the damaged flipbooks, a gzip file as it is, truncations).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfafix {

std::vector<std::string> corpus();
// Writes the corpus into `dir` (created when missing), one file per input.
bool write_corpus(const std::string& dir);
std::vector<std::string> file_corpus();
bool write_file_corpus(const std::string& dir);

// The main of a fuzz target's seed replay (builds without libFuzzer): runs `target` over the
// files named on the command line, or else over `seeds` and every `step`-th prefix of the
// seeds shorter than `small`, with standard error silenced; prints the count of inputs run.
int replay_seeds(int argc, char** argv, int (*target)(const uint8_t*, size_t), const std::vector<std::string>& seeds,
                 size_t small, size_t step);

}  // namespace gfafix
