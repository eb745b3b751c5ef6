#pragma once
// The download's progress as one line on a terminal, redrawn in place.

#include "logger/log_download.h"

#include <cstdint>
#include <string>

// The line for a report, given the seconds since the download began:
// points done of all, percent, bytes per second, time left.
std::string progressLineText(const DownloadProgress& progress, double elapsedSeconds);

// Draws on stderr when it is a terminal; otherwise does nothing at all.
class ProgressLine {
public:
    ProgressLine();
    void show(const DownloadProgress& progress);
    // Clears the line, leaving the cursor at its start.
    void clear();

private:
    bool terminal_;
    bool drawn_ = false;
    int64_t startNs_;
};
