// downloadLog with a date correction, against a scripted logger: the records
// are held until all are in, then written with corrected dates.

#include "logger/download_block.h"
#include "logger/log_download.h"
#include "output/log_point.h"
#include "platform/utc_calendar.h"
#include "tests/logger/download_fake_logger.h"
#include "tests/logger/download_gpx_check.h"
#include "tests/logger/download_log_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <unistd.h>

namespace {

constexpr int READ_TIMEOUT_MS = 250;
constexpr int TRACKS = 3;
constexpr int POINTS_PER_TRACK = 300;  // 900 records: four blocks, the last one short
constexpr int RECORDS = TRACKS * POINTS_PER_TRACK;

// The receiver's window ends here: later records carry dates 1024 weeks early.
const std::int64_t ROLLOVER = utcSecondsOf(2026, 6, 21, 0, 0, 0);

unsigned packedTimeOf(std::int64_t seconds)
{
    UtcDateTime t = utcDateTimeOf(seconds);
    return packLogTime(static_cast<int>(t.year), t.month, t.day, t.hour, t.minute, t.second);
}

// The true times of the log: three tracks an hour apart from 2026-06-20
// 22:30, a point every 10 s; the second track crosses midnight and the
// rollover, the third lies wholly after it.
std::vector<std::int64_t> trueTimes()
{
    std::vector<std::int64_t> times;
    const std::int64_t start = utcSecondsOf(2026, 6, 20, 22, 30, 0);
    for (int t = 0; t < TRACKS; ++t)
        for (int p = 0; p < POINTS_PER_TRACK; ++p)
            times.push_back(start + t * 3600 + p * 10);
    return times;
}

// The log with every time moved as shift says; places and flags stay.
template <typename Shift>
std::string logWith(Shift shift)
{
    std::string log;
    std::vector<std::int64_t> times = trueTimes();
    for (int i = 0; i < RECORDS; ++i) {
        unsigned flags = i % POINTS_PER_TRACK == 0 ? LOG_FLAG_TRACK_START : 0;
        if (i % 11 == 5)
            flags |= LOG_FLAG_WAYPOINT;
        log += logRecord(flags, packedTimeOf(shift(times[static_cast<std::size_t>(i)])), 489388800 + 37 * i,
            -1234567 - 11 * i, i % 300);
    }
    return log;
}

std::string trueLog() { return logWith([](std::int64_t t) { return t; }); }
// As a receiver logs it whose window ends at ROLLOVER.
std::string rolledLog() { return logWith([](std::int64_t t) { return t >= ROLLOVER ? t - GPS_WINDOW_SECONDS : t; }); }
// Every record 1024 weeks early, as if the whole log came after the rollover.
std::string earlyLog() { return logWith([](std::int64_t t) { return t - GPS_WINDOW_SECONDS; }); }

long long recordsFrom(std::int64_t from)
{
    std::vector<std::int64_t> times = trueTimes();
    return std::count_if(times.begin(), times.end(), [&](std::int64_t t) { return t >= from; });
}

FakeLoggerSetup setupFor(const std::string& log)
{
    FakeLoggerSetup setup;
    setup.readStart = 8192;
    setup.writePos = 8192 + static_cast<int>(log.size());
    setup.memEnd = 1 << 21;
    setup.blockAt = linearBlocks(setup.readStart, log);
    return setup;
}

// Progress as (kind, points done, points in all, tracks begun).
using ProgressCall = std::array<int, 4>;
constexpr int BLOCKS = static_cast<int>(ProgressKind::BLOCKS);

// What a download of log must report: the start, then one report a block.
std::vector<ProgressCall> progressFor(const std::string& log)
{
    std::vector<LogPoint> points = wholeRecords(log);
    const int total = static_cast<int>(points.size());
    std::vector<ProgressCall> calls { { BLOCKS, 0, total, 0 } };
    int tracks = 0;
    for (int i = 0; i < total; ++i) {
        if (i == 0 || (points[static_cast<std::size_t>(i)].flags & LOG_FLAG_TRACK_START))
            ++tracks;
        if ((i + 1) % (LOG_BLOCK_SIZE / LOG_RECORD_SIZE) == 0 || i + 1 == total)
            calls.push_back({ BLOCKS, i + 1, total, tracks });
    }
    return calls;
}

WeekFixPolicy autoPolicy(std::optional<std::int64_t> deviceClock = std::nullopt, std::int64_t hostClock = 0)
{
    return { WeekFixMode { WEEK_FIX_AUTO, 0 }, deviceClock, hostClock };
}

class DownloadWeekFix : public ::testing::Test {
protected:
    void SetUp() override
    {
        char* cwd = getcwd(nullptr, 0);
        oldCwd_ = cwd ? cwd : ".";
        std::free(cwd);
    }
    void TearDown() override { EXPECT_EQ(chdir(oldCwd_.c_str()), 0); }

