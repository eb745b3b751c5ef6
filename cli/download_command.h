#pragma once
// hovi download: the whole log into GPX files, optionally erased after.

#include "cli/exit_codes.h"
#include "logger/log_download.h"
#include "platform/week_fix_mode.h"

#include <string>

struct DownloadOptions {
    std::string folder = ".";   // where the files go (its card folders first)
    bool perTrack = false;
    bool eraseAfter = false;
    bool json = false;
    WeekFixMode weekFix;        // auto unless told otherwise
};

// The word of a download result in the JSON output ("ok", "file write", ...).
const char* downloadResultWord(int result, bool loginRefused);

ExitCode runDownloadCommand(const std::string& device, const DownloadOptions& options);
