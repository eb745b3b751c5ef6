#pragma once
// The timed track points of a GPX file (1.1 or 1.0, from any program), one
// track per track segment. The file is untrusted: libxml2 reads it as a
// stream of elements without the network, without a DTD's entities (a
// reference to one fails the file), within its default size limits.

#include "photos/geo_track.h"

#include <string>
#include <vector>

enum GpxReadResult {
    GPX_READ_OK,
    GPX_READ_FAILED,   // the file could not be opened or read
    GPX_READ_INVALID,  // not well-formed XML, or not a GPX document
};

struct GpxTracks {
    std::vector<GeoTrack> tracks;  // segments with at least one timed point
    int untimedPoints = 0;         // track points left out for want of a time, or a readable position
    std::string error;             // for GPX_READ_INVALID: what the parser said
};

GpxReadResult readGpxTracks(const std::string& path, GpxTracks* result);
// The same from a document in memory (path only names it in errors).
GpxReadResult readGpxTracksFromMemory(const std::string& text, GpxTracks* result);
