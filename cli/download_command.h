#pragma once
// hovi download: the whole log into GPX files, optionally erased after.

#include "cli/exit_codes.h"
#include "cli/file_outcomes.h"
#include "logger/log_download.h"
#include "output/week_fix_mode.h"
#include "serial/serial_port.h"

#include <cstdint>

#include <optional>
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
    std::string jsonEvent;      // when set, the JSON object begins with "event": jsonEvent
    bool busyToCaller = false;  // another download holding the archive is left to the caller to tell
    const char* anotherFolder = ANOTHER_FOLDER_OPTION;  // how the user gives another output folder
};

// The word of a download's end in the JSON output ("ok", "file write", ...)
// and its exit code.
const char* downloadEndWord(const DownloadEnding& ending);
ExitCode downloadEndExit(const DownloadEnding& ending);

// -d, else folder= of hovi.conf, else the working folder. A bad line in
// hovi.conf is reported on stderr and the good ones count.
void chooseDownloadFolder(const std::string& dirOption, bool dirGiven, DownloadOptions* options);

// What a download brought, for a caller that tells of it in its own way.
struct DownloadSummary {
    DownloadEnding end;
    bool busy = false;      // another download held the log's archive: nothing was done
    std::string busyText;   // who held it, and what to do
    int points = 0;         // the log's points after a whole download, else those downloaded
    int tracks = 0;
    FileOutcomes files;
    std::string archiveLog;  // the archived log's NAME; "" without an archive
    std::optional<std::int64_t> newTracksFromUtc;  // the start (UTC) of the earliest new track, when one came
    std::int64_t bytesFetched = 0;
    bool erased = false;
    std::string fileFailure;  // when a file could not be made or written: which, why, and what to do
    bool archiveKept = false; // the archive holds every block that came, so the next download goes on from there
};

ExitCode runDownloadCommand(const std::string& device, const DownloadOptions& options);

// The download on a logger's port that is open and was heard sending NMEA
// (firstSentence its first sentence), as `hovi download` runs it once it got
// there: the output folder made, the log fetched and written, the logger
// erased when asked, the port closed and the report printed. summary, when
// given, gets what came of it.
ExitCode downloadOnOpenPort(SerialPort port, const std::string& firstSentence, const DownloadOptions& options,
    DownloadSummary* summary = nullptr);
