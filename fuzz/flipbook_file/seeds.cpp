// Seeds of the whole-file flipbook target: the fixture flipbooks, models and damaged files.
#include <string>
#include <vector>

#include "tools/gfa/gfa_corpus.h"

std::vector<std::string> FuzzSeeds() { return gfafix::file_corpus(); }
