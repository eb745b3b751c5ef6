#pragma once
// GPX 1.1 output of decoded log points into an open stream, in this order:
// writeGpxHeader, tracks (beginGpxTrack, writeGpxPoint..., endGpxTrack),
// writeGpxFooter. Which files they go into is gpx_file_policy.h's job.

#include "output/log_point.h"

#include <cstdint>
#include <cstdio>
#include <string>

// One file for the whole download ("...L.gpx"), or one per track ("...T.gpx").
enum GpxFileMode {
    GPX_ONE_FILE = 0,
    GPX_FILE_PER_TRACK = 1,
};

// The name of the file whose first point is point: "yyyymmdd_hhmmssT.gpx"
// (20 characters) in per-track mode, "...L.gpx" otherwise. A time shift names
// it after shiftedLogTime(point.time, shiftSeconds).
std::string gpxFileName(const LogPoint& point, GpxFileMode mode, std::int64_t shiftSeconds = 0);

// Each writes its lines and returns false when the stream is in error: this
// write failed, or an earlier one did. Writes are buffered, so a full card
// shows here only once the buffer goes out, and at the latest in
// finishStream. A point's time may be moved by shiftSeconds (a date correction).
bool writeGpxHeader(std::FILE* file);
bool beginGpxTrack(std::FILE* file, int trackNumber);
bool writeGpxPoint(std::FILE* file, const LogPoint& point, std::int64_t shiftSeconds = 0);
bool endGpxTrack(std::FILE* file);
bool writeGpxFooter(std::FILE* file);
