// Consistency check of GFA objects, run when DEZ_GFA_VERIFY is set: it reports the first
// inconsistency it finds and never changes the object.
#pragma once

#include "flipbook/gfa_obj.h"

extern "C" {

// Receives each formatted message; without one, messages go to standard error as
// "GFAcheck_obj error: <message>\n".
typedef void (*GFAcheck_callback)(const char* message);

// 1 consistent, 0 an error was reported. `word` is ignored.
int GFAcheck_obj(const GFAobj* obj, int word, GFAcheck_callback callback);

void GFAcheck_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// 0 (with a message naming the first NaN's index) when a float of `array` is a NaN, else 1.
int GFAcheck_nan(const float* array, int n, const char* name);
int GFAcheck_extent(const float* extent);
// After the NaN check, reports every entry outside [low, high]; answers 1 unless a NaN was found.
int GFAcheck_range(const char* name, const float* array, int n, float low, float high);
}
