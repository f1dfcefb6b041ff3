// Error reporting of the kernel: every report carries a module name, a flag word (2: error,
// 32: notice; other bits are kept for the handler) and a message. Reports go to a handler that a
// program or test may install; the default handler prints them to standard error.
#pragma once

#include <cstdarg>

extern "C" {

// Flag bits of a report.
enum { ERR_ERROR = 2, ERR_NOTICE = 32 };

typedef void (*ERRhandler)(const char* module, int flags, const char* message);

// Installs the report handler (null restores the default one); returns the previous handler.
ERRhandler ERRset_handler(ERRhandler handler);

// Reports `text` under `module`. `severity` is kept for compatibility (1); `flags` as above.
void ERRerror(const char* module, int severity, int flags, const char* text);
// Reports a printf-style message under `module` with the flag word `flags`.
void ERRverror(const char* module, int flags, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void ERRvverror(const char* module, int flags, const char* format, va_list args);

// Called when an allocation failed. Reports "<what>: out of memory" and answers whether the
// caller should try once more (1) or give up (0). It answers 1 at most once per process-wide
// episode of failures, so a caller that loops "while (!p && ERRout_of_memory(...))" ends.
int ERRout_of_memory(const char* what);
}
