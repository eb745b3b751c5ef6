#pragma once
// What hovi.conf sets for the command line (the output folder, the archive
// and the files' layout), and the choice between folder= and -d that download and export share.

#include "cli/exit_codes.h"
#include "output/gpx_writer.h"

#include <optional>
#include <string>

// folder= of hovi.conf, "~" expanded; "" (the working folder) without one. A
// bad line in the file is reported on stderr (once) and the good lines count.
std::string settingsOutputFolder();

// Whether downloads keep and use the log archive: unless archive=off.
bool settingsArchiveOn();
// split=day in hovi.conf.
bool settingsSplitByDay();

// The value of a key of hovi.conf that only one command reads (sync-erase,
// ...), as written; none when the file does not set it.
std::optional<std::string> settingsValueOf(const std::string& key);

// The files' layout for download, export and sync: --per-track or --per-day
// when given, else split= of hovi.conf, else one file; waypoints with
// --waypoints or waypoints=on.
GpxLayout chooseGpxLayout(bool perTrack, bool perDay, bool waypoints);

struct OutputFolder {
    std::string path;           // where the files go (its card folders first); "" the working folder
    bool fromSettings = false;  // path is hovi.conf's folder=, not -d
};

// -d when given, else folder= of hovi.conf, else the working folder.
OutputFolder chooseOutputFolder(const std::string& dirOption, bool dirGiven);

// A folder of hovi.conf is taken as it is, as the dialog takes it: a card
// that is not mounted must not turn into a folder on the disk. EXIT_FILE,
// with a line on stderr naming the folder and the file, when it cannot take
// files; EXIT_DONE otherwise (and always for -d).
ExitCode checkSettingsFolder(const OutputFolder& folder);

// Creates a missing -d folder with its parents (a folder of hovi.conf was
// checked instead). EXIT_FILE, with a line on stderr, when that failed.
ExitCode makeOutputFolder(const OutputFolder& folder);
