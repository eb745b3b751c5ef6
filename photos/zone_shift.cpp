/*
 * Tests whether another camera time zone would put more photos on the tracks. searchCameraZone
 * counts the photos covered with their own offsets, then with each candidate offset applied to all
 * of them, and compares the counts.
 */
#include "photos/zone_shift.h"

#include <cstdlib>

namespace {

int insideAt(const TrackIndex& index, std::span<const ZoneGuess> photos, std::int64_t clockMillis,
    std::int64_t maxGapMillis, const int* fixedOffset)
{
    int inside = 0;
    for (const ZoneGuess& photo : photos) {
        // A null fixedOffset keeps each photo's own offset. Wall time 12:00 at +120 minutes is
        // looked up at 10:00 UTC, plus the clock correction.
        int offset = fixedOffset ? *fixedOffset : photo.offsetMinutes;
        if (coveredAt(index, photo.wallMillis - std::int64_t { offset } * 60000 + clockMillis, maxGapMillis))
            ++inside;
    }
    return inside;
}

// Of two zones that put as many photos inside: a whole hour before a half
// (most of the world's zones are whole hours), then the one nearer the given.
bool nearer(int offset, int best, int given)
{
    bool whole = offset % 60 == 0, bestWhole = best % 60 == 0;
    if (whole != bestWhole)
        return whole;
    // Strict, so of two equally near offsets the one tried first, the lower, stays.
    return std::abs(offset - given) < std::abs(best - given);
}

} // namespace

ZoneSearch searchCameraZone(const TrackIndex& index, std::span<const ZoneGuess> photos, std::int64_t clockMillis,
    std::int64_t maxGapMillis)
{
    ZoneSearch search;
    search.photos = static_cast<int>(photos.size());
    // Returns with no shift found; front() below needs a photo.
    if (photos.empty() || index.tracks.empty())
        return search;
    search.insideAsGiven = insideAt(index, photos, clockMillis, maxGapMillis, nullptr);
    int given = photos.front().offsetMinutes;
    search.bestOffsetMinutes = given;
    // Below any real count, so the first candidate always replaces the starting value.
    search.insideAtBest = -1;
    for (int offset = ZONE_SEARCH_FIRST_MINUTES; offset <= ZONE_SEARCH_LAST_MINUTES;
         offset += ZONE_SEARCH_STEP_MINUTES) {
        int inside = insideAt(index, photos, clockMillis, maxGapMillis, &offset);
        if (inside > search.insideAtBest || (inside == search.insideAtBest && nearer(offset, search.bestOffsetMinutes, given))) {
            search.insideAtBest = inside;
            search.bestOffsetMinutes = offset;
        }
    }
    // Needs a minority inside as given and a majority at the best offset: of 10 photos, at most 4
    // and at least 6.
    search.shiftFound = search.insideAsGiven * 2 < search.photos && search.insideAtBest * 2 > search.photos
        && search.insideAtBest > search.insideAsGiven;
    return search;
}
