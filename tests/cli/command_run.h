#pragma once
// Runs one of our programs to its end with its output and errors captured
// apart, as a script or a terminal user would run it.

#include <string>
#include <vector>

struct CommandRun {
    int exitCode = -1;  // exit code, 128 + signal, or -1 when it overran its time
    std::string out;    // what it wrote to stdout
    std::string err;    // what it wrote to stderr (or to the terminal standing in for it)
};

enum class ErrorsTo { PIPE, TERMINAL };

// Runs argv with "NAME=VALUE" entries of env added to ours (and a fresh
// XDG_DATA_HOME, removed afterwards, unless env names one), in cwd when not
// empty, stdin on /dev/null; stderr on a pipe or on a pseudo-terminal. Killed
// after timeoutMs.
CommandRun runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
    const std::string& cwd = "", ErrorsTo errorsTo = ErrorsTo::PIPE, int timeoutMs = 60000);
// The same with stdin and stderr on one pseudo-terminal, as a user at a
// terminal has them; typed goes in as the user's keys.
CommandRun runAtTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
    const std::string& cwd, const std::string& typed, int timeoutMs = 60000);
