#pragma once
// A wrong time zone does not fail: it puts every photo where one was hours
// earlier or later, or outside every track. So when most photos fall outside
// the tracks, the camera zones at whole and half hours are tried, and the
// one that puts the most photos inside is named.

#include "photos/track_match.h"

#include <cstdint>
#include <span>

// The camera zones tried: UTC-12:00 to UTC+14:00 in half hours.
constexpr int ZONE_SEARCH_FIRST_MINUTES = -12 * 60;
constexpr int ZONE_SEARCH_LAST_MINUTES = 14 * 60;
constexpr int ZONE_SEARCH_STEP_MINUTES = 30;

// A photo whose zone was not in the photo: its wall time (read as UTC) and
// the offset it was given.
struct ZoneGuess {
    std::int64_t wallMillis = 0;
    int offsetMinutes = 0;
};

struct ZoneSearch {
    int photos = 0;             // photos searched
    int insideAsGiven = 0;      // inside the tracks with the offsets given
    int bestOffsetMinutes = 0;  // the camera zone that puts the most inside
    int insideAtBest = 0;
    // Most photos fall outside as given, most fall inside at the best zone:
    // the zone given is taken to be wrong.
    bool shiftFound = false;
};

// clockMillis (GPS time minus camera time) is added to every photo's time.
// Among zones that put as many photos inside, a whole hour wins over a half,
// then the one nearest the first photo's given offset.
ZoneSearch searchCameraZone(const TrackIndex& index, std::span<const ZoneGuess> photos, std::int64_t clockMillis,
    std::int64_t maxGapMillis);
