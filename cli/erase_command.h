#pragma once
// hovi erase: clears the logger's memory after the user said yes.

#include "cli/exit_codes.h"

#include <string>

// Asks on a terminal; without one on stdin refuses unless yes is set.
ExitCode runEraseCommand(const std::string& device, bool yes);
