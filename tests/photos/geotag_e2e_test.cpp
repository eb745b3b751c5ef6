// hovi geotag end to end: photos made here, tagged by the hovi binary from
// GPX files or the log archive, read back with exiftool.

#include "logger/log_archive.h"
#include "platform/utc_calendar.h"
#include "tests/cli/command_run.h"
#include "tests/logger/archive_test_support.h"
#include "tests/photos/photo_fixture.h"
#include "tests/support/log_records.h"
#include "tests/support/private_notifications.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// One known place on a track. The tests write these into GPX files and later compare them with the
// positions read back; lat and lon are in degrees.
struct TruthPoint {
    std::int64_t utc;  // seconds
    double lat, lon, ele;
};

// A track of points every stepSeconds from startUtc for count points, moving
// unevenly (so that the nearest point and the line between two differ).
std::vector<TruthPoint> walk(std::int64_t startUtc, int count, int stepSeconds, double lat0, double lon0)
{
    // The steps differ in size: latitude grows by 1.47e-4 degrees twice, then by 0.36e-4, and
    // longitude by 1.17e-4 and 2.23e-4 in turn. Elevation climbs from 400 to 415 in steps of 2.5
    // and falls back to 400 at each seventh point.
    std::vector<TruthPoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({ startUtc + std::int64_t { i } * stepSeconds, lat0 + i * 1.1e-4 + (i % 3) * 3.7e-5,
            lon0 + i * 1.7e-4 - (i % 2) * 5.3e-5, 400.0 + (i % 7) * 2.5 });
    return points;
}

// Each track becomes a segment of its own, which keeps the gap between two tracks visible in the
// file. Seven decimals round a coordinate by at most 5e-8 degrees, well within the 1e-6 that
// expectAt allows, and one decimal holds the 2.5 steps of the elevation exactly.
std::string gpxOf(const std::vector<std::vector<TruthPoint>>& tracks)
{
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1"><trk>)";
    for (const std::vector<TruthPoint>& track : tracks) {
        text += "<trkseg>";
        for (const TruthPoint& p : track) {
            UtcDateTime t = utcDateTimeOf(p.utc);
            char line[256];
            std::snprintf(line, sizeof line,
                "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>%04lld-%02d-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                p.lat, p.lon, p.ele, static_cast<long long>(t.year), t.month, t.day, t.hour, t.minute, t.second);
            text += line;
        }
        text += "</trkseg>";
    }
    return text + "</trk></gpx>\n";
}

// The test's own interpolation: where the track was at utc (seconds, a fraction allowed).
TruthPoint truthAt(const std::vector<TruthPoint>& track, double utc)
{
    // Writing the bound as i + 1 < size keeps an empty track out of the loop, where size() - 1
    // would wrap around. At a shared point the earlier pair is taken, which gives the same place
    // as the later one.
    for (std::size_t i = 0; i + 1 < track.size(); ++i)
        if (track[i].utc <= utc && utc <= track[i + 1].utc) {
            const TruthPoint &a = track[i], &b = track[i + 1];
            // The share of the way from a to b, between 0 and 1. For 95 s into a track of 60 s
            // steps it is (95 - 60) / 60 = 0.583 between the second and third points. Neighbouring
            // points need different times, or this divides by zero.
            double s = (utc - static_cast<double>(a.utc)) / static_cast<double>(b.utc - a.utc);
            return { 0, a.lat + (b.lat - a.lat) * s, a.lon + (b.lon - a.lon) * s, a.ele + (b.ele - a.ele) * s };
        }
    // ADD_FAILURE marks the test as failed but does not leave it, so a zero point is still
    // returned to the caller.
    ADD_FAILURE() << "no truth at " << utc;
    return {};
}

// "2024:03:30 10:15:00" of UTC seconds moved by offsetMinutes.
std::string exifTime(std::int64_t utc, int offsetMinutes)
{
    // The offset is what the camera's clock shows beyond UTC: 08:00:00 UTC with 90 minutes becomes
    // 09:30:00. A negative offset can move the date back as well, since the sum is made before the
    // split into fields.
    UtcDateTime t = utcDateTimeOf(utc + offsetMinutes * 60);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld:%02d:%02d %02d:%02d:%02d", static_cast<long long>(t.year), t.month,
        t.day, t.hour, t.minute, t.second);
    return text;
}

// An ASSERT in here ends only this helper; the calling test runs on to its next photo or row,
// which is why each message carries the legend.
void expectAt(const ReadPosition& read, const TruthPoint& truth, const std::string& legend)
{
    ASSERT_TRUE(read.tagged) << legend << ": " << read.file;
    // 1e-6 degrees is about 0.11 m of latitude, far less than the roughly 1e-4 degrees between two
    // track points, so a photo put on the nearest point instead of the line is noticed.
    EXPECT_NEAR(read.latitude, truth.lat, 1e-6) << legend;
    EXPECT_NEAR(read.longitude, truth.lon, 1e-6) << legend;
    // The height is optional and has to be there before the next line dereferences it.
    ASSERT_TRUE(read.altitude) << legend;
    EXPECT_NEAR(*read.altitude, truth.ele, 1e-3) << legend;
}

// Runs hovi geotag with TZ=UTC unless env already sets TZ, so that the outcome does not hang on
// the zone of the machine that runs the tests.
CommandRun geotag(const std::vector<std::string>& arguments, const std::vector<std::string>& env = {})
{
    std::vector<std::string> argv { binPath("hovi"), "geotag" };
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> withZone = env;
    if (!setsVariable(env, "TZ"))
        withZone.push_back("TZ=UTC");
    return runCommand(argv, withZone);
}

// Taken before and after a run and compared, this shows that a photo was not rewritten at all,
// which reading its position alone could not.
std::string fileBytes(const std::string& path)
{
    return readFile(path);
}

// The change to summer time fell on 31 March 2024, between these two days, so one zone name has to
// give two offsets.
constexpr std::int64_t MARCH_30_2024 = 1711756800;  // 00:00 UTC; Berlin is on winter time (+01:00)
constexpr std::int64_t APRIL_1_2024 = 1711929600;   // Berlin on summer time (+02:00)

// Gives each test its own folder holding tracks.gpx with both days' tracks. Tests that add photos
// to the same folder and pass the folder to hovi also show that the GPX file is not counted as a
// photo.
class Geotag : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_EXIFTOOL();
        // 08:00 to 12:00 UTC on both days, a point a minute.
        winter = walk(MARCH_30_2024 + 8 * 3600, 241, 60, 48.1, 11.5);
        // Another place as well as another day, so a photo matched to the wrong track cannot land
        // near the right spot.
        summer = walk(APRIL_1_2024 + 8 * 3600, 241, 60, 47.2, 10.4);
        writeFile(dir.file("tracks.gpx"), gpxOf({ winter, summer }));
    }

    TempDir dir;
    std::vector<TruthPoint> winter, summer;
};

// The camera's clock runs 90 minutes ahead of UTC and says so in its offset tag. Were the tag
// ignored under the run's TZ=UTC, the first photo would be placed 90 minutes further along the
// track.
TEST_F(Geotag, PutsPhotosOnTheLineBetweenTrackPoints)
{
    struct Shot {
        const char* name;
        double utcAfterStart;  // seconds after the first point, a fraction from SubSecTimeOriginal
        const char* subSec;
    };
    const Shot shots[] = {
        { "a.jpg", 0, "" },            // on the first point
        { "b.jpg", 95, "" },           // between points
        { "c.jpg", 3601.25, "25" },    // a fraction of a second
        { "d.jpg", 14399, "" },        // a second before the last point
    };
    std::vector<std::string> paths;
    for (const Shot& shot : shots) {
        // The date-time text holds whole seconds only: 3601.25 is cut to 3601 and the rest travels
        // as "25" in the sub-second tag.
        std::int64_t whole = static_cast<std::int64_t>(shot.utcAfterStart);
        writeTestPhoto(dir.file(shot.name), { exifTime(winter.front().utc + whole, 90), shot.subSec, "+01:30", "" });
        paths.push_back(dir.file(shot.name));
    }
    // The photos' permissions and times are kept.
    chmod(dir.file("b.jpg").c_str(), 0640);
    // The first entry is the access time, the second the modification time, which is checked after
    // the run. It has to be set after the photo is written, since writing would renew it.
    struct timespec times[2] = { { 1000000000, 0 }, { 1234567890, 0 } };
    utimensat(AT_FDCWD, dir.file("b.jpg").c_str(), times, 0);

    CommandRun run = geotag({ "--gpx", dir.file("tracks.gpx"), "--", dir.path() });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Tagged 4 of 4 photos"), std::string::npos) << run.out;

    std::vector<ReadPosition> read = exiftoolPositions(paths);
    ASSERT_EQ(read.size(), 4u);
    // Relies on the positions coming back in the order of paths, which is the order of shots.
    for (std::size_t i = 0; i < read.size(); ++i)
        expectAt(read[i], truthAt(winter, static_cast<double>(winter.front().utc) + shots[i].utcAfterStart),
            shots[i].name);
    // The GPS time is in UTC: 95 s after 08:00:00, not the 09:31:35 the camera showed.
    EXPECT_EQ(read[1].dateTime, "2024:03:30 08:01:35Z");
    struct stat status;
    ASSERT_EQ(stat(dir.file("b.jpg").c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions with the set-id and sticky
    // bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1234567890);
    // The exact list also rules out a sidecar, a backup or a temporary copy left in the folder.
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string> { "a.jpg", "b.jpg", "c.jpg", "d.jpg", "tracks.gpx" }));
}

TEST_F(Geotag, WorksOutEachPhotosZone)
{
    // Each row: one photo taken at utc, its camera clock on cameraOffset, the
    // options and computer zone of the run; it must land where the track was at utc.
    struct Case {
        const char* legend;
        std::int64_t utc;
        // Used only to make the photo's time text; hovi has to find the same offset by the row's
        // tag, options or computer zone.
        int cameraOffset;            // minutes: what the camera's clock showed beyond UTC
        const char* offsetTime;      // OffsetTimeOriginal
        std::vector<std::string> options;
        const char* computerZone;
        // Positive when the camera lags. With 90, a photo taken at 09:01:30 UTC says 09:00:00 and
        // --offset 1:30 puts the seconds back; -3600 is a camera an hour ahead.
        int cameraClockSlow = 0;     // seconds the camera's clock is behind
    };
    const std::int64_t w = MARCH_30_2024, s = APRIL_1_2024;
    // In the first row the camera shows 15:00 for 09:30 UTC. Read as Berlin time that would be
    // 14:00 UTC, outside the track, so the photo is only placed right if its own offset tag wins.
    const Case cases[] = {
        { "OffsetTimeOriginal wins over --tz", w + 9 * 3600 + 1800, 330, "+05:30", { "--tz", "Europe/Berlin" }, "UTC" },
        { "--tz name on winter time", w + 9 * 3600 + 900, 60, "", { "--tz", "Europe/Berlin" }, "UTC" },
        { "--tz name on summer time", s + 9 * 3600 + 900, 120, "", { "--tz", "Europe/Berlin" }, "UTC" },
        { "--tz offset", w + 9 * 3600 + 1200, 180, "", { "--tz", "+03:00" }, "UTC" },
        { "computer's zone on winter time", w + 9 * 3600 + 2400, 60, "", {}, "Europe/Berlin" },
        { "computer's zone on summer time", s + 9 * 3600 + 2400, 120, "", {}, "Europe/Berlin" },
        { "--offset seconds", w + 9 * 3600 + 90, 0, "+00:00", { "--offset", "1:30" }, "UTC", 90 },
        { "--offset hours back", w + 10 * 3600 + 600, 0, "+00:00", { "--offset=-1:00:00" }, "UTC", -3600 },
        { "--clock with a date", w + 10 * 3600 + 1800, 0, "+00:00", { "--clock", "CLOCK=2024-03-30T10:02:05" },
            "UTC", 125 },
        { "--clock with a time of day", w + 10 * 3600 + 1800, 60, "", { "--clock", "CLOCK=10:02:05" },
            "Europe/Berlin", 125 },
    };
    for (const Case& c : cases) {
        TempDir photos;
        std::string photo = photos.file("p.jpg");
        writeTestPhoto(photo, { exifTime(c.utc - c.cameraClockSlow, c.cameraOffset), "", c.offsetTime, "" });
        // A copy, because the rows are const and the CLOCK= entry is rewritten for the run.
        std::vector<std::string> options = c.options;
        for (std::string& option : options)
            if (option.starts_with("CLOCK=")) {
                // A photo of a clock that showed 10:02:05 UTC, the camera's clock 125 s behind.
                std::string clock = dir.file("clock.jpg");
                // The clock photo goes into dir, not beside the photo to be tagged. Its time
                // stands for 10:00:00 UTC while the clock in it read 10:02:05, which gives the 125
                // s. In the Berlin row the camera shows 11:00:00, and the 125 s come out only if
                // the given time of day is taken as UTC.
                writeTestPhoto(clock, { exifTime(w + 10 * 3600, c.cameraOffset), "", c.offsetTime, "" });
                // Cuts off the six characters of "CLOCK=" and puts the photo's path in front of
                // the time.
                option = clock + "=" + option.substr(6);
            }
        options.insert(options.end(), { "--gpx", dir.file("tracks.gpx"), "--", photo });
        // TZ is set here, so geotag does not add its own UTC.
        CommandRun run = geotag(options, { std::string("TZ=") + c.computerZone });
        EXPECT_EQ(run.exitCode, 0) << c.legend << "\n" << run.out << run.err;
        std::vector<ReadPosition> read = exiftoolPositions({ photo });
        ASSERT_EQ(read.size(), 1u) << c.legend;
        const std::vector<TruthPoint>& track = c.utc >= APRIL_1_2024 ? summer : winter;
        expectAt(read[0], truthAt(track, static_cast<double>(c.utc)), c.legend);
    }
}

