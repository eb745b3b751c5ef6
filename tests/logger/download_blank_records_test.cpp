// Records that are no points, against a scripted logger: erased flash (all
// 0xFF) and times that cannot exist, at readStart, in the middle and at the
// tail of a log, and equal pointers over erased flash or over a full ring.

#include "logger/download_block.h"
#include "logger/log_download.h"
#include "output/log_point.h"
#include "tests/logger/download_fake_logger.h"
#include "tests/logger/download_gpx_check.h"
#include "tests/logger/download_log_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int READ_TIMEOUT_MS = 250;
constexpr int TRACKS = 2;
constexpr int POINTS_PER_TRACK = 200;
constexpr int POINTS = TRACKS * POINTS_PER_TRACK;

// Two tracks of 200 points a second apart, from 2009-08-30 07:00 UTC, an hour
// apart: a log the date correction leaves as it is.
std::string cleanLog()
{
    std::string log;
    for (int t = 0; t < TRACKS; ++t)
        for (int p = 0; p < POINTS_PER_TRACK; ++p)
            log += logRecord(p == 0 ? LOG_FLAG_TRACK_START : (p % 9 == 4 ? LOG_FLAG_WAYPOINT : 0),
                packLogTime(2009, 8, 30, 7 + t, p / 60, p % 60), 489388800 + 600 * p + 150000 * t,
                117804317 + 900 * p, 350 + p % 40);
    return log;
}

const std::string BLANK(LOG_RECORD_SIZE, '\xFF');

std::string recordAt(int month, int day, int hour, int minute, int second)
{
    return logRecord(0, packLogTime(2009, month, day, hour, minute, second), 489388800, 117804317, 350);
}

struct Downloaded {
    DownloadReport report;
    LogInfo info {};
    std::vector<int> blocks;  // the addresses asked for
};

Downloaded download(const FakeLoggerSetup& setup, GpxFileMode mode, const std::string& folder)
{
    Downloaded out;
    DownloadFakeLogger logger(setup, READ_TIMEOUT_MS);
    EXPECT_TRUE(logger.ok());
    if (!logger.ok())
        return out;
    WeekFixPolicy autoFix { WeekFixMode { WEEK_FIX_AUTO, 0 }, std::nullopt, 0 };
    out.report = downloadLog(logger.port(), &out.info, DownloadSetup { mode, folder, autoFix, NO_ARCHIVE }, {});
    out.blocks = logger.blockAddresses();
    logger.stop();
    return out;
}

FakeLoggerSetup linearSetup(const std::string& log)
{
    FakeLoggerSetup setup;
    setup.readStart = 8192;
    setup.writePos = 8192 + static_cast<int>(log.size());
    setup.memEnd = 1 << 21;
    setup.blockAt = linearBlocks(setup.readStart, log);
    return setup;
}

TEST(BlankAndImpossibleRecords, AreLeftOutCountedAndWeighNothingWhereverTheyStand)
{
    const std::string clean = cleanLog();
    struct Kind {
        const char* name;
        std::string record;
        LeftOutRecords counted;
    };
    const Kind kinds[] = {
        { "sixteen 0xFF bytes", BLANK, { 1, 0, 0 } },
        { "month 13", recordAt(13, 30, 7, 1, 0), { 0, 1, 0 } },
        { "day 0", recordAt(8, 0, 7, 1, 0), { 0, 1, 0 } },
        { "24:00:00", recordAt(8, 30, 24, 0, 0), { 0, 1, 0 } },
        { "30 February", recordAt(2, 30, 7, 1, 0), { 0, 1, 0 } },
    };
    struct Place {
        const char* name;
        std::size_t record;  // inserted before this record of the clean log
    };
    const Place places[] = {
        { "at readStart", 0 },
        { "in the middle of a track", 150 },
        { "between the tracks", POINTS_PER_TRACK },
        { "at the tail", POINTS },
    };
    for (GpxFileMode mode : { GPX_ONE_FILE, GPX_FILE_PER_TRACK }) {
        // What the log without the record gives: the files each case must match.
        TempDir expected;
        Downloaded plain = download(linearSetup(clean), mode, expected.path());
        ASSERT_TRUE(downloadComplete(plain.report));
        const std::vector<std::string> names = gpxFilesIn(expected.path());
        ASSERT_EQ(names.size(), mode == GPX_FILE_PER_TRACK ? std::size_t { TRACKS } : 1u);
        for (const Kind& kind : kinds) {
            for (const Place& place : places) {
                SCOPED_TRACE(std::string(kind.name) + " " + place.name
                    + (mode == GPX_FILE_PER_TRACK ? ", a file per track" : ", one file"));
                std::string log = clean;
                log.insert(place.record * LOG_RECORD_SIZE, kind.record);
                TempDir folder;
                Downloaded got = download(linearSetup(log), mode, folder.path());
                EXPECT_TRUE(downloadComplete(got.report));
                EXPECT_EQ(got.report.pointsDownloaded, POINTS);
                EXPECT_EQ(got.report.leftOut, kind.counted);
                EXPECT_EQ(got.info.trackCount, TRACKS);
                EXPECT_EQ(got.report.tracks.size(), std::size_t { TRACKS });
                // The date correction finds nothing to move, as in the log without it.
                EXPECT_EQ(got.report.weekFix.recordsShifted, 0);
                ASSERT_EQ(gpxFilesIn(folder.path()), names);
                for (const std::string& name : names) {
                    EXPECT_EQ(readFile(folder.file(name)), readFile(expected.file(name))) << name;
                    expectValidGpx(folder.file(name), name);
                }
            }
        }
    }
}

