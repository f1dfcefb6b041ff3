/*
 * Passes reports from any caller to one handler shared by the whole process. The handler is held
 * in an atomic, so replacing it while another thread reports is no data race. Null names and texts
 * become empty strings before the call, so a handler need not test for them.
 */
#include "kit/kernel/err.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void default_handler(const char* module, int flags, const char* message) {
  // The error bit decides when both bits are set.
  const char* kind = (flags & ERR_ERROR) ? "Error" : "Notice";
  if (module && *module)
    std::fprintf(stderr, "%s in %s: %s\n", kind, module, message);
  else
    std::fprintf(stderr, "%s: %s\n", kind, message);
}

std::atomic<ERRhandler> g_handler{&default_handler};
std::atomic<int> g_oom_retries{0};

}  // namespace

extern "C" ERRhandler ERRset_handler(ERRhandler handler) {
  ERRhandler previous = g_handler.exchange(handler ? handler : &default_handler);
  // The default handler is reported as null, which a caller can pass back later to restore it.
  return previous == &default_handler ? nullptr : previous;
}

extern "C" void ERRerror(const char* module, int /*severity*/, int flags, const char* text) {
  g_handler.load()(module ? module : "", flags, text ? text : "");
}

extern "C" void ERRvverror(const char* module, int flags, const char* format, va_list args) {
  char buf[8192];
  // Longer messages are cut to 8191 characters and the closing zero.
  std::vsnprintf(buf, sizeof buf, format ? format : "", args);
  // Messages given with a final line feed are shown without it.
  std::string text(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  g_handler.load()(module ? module : "", flags, text.c_str());
}

extern "C" void ERRverror(const char* module, int flags, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ERRvverror(module, flags, format, args);
  va_end(args);
}

extern "C" int ERRout_of_memory(const char* what) {
  // For two failures in a row, the first finds the counter at 0 and returns 1; the second finds 1,
  // resets it and returns 0.
  ERRverror("", ERR_ERROR, "%s: out of memory", what ? what : "allocation");
  // One more attempt per episode; the counter resets once an attempt was granted and refused.
  if (g_oom_retries.fetch_add(1) == 0) return 1;
  g_oom_retries.store(0);
  return 0;
}
