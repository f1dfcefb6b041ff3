// The C library's search for a locale along LOCPATH (the way HostLocale finds a locale it built)
// keeps a copy of that path that it never frees: no leak of the code under test.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }
