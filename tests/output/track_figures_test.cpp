// What each track was, from small tracks whose figures are known by hand.

#include "output/track_figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Metres of 1e-7 degree along a meridian (mean earth radius 6371008.8 m).
constexpr double METRES_PER_UNIT = 6371008.8 * 3.14159265358979323846 / 180.0 / 1e7;

// A bad fix drops out of distance, top speed and box but still counts among the points, the marks
// and the duration. In the walk with one absurd fix, the marked point at 2 s is the bad one:
// marked stays 2 and the duration 4 s, while the distance joins 126 straight to 378 and comes to
// 504 units. That bridging hop takes 2 s, so its speed stays at 126 units a second.
TEST(TrackFigures, SmallTracksWithKnownFigures)
{
    // Points are time in seconds, latitude, longitude and mark, with angles in units of 1e-7
    // degree. One unit is about 0.0111 m, so 10000 units in 10 s make 11.1 m/s, and 22483 units in
    // one second make 250 m/s, the plane's 900 km/h.
    const struct {
        const char* what;
        std::vector<TrackPoint> points;
        double distanceMetres;
        std::int64_t durationSeconds;
        double maxSpeed;  // m/s
        int marked;
        int badFixes;
        std::int32_t south, north;
    } cases[] = {
        { "one point", { { 100, 5, 7, true } }, 0, 0, 0, 1, 0, 5, 5 },
        { "north at 11 m/s", { { 0, 0, 0, false }, { 10, 10000, 0, false }, { 20, 20000, 0, false } },
            20000 * METRES_PER_UNIT, 20, 1000 * METRES_PER_UNIT, 0, 0, 0, 20000 },
        { "the faster hop counts", { { 0, 0, 0, false }, { 10, 10000, 0, false }, { 20, 40000, 0, false } },
            40000 * METRES_PER_UNIT, 20, 3000 * METRES_PER_UNIT, 0, 0, 0, 40000 },
        // A walk at 1.4 m/s with one fix 11 km off: without the guard 40 000 km/h and 22 km.
        { "an absurd fix in a walk",
            { { 0, 0, 0, false }, { 1, 126, 0, true }, { 2, 1000000, 0, true }, { 3, 378, 0, false },
                { 4, 504, 0, false } },
            504 * METRES_PER_UNIT, 4, 126 * METRES_PER_UNIT, 2, 1, 0, 504 },
        { "an absurd last fix",
            { { 0, 0, 0, false }, { 1, 126, 0, false }, { 2, 252, 0, false }, { 3, -1000000, 0, false } },
            252 * METRES_PER_UNIT, 3, 126 * METRES_PER_UNIT, 0, 1, 0, 252 },
        { "an absurd first fix",
            { { 0, 1000000, 0, false }, { 1, 126, 0, false }, { 2, 252, 0, false }, { 3, 378, 0, false } },
            252 * METRES_PER_UNIT, 3, 126 * METRES_PER_UNIT, 0, 1, 126, 378 },
        { "a plane at 900 km/h is no bad fix",
            { { 0, 0, 0, false }, { 1, 22483, 0, false }, { 2, 44966, 0, false }, { 3, 67449, 0, false } },
            67449 * METRES_PER_UNIT, 3, 22483 * METRES_PER_UNIT, 0, 0, 0, 67449 },
        { "turning back on foot is no bad fix",
            { { 0, 0, 0, false }, { 10, 1259, 0, false }, { 20, 0, 0, false } },
            2518 * METRES_PER_UNIT, 20, 125.9 * METRES_PER_UNIT, 0, 0, 0, 1259 },
        // A receiver logs zero positions until its first fix: the jump to
        // the first true fix is no speed, and the run no part of the box.
        { "a run of zero fixes before the first fix",
            { { 0, 0, 0, false }, { 1, 0, 0, false }, { 2, 0, 0, false }, { 3, 100000000, 0, false },
                { 4, 100000126, 0, false }, { 5, 100000252, 0, false }, { 6, 100000378, 0, false } },
            378 * METRES_PER_UNIT, 6, 126 * METRES_PER_UNIT, 0, 3, 100000000, 100000378 },
        { "a run of bad fixes in a walk",
            { { 0, 0, 0, false }, { 1, 126, 0, false }, { 2, 252, 0, false }, { 3, 378, 0, false },
                { 4, 1000000, 0, false }, { 5, 1000100, 0, false }, { 6, 1000200, 0, false }, { 7, 882, 0, false },
                { 8, 1008, 0, false } },
            1008 * METRES_PER_UNIT, 8, 126 * METRES_PER_UNIT, 0, 3, 0, 1008 },
        { "a run of bad fixes at the end",
            { { 0, 0, 0, false }, { 1, 126, 0, false }, { 2, 252, 0, false }, { 3, 378, 0, false },
                { 4, -50000000, 0, false }, { 5, -50000000, 0, false } },
            378 * METRES_PER_UNIT, 5, 126 * METRES_PER_UNIT, 0, 2, 0, 378 },
        { "two points in one second give no speed",
            { { 0, 0, 0, false }, { 0, 8000, 0, false }, { 10, 16000, 0, false } },
            16000 * METRES_PER_UNIT, 10, 800 * METRES_PER_UNIT, 0, 0, 0, 16000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrackFigures f = figuresOfTrack(c.points);
        EXPECT_EQ(f.points, static_cast<int>(c.points.size()));
        // The tolerance is a little less than one unit (0.0111 m), so even a single unit lost or
        // gained in the sum shows.
        EXPECT_NEAR(f.distanceMetres, c.distanceMetres, 0.01);
        EXPECT_EQ(f.durationSeconds(), c.durationSeconds);
        EXPECT_NEAR(f.maxSpeedMetresPerSecond, c.maxSpeed, 0.001);
        EXPECT_EQ(f.marked, c.marked);
        EXPECT_EQ(f.badFixes, c.badFixes);
        // The box must leave bad fixes out: after the run of zero fixes it begins at 100000000,
        // not at 0.
        EXPECT_EQ(f.south, c.south);
        EXPECT_EQ(f.north, c.north);
    }
}

// A box whose west is greater than its east wraps across 180 degrees. The track from -1799990000
// to 1799990000 is a hop of 20000 units westwards, not a trip around the globe, so its west edge
// is the later point.
TEST(TrackFigures, TheBoxOfATrackAcrossTheDateLineWraps)
{
    const struct {
        const char* what;
        std::vector<std::int32_t> longitudes;  // a point a minute on the equator
        std::int32_t west, east;
    } cases[] = {
        { "eastwards across 180 degrees", { 1799990000, 1799999999, -1799995000, -1799990000 }, 1799990000,
            -1799990000 },
        { "westwards across 180 degrees", { -1799990000, 1799990000 }, 1799990000, -1799990000 },
        { "from 180 degrees on the dot", { 1800000000, -1799990000 }, 1800000000, -1799990000 },
        { "across Greenwich", { -10000, 0, 10000 }, -10000, 10000 },
        { "near 180 degrees, not across it", { -1799990000, -1799980000 }, -1799990000, -1799980000 },
        { "one point", { 1799999999 }, 1799999999, 1799999999 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TrackPoint> points;
        // With a minute between points the longest hop here, 20000 units or 222 m, is walked at
        // 3.7 m/s, so speed alone gives no cause to drop a point.
        for (std::size_t i = 0; i < c.longitudes.size(); ++i)
            points.push_back({ static_cast<std::int64_t>(60 * i), 0, c.longitudes[i], false });
        TrackFigures f = figuresOfTrack(points);
        EXPECT_EQ(f.west, c.west);
        EXPECT_EQ(f.east, c.east);
        // A hop over the date line measured the long way round would be some 40 000 km in a minute
        // and count as a bad fix.
        EXPECT_EQ(f.badFixes, 0);
    }
}

TEST(TrackFigures, DistanceAcrossTheGlobe)
{
    // A quarter of a meridian, and a degree of the equator.
    EXPECT_NEAR(surfaceDistanceMetres(0, 0, 900000000, 0), 900000000 * METRES_PER_UNIT, 0.01);
    // The two longitudes differ by almost 360 degrees as numbers, yet the points lie two units
    // apart, about 22 mm.
    EXPECT_NEAR(surfaceDistanceMetres(0, 1799999999, 0, -1799999999), 2 * METRES_PER_UNIT, 0.001);
    // One degree of longitude at 60 degrees north. Along the parallel it is 55597.5 m, the great
    // circle is about half a metre shorter, and the tolerance of 0.1 m tells the two apart.
    EXPECT_NEAR(surfaceDistanceMetres(600000000, 0, 600000000, 10000000), 55597.0, 0.1);
}

// Builds one 16-byte log record: flags, packed time, latitude, longitude and two zero bytes, in
// that order and without padding.
std::string record(unsigned flags, unsigned time, int latitude, int longitude)
{
    std::string bytes;
    // Appends the low count bytes of value, lowest byte first: latitude 10000 is 0x2710 and
    // becomes 10 27 00 00.
    auto put = [&bytes](std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i)
            bytes += static_cast<char>(value >> (8 * i));
    };
    put(flags, 2);
    put(time, 4);
    // The cast keeps the bit pattern of a negative coordinate, so the shifts in put work on an
    // unsigned value.
    put(static_cast<std::uint32_t>(latitude), 4);
    put(static_cast<std::uint32_t>(longitude), 4);
    put(0, 2);
    return bytes;
}

TEST(TrackFigures, TracksOfALogSplitAtTrackStartsWithTheirDatesCorrected)
{
    // 2026-03-10 12:00:00, :10, :20 as packed; the second track starts at the third record.
    auto at = [](unsigned second) { return 26u << 26 | 3u << 22 | 10u << 17 | 12u << 12 | second; };
    // Four whole records and two stray bytes, 66 bytes in all. The tail is too short for a record
    // and must not become a point. The first record carries no track start flag but still opens
    // the first track.
    std::string log = record(0, at(0), 0, 0) + record(LOG_FLAG_WAYPOINT, at(10), 10000, 0)
        + record(LOG_FLAG_TRACK_START, at(20), 0, 0) + record(0, at(30), 0, 10000) + "\x01\x02";
    // One shift in seconds for each whole record, by its index. Both records of the second track
    // move by seven days, so its start changes while its duration stays 10 s.
    const std::int64_t shifts[] = { 0, 0, 7 * 86400, 7 * 86400 };
    std::vector<TrackFigures> tracks = trackFiguresOfRecords(reinterpret_cast<const unsigned char*>(log.data()),
        static_cast<int>(log.size()), shifts);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].firstRecord, 0);
    EXPECT_EQ(tracks[0].points, 2);
    EXPECT_EQ(tracks[0].marked, 1);
    EXPECT_EQ(tracks[0].startUtc, 1773144000);
    EXPECT_EQ(tracks[1].firstRecord, 2);
    EXPECT_EQ(tracks[1].points, 2);
    // 12:00:20 is 20 s after the first track's start, and the shift of the track's own records
    // comes on top.
    EXPECT_EQ(tracks[1].startUtc, 1773144020 + 7 * 86400);
    EXPECT_EQ(tracks[1].durationSeconds(), 10);
    EXPECT_EQ(tracks[1].east, 10000);
}

} // namespace
