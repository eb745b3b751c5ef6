#pragma once
// The block-wise download of the log memory into GPX files.

#include "logger/download_outcome.h"
#include "logger/download_setup.h"
#include "logger/log_fetch.h"
#include "logger/log_status.h"
#include "output/gpx_file_policy.h"
#include "output/track_figures.h"
#include "output/week_rollover.h"
#include "serial/serial_port.h"

#include <functional>
#include <string>
#include <vector>

// Records of the log that are no points and were left out of the files.
struct LeftOutRecords {
    int blank = 0;            // erased flash
    int impossibleTime = 0;   // a date or time that cannot exist
    int impossiblePlace = 0;  // a position off the globe

    bool operator==(const LeftOutRecords&) const = default;
};

// What a download did: how its line and its files ended, and what it leaves.
struct DownloadReport {
    LineOutcome lineOutcome = LineOutcome::FAILED;
    FilesOutcome filesOutcome = FilesOutcome::NOT_RUN;
    std::vector<GpxFileResult> files;     // files that now hold the download, in order
    std::vector<SkippedGpxFile> skipped;  // file names whose points were not written, and why
    std::string fileFailure;              // the last file failure: the file and the cause
    int fileFailureError = 0;             // its errno (0: no system call failed)
    int pointsDownloaded = 0;             // points taken from accepted blocks
    LeftOutRecords leftOut;               // records of those blocks that are no points
    int earlierPoints = 0;                // written before them from the archive: the log's points the logger no longer holds
    int skippedTracks = 0;                // per-track mode: tracks whose file could not be made or kept
    WeekFixSummary weekFix;               // what the date correction found and did
    FetchReport fetch;                    // failed attempts, blocks and bytes from the logger and the archive
    std::vector<TrackFigures> tracks;     // every track written, with its figures
    std::vector<int> newTracks;           // of tracks, those with a point no file held before
};

// Whether every point of the log is in a file written now: every block came,
// every file is whole on the device and no name was skipped.
bool downloadComplete(const DownloadReport& report);

// How the download ended (see DownloadEnd).
DownloadEnding downloadEndingOf(const DownloadReport& report);

// No date correction: the dates as the logger has them.
constexpr WeekFixPolicy NO_WEEK_FIX { WeekFixMode { WEEK_FIX_OFF, 0 }, std::nullopt, 0 };

// Logs in, reads the pointers into info, fetches the log image (with an
// archive only what it lacks), logs out, then writes the GPX files into
// setup.folder from the image; info->trackCount gets the tracks begun.
// progress may be empty. A line failure still writes what came. In one-file
// mode a folder that takes no file ends the download after its first block
// (FilesOutcome::FOLDER_REFUSED, the line OK). With a date correction the
// dates written are corrected; the raw records are never changed. When
// keepGoing says no, the download stops as after a failed block
// (LineOutcome::STOPPED, the logout sent); per-track mode writes the tracks
// that were whole, one-file mode nothing, so that nothing cut passes for a
// download. When another download holds the log's archive
// (LineOutcome::ARCHIVE_BUSY, report.fetch says who) no file is written.
DownloadReport downloadLog(SerialPort& port, LogInfo* info, const DownloadSetup& setup,
    const DownloadProgressFn& progress, const KeepGoingFn& keepGoing = {});
