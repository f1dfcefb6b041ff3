// The kit's search paths: the folders of the environment variable XP_PATH (':'-separated, in
// their order) followed by the installation folder as the last entry. The list is taken once,
// on first use, and kept for the life of the process.
#pragma once

#include <cstddef>
#include <string>

extern "C" {
// Number of search paths. The flag is reserved and must be 0.
int OMget_num_paths(int flag);
// Copies search path `index` into `buffer` (at least 1024 bytes; longer paths are refused).
// Returns 1 on success, 0 when the index is out of range or the path does not fit.
int OMget_path_index(int flag, int index, char* buffer);
// The same with the buffer's size given.
int OMget_path_index_n(int flag, int index, char* buffer, std::size_t size);
}

namespace uruzuzu {
// The installation folder: the folder of the running executable with a final "bin" or
// "bin/pc" removed. No trailing separator (except for the root folder "/").
const std::string& install_directory();
// Computes the installation folder from an executable path (exposed for tests).
std::string install_directory_of(const std::string& executable);
}  // namespace uruzuzu
