#pragma once
// hovi logs: the logs kept in the archive folder, newest first.

#include "cli/exit_codes.h"

#include <string>

// Lists the archives in folder (logArchiveFolder() for the command): a block
// of lines per log, or with json one JSON array of objects. No folder or no
// archive in it is no error: a line saying so, or [].
ExitCode runLogsCommand(const std::string& folder, bool json);

// hovi logs --tracks [LOG]: a line per track of the archived log (default the
// newest), or with json one JSON array of objects (track_summary.h), dates
// corrected as export's auto does. Exit codes as export's for a missing LOG
// or an archive that cannot be read.
ExitCode runLogTracksCommand(const std::string& folder, const std::string& log, bool json);
