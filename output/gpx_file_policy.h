#pragma once
// Which GPX file each decoded record goes into: one file for the whole
// download, or a new file at every track start. A file is named after its
// first point; a track begins at a record flagged as a track start and at the
// download's first record. A file is listed as written only once it is whole
// on the device; a file whose writing failed is removed.

#include "output/gpx_writer.h"
#include "output/log_point.h"
#include "output/output_file.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum GpxWriteResult {
    GPX_WRITTEN,       // everything so far is written (or, at the end, on the device)
    GPX_NOT_CREATED,   // one-file mode: the file could not be created; at the end: no file at all
    GPX_WRITE_FAILED,  // a write, flush, fsync or close failed; that file is removed
};

// The GPX side of one download.
struct GpxTarget {
    GpxFileMode mode;
    std::FILE* file;                  // the open file, if any
    char path[OUTPUT_PATH_SIZE];      // where the open file was created
    int trackCount;                   // tracks begun
    int recordCount;                  // records taken
    int skippedTracks;                // per-track mode: tracks whose file could not be created
    bool writeFailed;                 // once set, no further file is opened
    std::vector<std::string> files;   // files completed and closed without error
};

GpxTarget makeGpxTarget(GpxFileMode mode);

// Whether the recordNumber-th record of a download (counting from 1) begins a track.
bool beginsTrack(const LogPoint& point, int recordNumber);

// Writes the whole records of length bytes. GPX_NOT_CREATED when, in one-file
// mode, the file could not be created (in per-track mode such a track is
// skipped); GPX_WRITE_FAILED when a write failed. On either the download takes
// no more records. Bytes past the last whole record did not arrive as a
// record and are left out. shiftSeconds, when given, holds one time shift
// per whole record (a date correction; file names follow it too).
GpxWriteResult writeGpxRecords(GpxTarget* target, const unsigned char* records, int length,
    const std::int64_t* shiftSeconds = nullptr);

// Ends the open file's track and document, flushes, syncs and closes it.
// GPX_WRITTEN when it is whole on the device; GPX_WRITE_FAILED when that or an
// earlier write failed; GPX_NOT_CREATED when no file was open at the end.
GpxWriteResult finishGpxTarget(GpxTarget* target);

// Closes and removes the file in the making, if any: a download that was
// stopped leaves no cut file. Files already finished stay.
void abandonGpxTarget(GpxTarget* target);
