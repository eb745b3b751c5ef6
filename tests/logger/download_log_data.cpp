#include "tests/logger/download_log_data.h"

#include <cstdio>

std::string logRecord(unsigned flags, unsigned time, int latitude, int longitude, int altitude)
{
    std::string record(16, '\0');
    auto put = [&](int offset, unsigned long long value, int size) {
        for (int i = 0; i < size; ++i)
            record[static_cast<std::size_t>(offset + i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(0, flags, 2);
    put(2, time, 4);
    put(6, static_cast<unsigned>(latitude), 4);
    put(10, static_cast<unsigned>(longitude), 4);
    put(14, static_cast<unsigned>(altitude), 2);
    return record;
}

unsigned packLogTime(int year, int month, int day, int hour, int minute, int second)
{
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
