// The player program: single instance, helper library, kit start-up, windows, the file named on
// the command line, and the kernel's event loop driven from the Qt event loop on the main thread.
#pragma once

// Runs the player; answers the process exit code (1 after an orderly end, 0 for a later start
// that handed its command line to the first).
int RunPlayer(int argc, char** argv);
