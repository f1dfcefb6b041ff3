/*
 * Keeps two process-wide switches and routes the modules' text by them: ConsolePrintf obeys the
 * first, while ConsoleReport looks only at the verbose one and lets errors through whatever the
 * switches say.
 */
#include "player/modules/Console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "kit/kernel/err.h"

namespace {
std::atomic<bool> g_on{true}, g_verbose{false};
}

void SetConsole(bool on, bool verbose) {
  // Verbose implies on, so SetConsole(false, true) leaves both switches true.
  g_on = on || verbose;
  g_verbose = verbose;
}

bool ConsoleOn() { return g_on; }
bool ConsoleVerbose() { return g_verbose; }

int ConsolePrintf(const char* format, ...) {
  if (!g_on) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vprintf(format, args);
  va_end(args);
  return n;
}

void ConsoleReport(const char* module, int flags, const char* message) {
  const bool error = (flags & ERR_ERROR) != 0;
  if (!error && !g_verbose) return;
  std::FILE* out = error ? stderr : stdout;
  const char* kind = error ? "Error" : "Notice";
  const char* text = message != nullptr ? message : "";
  if (module != nullptr && *module != '\0') {
    std::fprintf(out, "%s in %s: %s\n", kind, module, text);
  } else {
    std::fprintf(out, "%s: %s\n", kind, text);
  }
}
