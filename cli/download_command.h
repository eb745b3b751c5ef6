#pragma once
// hovi download: the whole log into GPX files, optionally erased after.

#include "cli/exit_codes.h"
#include "logger/log_download.h"
#include "output/week_fix_mode.h"

#include <string>

struct DownloadOptions {
    std::string folder;         // where the files go (its card folders first); "" the working folder
    bool folderFromSettings = false;  // folder is hovi.conf's folder=, not -d
    bool perTrack = false;
    bool perDay = false;        // one file per local day
    bool waypoints = false;     // marked points also as waypoints (also waypoints=on)
    bool eraseAfter = false;
    bool json = false;
    WeekFixMode weekFix;        // auto unless told otherwise
    bool fullFetch = false;     // --full: every block from the logger, the archive still written
    bool noArchive = false;     // --no-archive: neither read nor write the archive
};

// How a download ended, as the command line tells it: the line's outcome,
// or the files' where no file or not every file came of it.
enum class DownloadEnd { OK, STOPPED, LOGIN_REFUSED, TIMEOUT, LOST, BAD_CHECKSUM, FAILED, FILE_OPEN, FILE_WRITE };

DownloadEnd downloadEndOf(const DownloadReport& report);

// The word of a download's end in the JSON output ("ok", "file write", ...).
const char* downloadEndWord(DownloadEnd end);

// -d, else folder= of hovi.conf, else the working folder. A bad line in
// hovi.conf is reported on stderr and the good ones count.
void chooseDownloadFolder(const std::string& dirOption, bool dirGiven, DownloadOptions* options);

ExitCode runDownloadCommand(const std::string& device, const DownloadOptions& options);
