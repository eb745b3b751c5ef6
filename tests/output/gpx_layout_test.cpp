// The files' layouts beyond the default: marked points as waypoints before
// the tracks, and a file per local day. The track points stay as the
// default writes them; the download-again rules hold for both.

#include "output/gpx_files.h"
#include "tests/output/output_test_support.h"
#include "tests/support/gpx_waypoints.h"
#include "tests/support/log_records.h"
#include "tests/support/time_zone_scope.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Builds five tracks with known start times, writes them through writeGpxFiles in a chosen layout
// and reads the files back to check names, tracks, waypoints and outcome words. The tests go
// through writeLayout, which joins the tracks into one log; the report and the text on disk are
// then compared with what DAYS should give. Day files depend on the local time zone, so each test
// sets a TimeZoneScope before it writes. Several tests write more than once into the same folder
// to see what a later download leaves alone, updates or puts beside.
const WeekFixPolicy DATES_AS_RECORDED { WeekFixMode { WEEK_FIX_OFF, 0 }, std::nullopt, 0 };

// 2026-03-10T00:00:00Z
constexpr std::int64_t MARCH_10 = 1773100800;

// A track of count points a minute apart from utc; every markEvery-th point
// (from the second) is marked, 0 none.
std::vector<LogPoint> track(std::int64_t utc, int count, int markEvery, int place)
{
    std::vector<LogPoint> points;
    for (int i = 0; i < count; ++i) {
        // The start flag on the first point is what still separates the tracks once joined has put
        // them into one log.
        unsigned flags = i == 0 ? LOG_FLAG_TRACK_START : 0;
        // With markEvery 4 and 11 points, i = 1, 5 and 9 are marked. A markEvery of 1 would mark
        // nothing, since i % 1 is 0. The check for 0 also keeps the remainder from dividing by
        // zero.
        if (markEvery > 0 && i % markEvery == 1)
            flags |= LOG_FLAG_WAYPOINT;
        // The place shifts the whole track, so tracks differ in position as well as in time.
        // Altitudes start at -5 and climb by one a point, so the files hold negative, zero and
        // positive values.
        points.push_back({ static_cast<std::uint16_t>(flags), packedLogTimeAt(utc + 60 * i),
            471234567 + place * 1000 + i * 37, -81234567 - place * 1000 - i * 11, static_cast<std::int16_t>(-5 + i) });
    }
    return points;
}

// The points of tracks one after another, as the log holds them.
std::vector<LogPoint> joined(const std::vector<std::vector<LogPoint>>& tracks)
{
    std::vector<LogPoint> points;
    for (const std::vector<LogPoint>& track : tracks)
        points.insert(points.end(), track.begin(), track.end());
    return points;
}

// Five tracks over three days, T2 across midnight in the time zones below
// (UTC: 20:50-21:20, so 23:50 in UTC+3; T3 04:50-05:20, so 23:50 in UTC-5).
const std::vector<std::vector<LogPoint>> DAYS = {
    track(MARCH_10 + 12 * 3600, 11, 4, 1),
    track(MARCH_10 + 20 * 3600 + 50 * 60, 31, 0, 2),
    track(MARCH_10 + 86400 + 4 * 3600 + 50 * 60, 31, 5, 3),
    track(MARCH_10 + 86400 + 22 * 3600 + 50 * 60, 31, 0, 4),
    track(MARCH_10 + 2 * 86400 + 12 * 3600, 11, 3, 5),
};

struct Written {
    GpxWriteResult result = GPX_NOT_CREATED;
    GpxFilesReport report;
};

Written writeLayout(const std::vector<std::vector<LogPoint>>& tracks, GpxLayout layout,
    const std::string& folder = "")
{
    // The track borders are gone after joined; the writer gets one run of records, as from a
    // logger, and the length in bytes.
    std::vector<unsigned char> records = logRecordsOf(joined(tracks));
    Written w;
    w.result = writeGpxFiles(records.data(), static_cast<int>(records.size()), layout, folder, DATES_AS_RECORDED,
        GPX_ALL_RECORDS, &w.report);
    return w;
}

std::vector<std::string> paths(const GpxFilesReport& report)
{
    std::vector<std::string> names;
    for (const GpxFileResult& file : report.files)
        names.push_back(file.path);
    return names;
}

std::vector<std::string> outcomes(const GpxFilesReport& report)
{
    std::vector<std::string> words;
    for (const GpxFileResult& file : report.files)
        words.push_back(gpxFileOutcomeWord(file.outcome));
    return words;
}

