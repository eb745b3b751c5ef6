// Where a moment falls on the tracks: interpolation, the gap limit, the ends
// of a track, overlapping tracks; and the camera zone search built on it.

#include "photos/track_match.h"
#include "photos/zone_shift.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t T0 = 1717236000000;  // 2024-06-01T10:00:00Z

// Seconds are turned into the milliseconds that tracks use, and negative values lie before T0. The
// true marks the elevation as given, so an elevation of 0 counts as a real height.
GeoPoint point(std::int64_t secondsAfterT0, double lat, double lon, double ele)
{
    return GeoPoint { T0 + secondsAfterT0 * 1000, lat, lon, ele, true };
}

// Points 0 s, 10 s, 40 s (uneven steps, so nearest point and line differ), then a 2000 s gap.
TrackIndex walk()
{
    GeoTrack track { { point(0, 48.0, 11.0, 500), point(10, 48.001, 11.002, 510), point(40, 48.004, 11.0, 490),
        point(2040, 48.1, 11.1, 400) } };
    return makeTrackIndex({ track });
}

TEST(TrackMatch, PlacesOnTheLineBetweenPointsWithinTheGapLimit)
{
    struct Case {
        const char* legend;
        std::int64_t millisAfterT0;
        bool placed;
        double lat, lon, ele;
        // Milliseconds to the nearer point in time, not to the one before: at 39999 it is 1, from
        // the point at 40 s.
        std::int64_t fromPoint;
    };
    // The limit of 1800000 ms is still within the gap, and one more is not. Outside the track the
    // end point's place is kept and not extended. At 20 s the moment is (20 - 10) / 30 = a third
    // along its hop, so the elevation is 510 - 20 / 3. At 100 s a point is just 60 s away, yet the
    // hop of 2000 s is too long to be bridged.
    const Case cases[] = {
        { "on the first point", 0, true, 48.0, 11.0, 500, 0 },
        { "a quarter of the first hop", 2500, true, 48.00025, 11.0005, 502.5, 2500 },
        { "a third of the second hop", 20000, true, 48.002, 11.0013333333, 503.3333333, 10000 },
        { "a millisecond before a point", 39999, true, 48.0039999, 11.0000000667, 490.0006667, 1 },
        { "before the first point, within the gap", -1800000, true, 48.0, 11.0, 500, 1800000 },
        { "before the first point, beyond the gap", -1800001, false, 0, 0, 0, 0 },
        { "in a hop longer than the gap", 100000, false, 0, 0, 0, 0 },
        { "after the last point, within the gap", 2040000 + 1800000, true, 48.1, 11.1, 400, 1800000 },
        { "after the last point, beyond the gap", 2040000 + 1800001, false, 0, 0, 0, 0 },
    };
    TrackIndex index = walk();
    for (const Case& c : cases) {
        Placement p;
        // For a refused moment the placement is not looked at, so the zeros in those cases are
        // fillers and no expected values.
        bool placed = placeAt(index, T0 + c.millisAfterT0, DEFAULT_MAX_GAP_MILLIS, &p);
        ASSERT_EQ(placed, c.placed) << c.legend;
        if (!placed)
            continue;
        EXPECT_NEAR(p.latitude, c.lat, 1e-9) << c.legend;
        EXPECT_NEAR(p.longitude, c.lon, 1e-9) << c.legend;
        EXPECT_NEAR(p.elevation, c.ele, 1e-6) << c.legend;
        EXPECT_EQ(p.millisFromPoint, c.fromPoint) << c.legend;
    }
}

TEST(TrackMatch, AWiderGapLimitBridgesALongHop)
{
    Placement p;
    // The limit equals the length of the hop, which still counts as within. 1040 s is halfway
    // between 40 s and 2040 s, so the latitude is 48.004 + 0.096 / 2 = 48.052.
    ASSERT_TRUE(placeAt(walk(), T0 + 1040000, 2000 * 1000, &p));
    EXPECT_NEAR(p.latitude, 48.052, 1e-9);
}

TEST(TrackMatch, OverlappingTracksGiveThePlaceOfTheNearestPoint)
{
    // The second track's point lies 2 s from the moment, the first's 20 s.
    GeoTrack far { { point(0, 10, 10, 0), point(60, 10, 10.06, 0) } };
    // This track is second in the list, so it can't win by order. At 30 s the moment is 2 of the
    // 72 seconds into its hop, which gives the longitude expected below.
    GeoTrack near { { point(28, 20, 20, 0), point(100, 20, 20.1, 0) } };
    Placement p;
    ASSERT_TRUE(placeAt(makeTrackIndex({ far, near }), T0 + 30000, DEFAULT_MAX_GAP_MILLIS, &p));
    EXPECT_NEAR(p.latitude, 20, 1e-9);
    EXPECT_NEAR(p.longitude, 20.0 + 0.1 * 2.0 / 72.0, 1e-9);
}

