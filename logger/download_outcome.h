#pragma once
// How each step of a download ended: the line's (the logger's side) and the
// files' (the folder's side), each in its own terms. The front ends say
// what a pair means to their user.

#include "logger/command_channel.h"
#include "output/gpx_file_policy.h"

// How the line ended.
enum class LineOutcome {
    OK,             // every block came
    TIMEOUT,        // a reply or block stopped short, and the error budget was used up
    BAD_CHECKSUM,   // blocks kept failing their checksum
    LOGIN_REFUSED,  // the logger answered the login with another line than "@AL,LoginOK"
    LOGIN_TIMEOUT,  // the login's answer did not come
    LOGIN_LOST,     // the line went during the login
    FAILED,         // unusable memory pointers or block answers
    STOPPED,        // asked to stop (Ctrl-C, Exit, a signal) before the log was in
    LOST,           // the line reported it is gone (hang-up, closed link)
    ARCHIVE_BUSY,   // another download holds the log's archive: let go after the first block
};

// How the files ended; each file's own outcome (new, updated, unchanged) and
// each name skipped with its reason are in the report beside it.
enum class FilesOutcome {
    NOT_RUN,         // no files step: the line ended before the log's pointers came, or the archive was busy
    WRITTEN,         // every file holds its records on the device
    NO_RECORDS,      // no whole record came, so no file
    NOT_CREATED,     // a file could not be created
    WRITE_FAILED,    // a write failed; that file was removed
    NAME_TAKEN,      // the last file's name holds another file, left as it was
    FOLDER_REFUSED,  // one-file mode: the folder takes no file; the line was let go after its first block
};

// The line's outcome for what a protocol step or the block fetch gave.
LineOutcome lineOutcomeOf(LogResult result);
// The line's outcome for what the login gave (LOG_OK: OK).
LineOutcome loginOutcomeOf(LogResult result);

// The files' outcome for what writing them gave.
FilesOutcome filesOutcomeOf(GpxWriteResult result);

// How a download ended, in the terms both front ends tell apart. Each names
// one cause; the dialog and the command line each give every end their own
// words, and some ends the same words in one front end and different ones in
// the other.
enum class DownloadEnd {
    OK,                // every block came, every file is whole, no name skipped
    NO_POINTS,         // every block came and the logger holds no points: nothing to write, no file
    TRACK_LEFT_OUT,    // every block came and every file is whole, but a track's name held another file
    FILE_OPEN,         // the log came (or part of it) but no file, or not its last one, could be made
    FILE_WRITE,        // a write failed; that file was removed
    STOPPED,           // asked to stop
    LOGIN_REFUSED,     // the logger refused the login
    LOGIN_TIMEOUT,     // the logger did not answer the login
    LOGIN_LOST,        // the line went during the login
    POINTERS_FAILED,   // unusable memory pointers: nothing fetched
    POINTERS_LOST,     // the line went while the pointers were asked
    NOTHING_CAME,      // the line failed before the first block: no file (lineFailure says how)
    TIMEOUT,           // blocks stopped short and the budget was used up; what came is in files
    LOST,              // the line went during the blocks; what came is in files
    BAD_CHECKSUM,      // blocks kept failing their checksum; what came is in files
    BLOCKS_FAILED,     // a block's answer was unusable; what came is in files
    ARCHIVE_BUSY,      // another download holds the log's archive: nothing done
};

struct DownloadEnding {
    DownloadEnd end = DownloadEnd::BLOCKS_FAILED;
    // For NOTHING_CAME: how the line failed (TIMEOUT, LOST, BAD_CHECKSUM or FAILED).
    LineOutcome lineFailure = LineOutcome::OK;

    bool operator==(const DownloadEnding&) const = default;
};

// How a download ended from its two outcomes, the points that came and
// whether a name was skipped.
DownloadEnding downloadEndingOf(LineOutcome line, FilesOutcome files, int pointsDownloaded, bool nameSkipped);
