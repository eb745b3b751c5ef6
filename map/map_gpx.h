#pragma once
// GPX files for hovi map --gpx: their tracks (each <trk> one track, its
// segments one after another), routes and waypoints, read with expat. Only
// what the map needs: position, elevation and time; a point without a valid
// position is left out.

#include "output/map_content.h"

#include <string>

enum MapGpxResult {
    MAP_GPX_OK,
    MAP_GPX_UNREADABLE,  // the file could not be opened or read
    MAP_GPX_NOT_GPX,     // not well-formed XML, or no <gpx> root
};

// Adds the tracks and waypoints of the GPX text to content; *problem says
// what is wrong (with the line) when it is not GPX.
MapGpxResult addGpxTextToMap(const std::string& text, MapContent* content, std::string* problem);

// The same for the file at path.
MapGpxResult addGpxFileToMap(const std::string& path, MapContent* content, std::string* problem);

// An ISO 8601 time as GPX writes it ("2026-12-10T09:00:00Z", with a fraction
// or an offset such as "+01:00") as UTC seconds; false when it is none.
bool gpxTimeUtc(const std::string& text, std::int64_t* utc);
