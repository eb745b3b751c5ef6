#pragma once
// The command line's exit codes.

enum ExitCode {
    EXIT_DONE = 0,
    EXIT_LOGGER_FAILED = 1,  // no NMEA, refused login, budget used up, unusable pointers
    EXIT_USAGE = 2,          // unknown command or option, bad number, erase refused
    EXIT_PORT = 3,           // the port cannot be opened
    EXIT_FILE = 4,           // a file could not be created or written
    EXIT_STOPPED = 130,      // stopped by Ctrl-C, as a shell reports a process ended by SIGINT
};
