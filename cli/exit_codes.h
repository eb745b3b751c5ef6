#pragma once
// The command line's exit codes.

enum ExitCode {
    EXIT_DONE = 0,
    EXIT_LOGGER_FAILED = 1,  // no NMEA, refused login, budget used up, unusable pointers
    EXIT_USAGE = 2,          // unknown command or option, bad number, erase refused
    EXIT_PORT = 3,           // the port cannot be opened, or another download holds the log's archive
    EXIT_FILE = 4,           // a file could not be created or written
    // Stopped by a signal: 128 + its number (130 Ctrl-C, 129 SIGHUP, 143
    // SIGTERM), as a shell reports a process that the signal ended.
    EXIT_STOPPED_BASE = 128,
};
