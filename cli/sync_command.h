#pragma once
// hovi sync: whenever the logger appears, what is new on it is downloaded
// into the output folder and the desktop is told. It runs until stopped, or
// with once looks once and ends.

#include "cli/exit_codes.h"

struct SyncOptions {
    bool once = false;
    bool json = false;  // one JSON object per event
};

ExitCode runSyncCommand(const SyncOptions& options);
