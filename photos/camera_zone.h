#pragma once
// The time zone a camera's clock was on, which its DateTimeOriginal does not
// say: a fixed offset, a named zone (summer time per date), or the
// computer's zone as it was on the photo's date.

#include "photos/photo_time.h"

#include <span>
#include <string>
#include <vector>

enum ZoneKind {
    ZONE_COMPUTER,  // TZ, else /etc/localtime
    ZONE_OFFSET,    // offsetMinutes all year
    ZONE_NAMED,     // an IANA name such as Europe/Berlin
};

struct CameraZone {
    ZoneKind kind = ZONE_COMPUTER;
    int offsetMinutes = 0;
    std::string name;
};

// "+02:00" (a fixed offset) or an IANA name found in the zone database
// ($TZDIR, else /usr/share/zoneinfo). False for anything else: the C library
// would quietly take an unknown name as UTC.
bool parseCameraZone(const std::string& text, CameraZone* zone);

// The zone's UTC offset (east positive) at each wall time, as the zone's rules
// had it on that date. A wall time that summer time skips or repeats gets the
// offset the C library's mktime picks.
std::vector<int> zoneOffsetsAt(const CameraZone& zone, std::span<const WallTime> times);

// "Europe/Berlin", "+02:00", "the computer's zone".
std::string zoneText(const CameraZone& zone);
