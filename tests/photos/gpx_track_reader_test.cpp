// GPX files of other programs as track sources: 1.0 and 1.1, segments as
// tracks, points without a time left out, hostile documents refused.

#include "photos/gpx_track_reader.h"

#include <gtest/gtest.h>

namespace {

// Both documents hold the same track points and must give the same result although version and
// namespace differ. The waypoint in the first has a time but lies outside a track, so it must add
// neither a track nor a point.
TEST(GpxTrackReader, ReadsTimedPointsOfEverySegmentOfGpx11And10)
{
    const char* documents[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="x" xmlns="http://www.topografix.com/GPX/1/1">
 <wpt lat="1" lon="1"><time>2024-06-01T09:00:00Z</time></wpt>
 <trk><name>a</name>
  <trkseg>
   <trkpt lat="48.5" lon="-11.25"><ele>512.5</ele><time>2024-06-01T10:00:10Z</time></trkpt>
   <trkpt lat="48.6" lon="-11.35"><time>2024-06-01T10:00:00Z</time></trkpt>
   <trkpt lat="48.7" lon="-11.45"></trkpt>
  </trkseg>
  <trkseg><trkpt lat="49" lon="12"><time> 2024-06-01T12:00:00.5+02:00 </time></trkpt></trkseg>
 </trk>
</gpx>)",
        R"(<?xml version="1.0"?>
<gpx version="1.0" creator="x" xmlns="http://www.topografix.com/GPX/1/0">
 <trk>
  <trkseg>
   <trkpt lat="48.5" lon="-11.25"><ele>512.5</ele><time>2024-06-01T10:00:10Z</time></trkpt>
   <trkpt lat="48.6" lon="-11.35"><time>2024-06-01T10:00:00Z</time></trkpt>
   <trkpt lat="48.7" lon="-11.45"></trkpt>
  </trkseg>
  <trkseg><trkpt lat="49" lon="12"><time>2024-06-01T12:00:00.5+02:00</time></trkpt></trkseg>
 </trk>
</gpx>)",
    };
    for (const char* document : documents) {
        GpxTracks read;
        ASSERT_EQ(readGpxTracksFromMemory(document, &read), GPX_READ_OK) << read.error;
        ASSERT_EQ(read.tracks.size(), 2u);
        // The third point of the first segment has no time element; it is counted here and missing
        // from the track's points.
        EXPECT_EQ(read.untimedPoints, 1);
        // The file lists 10:00:10 before 10:00:00, so the reader has to sort. After that the point
        // without an elevation comes first and the one with 512.5 second.
        const std::vector<GeoPoint>& first = read.tracks[0].points;
        ASSERT_EQ(first.size(), 2u);
        // In time order.
        EXPECT_EQ(first[0].utcMillis, 1717236000000);
        EXPECT_DOUBLE_EQ(first[0].latitude, 48.6);
        EXPECT_FALSE(first[0].hasElevation);
        EXPECT_EQ(first[1].utcMillis, 1717236010000);
        EXPECT_DOUBLE_EQ(first[1].longitude, -11.25);
        EXPECT_TRUE(first[1].hasElevation);
        EXPECT_DOUBLE_EQ(first[1].elevation, 512.5);
        // 12:00:00.5 at +02:00 is 10:00:00.5 UTC, hence the 500 at the end. The first document
        // also has blanks around this time, which must not spoil it.
        EXPECT_EQ(read.tracks[1].points.at(0).utcMillis, 1717236000500);
    }
}

TEST(GpxTrackReader, RefusesWhatIsNoGpxAndLeavesOutBadPoints)
{
    GpxTracks read;
    // A well-formed document with another root element is refused just like one cut off in the
    // middle of a tag or an empty one.
    EXPECT_EQ(readGpxTracksFromMemory("<kml><trk/></kml>", &read), GPX_READ_INVALID);
    EXPECT_EQ(readGpxTracksFromMemory("<gpx><trk><trkseg><trkpt lat=", &read), GPX_READ_INVALID);
    EXPECT_FALSE(read.error.empty());
    EXPECT_EQ(readGpxTracksFromMemory("", &read), GPX_READ_INVALID);
    // A file that can't be read has its own result, apart from content that is not GPX.
    EXPECT_EQ(readGpxTracks("/nonexistent/track.gpx", &read), GPX_READ_FAILED);

    // One bad point does not refuse the document. The four fail in turn on a latitude beyond 90, a
    // decimal comma, a latitude that is no number, and a time that can't be read. The root has no
    // namespace here and is still accepted.
    ASSERT_EQ(readGpxTracksFromMemory(R"(<gpx><trk><trkseg>
        <trkpt lat="91" lon="0"><time>2024-06-01T10:00:00Z</time></trkpt>
        <trkpt lat="1,5" lon="0"><time>2024-06-01T10:00:00Z</time></trkpt>
        <trkpt lat="nan" lon="0"><time>2024-06-01T10:00:00Z</time></trkpt>
        <trkpt lat="1" lon="2"><time>yesterday</time></trkpt>
        </trkseg></trk></gpx>)", &read), GPX_READ_OK);
    // A segment left without a usable point gives no track at all.
    EXPECT_TRUE(read.tracks.empty());
    // Despite its name the count also takes in points dropped for their coordinates: three of
    // these four have a good time.
    EXPECT_EQ(read.untimedPoints, 4);
}

TEST(GpxTrackReader, NeitherExpandsEntitiesNorFetchesFiles)
{
    // A billion laughs and an external entity: neither may reach a time.
    std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE gpx [<!ENTITY a "aaaaaaaaaa">)";
    // previous stays one letter behind name, so each entity is ten references to the one before. a
    // is 10 characters, b 100, and so on up to j with 10^10, far too much to expand in memory.
    char previous = 'a';
    for (char name = 'b'; name <= 'j'; ++name, ++previous) {
        laughs += std::string("<!ENTITY ") + name + " \"";
        for (int i = 0; i < 10; ++i)
            laughs += std::string("&") + previous + ";";
        laughs += "\">";
    }
    laughs += R"(]><gpx><trk><trkseg><trkpt lat="1" lon="2"><time>&j;</time></trkpt></trkseg></trk></gpx>)";
    GpxTracks read;
    GpxReadResult result = readGpxTracksFromMemory(laughs, &read);
    // Refusing the document and reading it without the entity's text are both accepted. In the
    // second case the point has no usable time, so no track may come out.
    EXPECT_TRUE(result == GPX_READ_INVALID || (result == GPX_READ_OK && read.tracks.empty()));

    // The entity names a local file, whose content must not end up as the point's time.
    const char* external = R"(<?xml version="1.0"?><!DOCTYPE gpx [<!ENTITY t SYSTEM "file:///etc/hostname">]>
        <gpx><trk><trkseg><trkpt lat="1" lon="2"><time>&t;</time></trkpt></trkseg></trk></gpx>)";
    result = readGpxTracksFromMemory(external, &read);
    EXPECT_TRUE(result == GPX_READ_INVALID || (result == GPX_READ_OK && read.tracks.empty()));
}

} // namespace