// Both photos are taken at 09:10 UTC, and the camera shows 10:10 on the winter day and 11:10 on
// the summer day. With the winter offset for both, the second photo would fall on 10:10 UTC, still
// inside its track, so only the comparison of positions can tell the mistake.
TEST_F(Geotag, TakesEachPhotosOwnSummerOrWinterTimeWithinOneRun)
{
    // One run over a photo of each side of the change to summer time: the
    // zone's offset on each photo's own date, not on the first one's.
    struct Case {
        const char* legend;
        std::vector<std::string> options;
        const char* computerZone;
    };
    const Case cases[] = {
        { "the computer's zone", {}, "Europe/Berlin" },
        { "a --tz name", { "--tz", "Europe/Berlin" }, "UTC" },
    };
    const std::int64_t winterUtc = MARCH_30_2024 + 9 * 3600 + 600, summerUtc = APRIL_1_2024 + 9 * 3600 + 600;
    for (const Case& c : cases) {
        TempDir photos;
        writeTestPhoto(photos.file("a-winter.jpg"), { exifTime(winterUtc, 60), "", "", "" });
        writeTestPhoto(photos.file("b-summer.jpg"), { exifTime(summerUtc, 120), "", "", "" });
        std::vector<std::string> options = c.options;
        // Passing the folder puts both photos into a single run.
        options.insert(options.end(), { "--gpx", dir.file("tracks.gpx"), "--", photos.path() });
        CommandRun run = geotag(options, { std::string("TZ=") + c.computerZone });
        EXPECT_EQ(run.exitCode, 0) << c.legend << "\n" << run.out << run.err;
        std::vector<ReadPosition> read = exiftoolPositions({ photos.file("a-winter.jpg"), photos.file("b-summer.jpg") });
        ASSERT_EQ(read.size(), 2u) << c.legend;
        expectAt(read[0], truthAt(winter, static_cast<double>(winterUtc)), c.legend);
        expectAt(read[1], truthAt(summer, static_cast<double>(summerUtc)), c.legend);
    }
}

// Two walks, 08:00-09:00 and 13:00-14:00 UTC; four photos taken on them by
// a camera on UTC+02:00 without OffsetTimeOriginal, on a computer set to UTC.
class ZoneShift : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_EXIFTOOL();
        morning = walk(MARCH_30_2024 + 8 * 3600, 61, 60, 48.1, 11.5);
        afternoon = walk(MARCH_30_2024 + 13 * 3600, 61, 60, 48.3, 11.9);
        writeFile(dir.file("walks.gpx"), gpxOf({ morning, afternoon }));
        // The camera shows 10:10, 10:40, 15:20 and 15:50. Only offsets from 1:50 to 2:10 put all
        // four inside the two walks, which leaves +02:00 as the one full hour that fits. The gap
        // between the walks matters: a single long track would accept many more offsets.
        for (std::int64_t minutes : { 8 * 60 + 10, 8 * 60 + 40, 13 * 60 + 20, 13 * 60 + 50 }) {
            std::string path = photos.file("p" + std::to_string(minutes) + ".jpg");
            writeTestPhoto(path, { exifTime(MARCH_30_2024 + minutes * 60, 120), "", "", "" });
            paths.push_back(path);
            // paths and utcs grow together and share an index; the first two belong to the
            // morning, the last two to the afternoon.
            utcs.push_back(MARCH_30_2024 + minutes * 60);
        }
    }

    TempDir dir, photos;
    std::vector<TruthPoint> morning, afternoon;
    std::vector<std::string> paths;
    std::vector<std::int64_t> utcs;
};

