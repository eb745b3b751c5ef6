#pragma once
// Which GPX file each decoded record goes into: one file for the whole
// download, or a new file at every track start. A file is named after its
// first point; a track begins at a record flagged as a track start and at the
// download's first record.

#include "output/gpx_writer.h"
#include "output/log_point.h"

#include <cstdio>

// The GPX side of one download: the open file, if any, and the tracks begun.
struct GpxTarget {
    GpxFileMode mode;
    std::FILE* file;
    int trackCount;
    int recordCount;
};

GpxTarget makeGpxTarget(GpxFileMode mode);

// Writes the whole records of length bytes. False when, in one-file mode, the
// file could not be created: the download then takes no more records (in
// per-track mode a track whose file cannot be created is skipped). Bytes past
// the last whole record did not arrive as a record and are left out.
bool writeGpxRecords(GpxTarget* target, const unsigned char* records, int length);

// Ends the open file's track and document and closes it. False when no file
// was ever open (nothing was written).
bool finishGpxTarget(GpxTarget* target);
