#pragma once
// Ctrl-C, SIGTERM and SIGHUP as a request to stop cleanly: the commands that
// run for long ask for it between their steps, finish what they must (the
// logout, closing files) and end. Soon after the signal no wait on the line
// goes on, and at a hard deadline the process ends whatever the line does.

#include "cli/exit_codes.h"

// From the signal, how long a command may still wait on the line: enough for
// a log block in flight at 57600 baud (0.7 s) and its replies.
constexpr int INTERRUPT_CUT_MS = 1000;
// From the signal, when the process ends at the latest (exit 128 + signal).
constexpr int INTERRUPT_DEADLINE_MS = 1800;

// Catches SIGINT, SIGTERM and SIGHUP from now on.
void catchInterrupts();
// True once one of them came.
bool interrupted();
// 128 + the number of the first one that came, as a shell reports a process
// that a signal ended: 130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP.
ExitCode interruptExitCode();