// Read as UTC, the camera's times miss both walks. The run has to name the zone that would fit,
// end with exit code 1 and leave the photos alone instead of applying its own finding.
TEST_F(ZoneShift, ADoubtfulZoneIsToldAndNothingTagged)
{
    std::string before = fileBytes(paths[0]);
    CommandRun run = geotag({ "--gpx", dir.file("walks.gpx"), "--", photos.path() });
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("4 of 4 photos fall outside the tracks; with the camera on UTC+02:00 all 4 fall inside: "
                           "add --tz +02:00"),
        std::string::npos)
        << run.err;
    for (const ReadPosition& read : exiftoolPositions(paths))
        EXPECT_FALSE(read.tagged) << read.file;
    EXPECT_EQ(fileBytes(paths[0]), before);
}

// The same photos as in the doubtful case, but auto allows hovi to use the zone it works out. The
// run then succeeds and still names that zone among its messages.
TEST_F(ZoneShift, TzAutoTagsWithTheZoneFoundAndSaysWhich)
{
    CommandRun run = geotag({ "--tz", "auto", "--gpx", dir.file("walks.gpx"), "--", photos.path() });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("UTC+02:00"), std::string::npos) << run.err;
    std::vector<ReadPosition> read = exiftoolPositions(paths);
    ASSERT_EQ(read.size(), 4u);
    for (std::size_t i = 0; i < read.size(); ++i)
        expectAt(read[i], truthAt(i < 2 ? morning : afternoon, static_cast<double>(utcs[i])), read[i].file);
}

// Two runs over the same photos, in this order: the doubtful one tags nothing, so the second still
// finds four photos to tag.
TEST_F(ZoneShift, TheDesktopIsToldTheResult)
{
    PrivateNotifications notifications;
    startNotifications(&notifications);
    // A fatal failure or a skip inside startNotifications ends only that function, so the test has
    // to stop itself here.
    if (HasFatalFailure() || IsSkipped())
        return;
    CommandRun doubtful = geotag({ "--notify", "--gpx", dir.file("walks.gpx"), "--", photos.path() },
        { notifications.addressEntry(), "TZ=UTC" });
    EXPECT_EQ(doubtful.exitCode, 1) << doubtful.err;
    // Waits for the count instead of reading it once, and stops the test if no notice comes, since
    // at(0) would throw on an empty list.
    ASSERT_TRUE(waitUntil([&] { return notifications.notices().size() == 1; }, 10000)) << notifications.log();
    ShownNotice told = notifications.notices().at(0);
    EXPECT_EQ(told.summary, "0 photos geotagged");
    EXPECT_NE(told.body.find("add --tz +02:00"), std::string::npos) << told.body;

    CommandRun tagged = geotag({ "--notify", "--tz", "auto", "--gpx", dir.file("walks.gpx"), "--", photos.path() },
        { notifications.addressEntry(), "TZ=UTC" });
    EXPECT_EQ(tagged.exitCode, 0) << tagged.err;
    // The list keeps the first notice, so the second run's is the one at index 1.
    ASSERT_TRUE(waitUntil([&] { return notifications.notices().size() == 2; }, 10000)) << notifications.log();
    told = notifications.notices().at(1);
    EXPECT_EQ(told.summary, "4 photos geotagged");
    EXPECT_NE(told.body.find("Tagged 4 of 4 photos"), std::string::npos) << told.body;
}

