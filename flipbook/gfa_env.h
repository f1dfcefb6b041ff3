// The GFA library's environment switches. DEZ_GFA_DEBUG (trace output) and DEZ_GFA_VERIFY
// (object checks) are read once per process, by their first user, and kept; presence alone
// switches them on.
#pragma once

// Whether the variable `name` exists now.
int GFAenv_present(const char* name);
// The kept switches.
int GFAdebug_on();
int GFAverify_on();
// Forgets the kept switches so that the next use reads the environment again (for tests).
void GFAenv_reset();
