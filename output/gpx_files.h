#pragma once
// The GPX files of a log's records, written in one go: the second step of a
// download (after its blocks are in) and all of an export from the archive.
// The file rules are those of gpx_file_policy.h.

#include "output/gpx_file_policy.h"
#include "output/track_figures.h"
#include "output/week_rollover.h"

// What writing the files of a log did.
struct GpxFilesReport {
    std::vector<GpxFileResult> files;     // files that now hold the records, in order
    std::vector<SkippedGpxFile> skipped;  // names whose records were not written, and why
    std::string failure;                  // the last file failure: the file and the cause
    int failureError = 0;                 // its errno (0: no system call failed)
    int recordsWritten = 0;               // records taken into files
    int trackCount = 0;                   // tracks begun
    int skippedTracks = 0;                // per-track and per-day mode: tracks whose file could not be made or kept
    WeekFixSummary weekFix;               // what the date correction found and did
    std::vector<int> newTracks;           // tracks (from 0) with a point no file held before
};

// The date correction of the first count whole records as policy says.
WeekFix weekFixForRecords(const unsigned char* records, int count, const WeekFixPolicy& policy);

// The figures of every track of the first count whole records, dates
// corrected as policy says: the tracks as the files have them.
std::vector<TrackFigures> gpxTrackFigures(const unsigned char* records, int count, const WeekFixPolicy& policy);

// How much of the records to write.
enum GpxRecordsTaken {
    GPX_ALL_RECORDS,   // everything (a whole log, or what a broken download got)
    GPX_WHOLE_TRACKS,  // a stopped download: per track or per day the tracks before the last one begun, one-file mode nothing
};

// Writes the whole records of length bytes into GPX files in folder ("" the
// working folder), their dates corrected as policy says. GPX_WRITTEN when
// every file now holds its records on the device (new, updated or
// unchanged); GPX_NO_RECORDS when there was no whole record to write;
// otherwise as finishGpxTarget. Temporary files that an earlier
// writer left behind there are removed first.
GpxWriteResult writeGpxFiles(const unsigned char* records, int length, const GpxLayout& layout,
    const std::string& folder, const WeekFixPolicy& policy, GpxRecordsTaken taken, GpxFilesReport* report);

// The same without waypoints.
inline GpxWriteResult writeGpxFiles(const unsigned char* records, int length, GpxFileMode mode,
    const std::string& folder, const WeekFixPolicy& policy, GpxRecordsTaken taken, GpxFilesReport* report)
{
    return writeGpxFiles(records, length, GpxLayout { mode, false }, folder, policy, taken, report);
}