// The digit at the start of each name fixes the order of the photos, and so the order of the JSON
// lines checked below. Each photo meets a different outcome, and only the first can be tagged.
TEST_F(Geotag, TellsEachPhotoThatCannotBePlacedAndGoesOn)
{
    std::int64_t inside = winter.front().utc + 600;
    writeTestPhoto(dir.file("1-inside.jpg"), { exifTime(inside, 0), "", "+00:00", "" });
    // 14:00 UTC on 30 March is two hours past the end of the first track, but long before the
    // second begins on 1 April. A photo in that gap must not be placed on a line drawn from one
    // track to the other.
    writeTestPhoto(dir.file("2-outside.jpg"), { exifTime(winter.back().utc + 7200, 0), "", "+00:00", "" });
    writeTestPhoto(dir.file("3-tagged.jpg"), { exifTime(inside, 0), "", "+00:00", "" });
    // A position far from both tracks, so a replaced one could not be mistaken for it.
    writeTestPosition(dir.file("3-tagged.jpg"), -10.5, -20.25);
    writeTestPhoto(dir.file("4-no-time.jpg"), { "", "", "", "" });
    writeFile(dir.file("5-no-image.jpg"), "not a photo at all");
    writeTestPhoto(dir.file("6-read-only.jpg"), { exifTime(inside, 0), "", "+00:00", "" });
    chmod(dir.file("6-read-only.jpg").c_str(), 0444);
    // Taken after the position is written and before the first run, so that they hold for both
    // runs.
    std::string tagged = fileBytes(dir.file("3-tagged.jpg"));
    std::string readOnly = fileBytes(dir.file("6-read-only.jpg"));

    // A dry run writes nothing and reports the same, the read-only photo too.
    CommandRun dry = geotag({ "--dry-run", "--gpx", dir.file("tracks.gpx"), "--", dir.path() });
    EXPECT_EQ(dry.exitCode, 4) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("1-inside.jpg: would be tagged"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("6-read-only.jpg: failed: the photo is read-only"), std::string::npos) << dry.out;
    EXPECT_FALSE(exiftoolPositions({ dir.file("1-inside.jpg") }).at(0).tagged);

    CommandRun run = geotag({ "--json", "--gpx", dir.file("tracks.gpx"), "--", dir.path() });
    EXPECT_EQ(run.exitCode, 4) << run.out << run.err;  // a write failed
    std::vector<nlohmann::json> lines;
    // Each line of the output is one JSON object. The loop steps from newline to newline and
    // counts on the last line ending with one too; parse throws on text that is not JSON.
    std::size_t at = 0;
    while (at < run.out.size()) {
        std::size_t end = run.out.find('\n', at);
        lines.push_back(nlohmann::json::parse(run.out.substr(at, end - at)));
        at = end + 1;
    }
    // Six photos and a closing summary. The count must hold before the lines are read by index.
    ASSERT_EQ(lines.size(), 7u) << run.out;
    const char* results[] = { "tagged", "outside", "already tagged", "no time", "read failed", "write failed" };
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(lines[i]["result"], results[i]) << lines[i].dump();
    EXPECT_NE(lines[5]["reason"].get<std::string>().find("read-only"), std::string::npos);
    // The last line sums up the run; its totals cover all six photos, placed or not.
    EXPECT_EQ(lines[6]["photos"], 6);
    EXPECT_EQ(lines[6]["tagged"], 1);
    EXPECT_EQ(lines[6]["write_failed"], 1);

    std::vector<ReadPosition> read = exiftoolPositions({ dir.file("1-inside.jpg"), dir.file("2-outside.jpg"),
        dir.file("3-tagged.jpg") });
    expectAt(read[0], truthAt(winter, static_cast<double>(inside)), "inside");
    EXPECT_FALSE(read[1].tagged);
    EXPECT_NEAR(read[2].latitude, -10.5, 1e-6);
    // Byte for byte the same, which is stricter than finding the old position again.
    EXPECT_EQ(fileBytes(dir.file("3-tagged.jpg")), tagged);
    EXPECT_EQ(fileBytes(dir.file("6-read-only.jpg")), readOnly);

    // --overwrite replaces the position a photo had, in its XMP too.
    writeTestXmpPosition(dir.file("3-tagged.jpg"), -10.5, -20.25);
    // Makes sure an XMP position is there to begin with; otherwise the check for an empty text
    // after the run would prove nothing.
    ASSERT_NE(exiftoolText(dir.file("3-tagged.jpg"), "XMP:GPSLatitude"), "");
    CommandRun again = geotag({ "--overwrite", "--gpx", dir.file("tracks.gpx"), "--", dir.file("3-tagged.jpg") });
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    expectAt(exiftoolPositions({ dir.file("3-tagged.jpg") }).at(0), truthAt(winter, static_cast<double>(inside)),
        "overwritten");
    EXPECT_EQ(exiftoolText(dir.file("3-tagged.jpg"), "XMP:GPSLatitude"), "")
        << "the old position is left in the photo's XMP";
}

// The dry run leaves the photos untagged, so the second run meets the same folder as the first and
// the two outputs can be compared.
TEST_F(Geotag, ShowsProgressOnATerminalOnly)
{
    for (int i = 0; i < 3; ++i)
        writeTestPhoto(dir.file("p" + std::to_string(i) + ".jpg"),
            { exifTime(winter.front().utc + 100 * i, 0), "", "+00:00", "" });
    // The command is put together here because the helper geotag has no way to hand the error
    // stream a terminal.
    std::vector<std::string> argv { binPath("hovi"), "geotag", "--dry-run", "--gpx", dir.file("tracks.gpx"), "--",
        dir.path() };
    CommandRun terminal = runCommand(argv, { "TZ=UTC" }, "", ErrorsTo::TERMINAL);
    EXPECT_EQ(terminal.exitCode, 0) << terminal.err;
    EXPECT_NE(terminal.err.find("Reading 3 of 3 photos"), std::string::npos) << terminal.err;
    EXPECT_NE(terminal.err.find("Tagging 3 of 3 photos"), std::string::npos) << terminal.err;
    // A carriage return followed by the terminal sequence that erases to the end of the line.
    EXPECT_NE(terminal.err.find("\r\033[K"), std::string::npos) << "the line is cleared";
    CommandRun piped = runCommand(argv, { "TZ=UTC" });
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
    // Progress goes to the error stream alone, so the results on standard output are the same in
    // both runs.
    EXPECT_EQ(piped.out, terminal.out);
}