TEST(TrackMatch, ALongEarlierTrackIsFoundBehindShortLaterOnes)
{
    GeoTrack day;
    // One point every 1000 s, up to 20000 s. The five short tracks start later than this one but
    // end long before the moment asked for, so looking just at the track that started last would
    // miss it.
    for (int i = 0; i <= 20; ++i)
        day.points.push_back(point(i * 1000, 1, 1 + i * 0.1, 0));
    std::vector<GeoTrack> tracks { day };
    for (int i = 0; i < 5; ++i)
        tracks.push_back(GeoTrack { { point(3000 + i * 100, 5, 5, 0) } });
    Placement p;
    // 18500 s is midway between longitudes 2.8 and 2.9. The short tracks end at 3400 s, far beyond
    // the limit of 1000 s.
    ASSERT_TRUE(placeAt(makeTrackIndex(tracks), T0 + 18500 * 1000, 1000 * 1000, &p));
    EXPECT_NEAR(p.longitude, 2.85, 1e-9);
}

TEST(TrackMatch, CrossesTheAntimeridianTheShortWay)
{
    GeoTrack track { { point(0, 0, 179.9, 0), point(10, 0, -179.9, 0) } };
    Placement p;
    // The short way is 0.2 degrees; three quarters of it lead to 180.05, which is -179.95 once
    // wrapped. Plain interpolation over 359.8 degrees would end at -89.95.
    ASSERT_TRUE(placeAt(makeTrackIndex({ track }), T0 + 7500, DEFAULT_MAX_GAP_MILLIS, &p));
    EXPECT_NEAR(p.longitude, -179.95, 1e-9);
}

// Two walks, 08:00-09:00 and 13:00-14:00 UTC, a point a minute.
TrackIndex twoWalks()
{
    std::vector<GeoTrack> tracks(2);
    // T0 is 10:00, so -7200 s starts the first walk at 08:00 and 10800 s the second at 13:00. The
    // loop includes minute 60, which puts a point on the full hour at the end.
    for (int minute = 0; minute <= 60; ++minute) {
        tracks[0].points.push_back(point(-7200 + minute * 60, 48, 11 + minute * 1e-3, 0));
        tracks[1].points.push_back(point(10800 + minute * 60, 48, 12 + minute * 1e-3, 0));
    }
    return makeTrackIndex(tracks);
}

TEST(ZoneSearch, FindsTheCameraZoneWhenMostPhotosFallOutside)
{
    // Taken at 08:10, 08:40, 13:20 and 13:50 UTC by a camera on UTC+02:00,
    // read as UTC (the computer's zone): all outside.
    std::vector<ZoneGuess> photos;
    // Adding 7200 s turns UTC into what the camera's clock shows, and the 0 is the wrongly assumed
    // offset. 08:10 UTC is thus taken as 10:10, 70 minutes after the first walk ends and beyond
    // the gap limit.
    for (std::int64_t utc : { -6600, -4800, 12000, 13800 })
        photos.push_back({ T0 + (utc + 7200) * 1000, 0 });
    ZoneSearch search = searchCameraZone(twoWalks(), photos, 0, DEFAULT_MAX_GAP_MILLIS);
    EXPECT_EQ(search.photos, 4);
    EXPECT_EQ(search.insideAsGiven, 0);
    EXPECT_EQ(search.bestOffsetMinutes, 120);
    EXPECT_EQ(search.insideAtBest, 4);
    EXPECT_TRUE(search.shiftFound);

    // With the zone given right, nothing is doubted.
    for (ZoneGuess& photo : photos)
        photo.offsetMinutes = 120;
    search = searchCameraZone(twoWalks(), photos, 0, DEFAULT_MAX_GAP_MILLIS);
    EXPECT_EQ(search.insideAsGiven, 4);
    EXPECT_FALSE(search.shiftFound);
}

TEST(ZoneSearch, AClockOffsetCountsBeforeTheZone)
{
    std::vector<ZoneGuess> photos;
    for (std::int64_t utc : { -6600, -4800, 12000, 13800 })
        photos.push_back({ T0 + (utc + 7200 - 3600) * 1000, 0 });  // a camera an hour slow
    // The clock offset is added to the wall time before zones are tried. A photo of 08:10 UTC
    // shows 09:10, becomes 10:10 with the hour added, and needs +120 minutes to get back to 08:10.
    // Without that hour the same photos would point to 60.
    ZoneSearch search = searchCameraZone(twoWalks(), photos, 3600 * 1000, DEFAULT_MAX_GAP_MILLIS);
    EXPECT_EQ(search.bestOffsetMinutes, 120);
    EXPECT_TRUE(search.shiftFound);
}

TEST(ZoneSearch, AFewPhotosOutsideAreNoReasonToDoubtTheZone)
{
    std::vector<ZoneGuess> photos;
    // The last photo is at 18:20, over four hours after the second walk ends. Three of four inside
    // are enough to keep the given zone.
    for (std::int64_t utc : { -6600, -4800, 12000, 30000 })
        photos.push_back({ T0 + utc * 1000, 0 });
    ZoneSearch search = searchCameraZone(twoWalks(), photos, 0, DEFAULT_MAX_GAP_MILLIS);
    EXPECT_EQ(search.insideAsGiven, 3);
    EXPECT_FALSE(search.shiftFound);
}

} // namespace