// What the marked points of tracks must give, numbered from 1.
std::vector<GpxWaypoint> expectedWaypoints(const std::vector<std::vector<LogPoint>>& tracks)
{
    // Numbering starts anew with each call, so pass the tracks of one file together. Tracks 3 and
    // 4 of the 11 March file give waypoints 1 to 6, all from track 3, as track 4 has no marks.
    return markedPointsAsWaypoints(joined(tracks));
}

int trackPointsIn(const std::string& text)
{
    int count = 0;
    // The blank after the tag name is part of the search text, so this counts opening tags that
    // carry attributes; closing tags do not match.
    for (std::size_t at = text.find("<trkpt "); at != std::string::npos; at = text.find("<trkpt ", at + 1))
        ++count;
    return count;
}

// The text without its waypoint elements.
std::string withoutWaypoints(const std::string& text)
{
    // [^] matches line breaks too, which a dot would not. The lazy *? stops at the nearest closing
    // tag, so one match is one waypoint. The line break after it is removed as well, or blank
    // lines would spoil the byte comparison.
    static const std::regex element("<wpt [^]*?</wpt>\n");
    return std::regex_replace(text, element, "");
}

class GpxLayouts : public ::testing::Test {
protected:
    WorkingDirScope root;
    void SetUp() override { ASSERT_TRUE(root.ok()); }
};

