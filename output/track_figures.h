#pragma once
// What each track of a log was: when, how long, how far, how fast, its
// marked points and the area it covers, worked out from its points.
//
// A lone bad fix (a point far off the track that the next point comes back
// from) would add its detour to the distance and give a speed no one went.
// So a point is left out of distance, speed and box when both hops through
// it are faster than BAD_FIX_MIN_SPEED and more than BAD_FIX_DETOUR times as
// fast as going straight from the point before it to the point after it;
// an end point when its one hop is that fast and that much faster than the
// next hop. A real turn at that speed within two points is not possible, so
// a true track loses nothing.
//
// A run of bad fixes (a receiver logs blank or zero positions until its first
// fix) has no good neighbour on one side, so before that every hop faster
// than BAD_FIX_IMPOSSIBLE_SPEED cuts the track into pieces: the largest piece
// stands, and of the others a point counts only when it can be reached from
// the last point that counts. Receivers give no fix above 1,000 knots, so no
// true hop is that fast.
//
// The box of a track across the 180th meridian wraps: west is then greater
// than east.

#include "output/log_point.h"

#include <cstdint>
#include <span>
#include <vector>

constexpr double BAD_FIX_MIN_SPEED = 10.0;  // m/s, 36 km/h
constexpr double BAD_FIX_DETOUR = 3.0;
constexpr double BAD_FIX_IMPOSSIBLE_SPEED = 515.0;  // m/s, 1,000 knots

// A point of a track as the figures need it: its corrected UTC time.
struct TrackPoint {
    std::int64_t utcSeconds;
    std::int32_t latitude;   // 1e-7 degree
    std::int32_t longitude;  // 1e-7 degree
    bool marked;
};

struct TrackFigures {
    int firstRecord = 0;           // index of its first record in the log
    int points = 0;
    std::int64_t startUtc = 0;     // first and last point
    std::int64_t endUtc = 0;
    double distanceMetres = 0;     // along the kept points
    double maxSpeedMetresPerSecond = 0;  // the fastest hop between kept points with time between them
    int marked = 0;                // marked points (all of them)
    int badFixes = 0;              // points left out as bad fixes
    // Box of the kept points, 1e-7 degree; west > east when it crosses the 180th meridian.
    std::int32_t south = 0, west = 0, north = 0, east = 0;

    std::int64_t durationSeconds() const { return endUtc - startUtc; }
};

// Great-circle distance in metres between two points given in 1e-7 degree.
double surfaceDistanceMetres(std::int32_t lat1, std::int32_t lon1, std::int32_t lat2, std::int32_t lon2);

// The figures of one track's points (at least one), in log order.
TrackFigures figuresOfTrack(std::span<const TrackPoint> points);

// The figures of every track in the whole records of length bytes (a track
// begins at a track start flag and at the first record); shiftSeconds, when
// given, one date shift per record as the files have it.
std::vector<TrackFigures> trackFiguresOfRecords(const unsigned char* records, int length,
    const std::int64_t* shiftSeconds = nullptr);
