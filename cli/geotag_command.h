#pragma once
// hovi geotag: photos get their positions from the tracks of the log archive
// (or one log, or GPX files). The work is photos/geotag_run.h's; this reads
// the options and prints.

#include "cli/exit_codes.h"

#include <string>
#include <vector>

struct GeotagCommandOptions {
    std::vector<std::string> paths;  // photos and folders
    std::string archiveFolder;       // logArchiveFolder()
    std::string log;                 // --log: one archived log
    std::vector<std::string> gpx;    // --gpx: files instead of the archive
    std::string tz;                  // --tz: "", "auto", an IANA name or +HH:MM
    std::string offset;              // --offset: ±[[H:]M:]S
    std::string clock;               // --clock PHOTO=TIME
    double maxGapSeconds = 1800;
    bool overwrite = false;
    bool dryRun = false;
    bool recursive = false;
    bool xmp = false;
    bool json = false;
    bool notify = false;             // tell the result through the desktop notification
};

// 0 every photo that could be placed was tagged; 1 some could not be placed
// or read; 2 usage (bad option, no tracks to read); 4 a write failed.
ExitCode runGeotagCommand(const GeotagCommandOptions& options);
