/*
 * Sorts archive results into usable and unusable, and builds a warning line from a cause phrase,
 * the path and the errno text.
 */
#include "logger/archive_status.h"

#include <cstring>

bool archiveUsable(const ArchiveStatus& status)
{
    return status.result == ARCHIVE_OK || status.result == ARCHIVE_DAMAGED
        || status.result == ARCHIVE_RECORD_BROKEN;
}

std::string archiveStatusText(const ArchiveStatus& status)
{
    // Stays empty for a value outside the cases, as the switch has no default; the text is then
    // the path and any errno cause.
    std::string what;
    switch (status.result) {
    case ARCHIVE_OK: return "archive OK";
    case ARCHIVE_NOT_FOUND: what = "no archived log at "; break;
    case ARCHIVE_DAMAGED: what = "damaged blocks left out of "; break;
    case ARCHIVE_RECORD_BROKEN: what = "unreadable archive record "; break;
    case ARCHIVE_FOLDER_FAILED: what = "cannot create or read the archive folder "; break;
    case ARCHIVE_WRITE_FAILED: what = "cannot write "; break;
    case ARCHIVE_READ_FAILED: what = "cannot read "; break;
    case ARCHIVE_BLOCK_REFUSED: what = "block refused by "; break;
    case ARCHIVE_BUSY: what = "another download holds "; break;
    }
    std::string text = what + status.path;
    // Without this test strerror(0) would end the line with a cause that is none.
    if (status.error != 0)
        text += std::string(": ") + std::strerror(status.error);
    return text;
}
