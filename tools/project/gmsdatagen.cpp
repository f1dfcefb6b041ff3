// Writes the seed corpus of the data-set fuzz target: gmsdatagen corpus <folder>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/project/GmsDataSetFixture.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "corpus") != 0) {
    std::fprintf(stderr, "usage: gmsdatagen corpus <folder>\n");
    return 2;
  }
  int n = 0;
  for (const std::string& seed : gmsfix::Corpus()) {
    std::ofstream out(std::string(argv[2]) + "/seed" + std::to_string(n++), std::ios::binary);
    out << seed;
  }
  std::printf("%d seeds\n", n);
  return 0;
}
