#pragma once
// Tracks as geotagging needs them: timed positions, from the log archive or
// from GPX files, in pieces within which the line between two points is a
// fair guess of where one was.

#include <cstdint>
#include <vector>

struct GeoPoint {
    std::int64_t utcMillis = 0;  // since 1970-01-01 UTC
    double latitude = 0;         // degrees, WGS-84
    double longitude = 0;
    double elevation = 0;        // metres above sea level, when hasElevation
    bool hasElevation = false;
};

// One track (or GPX track segment): its points in time order.
struct GeoTrack {
    std::vector<GeoPoint> points;
};

// The tracks of count whole 16-byte log records, a track beginning at a track
// start flag and at the first record; shiftSeconds, when given, one date
// correction per record as the GPX files have it. Records whose position is
// out of range are left out.
std::vector<GeoTrack> tracksOfLogRecords(const unsigned char* records, int count,
    const std::int64_t* shiftSeconds = nullptr);

// Puts each track's points in time order (stable, so equal times keep their
// order) and drops tracks without points.
void sortTracks(std::vector<GeoTrack>* tracks);
