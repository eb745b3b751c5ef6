#pragma once
// The standard GPS tags of a position, as the texts exiv2 takes for each
// key: Exif for a photo, XMP for a sidecar. Rationals carry enough digits
// for 1e-7 degree.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct GpsFix {
    double latitude = 0;
    double longitude = 0;
    double elevation = 0;
    bool hasElevation = false;
    std::int64_t utcMillis = 0;  // when the photo was taken, UTC
};

using TagValues = std::vector<std::pair<std::string, std::string>>;

// Exif.GPSInfo.*: version 2.3.0.0, latitude and longitude with their refs
// (degrees, minutes, seconds as rationals), altitude with its ref, time and
// date stamp in UTC, map datum WGS-84.
TagValues exifGpsValues(const GpsFix& fix);

// Xmp.exif.*: the same for a sidecar ("48,7.52345678N").
TagValues xmpGpsValues(const GpsFix& fix);

// Whether a key belongs to a position: what --overwrite clears first.
bool isExifGpsKey(const std::string& key);
