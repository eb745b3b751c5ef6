#pragma once
// GPX 1.1 output of decoded log points. Call order for one file:
// openGpxFile, writeGpxHeader, tracks (beginGpxTrack, writeGpxPoint...,
// endGpxTrack), writeGpxFooter, finishOrRemoveOutputFile (output_file.h).

#include "output/log_point.h"

#include <cstdint>
#include <cstdio>
#include <string>

// One file for the whole download ("...L.gpx"), or one per track ("...T.gpx").
enum GpxFileMode {
    GPX_ONE_FILE = 0,
    GPX_FILE_PER_TRACK = 1,
};

// Creates the file named after point's time in folder: "yyyymmdd_hhmmssT.gpx"
// in per-track mode, "...L.gpx" otherwise; null, and path, as openOutputFile.
// A time shift names it after shiftedLogTime(point.time, shiftSeconds).
std::FILE* openGpxFile(const std::string& folder, const LogPoint& point, GpxFileMode mode, std::string* path = nullptr,
    std::int64_t shiftSeconds = 0);
// The file name openGpxFile uses: "20090830_133309T.gpx" (20 characters).
std::string gpxFileName(const LogPoint& point, GpxFileMode mode, std::int64_t shiftSeconds = 0);

// Each writes its lines and returns false when the stream is in error: this
// write failed, or an earlier one did. Writes are buffered, so a full card
// shows here only once the buffer goes out, and at the latest in
// finishOutputFile. A point's time may be moved by shiftSeconds (a date correction).
bool writeGpxHeader(std::FILE* file);
bool beginGpxTrack(std::FILE* file, int trackNumber);
bool writeGpxPoint(std::FILE* file, const LogPoint& point, std::int64_t shiftSeconds = 0);
bool endGpxTrack(std::FILE* file);
bool writeGpxFooter(std::FILE* file);
