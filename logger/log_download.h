#pragma once
// The block-wise download of the log memory into GPX files.

#include "logger/command_channel.h"
#include "logger/log_status.h"
#include "output/gpx_file_policy.h"
#include "output/gpx_writer.h"
#include "output/week_rollover.h"
#include "serial/serial_port.h"

#include <functional>
#include <string>
#include <vector>

// Failed block attempts allowed: one per ERROR_BUDGET_DIVISOR logged bytes, plus one.
constexpr int ERROR_BUDGET_DIVISOR = 40960;

// What the download reports as it goes:
//   LOG_OK            the download starts (pointsDone 0), or a block was accepted and written
//   LOG_TIMEOUT       a block attempt stopped short (errorCount of errorBudget used)
//   LOG_BAD_CHECKSUM  a block attempt failed its checksum (errorCount of errorBudget used)
//   LOG_FILE_ERROR    a file for an accepted block could not be created (the download stops),
//                     or at the end: the file's name holds another file
//   LOG_FILE_WRITE_ERROR  a write into a file failed (that file is removed): the download stops
struct DownloadProgress {
    LogResult code;
    int pointsDone;   // records taken from accepted blocks
    int pointsTotal;  // the log's pointCount
    int trackCount;   // tracks begun
    int errorCount;   // failed block attempts so far
    int errorBudget;  // failed attempts allowed in all

    bool operator==(const DownloadProgress&) const = default;
};

using DownloadProgressFn = std::function<void(const DownloadProgress&)>;

// Asked before each block; false stops the download (Ctrl-C on a terminal).
using KeepGoingFn = std::function<bool()>;

// The failed attempts a log of byteCount bytes may use up.
int downloadErrorBudget(int byteCount);

// What a download leaves besides its result.
struct DownloadReport {
    std::vector<GpxFileResult> files;     // files that now hold the download, in order
    std::vector<SkippedGpxFile> skipped;  // file names whose points were not written, and why
    std::string fileFailure;              // the last file failure: the file and the cause
    int pointsDownloaded = 0;             // records taken from accepted blocks
    int skippedTracks = 0;                // per-track mode: tracks whose file could not be made or kept
    int errorCount = 0;                   // failed block attempts
    int errorBudget = 0;                  // failed attempts allowed
    LogResult lastFailure = LOG_OK;       // what the last failed block attempt gave, if any
    bool loginRefused = false;            // the logger did not answer the login with "@AL,LoginOK"
    bool stopped = false;                 // keepGoing said no: the unfinished file was removed
    WeekFixSummary weekFix;               // what the date correction found and did
};

// No date correction: the dates as the logger has them.
constexpr WeekFixPolicy NO_WEEK_FIX { WeekFixMode { WEEK_FIX_OFF, 0 }, std::nullopt, 0 };

// Logs in, reads the pointers into info, fetches and checks every block,
// writes the GPX files into folder ("" is the working folder), logs out.
// info->trackCount gets the tracks begun. progress may be empty; report, when
// given, gets the files and counts. Temporary files that an earlier download
// left behind there are removed first (gpx_file_policy.h). LOG_OK only when
// every file written is whole on the device. With a date correction
// (weekFix not off) the records are written once all have arrived, with the
// corrected dates; the raw records are never changed. When keepGoing says no,
// the download stops as it would after a failed block: LOG_FAILED,
// report->stopped, the logout sent; the file in the making is removed (whole
// files of earlier tracks stay), so that nothing cut passes for a download.
LogResult downloadLog(SerialPort port, LogInfo* info, GpxFileMode mode, const std::string& folder,
    const DownloadProgressFn& progress, DownloadReport* report = nullptr, const WeekFixPolicy& weekFix = NO_WEEK_FIX,
    const KeepGoingFn& keepGoing = {});