TEST_F(GpxLayouts, MarkedPointsBecomeWaypointsBeforeTheTracksOfTheirFile)
{
    // In UTC the day files hold tracks 1 and 2, then 3 and 4, then 5, as the last case below lists
    // them; another zone would cut the days elsewhere.
    TimeZoneScope zone("UTC0");
    const struct {
        GpxFileMode mode;
        std::vector<std::vector<int>> tracksOfFiles;  // which tracks of DAYS each file holds
    } cases[] = {
        { GPX_ONE_FILE, { { 0, 1, 2, 3, 4 } } },
        { GPX_FILE_PER_TRACK, { { 0 }, { 1 }, { 2 }, { 3 }, { 4 } } },
        { GPX_FILE_PER_DAY, { { 0, 1 }, { 2, 3 }, { 4 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Both layouts use the same file names, so each needs its own folder; in a shared one the
        // second writing would meet the files of the first.
        TempDir plainDir, markedDir;
        Written plain = writeLayout(DAYS, { c.mode, false }, plainDir.path());
        Written marked = writeLayout(DAYS, { c.mode, true }, markedDir.path());
        ASSERT_EQ(marked.result, GPX_WRITTEN);
        ASSERT_EQ(marked.report.files.size(), c.tracksOfFiles.size());
        for (std::size_t f = 0; f < c.tracksOfFiles.size(); ++f) {
            std::string text = readFile(marked.report.files[f].path);
            std::vector<std::vector<LogPoint>> fileTracks;
            for (int t : c.tracksOfFiles[f])
                fileTracks.push_back(DAYS[static_cast<std::size_t>(t)]);
            // Tracks 2 and 4 have no marked points, so in the per-track mode their files must give
            // an empty list here, and the order check below is passed over.
            EXPECT_EQ(waypointsIn(text), expectedWaypoints(fileTracks)) << marked.report.files[f].path;
            // The last waypoint against the first track is enough to show that all waypoints come
            // before all tracks.
            std::size_t lastWaypoint = text.rfind("</wpt>");
            if (lastWaypoint != std::string::npos) {
                EXPECT_LT(lastWaypoint, text.find("<trk>"));
            }
            // The tracks are those of the file without waypoints, to the byte.
            EXPECT_EQ(withBuildStampsReplaced(withoutWaypoints(text)),
                withBuildStampsReplaced(readFile(plain.report.files[f].path)));
            expectValidGpx(marked.report.files[f].path);
        }
    }
}

TEST_F(GpxLayouts, AFilePerLocalDayKeepsATrackInTheDayItBegan)
{
    // The sign in these zone strings is turned round: EAST-03 is three hours ahead of UTC. The
    // names stay in UTC while the days are local. Track 4 starts at 22:50 UTC on the 11th, which
    // is 01:50 on the 12th in UTC+3, so it shares a file with track 5 that is still named
    // 20260311_225000D.
    const struct {
        const char* zone;
        std::map<std::string, std::vector<std::string>> files;  // name -> its tracks' names
    } cases[] = {
        { "UTC0",
            { { "20260310_120000D.gpx", { "Track 001", "Track 002" } },
                { "20260311_045000D.gpx", { "Track 003", "Track 004" } },
                { "20260312_120000D.gpx", { "Track 005" } } } },
        // UTC+3: track 2 runs 23:50 to 00:20 and stays in the 10th.
        { "EAST-03",
            { { "20260310_120000D.gpx", { "Track 001", "Track 002" } },
                { "20260311_045000D.gpx", { "Track 003" } },
                { "20260311_225000D.gpx", { "Track 004", "Track 005" } } } },
        // UTC-5: track 3 runs 23:50 to 00:20 and stays in the 10th.
        { "WEST+05",
            { { "20260310_120000D.gpx", { "Track 001", "Track 002", "Track 003" } },
                { "20260311_225000D.gpx", { "Track 004" } },
                { "20260312_120000D.gpx", { "Track 005" } } } },
    };
    static const std::regex trackName("<name>(Track \\d+)</name>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        TimeZoneScope zone(c.zone);
        TempDir folder;
        Written w = writeLayout(DAYS, { GPX_FILE_PER_DAY, false }, folder.path());
        ASSERT_EQ(w.result, GPX_WRITTEN);
        std::map<std::string, std::vector<std::string>> found;
        for (const GpxFileResult& file : w.report.files) {
            std::string text = readFile(file.path);
            // The entry is made before any track name is read, so a file without tracks would
            // still show up as a difference in the comparison below.
            std::vector<std::string>& names = found[file.path.substr(file.path.rfind('/') + 1)];
            for (auto it = std::sregex_iterator(text.begin(), text.end(), trackName); it != std::sregex_iterator(); ++it)
                names.push_back((*it)[1]);
            expectValidGpx(file.path);
        }
        // Compares the set of files and the order of tracks in each. Track numbers run through the
        // whole log and do not restart with a file.
        EXPECT_EQ(found, c.files);
        EXPECT_EQ(w.report.trackCount, 5);
    }
}

TEST_F(GpxLayouts, ADayFileGrowsWithItsDayAndTheOthersStayUnchanged)
{
    TimeZoneScope zone("UTC0");
    for (bool waypoints : { false, true }) {
        SCOPED_TRACE(waypoints ? "with waypoints" : "without");
        TempDir folder;
        std::vector<std::vector<LogPoint>> first(DAYS.begin(), DAYS.end());
        ASSERT_EQ(writeLayout(first, { GPX_FILE_PER_DAY, waypoints }, folder.path()).result, GPX_WRITTEN);
        std::string dayOne = readFile(folder.file("20260310_120000D.gpx"));

        // A later download: the log grew by a marked track on the last day.
        std::vector<std::vector<LogPoint>> grown = first;
        // Starts at 18:00 UTC on 12 March, the day of track 5, so the last file has to take it in.
        // Its 9 points with every second one marked give 4 waypoints.
        grown.push_back(track(MARCH_10 + 2 * 86400 + 18 * 3600, 9, 2, 6));
        Written again = writeLayout(grown, { GPX_FILE_PER_DAY, waypoints }, folder.path());
        EXPECT_EQ(again.result, GPX_WRITTEN);
        EXPECT_EQ(outcomes(again.report), (std::vector<std::string> { "unchanged", "unchanged", "updated" }));
        // Compared to the byte without replacing build stamps, as both writings come from the same
        // program.
        EXPECT_EQ(readFile(folder.file("20260310_120000D.gpx")), dayOne);
        std::string last = readFile(folder.file("20260312_120000D.gpx"));
        EXPECT_NE(last.find("<name>Track 006</name>"), std::string::npos);
        if (waypoints) {
            // The waypoints are numbered across both tracks of the file: 4 from track 5 and 4 from
            // the new one, so 1 to 8.
            EXPECT_EQ(waypointsIn(last), expectedWaypoints({ grown[4], grown[5] }));
        }
        // Also shows that the grown day replaced its file rather than getting a numbered one
        // beside it.
        EXPECT_EQ(filesBelow(folder.path()).size(), 3u) << "no temporary file is left";
    }
}

TEST_F(GpxLayouts, ANameThatHoldsOtherTracksGetsTheNewOnesBesideIt)
{
    const struct {
        const char* what;
        GpxFileMode mode;
        const char* zone;
        std::map<std::string, std::string> standing;  // files there before: name -> text ("" the UTC day files)
        std::vector<std::string> paths;               // the files the download's tracks went into
        std::string taken;                            // the name that held other tracks
        // Indexes into DAYS, from 0. In the time zone case 3 and 4 are expected although the UTC
        // files hold those points: they now go into 20260311_225000D.gpx, a name that was not
        // there before.
        std::vector<int> newTracks;
    } cases[] = {
        { "one file", GPX_ONE_FILE, "UTC0", { { "20260310_120000L.gpx", "mine\n" } }, { "20260310_120000L-2.gpx" },
            "20260310_120000L.gpx", { 0, 1, 2, 3, 4 } },
        { "per track", GPX_FILE_PER_TRACK, "UTC0", { { "20260311_045000T.gpx", "mine\n" } },
            { "20260310_120000T.gpx", "20260310_205000T.gpx", "20260311_045000T-2.gpx", "20260311_225000T.gpx",
                "20260312_120000T.gpx" },
            "20260311_045000T.gpx", { 0, 1, 2, 3, 4 } },
        { "per day, the next free name", GPX_FILE_PER_DAY, "UTC0",
            { { "20260311_045000D.gpx", "mine\n" }, { "20260311_045000D-2.gpx", "mine too\n" } },
            { "20260310_120000D.gpx", "20260311_045000D-3.gpx", "20260312_120000D.gpx" }, "20260311_045000D.gpx",
            { 0, 1, 2, 3, 4 } },
        // Days cut in UTC+3 after a download in UTC: 11 March holds T3 alone
        // there, T3 and T4 in UTC. T3's points stand in that file already.
        { "per day after another time zone", GPX_FILE_PER_DAY, "EAST-03", { { "", "" } },
            { "20260310_120000D.gpx", "20260311_045000D-2.gpx", "20260311_225000D.gpx" }, "20260311_045000D.gpx",
            { 3, 4 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        // The inner block ends the UTC scope before the case's own zone is set further down.
        if (c.standing.count("")) {
            TimeZoneScope utc("UTC0");
            ASSERT_EQ(writeLayout(DAYS, { c.mode, false }, folder.path()).result, GPX_WRITTEN);
        }
        for (const auto& [name, text] : c.standing)
            if (!name.empty())
                writeFile(folder.file(name), text);
        // Taken after both kinds of preparation, so it covers the files of the UTC download as
        // well as those written by hand.
        std::map<std::string, std::string> before;
        for (const std::string& name : filesBelow(folder.path()))
            before[name] = readFile(folder.file(name));

        TimeZoneScope zone(c.zone);
        Written w = writeLayout(DAYS, { c.mode, false }, folder.path());
        EXPECT_EQ(w.result, GPX_WRITTEN);
        EXPECT_TRUE(w.report.skipped.empty());
        EXPECT_EQ(w.report.skippedTracks, 0);
        std::vector<std::string> written;
        for (const GpxFileResult& file : w.report.files) {
            written.push_back(file.path.substr(folder.path().size() + 1));
            // Names made from a date and time hold no '-', so one marks a numbered name. The
            // folder is cut off first because its path may contain a '-' itself.
            bool beside = written.back().find('-') != std::string::npos;
            // The name reported is the one first wanted: with -2 taken as well and the tracks in
            // -3, it is still the plain 20260311_045000D.gpx.
            EXPECT_EQ(file.nameTaken, beside ? folder.file(c.taken) : "") << file.path;
        }
        EXPECT_EQ(written, c.paths);
        EXPECT_EQ(w.report.newTracks, c.newTracks);
        for (const auto& [name, text] : before)
            EXPECT_EQ(readFile(folder.file(name)), text) << name << " is left as it was";
        int points = 0;
        for (const std::string& name : c.paths)
            points += trackPointsIn(readFile(folder.file(name)));
        // 11 + 31 + 31 + 31 + 11 = 115 points. Only the files in c.paths are counted, so points
        // that stand in an older file do not make up for missing ones.
        EXPECT_EQ(points, static_cast<int>(joined(DAYS).size())) << "every point is in a file written now";

        // Again: the names beside hold these tracks, so nothing changes.
        Written again = writeLayout(DAYS, { c.mode, false }, folder.path());
        EXPECT_EQ(again.result, GPX_WRITTEN);
        EXPECT_EQ(outcomes(again.report), std::vector<std::string>(c.paths.size(), "unchanged"));
        EXPECT_TRUE(again.report.newTracks.empty());
        // The UTC download left 3 files, of which the 10 March one is used again, so 2 are added
        // and 5 remain. In the other cases each path is a new file: per day 2 + 3 = 5.
        EXPECT_EQ(filesBelow(folder.path()).size(), before.size() + (c.standing.count("") ? 2u : c.paths.size()));
    }
}

TEST_F(GpxLayouts, WaypointsKeepTheDownloadAgainRules)
{
    TimeZoneScope zone("UTC0");
    // The first three of the five tracks, so a later writing of DAYS extends this log without
    // changing its start.
    std::vector<std::vector<LogPoint>> older(DAYS.begin(), DAYS.begin() + 3);
    const struct {
        const char* what;
        bool firstWaypoints;
        std::vector<std::vector<LogPoint>> firstLog;
        bool againWaypoints;
        const char* outcome;  // of the one file the second writing makes
        // False only in the last case: turning waypoints off leaves a file that already has all
        // points as it is, but once the log has grown the file is written anew without them.
        bool waypointsAfter;  // the file holds DAYS' waypoints after it
    } cases[] = {
        { "the same, with waypoints", true, DAYS, true, "unchanged", true },
        { "the log grew, with waypoints", true, older, true, "updated", true },
        { "waypoints turned on", false, DAYS, true, "updated", true },
        { "waypoints turned on, the log grew", false, older, true, "updated", true },
        { "waypoints turned off: the points are there", true, DAYS, false, "unchanged", true },
        { "waypoints turned off, the log grew", true, older, false, "updated", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        ASSERT_EQ(writeLayout(c.firstLog, { GPX_ONE_FILE, c.firstWaypoints }, folder.path()).result, GPX_WRITTEN);
        Written again = writeLayout(DAYS, { GPX_ONE_FILE, c.againWaypoints }, folder.path());
        EXPECT_EQ(again.result, GPX_WRITTEN);
        // The single word also shows that one file was reported.
        EXPECT_EQ(outcomes(again.report), std::vector<std::string> { c.outcome });
        std::vector<GpxWaypoint> after = waypointsIn(readFile(folder.file("20260310_120000L.gpx")));
        EXPECT_EQ(after, c.waypointsAfter ? expectedWaypoints(DAYS) : std::vector<GpxWaypoint> {});
    }

    // A file whose waypoints are not the first of the new ones is not an
    // earlier copy, even with the same track points.
    TempDir folder;
    ASSERT_EQ(writeLayout(DAYS, { GPX_ONE_FILE, true }, folder.path()).result, GPX_WRITTEN);
    std::string path = folder.file("20260310_120000L.gpx");
    std::string edited = readFile(path);
    // 18 is the length of the searched text, 6 + 5 + 7. The closing tag in it keeps WPT 10 to WPT
    // 13 from matching, as DAYS has 13 marked points.
    edited.replace(edited.find("<name>WPT 1</name>"), 18, "<name>Home</name>");
    writeFile(path, edited);
    Written again = writeLayout(DAYS, { GPX_ONE_FILE, true }, folder.path());
    EXPECT_EQ(again.result, GPX_WRITTEN);
    EXPECT_EQ(paths(again.report), std::vector<std::string> { folder.file("20260310_120000L-2.gpx") });
    // The edited file must keep its text; the download's tracks went into the -2 file instead.
    EXPECT_EQ(readFile(path), edited);
}

TEST_F(GpxLayouts, NewTracksAreThoseWithPointsNoFileHeld)
{
    TimeZoneScope zone("UTC0");
    for (GpxFileMode mode : { GPX_ONE_FILE, GPX_FILE_PER_TRACK, GPX_FILE_PER_DAY }) {
        SCOPED_TRACE(mode);
        TempDir folder;
        std::vector<std::vector<LogPoint>> first(DAYS.begin(), DAYS.begin() + 3);
        // 10 of its 31 points. The next writing brings the other 21, so index 2 counts as new a
        // second time, together with 3 and 4, while 0 and 1 do not.
        first[2].resize(10);  // track 3 was still being recorded
        EXPECT_EQ(writeLayout(first, { mode, false }, folder.path()).report.newTracks,
            (std::vector<int> { 0, 1, 2 }));
        EXPECT_EQ(writeLayout(DAYS, { mode, false }, folder.path()).report.newTracks,
            (std::vector<int> { 2, 3, 4 }));
        // A third writing of the same log adds no points, so no track is new in any of the three
        // modes.
        EXPECT_TRUE(writeLayout(DAYS, { mode, false }, folder.path()).report.newTracks.empty());
    }
}

} // namespace
