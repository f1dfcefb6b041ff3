// A look at a model file before the loader lets go of the model on show: the file can be read,
// is not empty, starts with a flipbook header and its compressed body is whole.
#pragma once

#include <string>

// True when `path` can be played; otherwise false with the reason in `reason` (one sentence).
bool CheckModelFile(const char* path, std::string& reason);
