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
    LOGIN_REFUSED,  // the logger did not answer the login with "@AL,LoginOK"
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

// The files' outcome for what writing them gave.
FilesOutcome filesOutcomeOf(GpxWriteResult result);
