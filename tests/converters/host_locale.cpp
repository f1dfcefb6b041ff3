// The C library's search for a locale along LOCPATH (the way HostLocale finds a locale it built)
// keeps a copy of that path that it never frees: no leak of the code under test. The frame is
// named "__argz_add_sep" where the C library's debug symbols are installed and "argz_add_sep"
// (its exported name) where they are not; a suppression matches a frame whose name contains it.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\n"; }
