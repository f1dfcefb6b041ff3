// Runs the whole-file flipbook fuzz target over its generated seed corpus and some prefixes of
// the small seeds (or over files named on the command line), for builds without libFuzzer.
#include "tools/gfa/gfa_corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  return gfafix::replay_seeds(argc, argv, &LLVMFuzzerTestOneInput, gfafix::file_corpus(), 4096, 97);
}
