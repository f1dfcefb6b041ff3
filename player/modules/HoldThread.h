// Holding the main thread for a while, as a module that sleeps does, without freezing its
// windows: the network stands still while the windows go on painting.
#pragma once

// Holds the calling thread for `ms` milliseconds. On the Qt application's thread the kernel's
// event loop is held (no timer, request or queued work of the network runs) while a local Qt
// loop goes on painting the windows; user input waits until the hold ends. Elsewhere (no Qt
// application, another thread): a plain sleep.
void hold_main_thread(int ms);
