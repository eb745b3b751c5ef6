#pragma once
// hovi export: the GPX files of an archived log, as a download of that log
// state writes them, without the logger.

#include "cli/exit_codes.h"
#include "cli/output_folder.h"
#include "output/week_fix_mode.h"

#include <string>

struct ExportOptions {
    std::string archiveFolder;  // where the archives are (logArchiveFolder())
    std::string log;            // the archive's NAME; "" the newest
    OutputFolder folder;        // where the files go
    bool perTrack = false;
    bool json = false;
    WeekFixMode weekFix;        // auto: the device clock and host UTC kept with the log
};

// Exit codes as download's: 0 done; 2 no such log (the names are listed) or
// none archived; 4 a file could not be read, created or written (a GPX file,
// or the archive's own).
ExitCode runExportCommand(const ExportOptions& options);
