// GPX files as hovi map --gpx reads them: tracks, routes and waypoints with
// their times in any zone; points without a position left out; files that
// are no GPX refused with the reason.

#include "map/map_gpx.h"

#include <gtest/gtest.h>

namespace {

TEST(MapGpx, ReadsTracksRoutesAndWaypoints)
{
    // The second segment begins with a point outside the latitude range, and the route's points
    // have neither time nor elevation, so one text covers the ordinary and the incomplete cases.
    const std::string gpx = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="x" xmlns="http://www.topografix.com/GPX/1/1">
 <wpt lat="48.1000000" lon="11.5000000"><time>2026-12-10T09:30:00Z</time><name>&lt;b&gt;</name></wpt>
 <trk><name>one</name>
  <trkseg>
   <trkpt lat="48.1000000" lon="11.5000000"><ele>520.6</ele><time>2026-12-10T09:00:00Z</time></trkpt>
   <trkpt lat="48.1009000" lon="11.5007000"><ele>-3</ele><time>2026-12-10T10:01:00+01:00</time></trkpt>
  </trkseg>
  <trkseg>
   <trkpt lat="91" lon="11.5"><time>2026-12-10T09:02:00Z</time></trkpt>
   <trkpt lat="48.1018" lon="11.5014"><time>2026-12-10T09:03:00.500Z</time></trkpt>
  </trkseg>
 </trk>
 <rte><rtept lat="-33.5" lon="-70.25"/><rtept lat="-33.6" lon="-70.35"/></rte>
</gpx>)";
    MapContent content;
    std::string problem;
    ASSERT_EQ(addGpxTextToMap(gpx, &content, &problem), MAP_GPX_OK) << problem;
    ASSERT_EQ(content.waypoints.size(), 1u);
    // 09:30:00 UTC, 1800 seconds after the first track point at 1796893200.
    EXPECT_EQ(content.waypoints[0].utcSeconds, 1796895000);
    // The <trk> makes one track, its two segments joined, and the <rte> makes the other.
    ASSERT_EQ(content.tracks.size(), 2u);
    const MapTrack& track = content.tracks[0];
    ASSERT_EQ(track.points.size(), 3u);  // the point at latitude 91 is left out
    // Positions are whole numbers of 1e-7 degrees: 48.1 becomes 481000000. Elevations are rounded
    // to whole metres, 520.6 to 521.
    EXPECT_EQ(track.points[0].latitude, 481000000);
    EXPECT_EQ(track.points[0].altitude, 521);
    EXPECT_EQ(track.points[1].utcSeconds, 1796893260);  // 10:01 at +01:00 is 09:01 UTC
    EXPECT_EQ(track.points[1].altitude, -3);
    // 09:03:00.500 is 180 seconds after the start; the half second is dropped.
    EXPECT_EQ(track.points[2].utcSeconds, 1796893380);
    EXPECT_EQ(track.figures.points, 3);
    EXPECT_EQ(track.figures.durationSeconds(), 180);
    // Each of the two legs is about 113 m, so the sum passes 200 only if the leg from one segment
    // to the next is counted.
    EXPECT_GT(track.figures.distanceMetres, 200);
    EXPECT_EQ(content.tracks[1].points[1].longitude, -703500000);
}

TEST(MapGpx, RefusesWhatIsNoGpx)
{
    struct Case {
        const char* legend;
        const char* text;
        const char* problem;
    };
    // The second row is well-formed XML and fails only by its root element; the other two fail in
    // the parser, which names the line.
    const Case cases[] = {
        { "cut short", "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\">", "line 1" },
        { "another root", "<kml></kml>", "no <gpx> element" },
        { "not XML", "lat,lon\n1,2\n", "line 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        MapContent content;
        std::string problem;
        EXPECT_EQ(addGpxTextToMap(c.text, &content, &problem), MAP_GPX_NOT_GPX);
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        // A file cut off in the middle of a track must not leave a partial track in the content.
        EXPECT_TRUE(content.tracks.empty());
    }
    MapContent content;
    std::string problem;
    // A file that cannot be opened has a result of its own, apart from text that is not GPX.
    EXPECT_EQ(addGpxFileToMap("/nonexistent/x.gpx", &content, &problem), MAP_GPX_UNREADABLE);
    EXPECT_NE(problem, "");
}

TEST(MapGpx, ReadsTimesInEveryZoneAndRefusesOthers)
{
    struct Case {
        const char* text;
        bool good;
        std::int64_t utc;
    };
    // All the good rows name the same moment: 10:30 less 01:30 and 04:00 plus 05:00 are both 09:00
    // UTC. A time without a zone is taken as UTC, and white space around it is ignored. A day the
    // calendar lacks, a space instead of the T and a shortened offset are refused.
    const Case cases[] = {
        { "2026-12-10T09:00:00Z", true, 1796893200 },
        { "2026-12-10T09:00:00.123Z", true, 1796893200 },
        { "2026-12-10T10:30:00+01:30", true, 1796893200 },
        { "2026-12-10T04:00:00-05:00", true, 1796893200 },
        { " 2026-12-10T09:00:00Z\n", true, 1796893200 },
        { "2026-12-10T09:00:00", true, 1796893200 },
        { "2026-02-30T09:00:00Z", false, 0 },
        { "2026-12-10 09:00:00Z", false, 0 },
        { "2026-12-10T09:00:00+1", false, 0 },
        { "yesterday", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value no row expects, so a good row cannot pass unless the time was really
        // stored.
        std::int64_t utc = -1;
        EXPECT_EQ(gpxTimeUtc(c.text, &utc), c.good);
        if (c.good) {
            EXPECT_EQ(utc, c.utc);
        }
    }
}

} // namespace
