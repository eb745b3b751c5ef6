#pragma once
// Where a geotagging run's tracks come from: the logs of the archive (all of
// them, or those named) read as hovi export reads them, or GPX files.

#include "photos/geo_track.h"

#include <string>
#include <vector>

struct TrackSources {
    std::vector<GeoTrack> tracks;
    std::vector<std::string> used;  // the logs or files read
    long long points = 0;
    // A log or file that could not be read (its path and the cause); the run goes on without it.
    std::vector<std::pair<std::string, std::string>> problems;
};

// The logs in the archive folder (names empty: every one), dates corrected
// as their last download found (week-fix auto with the clocks kept with the log).
TrackSources archiveTracks(const std::string& folder, const std::vector<std::string>& names);

// The timed track points of GPX files.
TrackSources gpxFileTracks(const std::vector<std::string>& paths);
