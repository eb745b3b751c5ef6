#pragma once
// The block-wise download of the log memory into GPX files.

#include "logger/command_channel.h"
#include "logger/log_fetch.h"
#include "logger/log_status.h"
#include "output/gpx_file_policy.h"
#include "output/gpx_writer.h"
#include "output/week_rollover.h"
#include "serial/serial_port.h"

#include <functional>
#include <string>
#include <vector>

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
    // The two steps' own outcomes: the line's (LOG_OK when every block came)
    // and the files' (GPX_WRITTEN when every file holds its records).
    LogResult lineResult = LOG_FAILED;
    GpxWriteResult filesResult = GPX_NOT_CREATED;
    FetchReport fetch;                    // blocks and bytes from the logger and the archive
};

// No date correction: the dates as the logger has them.
constexpr WeekFixPolicy NO_WEEK_FIX { WeekFixMode { WEEK_FIX_OFF, 0 }, std::nullopt, 0 };

// Logs in, reads the pointers into info, fetches the log image (with an
// archive only what it lacks), logs out, then writes the GPX files into
// folder ("" is the working folder) from the image. info->trackCount gets the
// tracks begun. progress may be empty; report, when given, gets the files and
// counts. LOG_OK only when every block came and every file is whole on the
// device. A line failure still writes what came; with no block at all the
// result is LOG_FILE_ERROR, since no file came of it and that is what the dialog tells. In
// one-file mode a folder that takes no file ends the download after its first
// block. With a date correction (weekFix not off) the dates written are
// corrected; the raw records are never changed. When keepGoing says no, the
// download stops as it would after a failed block: LOG_FAILED,
// report->stopped, the logout sent; per-track mode writes the tracks that
// were whole, one-file mode nothing, so that nothing cut passes for a download.
// When another download holds the log's archive (report->fetch.archiveError
// is ARCHIVE_BUSY, report->fetch.archiveHolder says who), no file is written:
// LOG_FAILED.
LogResult downloadLog(SerialPort& port, LogInfo* info, GpxFileMode mode, const std::string& folder,
    const DownloadProgressFn& progress, DownloadReport* report = nullptr, const WeekFixPolicy& weekFix = NO_WEEK_FIX,
    const KeepGoingFn& keepGoing = {}, const ArchiveUse& archive = NO_ARCHIVE);
