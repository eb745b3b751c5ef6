/*
 * Decodes log records into tracks of timed positions in degrees, then has sortTracks order the
 * points and drop tracks left empty.
 */
#include "photos/geo_track.h"

#include "output/gpx_file_policy.h"
#include "output/log_point.h"
#include "output/log_time_utc.h"

#include <algorithm>

std::vector<GeoTrack> tracksOfLogRecords(const unsigned char* records, int count, const std::int64_t* shiftSeconds)
{
    std::vector<GeoTrack> tracks;
    for (int i = 0; i < count; ++i) {
        LogPoint point = decodeLogPoint(records + static_cast<std::size_t>(i) * LOG_RECORD_SIZE);
        // Runs before the range check, so a start flag splits the track even when its own record
        // has no usable position. The empty() test guarantees that back() below has a track.
        if (beginsTrack(point, i + 1) || tracks.empty())
            tracks.emplace_back();
        if (point.latitude < -900000000 || point.latitude > 900000000 || point.longitude < -1800000000
            || point.longitude > 1800000000)
            continue;
        GeoPoint geo;
        std::int64_t shift = shiftSeconds ? shiftSeconds[i] : 0;
        // The shift is in seconds, so it is added before the change to milliseconds.
        geo.utcMillis = (logTimeUtcSeconds(point.time) + shift) * 1000;
        geo.latitude = point.latitude / 1e7;
        geo.longitude = point.longitude / 1e7;
        geo.elevation = point.altitude;
        geo.hasElevation = true;
        tracks.back().points.push_back(geo);
    }
    sortTracks(&tracks);
    return tracks;
}

void sortTracks(std::vector<GeoTrack>* tracks)
{
    // A track is empty when every record after its start flag was out of range.
    std::erase_if(*tracks, [](const GeoTrack& track) { return track.points.empty(); });
    for (GeoTrack& track : *tracks)
        std::stable_sort(track.points.begin(), track.points.end(),
            [](const GeoPoint& a, const GeoPoint& b) { return a.utcMillis < b.utcMillis; });
}
