#pragma once
// hovi logs: the logs kept in the archive folder, newest first.

#include "cli/exit_codes.h"

#include <string>

// Lists the archives in folder (logArchiveFolder() for the command): a block
// of lines per log, or with json one JSON array of objects. No folder or no
// archive in it is no error: a line saying so, or [].
ExitCode runLogsCommand(const std::string& folder, bool json);
