#pragma once
// What a map page shows: the tracks of a log with every point (for the
// figures and profiles), the marked places and the photos that were asked
// for. Built from log records as the GPX files have them (dates corrected).

#include "output/track_figures.h"

#include <cstdint>
#include <string>
#include <vector>

struct MapPoint {
    std::int64_t utcSeconds;
    std::int32_t latitude;   // 1e-7 degree
    std::int32_t longitude;  // 1e-7 degree
    std::int16_t altitude;   // metres
};

struct MapTrack {
    TrackFigures figures;
    std::vector<MapPoint> points;  // every point, in log order
};

// A marked place: a point recorded with the logger's button.
struct MapWaypoint {
    std::int64_t utcSeconds;
    std::int32_t latitude;
    std::int32_t longitude;
};

struct MapPhoto {
    std::string name;            // the file's name, as the page shows it
    std::string path;            // where it is, for the page to open it
    bool hasPosition = false;    // only these are drawn
    std::int32_t latitude = 0;   // 1e-7 degree
    std::int32_t longitude = 0;
    std::string thumbnailType;   // "image/jpeg"; empty: no preview
    std::string thumbnail;       // the Exif thumbnail's bytes
};

struct MapContent {
    std::string title;  // what is shown: a log's name, "the last 30 days", ...
    std::vector<MapTrack> tracks;
    std::vector<MapWaypoint> waypoints;
    std::vector<MapPhoto> photos;
};

// The tracks and marked places of the first count whole records; a track
// begins at a track start flag and at the first record. shiftSeconds, when
// given, one date shift per record (weekFixForRecords).
void addRecordsToMap(const unsigned char* records, int count, const std::int64_t* shiftSeconds,
    MapContent* content);
