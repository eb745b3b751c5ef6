#pragma once
// SIGTERM, SIGHUP and SIGINT as "Exit" for the dialog: the process then ends
// as after "Exit", the running job stopped cleanly, with 128 + the signal's
// number as its exit code.

#include <functional>

// Blocks the three signals in this thread, and so in every thread it starts
// from now on, and takes them on a thread of their own, which calls
// onSignal(number) for the first one that comes. Call before any other
// thread starts.
void takeExitSignals(std::function<void(int signalNumber)> onSignal);
