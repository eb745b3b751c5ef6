/*
 * Builds the two test logs as lists of points and has logRecordsOf turn them into bytes. Positions
 * and heights come from sines of the point's index, not from chance, so every run gets the same
 * log. The flags on the points decide where tracks begin and which places are marked.
 */
#include "tests/map/map_test_content.h"

#include "tests/support/log_records.h"

#include <cmath>

std::vector<unsigned char> twoDayLog()
{
    struct Track {
        std::int64_t start;
        int points;
        std::int32_t latitude, longitude;
    };
    const Track tracks[] = {
        { MAP_TEST_DAY + 9 * 3600, 60, 481000000, 115000000 },
        { MAP_TEST_DAY + 21 * 3600, 180, 481100000, 115300000 },
        { MAP_TEST_DAY + 86400 + 14 * 3600, 60, 480900000, 115600000 },
    };
    std::vector<LogPoint> points;
    for (const Track& t : tracks)
        for (int i = 0; i < t.points; ++i) {
            // Every track has more than 30 points, so each gets one marked place.
            std::uint16_t flags = i == 0 ? LOG_FLAG_TRACK_START : (i == 30 ? LOG_FLAG_WAYPOINT : 0);
            points.push_back({ flags, packedLogTimeAt(t.start + 60 * i),
                t.latitude + static_cast<std::int32_t>(900 * i + 3000 * std::sin(i / 9.0)), t.longitude + 700 * i,
                static_cast<std::int16_t>(520 + 30 * std::sin(i / 15.0)) });
        }
    return logRecordsOf(points);
}

std::vector<unsigned char> fullMemoryLog()
{
    std::vector<LogPoint> points;
    points.reserve(FULL_MEMORY_POINTS);
    double lat = 48.1, lon = 11.5, heading = 0;
    for (int i = 0; i < FULL_MEMORY_POINTS; ++i) {
        // The slow changes add up in the heading, which makes the walk bend instead of jump.
        heading += 0.05 * std::sin(i / 97.0) + 0.02 * std::sin(i / 13.0);
        lat += 0.000012 * std::cos(heading);  // about 1.3 m a second
        lon += 0.000018 * std::sin(heading);
        // A new track every 8192 points gives 131072 / 8192 = 16.
        std::uint16_t flags = i % 8192 == 0 ? LOG_FLAG_TRACK_START : (i % 2000 == 1000 ? LOG_FLAG_WAYPOINT : 0);
        // Each track adds an hour: point 8191 is at second 8191, point 8192 at 8192 + 3600.
        points.push_back({ flags, packedLogTimeAt(MAP_TEST_DAY + i + (i / 8192) * 3600),
            static_cast<std::int32_t>(std::lround(lat * 1e7)), static_cast<std::int32_t>(std::lround(lon * 1e7)),
            static_cast<std::int16_t>(500 + 50 * std::sin(i / 500.0)) });
    }
    return logRecordsOf(points);
}
