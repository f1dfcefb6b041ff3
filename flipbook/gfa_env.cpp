/*
 * Keeps each environment switch in a static int where -1 means not read yet, so later changes to
 * the environment go unseen until GFAenv_reset.
 */
#include "flipbook/gfa_env.h"

#include <cstdlib>

namespace {
int g_debug = -1;
int g_verify = -1;
}  // namespace

int GFAenv_present(const char* name) { return std::getenv(name) != nullptr; }

int GFAdebug_on() {
  if (g_debug < 0) g_debug = GFAenv_present("DEZ_GFA_DEBUG");
  return g_debug;
}

int GFAverify_on() {
  if (g_verify < 0) g_verify = GFAenv_present("DEZ_GFA_VERIFY");
  return g_verify;
}

void GFAenv_reset() {
  g_debug = -1;
  g_verify = -1;
}