    struct Outcome {
        DownloadReport report;
        std::vector<ProgressCall> progress;

        // Every block came and every file is whole.
        bool whole() const
        {
            return report.lineOutcome == LineOutcome::OK && report.filesOutcome == FilesOutcome::WRITTEN;
        }
    };

    // Downloads log with policy into folder.
    Outcome download(const std::string& log, GpxFileMode mode, const WeekFixPolicy& policy, const std::string& folder)
    {
        Outcome out;
        DownloadFakeLogger logger(setupFor(log), READ_TIMEOUT_MS);
        EXPECT_TRUE(logger.ok());
        if (!logger.ok())
            return out;
        LogInfo info {};
        out.report = downloadLog(logger.port(), &info, DownloadSetup { mode, folder, policy, NO_ARCHIVE },
            [&](const DownloadProgress& p) {
                out.progress.push_back({ static_cast<int>(p.kind), p.pointsDone, p.pointsTotal, p.trackCount });
            });
        logger.stop();
        return out;
    }

    // The folder holds exactly the GPX files a download of points writes, and
    // they validate.
    void expectFilesHold(const std::string& folder, const std::vector<LogPoint>& points, GpxFileMode mode,
        const char* what)
    {
        std::vector<std::vector<LogPoint>> tracks = splitTracks(points);
        std::vector<std::string> names;
        if (mode == GPX_FILE_PER_TRACK) {
            for (const auto& track : tracks)
                names.push_back(gpxNameFor(track[0], 1));
        } else {
            names.push_back(gpxNameFor(points[0], 0));
        }
        std::sort(names.begin(), names.end());
        ASSERT_EQ(gpxFilesIn(folder), names) << what;
        std::vector<GpxTrackText> all;
        for (std::size_t t = 0; t < tracks.size(); ++t)
            all.push_back(trackText(static_cast<int>(t) + 1, tracks[t]));
        for (std::size_t f = 0; f < names.size(); ++f) {
            GpxFileText file = parseGpxFile(readFile(folder + "/" + gpxNameFor(tracks[f][0], mode == GPX_FILE_PER_TRACK)));
            EXPECT_TRUE(file.complete) << what;
            if (mode == GPX_FILE_PER_TRACK)
                EXPECT_EQ(file.tracks, std::vector<GpxTrackText> { all[f] }) << what;
            else
                EXPECT_EQ(file.tracks, all) << what;
            expectValidGpx(folder + "/" + names[f], std::string(what) + ": " + names[f]);
        }
    }