TEST_F(Geotag, RawFilesAndXmpGetASidecarAndStayAsTheyWere)
{
    // 08:20:34 UTC, between the track points of 08:20 and 08:21.
    std::int64_t utc = winter.front().utc + 1234;
    // exiv2 reads the time of a raw file by its content; a JPEG under a raw name does for the test.
    writeTestPhoto(dir.file("IMG_1.CR2"), { exifTime(utc, 0), "", "+00:00", "" });
    writeTestPhoto(dir.file("IMG_2.jpg"), { exifTime(utc, 0), "", "+00:00", "" });
    std::string raw = fileBytes(dir.file("IMG_1.CR2"));
    std::string jpeg = fileBytes(dir.file("IMG_2.jpg"));
    CommandRun run = geotag({ "--gpx", dir.file("tracks.gpx"), "--", dir.file("IMG_1.CR2") });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // A JPEG would have the position written into itself; --xmp is what sends it to a sidecar
    // here.
    CommandRun xmp = geotag({ "--xmp", "--gpx", dir.file("tracks.gpx"), "--", dir.file("IMG_2.jpg") });
    EXPECT_EQ(xmp.exitCode, 0) << xmp.out << xmp.err;
    EXPECT_EQ(fileBytes(dir.file("IMG_1.CR2")), raw);
    EXPECT_EQ(fileBytes(dir.file("IMG_2.jpg")), jpeg);
    // The sidecar's name is the photo's full name with .xmp added, extension included. Only
    // latitude and longitude are compared, so expectAt, which also asks for a height, is not used.
    for (const ReadPosition& read : exiftoolPositions({ dir.file("IMG_1.CR2.xmp"), dir.file("IMG_2.jpg.xmp") })) {
        ASSERT_TRUE(read.tagged) << read.file;
        TruthPoint truth = truthAt(winter, static_cast<double>(utc));
        EXPECT_NEAR(read.latitude, truth.lat, 1e-6) << read.file;
        EXPECT_NEAR(read.longitude, truth.lon, 1e-6) << read.file;
    }
    // The sidecar now holds a position: the raw file counts as tagged.
    CommandRun second = geotag({ "--gpx", dir.file("tracks.gpx"), "--", dir.file("IMG_1.CR2") });
    EXPECT_NE(second.out.find("already has a position"), std::string::npos) << second.out;
}

// The digits in the names give the order of work, and the pairs are p0 and p1, p2 and p3, p4 and
// p5. The checks on the first four photos and on the rest depend on that order, the batch size and
// the place of the large photo together.
TEST_F(Geotag, AKillMidRunLeavesEveryPhotoWholeAndTheNextRunCleansUp)
{
    // The sixth photo is larger than the rest: writing its tagged copy passes
    // the file size limit, which kills hovi in the middle of that write. In
    // batches of two, the first four were renamed by then and the fifth's
    // copy is written but not yet renamed.
    std::vector<std::string> paths;
    std::vector<std::string> originals;
    for (int i = 0; i < 10; ++i) {
        std::string path = dir.file("p" + std::to_string(i) + ".jpg");
        // The 4000 characters of padding in the sixth photo alone exceed the limit of 3000 set
        // below. The limit is put on the child process, so the test itself can write the photo.
        writeTestPhoto(path, { exifTime(winter.front().utc + 60 * i, 0), "", "+00:00",
            i == 5 ? std::string(4000, 'x') : "" });
        paths.push_back(path);
        originals.push_back(fileBytes(path));
    }
    ChildProcess hovi;
    hovi.limitFileSize(3000, true);
    ASSERT_TRUE(hovi.start({ binPath("hovi"), "geotag", "--gpx", dir.file("tracks.gpx"), "--", dir.path() },
        { "TZ=UTC", "HOVI_GEOTAG_BATCH=2" }));
    // A child ended by a signal is reported as 128 plus the signal's number; SIGXFSZ is the one
    // sent for passing the file size limit.
    EXPECT_EQ(hovi.wait(30000), 128 + SIGXFSZ);

    // Each photo is fully tagged or as it was: the batches committed before
    // the kill, and nothing after.
    std::vector<ReadPosition> read = exiftoolPositions(paths);
    ASSERT_EQ(read.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i < 4) {
            EXPECT_TRUE(read[i].tagged) << paths[i];
            expectAt(read[i], truthAt(winter, static_cast<double>(winter.front().utc + 60 * i)), paths[i]);
        } else {
            // This covers the fifth photo as well: its finished copy must not have taken its
            // place.
            EXPECT_EQ(fileBytes(paths[i]), originals[i]) << paths[i];
        }
    }
    // Temporary copies were left behind: at least the one cut short.
    EXPECT_GT(listDir(dir.path()).size(), 11u);

    // Runs without the limit and over the same folder. Four photos already have their position,
    // which must not make the run fail; the other six are tagged now, and the leftovers are gone
    // afterwards.
    CommandRun next = geotag({ "--gpx", dir.file("tracks.gpx"), "--", dir.path() });
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(listDir(dir.path()).size(), 11u);
    for (const ReadPosition& position : exiftoolPositions(paths))
        EXPECT_TRUE(position.tagged) << position.file;
}

