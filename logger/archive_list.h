#pragma once
// The archived logs of a folder, for a listing (hovi logs).

#include "logger/archive_status.h"
#include "logger/log_archive.h"

#include <cstdint>
#include <string>
#include <vector>

struct ArchivedLogSummary {
    std::string name;
    ArchiveStatus opened;     // how the open went (ARCHIVE_DAMAGED, ARCHIVE_RECORD_BROKEN, ...)
    // Of the log as of the last download, as stored from its oldest byte on
    // (also those the logger's ring has overwritten since; archivedLogBytes):
    std::string firstRecordTime, lastRecordTime;  // raw, "YYYY-MM-DDTHH:MM:SSZ"; empty: none
    int points = 0;           // whole records stored
    int tracks = 0;           // tracks they begin
    std::int64_t logBytes = 0;     // bytes of the log: those before the logger's readStart, then readStart to writePos
    std::int64_t storedBytes = 0;  // of those, stored and verified
    int blocksStored = 0;     // verified blocks of the log
    int blocksMissing = 0;    // blocks still to fetch for the whole log (damaged ones included)
    std::string hardware, software, log;  // version texts
    std::int64_t lastDownloadUtc = 0;     // host UTC of the last download; 0: none recorded
    std::int64_t lastDownloadNs = 0;      // the same in nanoseconds, for the order (whole seconds from older archives)

    bool complete() const { return opened.result == ARCHIVE_OK && blocksMissing == 0; }
    bool operator==(const ArchivedLogSummary&) const = default;
};

// The summary of an opened archive; opened is what openLogArchive gave.
ArchivedLogSummary summarizeLogArchive(const LogArchive& archive, const ArchiveStatus& opened);

// Every archive in folder, opened and checked, newest first: by the last
// download, then by name (names begin with the first record's time), descending.
// Empty when the folder is missing or holds none.
std::vector<ArchivedLogSummary> listLogArchives(const std::string& folder);
