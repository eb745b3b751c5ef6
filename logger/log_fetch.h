#pragma once
// The first step of a download: the log image, the logger's bytes from
// readStart on, as far as blocks were accepted. Logged in and with the
// pointers read, it fetches block after block with retries within the error
// budget; with an archive it fetches only what the archive lacks and keeps
// every accepted block there (log_archive.h).

#include "logger/archive_lock.h"
#include "logger/archive_status.h"
#include "logger/command_channel.h"
#include "logger/log_status.h"
#include "serial/serial_port.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Failed block attempts allowed: one per ERROR_BUDGET_DIVISOR logged bytes, plus one.
constexpr int ERROR_BUDGET_DIVISOR = 40960;

// The failed attempts a log of byteCount bytes may use up.
int downloadErrorBudget(int byteCount);

// What a progress report tells.
enum class ProgressKind {
    BLOCKS,             // the fetch starts (pointsDone 0, or the points the archive already holds), or a block was accepted
    TIMEOUT,            // a block attempt stopped short (errorCount of errorBudget used)
    BAD_CHECKSUM,       // a block attempt failed its checksum (errorCount of errorBudget used)
    FILE_NOT_CREATED,   // the writing step: a file could not be created
    FILE_WRITE_FAILED,  // the writing step: a write into a file failed
};

struct DownloadProgress {
    ProgressKind kind;
    int pointsDone;   // records in the image so far
    int pointsTotal;  // the log's pointCount
    int trackCount;   // tracks begun in them
    int errorCount;   // failed block attempts so far
    int errorBudget;  // failed attempts allowed in all

    bool operator==(const DownloadProgress&) const = default;
};

using DownloadProgressFn = std::function<void(const DownloadProgress&)>;

// Asked before each block; false stops the download (Ctrl-C, Exit, a signal).
using KeepGoingFn = std::function<bool()>;

// Where the archive is and how it is used; an empty folder: no archive.
struct ArchiveUse {
    std::string folder;
    bool fetchAll = false;                    // fetch every block; the archive is still written and checked
    std::optional<std::int64_t> deviceClock;  // stored with the log, for a later date correction
    std::int64_t hostUtc = 0;
    int lockWaitMs = ARCHIVE_LOCK_WAIT_MS;    // the wait for another download of the same log to end
    std::int64_t hostTimeNs = 0;              // hostUtc in nanoseconds: orders downloads within a second
};

const ArchiveUse NO_ARCHIVE {};

struct LogImage {
    std::vector<unsigned char> bytes;  // from readStart on, whole accepted blocks (the last may be short)
    int records = 0;                   // whole records in bytes
    int points = 0;                    // of them, the records that are points
    int tracks = 0;                    // tracks begun in the points
    // The same log's bytes before readStart that the archive holds: those
    // the logger's ring has overwritten since an earlier download.
    std::vector<unsigned char> earlier;
};

struct FetchReport {
    int errorCount = 0;              // failed block attempts
    int errorBudget = 0;             // failed attempts allowed
    LogResult lastFailure = LOG_OK;  // what the last failed block gave, if any (LOG_LINE_LOST once the line went)
    bool stopped = false;            // keepGoing said no
    // The archive: its log's NAME, what came from the logger and from it, and
    // the first failure to write it (ARCHIVE_OK: none).
    std::string archiveLog;
    int blocksFetched = 0;
    int blocksReused = 0;
    std::int64_t bytesFetched = 0;
    std::int64_t bytesReused = 0;
    ArchiveStatus archiveError;
    // With archiveError ARCHIVE_BUSY: who held the log's archive; the fetch
    // ended after the first block, and nothing was written.
    ArchiveHolder archiveHolder;
    ArchiveLockHandle archiveLock;  // held from the first block until noteArchivedDownload
};

// In command mode with info's pointers read: fills image with the log's bytes.
// LOG_OK when all came; otherwise the failure that ended the fetch (LOG_FAILED
// when stopped) with image holding what was accepted before it.
LogResult fetchLogImage(SerialPort& port, const LogInfo& info, const ArchiveUse& archive,
    const DownloadProgressFn& progress, const KeepGoingFn& keepGoing, LogImage* image, FetchReport* report);

// After the files were written: the download is noted in the log's archive
// (when, the files), and its lock let go. Failures go into report->archiveError.
void noteArchivedDownload(const ArchiveUse& archive, const std::vector<std::string>& files, FetchReport* report);
