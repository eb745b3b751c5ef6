#pragma once
// A geotagging run: every photo's time read, its zone worked out, the camera
// zone searched when most photos fall outside the tracks, then each photo
// placed on the tracks and tagged. The front end gives the options and
// tells the results; nothing here prints.

#include "photos/camera_zone.h"
#include "photos/photo_files.h"
#include "photos/track_match.h"
#include "photos/zone_shift.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// --clock PHOTO=TIME: a photo of a clock that showed GPS time.
struct ClockPhoto {
    std::string photo;
    std::int64_t utcMillis = 0;  // the time shown; of the day only when !hasDate
    bool hasDate = false;
};

struct GeotagOptions {
    CameraZone zone;                   // for photos without OffsetTimeOriginal
    bool zoneAuto = false;             // --tz auto: the camera zone the search finds
    std::int64_t offsetMillis = 0;     // GPS time minus camera time (--offset, or from --clock)
    std::int64_t maxGapMillis = DEFAULT_MAX_GAP_MILLIS;
    bool overwrite = false;
    bool dryRun = false;
    bool xmp = false;                  // a sidecar for every photo
    std::size_t rewriteBatch = 64;     // photos rewritten per sync (tests make it small)
};

enum GeotagOutcome {
    GEOTAG_TAGGED,
    GEOTAG_ALREADY_TAGGED,
    GEOTAG_NO_TIME,
    GEOTAG_ZONE_DOUBTFUL,  // the zone search found the camera on another zone
    GEOTAG_OUTSIDE,
    GEOTAG_UNSUPPORTED,    // not JPEG or raw, and no --xmp
    GEOTAG_READ_FAILED,
    GEOTAG_WRITE_FAILED,
};

enum ZoneSource { ZONE_FROM_PHOTO, ZONE_FROM_OPTION, ZONE_FROM_COMPUTER, ZONE_FROM_SEARCH };

struct PhotoResult {
    std::string path;
    GeotagOutcome outcome = GEOTAG_NO_TIME;
    std::string reason;          // for a failure: what went wrong
    std::string written;         // the file the tags went into (the photo or its sidecar)
    bool hasTime = false;
    std::int64_t utcMillis = 0;  // the photo's time in UTC, offset and zone applied
    int zoneOffsetMinutes = 0;
    ZoneSource zoneSource = ZONE_FROM_COMPUTER;
    Placement placement;         // when tagged (or outside: unset)
};

struct GeotagSummary {
    int photos = 0;
    int counts[GEOTAG_WRITE_FAILED + 1] = {};
    ZoneSearch search;           // over the photos whose zone was not in the photo
    bool zoneSearched = false;
    bool zoneChosen = false;     // --tz auto took search.bestOffsetMinutes
};

enum ClockResult { CLOCK_OK, CLOCK_PHOTO_UNREADABLE, CLOCK_PHOTO_NO_TIME };

struct GeotagCallbacks {
    std::function<void(int done, int total)> progress;  // while reading, then while writing
    std::function<void(const PhotoResult&)> photoDone;  // each photo, in order
};

// What --clock gives as the offset (GPS minus camera time), the clock photo's
// zone worked out as any other's; for a time of day only, the offset within
// half a day of none.
ClockResult clockOffsetOf(const ClockPhoto& clock, const GeotagOptions& options, std::int64_t* offsetMillis);

// Runs over listing's photos. Folders' temporary files from a killed run are
// removed first (not on a dry run).
GeotagSummary runGeotag(const PhotoListing& listing, const TrackIndex& tracks, const GeotagOptions& options,
    const GeotagCallbacks& callbacks);

// The exit the run deserves: 0 every photo that could be placed was tagged,
// 1 some could not be placed (or read), 4 a write failed.
int geotagExitCode(const GeotagSummary& summary);
