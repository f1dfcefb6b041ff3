// Numbered file sequences: a file such as frame0007.tif is the first of a run of files that
// follow it (frame0008.tif, frame0009.tif, ...) for as long as they exist. A numbered name is a
// folder, a stem, a run of decimal digits at the end of the name without extension, '.', and an
// extension; later members print their number with at least as many digits (zero-padded).
#pragma once

#include "foundation/String.h"

// The number of existing files that follow `path` in its sequence, up to the first one missing;
// 0 when the file does not exist or its name is not numbered.
int CountSequenceFiles(const String& path);
// `out` receives the name of the (k + 1)-th file after `path` in its sequence (whether or not it
// exists; found on disk in any case when it does). `out` is left alone when `path` is not a
// numbered name.
void GetSequenceFileName(const String& path, int k, String& out);
