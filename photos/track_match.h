#pragma once
// Where one was at a moment, from tracks: on the line between the two points
// of one track around it, as the common geotagging tools do it.

#include "photos/geo_track.h"

#include <cstdint>
#include <vector>

constexpr std::int64_t DEFAULT_MAX_GAP_MILLIS = 1800 * 1000;

// The tracks, sorted, with the span each one covers, for many look-ups.
struct TrackIndex {
    std::vector<GeoTrack> tracks;          // each in time order, none empty, ordered by first point
    std::vector<std::int64_t> firstTimes;  // of each track's first point
    std::vector<std::int64_t> lastSoFar;   // the latest last point of tracks[0..i]
};

TrackIndex makeTrackIndex(std::vector<GeoTrack> tracks);

struct Placement {
    double latitude = 0;
    double longitude = 0;
    double elevation = 0;
    bool hasElevation = false;
    std::int64_t millisFromPoint = 0;  // to the nearest track point
};

// The position at utcMillis: between two points of one track no more than
// maxGapMillis apart, at the share of the way their times give (latitude,
// longitude, elevation linear); within maxGapMillis before a track's first
// or after its last point, that point. Where tracks overlap, the one with a
// point nearest in time counts. False when no track covers the moment.
bool placeAt(const TrackIndex& index, std::int64_t utcMillis, std::int64_t maxGapMillis, Placement* placement);

// The same without the position: whether a track covers the moment.
bool coveredAt(const TrackIndex& index, std::int64_t utcMillis, std::int64_t maxGapMillis);
