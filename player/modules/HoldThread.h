// Holding the main thread for a while, as a module that sleeps does, without freezing its
// windows: the network stands still while the windows go on painting.
#pragma once

#include <functional>

// Holds the calling thread for `ms` milliseconds. On the Qt application's thread the kernel's
// event loop is held (no timer, request or queued work of the network runs) while a local Qt
// loop goes on painting the windows; user input waits until the hold ends. Elsewhere (no Qt
// application, another thread): a plain sleep.
void hold_main_thread(int ms);

// The same hold, but the user keeps the controls: input is handled as it comes, and the first
// press of a key or a mouse button (or its release), turn of the wheel, drag or close of a
// window ends the hold once that input has been handled; what it wrote to the network runs
// when the held work has returned. Answers true when the whole time passed, false when input
// ended the hold early. Elsewhere: a plain sleep (true).
bool hold_main_thread_for_input(int ms);

// What shows the network's values in the windows (the widget layer's sync). A hold that leaves
// the user the controls runs it first, so that every control the user may meet stands as the
// network does (a Stop button shows while a script plays). Empty: nothing is run.
void set_hold_show_network(std::function<void()> show);
