#pragma once
// Which GPX file each decoded record goes into: one file for the whole
// download, a new file at every track start, or a new file at a track start
// on another local day than the open file's. A file is named after its
// first point; a track begins at a record flagged as a track start and at the
// download's first record. With waypoints, a file's marked points come first
// as waypoints, so the records of a call must hold whole files. Every file is written under a temporary name and
// given its own only once whole (part_file.h); a file standing under that name
// already is kept when it holds the same points, replaced when it is an
// earlier copy of them, and never touched otherwise (gpx_file_compare.h):
// then the points go under the first free name beside it ("NAME-2.gpx",
// "NAME-3.gpx", ...; one that holds them or an earlier copy of them counts as
// free), so that a clash of names costs no point. A file whose writing
// failed is removed.

#include "output/gpx_writer.h"
#include "output/local_calendar.h"
#include "output/log_point.h"
#include "output/part_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum GpxWriteResult {
    GPX_WRITTEN,       // everything so far is written (or, at the end, on the device)
    GPX_NOT_CREATED,   // no file could be created (the folder refused it)
    GPX_WRITE_FAILED,  // a write, flush, fsync, close or rename failed; that file is removed
    GPX_NAME_TAKEN,    // at the end: the last file's name and every free name beside it hold other files
    GPX_NO_RECORDS,    // at the end: there was no whole record to write, so no file
};

// What a download did to a file that now holds its points.
enum GpxFileOutcome {
    GPX_FILE_NEW,        // created
    GPX_FILE_UPDATED,    // an earlier copy replaced
    GPX_FILE_UNCHANGED,  // it held these very points already
};

struct GpxFileResult {
    std::string path;
    GpxFileOutcome outcome;
    std::string nameTaken = {};  // the file that holds the name it was made for, when path is a name beside it

    bool operator==(const GpxFileResult&) const = default;
};

// Why a file name's points were not written when other files hold it and every name beside it.
constexpr char GPX_OTHER_FILE_REASON[] = "files that hold other tracks stand under that name and every name beside it";

// The names tried for a file's points: its own, then NAME-2.gpx up to this.
constexpr int GPX_FREE_NAME_TRIES = 99;

// path with "-n" before its ".gpx" (n from 2): the n-th name tried for a file.
std::string gpxNameBeside(const std::string& path, int n);

// Why a file name's points were not written.
enum GpxSkipCause {
    GPX_SKIP_NOT_CREATED,  // no file could be created there
    GPX_SKIP_OTHER_FILE,   // another file holds the name (GPX_OTHER_FILE_REASON)
};

// A file name whose points were not written, and why (reason for the user).
struct SkippedGpxFile {
    std::string path;
    std::string reason;
    GpxSkipCause cause = GPX_SKIP_NOT_CREATED;

    bool operator==(const SkippedGpxFile&) const = default;
};

// Where a track's points went: the file begun for it (counting from 1; 0
// none) and its points' places in that file, from 0.
struct GpxTrackPlace {
    int fileSerial = 0;
    int firstPoint = 0;
    int lastPoint = -1;
};

// The GPX side of one download.
struct GpxTarget {
    GpxFileMode mode;
    bool waypoints = false;             // marked points also as waypoints (GpxLayout)
    std::string folder;                 // the output folder ("" is the working folder)
    PartFile part;                      // the file in the making, while open
    bool open = false;                  // a file is in the making
    int trackCount = 0;                 // tracks begun
    int recordCount = 0;                // records taken
    int skippedTracks = 0;              // per-track and per-day mode: tracks whose file could not be made or kept
    int fileTracks = 0;                 // tracks begun since the last file was begun (made or not)
    std::optional<LocalDateTime> fileDay;  // per-day mode: the local day of the last file begun
    bool writeFailed = false;           // once set, no further file is opened
    std::vector<GpxFileResult> files;   // files that now hold the download, in order
    std::vector<int> fileSerials;       // of each of files: the how-manyth file begun it is
    std::vector<int> standingPoints;    // of each of files: its first points that a file held already (the
                                        // one it replaced, or the one whose name it was made for)
    std::vector<GpxTrackPlace> tracks;  // of each track begun
    int filesBegun = 0;
    int filePoints = 0;                 // points written into the file in the making
    std::vector<SkippedGpxFile> skipped;
    std::string failure;                // the last file failure: the file and the cause
    int failureError = 0;               // its errno (0: no system call failed)
};

GpxTarget makeGpxTarget(const GpxLayout& layout, const std::string& folder);

// Whether the recordNumber-th record of a download (counting from 1) begins a track.
bool beginsTrack(const LogPoint& point, int recordNumber);

// Whether a track whose first point is at utcSeconds begins a new file, the
// last file begun being of local day fileDay (none: no file yet): always per
// track, on another local day per day, only the first in one file.
bool trackBeginsFile(GpxFileMode mode, std::int64_t utcSeconds, const std::optional<LocalDateTime>& fileDay);

// Removes, in every folder files may go into, the temporary GPX files that
// their writer left behind (crashed, killed); never one still being written.
void removeAbandonedGpxParts(const std::string& folder);

// Writes the whole records of length bytes. GPX_NOT_CREATED when, in one-file
// mode, the file could not be created (in the other modes that file's tracks
// are skipped); GPX_WRITE_FAILED when a write failed. On either the download takes
// no more records. Bytes past the last whole record did not arrive as a
// record and are left out. shiftSeconds, when given, holds one time shift
// per whole record (a date correction; file names follow it too).
GpxWriteResult writeGpxRecords(GpxTarget* target, const unsigned char* records, int length,
    const std::int64_t* shiftSeconds = nullptr);

// Ends the open file's track and document, flushes, syncs and gives it its
// name. GPX_WRITTEN when it now holds the download on the device (new,
// updated or unchanged); GPX_WRITE_FAILED when that or an earlier write
// failed; GPX_NAME_TAKEN when its name holds another file; GPX_NOT_CREATED
// when no file was open at the end.
GpxWriteResult finishGpxTarget(GpxTarget* target);

// Removes the file in the making, if any: a download that was stopped leaves
// no cut file. Files already finished stay.
void abandonGpxTarget(GpxTarget* target);

// Whether track (counting from 0) has a point no file held before: its file
// is new, or updated, and the point was not in the earlier copy nor in the
// file whose name it was made for.
bool gpxTrackIsNew(const GpxTarget& target, int track);

// "new", "updated", "unchanged".
const char* gpxFileOutcomeWord(GpxFileOutcome outcome);
