// Runs the record fuzz target over its generated seed corpus and every third prefix of the
// small seeds (or over files named on the command line), for builds without libFuzzer.
#include "tools/gfa/gfa_corpus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  return gfafix::replay_seeds(argc, argv, &LLVMFuzzerTestOneInput, gfafix::corpus(), 2048, 3);
}
