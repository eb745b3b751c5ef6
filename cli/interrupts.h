#pragma once
// Ctrl-C (and SIGTERM) as a request to stop cleanly: the commands that run
// for long ask for it between their steps, finish what they must (the
// logout, closing files) and end.

// Catches SIGINT and SIGTERM from now on.
void catchInterrupts();
// True once one of them came.
bool interrupted();
