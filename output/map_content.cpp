/*
 * Splits log records into map tracks, collecting two lists in step: the points to draw and the
 * points for the figures. Both are handed over when the next track starts or the records end.
 */
#include "output/map_content.h"

#include "output/log_point.h"
#include "output/log_time_utc.h"

#include <algorithm>

namespace {

void finishTrack(MapTrack* track, std::vector<TrackPoint>* figurePoints, int firstRecord, MapContent* content)
{
    // Reached with no points when count is 0; no empty track is added.
    if (track->points.empty())
        return;
    track->figures = figuresOfTrack(*figurePoints);
    track->figures.firstRecord = firstRecord;
    content->tracks.push_back(std::move(*track));
    *track = MapTrack {};
    figurePoints->clear();
}

} // namespace

void addRecordsToMap(const unsigned char* records, int count, const std::int64_t* shiftSeconds,
    MapContent* content)
{
    MapTrack track;
    std::vector<TrackPoint> figurePoints;
    int first = 0;
    for (int i = 0; i < count; ++i) {
        LogPoint point = decodeLogPoint(records + i * LOG_RECORD_SIZE);
        if (i > 0 && (point.flags & LOG_FLAG_TRACK_START)) {
            finishTrack(&track, &figurePoints, first, content);
            first = i;
        }
        std::int64_t shift = shiftSeconds ? shiftSeconds[i] : 0;
        // Keeps the sum below from overflowing, with the limit that log_time_utc.h sets for
        // shifts.
        shift = std::clamp(shift, -LOG_TIME_MAX_SHIFT_SECONDS, LOG_TIME_MAX_SHIFT_SECONDS);
        std::int64_t utc = logTimeUtcSeconds(point.time) + shift;
        bool marked = (point.flags & LOG_FLAG_WAYPOINT) != 0;
        track.points.push_back({ utc, point.latitude, point.longitude, point.altitude });
        figurePoints.push_back({ utc, point.latitude, point.longitude, marked });
        // A marked point stays in its track and is also listed as a waypoint.
        if (marked)
            content->waypoints.push_back({ utc, point.latitude, point.longitude });
    }
    finishTrack(&track, &figurePoints, first, content);
}
