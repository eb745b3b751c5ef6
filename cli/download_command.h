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
    bool eraseAfter = false;
    bool json = false;
    WeekFixMode weekFix;        // auto unless told otherwise
    bool fullFetch = false;     // --full: every block from the logger, the archive still written
    bool noArchive = false;     // --no-archive: neither read nor write the archive
};

// The word of a download's end in the JSON output ("ok", "file write", ...)
// and its exit code.
const char* downloadEndWord(const DownloadEnding& ending);
ExitCode downloadEndExit(const DownloadEnding& ending);

// -d, else folder= of hovi.conf, else the working folder. A bad line in
// hovi.conf is reported on stderr and the good ones count.
void chooseDownloadFolder(const std::string& dirOption, bool dirGiven, DownloadOptions* options);

ExitCode runDownloadCommand(const std::string& device, const DownloadOptions& options);
