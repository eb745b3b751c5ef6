/*
 * Builds log memory contents as raw bytes and works out from the same bytes which tracks a
 * download should write. makeLog strings encoded records together; wholeRecords decodes them
 * again, splitTracks groups them and trackText formats a group for comparison with a parsed GPX
 * file.
 */
#include "tests/logger/download_log_data.h"

#include "tests/support/log_records.h"

#include <cstdio>

std::string logRecord(unsigned flags, unsigned time, int latitude, int longitude, int altitude)
{
    unsigned char record[LOG_RECORD_SIZE];
    putLogRecord({ static_cast<std::uint16_t>(flags), time, latitude, longitude, static_cast<std::int16_t>(altitude) },
        record);
    return std::string(reinterpret_cast<const char*>(record), sizeof record);
}

unsigned packLogTime(int year, int month, int day, int hour, int minute, int second)
{
    // Nothing is masked: from the top the fields are 6, 4, 5, 5, 6 and 6 bits wide, so a value too
    // large for its field would spill into the next one. The year 2009 is stored as 9 and 2063 is
    // the last that fits.
    return static_cast<unsigned>(year - 2000) << 26 | static_cast<unsigned>(month) << 22
        | static_cast<unsigned>(day) << 17 | static_cast<unsigned>(hour) << 12
        | static_cast<unsigned>(minute) << 6 | static_cast<unsigned>(second);
}

std::string makeLog(int tracks, int pointsPerTrack, unsigned firstFlags, int firstTrack)
{
    std::string log;
    for (int t = firstTrack; t < firstTrack + tracks; ++t) {
        for (int p = 0; p < pointsPerTrack; ++p) {
            unsigned flags = p == 0 ? LOG_FLAG_TRACK_START : 0;
            if (p % 7 == 3)
                flags |= LOG_FLAG_WAYPOINT;
            if (t == firstTrack && p == 0)
                flags = firstFlags;
            // The offset stays under ten hours, so a track keeps to one day, from 10:00:00 to
            // 19:59:59 at the latest. The day comes from t, which gives up to 28 consecutive
            // tracks different start times.
            int seconds = p % 36000;
            log += logRecord(flags,
                packLogTime(2024, 5, 1 + t % 28, 10 + seconds / 3600, seconds / 60 % 60, seconds % 60),
                489388800 + 37 * p - t, -1234567 - 11 * p, p % 500 - 20);
        }
    }
    return log;
}

std::vector<LogPoint> wholeRecords(const std::string& log, std::size_t from, std::size_t count)
{
    std::vector<LogPoint> points;
    // A record cut off by the end of log is left out: 5000 bytes give 312 records.
    for (std::size_t offset = from * LOG_RECORD_SIZE; offset + LOG_RECORD_SIZE <= log.size() && points.size() < count;
         offset += LOG_RECORD_SIZE)
        points.push_back(decodeLogPoint(reinterpret_cast<const unsigned char*>(log.data()) + offset));
    return points;
}

std::vector<std::vector<LogPoint>> splitTracks(const std::vector<LogPoint>& points)
{
    std::vector<std::vector<LogPoint>> tracks;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i == 0 || (points[i].flags & LOG_FLAG_TRACK_START))
            tracks.push_back({});
        tracks.back().push_back(points[i]);
    }
    return tracks;
}

GpxTrackText trackText(int number, const std::vector<LogPoint>& points)
{
    GpxTrackText track;
    char name[32];
    std::snprintf(name, sizeof name, "Track %03d", number);
    track.name = name;
    for (const LogPoint& point : points)
        track.points.push_back(gpxPointText(point));
    return track;
}
