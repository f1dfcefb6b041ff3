// A look at a model file before the loader lets go of the model on show: the file can be read,
// is not empty, starts with a flipbook header and its compressed body is whole.
#pragma once

#include <string>

// Opens `path` for reading when it is a regular file that is not empty: its descriptor, or -1
// with the reason in `reason` (one sentence; a folder is "not a <kind>").
int OpenRegularFile(const char* path, const char* kind, std::string& reason);
// True when `path` can be played; otherwise false with the reason in `reason` (one sentence).
bool CheckModelFile(const char* path, std::string& reason);
