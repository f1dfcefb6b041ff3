// The player's console: the modules' diagnostics go to standard output only while it is on
// (-showconsole); in verbose mode (-showconsoleverbose) the kernel's and the kit's notices are
// shown there too. A program that never sets it (the tests, other hosts) has it on, not verbose.
#pragma once

void SetConsole(bool on, bool verbose);
bool ConsoleOn();
bool ConsoleVerbose();
// printf to standard output while the console is on; answers the characters written (0 when off).
int ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The kernel's report handler of the player: errors on standard error always ("Error in <module>:
// <message>"), notices on standard output in verbose mode only.
void ConsoleReport(const char* module, int flags, const char* message);