TEST(BlankAndImpossibleRecords, ALogOfNothingButBlankRecordsEndsWithNoPointsAndNoFile)
{
    TempDir folder;
    Downloaded got = download(linearSetup(std::string(64 * LOG_RECORD_SIZE, '\xFF')), GPX_FILE_PER_TRACK,
        folder.path());
    EXPECT_EQ(downloadEndingOf(got.report).end, DownloadEnd::NO_POINTS);
    EXPECT_EQ(got.report.pointsDownloaded, 0);
    EXPECT_EQ(got.report.leftOut.blank, 64);
    EXPECT_TRUE(gpxFilesIn(folder.path()).empty());
}

TEST(EqualPointers, OverErasedFlashAreAnEmptyRingReadFromOneBlockOverRecordsAFullRing)
{
    constexpr int RING = 4 * LOG_BLOCK_SIZE;
    constexpr int AT = LOG_BLOCK_SIZE;  // both pointers here
    const std::string clean = cleanLog();
    // A ring full of points: the clean log over and over, starting at AT.
    std::string fullRing;
    while (fullRing.size() < static_cast<std::size_t>(RING))
        fullRing += clean;
    fullRing.resize(RING);
    struct Case {
        const char* name;
        std::string ringFromAt;  // the ring's bytes from AT on, wrapping
        DownloadEnd end;
        int points;
        std::vector<int> blocks;
    };
    const Case cases[] = {
        { "erased flash", std::string(RING, '\xFF'), DownloadEnd::NO_POINTS, 0, { AT } },
        // One block tells, then the whole ring comes from readStart on.
        { "a full ring", fullRing, DownloadEnd::OK, RING / LOG_RECORD_SIZE,
            { AT, AT, 2 * LOG_BLOCK_SIZE, 3 * LOG_BLOCK_SIZE, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLoggerSetup setup;
        setup.readStart = AT;
        setup.writePos = AT;
        setup.memEnd = RING;
        const std::string ring = c.ringFromAt;
        setup.blockAt = [ring](int address) {
            std::size_t offset = static_cast<std::size_t>((address - AT + RING) % RING);
            std::string wrapped = ring.substr(offset) + ring.substr(0, offset);
            return wrapped.substr(0, LOG_BLOCK_SIZE);
        };
        TempDir folder;
        Downloaded got = download(setup, GPX_ONE_FILE, folder.path());
        EXPECT_EQ(downloadEndingOf(got.report).end, c.end);
        EXPECT_EQ(got.report.pointsDownloaded, c.points);
        EXPECT_EQ(got.info.pointCount, c.points);
        EXPECT_EQ(got.blocks, c.blocks);
        EXPECT_EQ(gpxFilesIn(folder.path()).size(), c.points > 0 ? 1u : 0u);
    }
}

TEST(ReadStartAtTheRingsEnd, WrapsBeforeTheFirstRequest)
{
    // As an erase leaves it: readStart at memEnd; then 300 points recorded from memStart.
    const std::string log = cleanLog().substr(0, 300 * LOG_RECORD_SIZE);
    FakeLoggerSetup setup;
    setup.memEnd = 1 << 21;
    setup.readStart = setup.memEnd;
    setup.writePos = static_cast<int>(log.size());
    setup.blockAt = linearBlocks(0, log);
    TempDir folder;
    Downloaded got = download(setup, GPX_ONE_FILE, folder.path());
    EXPECT_TRUE(downloadComplete(got.report));
    EXPECT_EQ(got.report.pointsDownloaded, 300);
    EXPECT_EQ(got.blocks, (std::vector<int> { 0, LOG_BLOCK_SIZE }));
    // The pointers are reported as the logger gave them.
    EXPECT_EQ(got.info.readStart, 1 << 21);
}

} // namespace
