#pragma once
// The text of one GPX track point, formatted by hand: a download writes
// hundreds of thousands of points, and printf with "%.7f" under a
// per-call locale switch is several times slower. The bytes are those of
// "<trkpt lat=\"%.7f\" lon=\"%.7f\">\n<ele>%d</ele>\n<time>...</time>\n"
// [<name>WPT</name>\n] "</trkpt>\n" in the "C" locale; a waypoint's the
// same inside "<wpt ...>" with "<name>WPT n</name>\n" and "</wpt>\n".

#include "output/log_point.h"

#include <cstdint>

// Enough for the longest point: waypoint, both coordinates at INT32_MIN, and
// a shifted year of up to eleven characters.
constexpr int GPX_POINT_TEXT_SIZE = 160;

// Formats point into buffer (GPX_POINT_TEXT_SIZE bytes, not zero-terminated);
// returns the number of bytes. The time is that of shiftedLogTime(point.time,
// shiftSeconds): with no shift the stored fields as they are.
int formatGpxPoint(const LogPoint& point, char* buffer, std::int64_t shiftSeconds = 0);

// Formats a marked point as the waypoint numbered number ("<wpt lat=...>",
// its ele and time as formatGpxPoint's, "<name>WPT 3</name>", "</wpt>") into
// buffer (GPX_POINT_TEXT_SIZE bytes); returns the number of bytes.
int formatGpxWaypoint(const LogPoint& point, int number, char* buffer, std::int64_t shiftSeconds = 0);
