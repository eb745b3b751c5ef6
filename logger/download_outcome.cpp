/*
 * Turns what the protocol steps and the file writer returned into line and files outcomes, then
 * folds one of each into a single DownloadEnding. The functions keep no state, so the same
 * arguments give the same ending. Where several things went wrong at once, the order of the checks
 * in downloadEndingOf decides which one is named.
 */
#include "logger/download_outcome.h"

LineOutcome lineOutcomeOf(LogResult result)
{
    switch (result) {
    case LOG_OK: return LineOutcome::OK;
    case LOG_TIMEOUT: return LineOutcome::TIMEOUT;
    case LOG_BAD_CHECKSUM: return LineOutcome::BAD_CHECKSUM;
    case LOG_LINE_LOST: return LineOutcome::LOST;
    default: return LineOutcome::FAILED;
    }
}

FilesOutcome filesOutcomeOf(GpxWriteResult result)
{
    switch (result) {
    case GPX_WRITTEN: return FilesOutcome::WRITTEN;
    case GPX_NO_RECORDS: return FilesOutcome::NO_RECORDS;
    case GPX_NOT_CREATED: return FilesOutcome::NOT_CREATED;
    case GPX_WRITE_FAILED: return FilesOutcome::WRITE_FAILED;
    case GPX_NAME_TAKEN: return FilesOutcome::NAME_TAKEN;
    }
    // Reached only by a value outside the cases above; it counts as no file made.
    return FilesOutcome::NOT_CREATED;
}

// Any other result counts as a refusal, LOG_BAD_CHECKSUM included.
LineOutcome loginOutcomeOf(LogResult result)
{
    switch (result) {
    case LOG_OK: return LineOutcome::OK;
    case LOG_TIMEOUT: return LineOutcome::LOGIN_TIMEOUT;
    case LOG_LINE_LOST: return LineOutcome::LOGIN_LOST;
    default: return LineOutcome::LOGIN_REFUSED;
    }
}

namespace {

// WRITE_FAILED and NAME_TAKEN are not among these: downloadEndingOf answers the first before it
// asks here and the second after.
bool noFile(FilesOutcome files)
{
    return files == FilesOutcome::NO_RECORDS || files == FilesOutcome::NOT_CREATED
        || files == FilesOutcome::FOLDER_REFUSED;
}

// The end of a line that failed after the pointers came.
DownloadEnd blocksEnd(LineOutcome line)
{
    switch (line) {
    case LineOutcome::TIMEOUT: return DownloadEnd::TIMEOUT;
    case LineOutcome::LOST: return DownloadEnd::LOST;
    case LineOutcome::BAD_CHECKSUM: return DownloadEnd::BAD_CHECKSUM;
    default: return DownloadEnd::BLOCKS_FAILED;
    }
}

} // namespace

DownloadEnding downloadEndingOf(LineOutcome line, FilesOutcome files, int pointsDownloaded, bool nameSkipped)
{
    switch (line) {
    case LineOutcome::STOPPED: return { DownloadEnd::STOPPED };
    case LineOutcome::LOGIN_REFUSED: return { DownloadEnd::LOGIN_REFUSED };
    case LineOutcome::LOGIN_TIMEOUT: return { DownloadEnd::LOGIN_TIMEOUT };
    case LineOutcome::LOGIN_LOST: return { DownloadEnd::LOGIN_LOST };
    case LineOutcome::ARCHIVE_BUSY: return { DownloadEnd::ARCHIVE_BUSY };
    default: break;
    }
    // The files step runs once the pointers came; without it the line ended
    // while they were asked.
    if (files == FilesOutcome::NOT_RUN)
        return { line == LineOutcome::LOST ? DownloadEnd::POINTERS_LOST : DownloadEnd::POINTERS_FAILED };
    // A failed write outranks a failed line: LOST with WRITE_FAILED ends as FILE_WRITE.
    if (files == FilesOutcome::WRITE_FAILED)
        return { DownloadEnd::FILE_WRITE };
    // An empty logger is a normal ending, not a folder that took no file.
    if (files == FilesOutcome::NO_RECORDS && line == LineOutcome::OK && pointsDownloaded == 0)
        return { DownloadEnd::NO_POINTS };
    if (noFile(files)) {
        if (line == LineOutcome::OK || pointsDownloaded > 0)
            return { DownloadEnd::FILE_OPEN };
        // TIMEOUT with 0 points ends here and carries TIMEOUT along; with 300 points it is
        // FILE_OPEN, since there was something to write.
        return { DownloadEnd::NOTHING_CAME, line };
    }
    if (line != LineOutcome::OK)
        return { blocksEnd(line) };
    // Tested after the line, so BAD_CHECKSUM with NAME_TAKEN ends as BAD_CHECKSUM.
    if (files == FilesOutcome::NAME_TAKEN)
        return { DownloadEnd::FILE_OPEN };
    return { nameSkipped ? DownloadEnd::TRACK_LEFT_OUT : DownloadEnd::OK };
}
