/*
 * Decodes all stored records of an archive into a local MapContent, with date shifts worked out
 * from the clocks kept in its record, then merges the result into the caller's content. The
 * sinceUtc limit and the duplicate test are applied only at the merge, so the shifts are computed
 * over the whole log.
 */
#include "logger/archive_map.h"

#include "output/gpx_files.h"

#include <algorithm>

namespace {

bool samePlace(const MapWaypoint& a, const MapWaypoint& b)
{
    return a.utcSeconds == b.utcSeconds && a.latitude == b.latitude && a.longitude == b.longitude;
}

bool sameTrack(const MapTrack& a, const MapTrack& b)
{
    // Both tracks must have at least one point, since front() of an empty vector is undefined.
    return a.figures.startUtc == b.figures.startUtc && a.points.front().latitude == b.points.front().latitude
        && a.points.front().longitude == b.points.front().longitude;
}

} // namespace

void addArchiveToMap(const LogArchive& archive, std::int64_t sinceUtc, MapContent* content)
{
    const ArchiveLogState& state = archive.record.state;
    WeekFixPolicy policy { WeekFixMode { WEEK_FIX_AUTO, 0 }, state.deviceClock, state.hostUtc };
    std::span<const unsigned char> bytes = archivedLogBytes(archive);
    int count = static_cast<int>(bytes.size() / LOG_RECORD_SIZE);
    WeekFix fix = weekFixForRecords(bytes.data(), count, policy);
    MapContent found;
    // An empty shift list is passed as null rather than as a pointer to no elements.
    addRecordsToMap(bytes.data(), count, fix.shiftSeconds.empty() ? nullptr : fix.shiftSeconds.data(), &found);
    for (MapTrack& track : found.tracks) {
        // The search covers tracks added earlier in this loop too, so a repeat within one archive
        // is also dropped.
        bool known = std::any_of(content->tracks.begin(), content->tracks.end(),
            [&](const MapTrack& other) { return sameTrack(track, other); });
        if (track.figures.startUtc >= sinceUtc && !known)
            content->tracks.push_back(std::move(track));
    }
    for (const MapWaypoint& place : found.waypoints) {
        bool known = std::any_of(content->waypoints.begin(), content->waypoints.end(),
            [&](const MapWaypoint& other) { return samePlace(place, other); });
        if (place.utcSeconds >= sinceUtc && !known)
            content->waypoints.push_back(place);
    }
    // A stable sort keeps tracks with equal starts in the order they were added. Waypoints are
    // left in the order of adding.
    std::stable_sort(content->tracks.begin(), content->tracks.end(),
        [](const MapTrack& a, const MapTrack& b) { return a.figures.startUtc < b.figures.startUtc; });
}
