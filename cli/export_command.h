#pragma once
// hovi export: the GPX files of an archived log, as a download of that log
// state writes them, without the logger.

#include "cli/exit_codes.h"
#include "cli/output_folder.h"
#include "output/week_fix_mode.h"

#include "logger/log_archive.h"

#include <string>

struct ExportOptions {
    std::string archiveFolder;  // where the archives are (logArchiveFolder())
    std::string log;            // the archive's NAME; "" the newest
    OutputFolder folder;        // where the files go
    bool perTrack = false;
    bool perDay = false;        // one file per local day
    bool waypoints = false;     // marked points also as waypoints (also waypoints=on)
    bool json = false;
    WeekFixMode weekFix;        // auto: the device clock and host UTC kept with the log
};

// The archived log named log in the folder archives, or the newest when log
// is "": its NAME in *name. False, with the reason and the names there on
// stderr, when there is none such.
bool chooseArchivedLog(const std::string& archives, const std::string& log, std::string* name);

// Exit codes as download's: 0 done; 2 no such log (the names are listed) or
// none archived; 4 a file could not be read, created or written (a GPX file,
// or the archive's own).
ExitCode runExportCommand(const ExportOptions& options);

// Opens the archived log name of archives; EXIT_DONE when its blocks can be
// read, else what to exit with, the reason on stderr.
ExitCode openArchivedLog(const std::string& archives, const std::string& name, LogArchive* archive,
    ArchiveStatus* opened);
