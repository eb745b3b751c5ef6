#pragma once
// What an operation on the log archive gave, and the file it failed on.

#include <string>

enum ArchiveResult {
    ARCHIVE_OK,
    ARCHIVE_NOT_FOUND,       // no archive of that name
    ARCHIVE_DAMAGED,         // opened; some blocks failed their length or hash and are left out
    ARCHIVE_RECORD_BROKEN,   // opened; its JSON is missing or unreadable: no block can be trusted
    ARCHIVE_FOLDER_FAILED,   // the archive folder could not be created or read
    ARCHIVE_WRITE_FAILED,    // a write, sync or rename failed; what was synced before stays
    ARCHIVE_READ_FAILED,     // a file could not be read
    ARCHIVE_BLOCK_REFUSED,   // a block out of order, of a bad length or address, or unlike the one archived
    ARCHIVE_BUSY,            // another download holds the log's lock (path: the lock file)
};

struct ArchiveStatus {
    ArchiveResult result = ARCHIVE_OK;
    std::string path;  // the file or folder that failed; empty for ARCHIVE_OK
    int error = 0;     // errno of the failed call; 0 when no system call failed

    bool operator==(const ArchiveStatus&) const = default;
};

inline const ArchiveStatus ARCHIVE_STATUS_OK {};

// Whether the archive could be used after an open: OK, DAMAGED or RECORD_BROKEN
// (the last two with fewer blocks than were stored).
bool archiveUsable(const ArchiveStatus& status);

// One line for a warning, naming the file and the cause, e.g.
// "cannot write /home/u/.local/share/hovi/logs/x.bin: No space left on device".
std::string archiveStatusText(const ArchiveStatus& status);
