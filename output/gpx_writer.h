#pragma once
// GPX 1.1 output of decoded log points into an open stream, in this order:
// writeGpxHeader, waypoints (writeGpxWaypoint...), tracks (beginGpxTrack, writeGpxPoint..., endGpxTrack),
// writeGpxFooter. Which files they go into is gpx_file_policy.h's job.

#include "output/log_point.h"

#include <cstdint>
#include <cstdio>
#include <string>

// One file for the whole download ("...L.gpx"), one per track ("...T.gpx"),
// or one per day of the computer's local time zone ("...D.gpx"), a track
// kept whole in the day it began.
enum GpxFileMode {
    GPX_ONE_FILE = 0,
    GPX_FILE_PER_TRACK = 1,
    GPX_FILE_PER_DAY = 2,
};

// How a download's points are laid out in files.
struct GpxLayout {
    GpxFileMode mode = GPX_ONE_FILE;
    // Marked points also as <wpt> elements before the tracks of their file,
    // so that maps and photo tools show them as places; off, the files are
    // exactly as without the option.
    bool waypoints = false;
};

// The name of the file whose first point is point: "yyyymmdd_hhmmssT.gpx"
// (20 characters) in per-track mode, "...D.gpx" per day, "...L.gpx"
// otherwise; the time is the point's UTC time in every mode. A time shift
// names it after shiftedLogTime(point.time, shiftSeconds).
std::string gpxFileName(const LogPoint& point, GpxFileMode mode, std::int64_t shiftSeconds = 0);

// Each writes its lines and returns false when the stream is in error: this
// write failed, or an earlier one did. Writes are buffered, so a full card
// shows here only once the buffer goes out, and at the latest in
// finishStream. A point's time may be moved by shiftSeconds (a date correction).
bool writeGpxHeader(std::FILE* file);
// A marked point as the waypoint "WPT number" (waypoints precede the tracks).
bool writeGpxWaypoint(std::FILE* file, const LogPoint& point, int number, std::int64_t shiftSeconds = 0);
bool beginGpxTrack(std::FILE* file, int trackNumber);
bool writeGpxPoint(std::FILE* file, const LogPoint& point, std::int64_t shiftSeconds = 0);
bool endGpxTrack(std::FILE* file);
bool writeGpxFooter(std::FILE* file);
