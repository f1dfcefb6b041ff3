// Allocation of the GFA library: one more attempt when the kernel's out-of-memory handler asks
// for it; a null result after that is a failure the caller reports and survives.
#pragma once

#include <cstddef>

void* GFAmalloc(size_t size, const char* what);
void* GFAcalloc(size_t count, size_t size, const char* what);
void* GFArealloc(void* block, size_t size, const char* what);
// A copy of `text` (null stays null; a failed copy is null too).
char* GFAstrdup(const char* text, const char* what);

// The largest single request made through these functions since the last reset (a check
// that no count read from a file sizes an allocation unchecked).
size_t GFAalloc_largest();
void GFAalloc_reset_largest();
