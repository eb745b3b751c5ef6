/*
 * Finds the position at a moment by searching sorted tracks. makeTrackIndex orders them by first
 * point and precomputes two arrays, which placeAt uses to visit only tracks that can reach the
 * moment. placeInTrack then finds the point or pair of points around it in one track, and placeAt
 * keeps the result nearest in time.
 */
#include "photos/track_match.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The placement within one track, if it covers the moment.
bool placeInTrack(const GeoTrack& track, std::int64_t t, std::int64_t maxGap, Placement* placement)
{
    const std::vector<GeoPoint>& points = track.points;
    // The first point not earlier than t. The search needs points in time order, and back() below
    // needs at least one.
    auto after = std::lower_bound(points.begin(), points.end(), t,
        [](const GeoPoint& point, std::int64_t time) { return point.utcMillis < time; });
    const GeoPoint* a = nullptr;
    const GeoPoint* b = nullptr;
    if (after == points.end()) {
        if (t - points.back().utcMillis > maxGap)
            return false;
        a = b = &points.back();
    } else if (after->utcMillis == t || after == points.begin()) {
        if (after->utcMillis - t > maxGap)
            return false;
        a = b = &*after;
    } else {
        a = &*(after - 1);
        b = &*after;
        // A pause longer than maxGap refuses the track here, even when t lies close to one of its
        // ends.
        if (b->utcMillis - a->utcMillis > maxGap)
            return false;
    }
    if (a == b) {
        *placement = Placement { a->latitude, a->longitude, a->elevation, a->hasElevation,
            std::llabs(t - a->utcMillis) };
        return true;
    }
    // Here a is strictly before t and b strictly after, so the divisor is above zero. With points
    // at 0 and 60 s, t at 15 s gives 0.25.
    double share = static_cast<double>(t - a->utcMillis) / static_cast<double>(b->utcMillis - a->utcMillis);
    Placement p;
    p.latitude = a->latitude + (b->latitude - a->latitude) * share;
    // Across the antimeridian the short way round.
    double dLon = b->longitude - a->longitude;
    // From 179 to -179 the difference is -358, which becomes 2; a share of 0.75 then gives 180.5,
    // brought back to -179.5 below.
    if (dLon > 180)
        dLon -= 360;
    else if (dLon < -180)
        dLon += 360;
    p.longitude = a->longitude + dLon * share;
    if (p.longitude > 180)
        p.longitude -= 360;
    else if (p.longitude < -180)
        p.longitude += 360;
    p.hasElevation = a->hasElevation && b->hasElevation;
    if (p.hasElevation)
        p.elevation = a->elevation + (b->elevation - a->elevation) * share;
    p.millisFromPoint = std::min(t - a->utcMillis, b->utcMillis - t);
    *placement = p;
    return true;
}

} // namespace

TrackIndex makeTrackIndex(std::vector<GeoTrack> tracks)
{
    sortTracks(&tracks);
    std::stable_sort(tracks.begin(), tracks.end(), [](const GeoTrack& a, const GeoTrack& b) {
        return a.points.front().utcMillis < b.points.front().utcMillis;
    });
    TrackIndex index { std::move(tracks), {}, {} };
    // A running maximum: tracks ending at 50, 30 and 70 give 50, 50, 70. It lets placeAt stop
    // early although a long track may outlast later ones.
    std::int64_t latest = INT64_MIN;
    for (const GeoTrack& track : index.tracks) {
        index.firstTimes.push_back(track.points.front().utcMillis);
        latest = std::max(latest, track.points.back().utcMillis);
        index.lastSoFar.push_back(latest);
    }
    return index;
}

bool placeAt(const TrackIndex& index, std::int64_t utcMillis, std::int64_t maxGapMillis, Placement* placement)
{
    bool found = false;
    // Back from the last track that begins in reach, while an earlier one may still last until then.
    auto end = std::upper_bound(index.firstTimes.begin(), index.firstTimes.end(), utcMillis + maxGapMillis);
    for (std::size_t i = static_cast<std::size_t>(end - index.firstTimes.begin()); i-- > 0;) {
        // No track from 0 to i lasts long enough, so the search can end. The next test rules out
        // just this one track.
        if (index.lastSoFar[i] + maxGapMillis < utcMillis)
            break;
        const GeoTrack& track = index.tracks[i];
        if (track.points.back().utcMillis + maxGapMillis < utcMillis)
            continue;
        Placement here;
        // A tie keeps the track found first, which is the one that begins later. *placement is
        // written only on a find.
        if (placeInTrack(track, utcMillis, maxGapMillis, &here)
            && (!found || here.millisFromPoint < placement->millisFromPoint)) {
            *placement = here;
            found = true;
        }
    }
    return found;
}

bool coveredAt(const TrackIndex& index, std::int64_t utcMillis, std::int64_t maxGapMillis)
{
    Placement unused;
    return placeAt(index, utcMillis, maxGapMillis, &unused);
}