    std::string oldCwd_;
};

TEST_F(DownloadWeekFix, TheFilesHoldTheCorrectedDatesAndTheReportSaysWhatWasMoved)
{
    const std::int64_t lastTrue = trueTimes().back();
    // A device read an hour after the last record, and the host with it.
    const std::int64_t hostNow = lastTrue + 3600;
    struct {
        const char* what;
        std::string raw;
        WeekFixPolicy policy;
        std::string written;  // whose dates the files carry
        WeekFixSummary summary;
    } cases[] = {
        { "auto: a jump in the log moves every later record", rolledLog(), autoPolicy(), trueLog(),
            { false, 1, recordsFrom(ROLLOVER) } },
        { "auto: the jump decides even with a rolled device", rolledLog(),
            autoPolicy(hostNow - GPS_WINDOW_SECONDS, hostNow), trueLog(), { true, 1, recordsFrom(ROLLOVER) } },
        { "auto: no jump, a rolled device moves the whole log", earlyLog(),
            autoPolicy(hostNow - GPS_WINDOW_SECONDS, hostNow), trueLog(), { true, 0, RECORDS } },
        { "auto: no jump, the device not rolled", earlyLog(), autoPolicy(hostNow, hostNow), earlyLog(),
            { false, 0, 0 } },
        { "auto: no jump, no device clock", earlyLog(), autoPolicy(), earlyLog(), { false, 0, 0 } },
        { "a fixed 1024 weeks", earlyLog(), { WeekFixMode { WEEK_FIX_WEEKS, 1024 }, std::nullopt, 0 }, trueLog(),
            { false, 0, RECORDS } },
        { "a fixed 0 weeks", rolledLog(), { WeekFixMode { WEEK_FIX_WEEKS, 0 }, std::nullopt, 0 }, rolledLog(),
            { false, 0, 0 } },
        { "off: the dates as logged", rolledLog(), NO_WEEK_FIX, rolledLog(), { false, 0, 0 } },
    };
    for (const auto& c : cases) {
        for (GpxFileMode mode : { GPX_ONE_FILE, GPX_FILE_PER_TRACK }) {
            SCOPED_TRACE(std::string(c.what) + (mode == GPX_FILE_PER_TRACK ? ", a file per track" : ", one file"));
            TempDir folder;
            Outcome out = download(c.raw, mode, c.policy, folder.path());
            EXPECT_TRUE(out.whole());
            expectFilesHold(folder.path(), wholeRecords(c.written), mode, c.what);
            EXPECT_EQ(out.report.weekFix.deviceRolled, c.summary.deviceRolled);
            EXPECT_EQ(out.report.weekFix.rolloversInLog, c.summary.rolloversInLog);
            EXPECT_EQ(out.report.weekFix.recordsShifted, c.summary.recordsShifted);
            EXPECT_EQ(out.report.pointsDownloaded, RECORDS);
            EXPECT_EQ(out.report.files.size(), mode == GPX_FILE_PER_TRACK ? std::size_t { TRACKS } : 1u);
            // Held or not, the reports count points and tracks block by block.
            EXPECT_EQ(out.progress, progressFor(c.raw));
        }
    }
}

TEST_F(DownloadWeekFix, WithoutACorrectionTheOutputIsByteForByteAsBefore)
{
    // The default argument and an explicit off take the same path as a
    // download that knows nothing of corrections: the records as logged.
    for (GpxFileMode mode : { GPX_ONE_FILE, GPX_FILE_PER_TRACK }) {
        TempDir plain;
        TempDir off;
        EXPECT_TRUE(download(rolledLog(), mode, NO_WEEK_FIX, plain.path()).whole());
        EXPECT_TRUE(download(rolledLog(), mode, { WeekFixMode { WEEK_FIX_OFF, 0 }, ROLLOVER, ROLLOVER + GPS_WINDOW_SECONDS },
                      off.path()).whole());
        std::vector<std::string> names = gpxFilesIn(plain.path());
        ASSERT_EQ(gpxFilesIn(off.path()), names);
        for (const std::string& name : names)
            EXPECT_EQ(readFile(off.file(name)), readFile(plain.file(name))) << name;
        // The third track keeps its early date in its name.
        if (mode == GPX_FILE_PER_TRACK) {
            ASSERT_FALSE(names.empty());
            EXPECT_EQ(names.front().substr(0, 8), "20061105");
        }
    }
}

TEST_F(DownloadWeekFix, AFileStandingUnderItsCorrectedNameIsLeftAlone)
{
    const std::vector<LogPoint> written = wholeRecords(trueLog());
    const std::vector<std::vector<LogPoint>> tracks = splitTracks(written);

    // A file per track: the third track's file, under its real date, is
    // there; the track goes beside it, under its corrected name too.
    {
        TempDir folder;
        const std::string standing = gpxNameFor(tracks[2][0], 1);
        ASSERT_EQ(standing.substr(0, 8), "20260621");
        writeFile(folder.file(standing), "mine");
        Outcome out = download(rolledLog(), GPX_FILE_PER_TRACK, autoPolicy(), folder.path());
        EXPECT_EQ(out.report.lineOutcome, LineOutcome::OK);
        EXPECT_EQ(out.report.filesOutcome, FilesOutcome::WRITTEN);
        EXPECT_EQ(out.report.skippedTracks, 0);
        EXPECT_EQ(readFile(folder.file(standing)), "mine");
        EXPECT_EQ(out.report.files.size(), 3u);
        EXPECT_EQ(parseGpxFile(readFile(folder.file(gpxNameFor(tracks[1][0], 1)))).tracks,
            std::vector<GpxTrackText> { trackText(2, tracks[1]) });
        EXPECT_EQ(parseGpxFile(readFile(folder.file(gpxNameBeside(standing, 2)))).tracks,
            std::vector<GpxTrackText> { trackText(3, tracks[2]) });
    }
    // One file: its name is taken, so the log goes beside it.
    {
        TempDir folder;
        const std::string standing = gpxNameFor(written[0], 0);
        writeFile(folder.file(standing), "mine");
        Outcome out = download(rolledLog(), GPX_ONE_FILE, autoPolicy(), folder.path());
        EXPECT_EQ(out.report.lineOutcome, LineOutcome::OK);
        EXPECT_EQ(out.report.filesOutcome, FilesOutcome::WRITTEN);
        EXPECT_EQ(readFile(folder.file(standing)), "mine");
        EXPECT_EQ(gpxFilesIn(folder.path()), (std::vector<std::string> { gpxNameBeside(standing, 2), standing }));
        ASSERT_EQ(out.report.files.size(), 1u);
        EXPECT_EQ(out.report.files[0].nameTaken, folder.file(standing));
    }
}

} // namespace
