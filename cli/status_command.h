#pragma once
// hovi status: the logger's memory pointers, counts and versions.

#include "cli/exit_codes.h"

#include <string>

ExitCode runStatusCommand(const std::string& device, bool json);