// Takes the tracks from archived logs instead of a GPX file: first from the archive as a whole,
// then from one log by its name, and at last with a name that does not exist.
TEST(GeotagArchive, TakesTheTracksOfEveryArchivedLog)
{
    REQUIRE_EXIFTOOL();
    TempDir data, photos;
    // hovi is given this data folder through XDG_DATA_HOME, so the log has to lie where hovi looks
    // below it.
    std::string archives = data.path() + "/hovi/logs";
    std::vector<LogPoint> points;
    // Only the first point has the track start flag, which makes all 120 points one track from
    // 08:00:00 to 08:09:55. Coordinates are in 1e-7 degree, so 1000 a point is 1e-4 degrees.
    for (int i = 0; i < 120; ++i)
        points.push_back(LogPoint { static_cast<std::uint16_t>(i == 0 ? LOG_FLAG_TRACK_START : 0),
            packedLogTimeAt(MARCH_30_2024 + 8 * 3600 + i * 5), 481000000 + i * 1000, 115000000 - i * 700,
            static_cast<std::int16_t>(400 + i) });
    std::vector<unsigned char> log = logRecordsOf(points);
    LogArchive archive;
    ArchiveLogState state = logState(0, static_cast<std::int32_t>(log.size()), 1 << 20, MARCH_30_2024 + 86400);
    // Also fills in archive, whose name is needed for --log and for the last check.
    ASSERT_EQ(archiveWholeLog(archives, log, state, &archive).result, ARCHIVE_OK);

    // 08:01:02.5 UTC: half way between the points of 60 s and 65 s.
    writeTestPhoto(photos.file("a.jpg"), { "2024:03:30 09:01:02", "5", "+01:00", "" });
    // Neither --gpx nor --log is given, so the archive is the only source of tracks.
    CommandRun run = runCommand({ binPath("hovi"), "geotag", "--", photos.path() },
        { "XDG_DATA_HOME=" + data.path(), "TZ=UTC" });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The first run has already tagged the photo. Without --overwrite it would be passed over, and
    // the position read below would still be the first run's.
    CommandRun named = runCommand({ binPath("hovi"), "geotag", "--log", archive.name, "--overwrite", "--",
        photos.path() }, { "XDG_DATA_HOME=" + data.path(), "TZ=UTC" });
    EXPECT_EQ(named.exitCode, 0) << named.out << named.err;
    ReadPosition read = exiftoolPositions({ photos.file("a.jpg") }).at(0);
    ASSERT_TRUE(read.tagged);
    // 62.5 s at one point every 5 s is 12.5 points along: 48.10125 north, 11.499125 east and a
    // height of 400 + 12.5.
    EXPECT_NEAR(read.latitude, 48.1 + 12.5 * 1e-4, 1e-6);
    EXPECT_NEAR(read.longitude, 11.5 - 12.5 * 0.7e-4, 1e-6);
    // A missing height becomes 0 and fails the comparison instead of throwing.
    EXPECT_NEAR(read.altitude.value_or(0), 412.5, 1e-3);

    CommandRun missing = runCommand({ binPath("hovi"), "geotag", "--log", "nope", "--", photos.path() },
        { "XDG_DATA_HOME=" + data.path() });
    // An unknown log name ends with exit code 2, and the message names the log that does exist.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find(archive.name), std::string::npos) << missing.err;
}

} // namespace
