#pragma once
// hovi sync: whenever the logger appears, what is new on it is downloaded
// into the output folder and the desktop is told. It runs until stopped, or
// with once looks once and ends.

#include "cli/exit_codes.h"

struct SyncOptions {
    bool once = false;
    bool json = false;  // one JSON object per event
    bool perDay = false;     // one file per local day (also split=day)
    bool waypoints = false;  // marked points also as waypoints (also waypoints=on)
};

ExitCode runSyncCommand(const SyncOptions& options);
