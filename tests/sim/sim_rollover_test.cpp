// The simulator as a receiver past the end of its GPS week window: NMEA
// dates 1024 weeks early, and a log that crosses the rollover.

#include "output/log_point.h"
#include "output/log_time_utc.h"
#include "output/week_rollover.h"
#include "platform/utc_calendar.h"
#include "sim_line.h"
#include "tests/support/test_support.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// 1024 weeks in seconds, 619315200: how far a date falls back once the receiver is past its
// window.
const std::int64_t W = 1024LL * 7 * 86400;
const int RECORD = 16;

std::int64_t hostNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Reads two characters as a decimal number, so "08" gives 8; text that is not digits gives 0.
int digits(const std::string& text, std::size_t at)
{
    return std::atoi(text.substr(at, 2).c_str());
}

// The date and time of a $GPRMC sentence as UTC seconds (the year from 2000 on).
std::int64_t rmcSeconds(const std::string& sentence)
{
    // Only fields closed by a comma are collected, so what follows the last comma, the checksum
    // with it, is left out. A sentence with too few fields makes at() throw, which fails the test.
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = sentence.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(sentence.substr(start, comma - start));
    const std::string& time = fields.at(1);
    const std::string& date = fields.at(9);
    // The date field is ddmmyy and the time field hhmmss: "200626" and "223000" give 2026-06-20
    // 22:30:00.
    return utcSecondsOf(2000 + digits(date, 4), digits(date, 2), digits(date, 0), digits(time, 0), digits(time, 2),
        digits(time, 4));
}

TEST(SimRollover, RolledReceiverSendsDatesOneWindowEarly)
{
    // Each case names the lag its options must cause: with a rollover before the present the
    // receiver is W behind the host, with one still ahead it is not behind at all.
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::int64_t lag;
    } cases[] = {
        { "a receiver within its window", {}, 0 },
        { "--rolled", { "--rolled" }, W },
        { "a rollover in the past", { "--rollover-at", "2020-01-01T00:00:00" }, W },
        { "a rollover still to come", { "--rollover-at", "2090-01-01T00:00:00" }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        LoggerSim sim;
        std::vector<std::string> options { "--nmea-rate", "10" };
        options.insert(options.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(sim.start(dir.path(), 6, options));
        SimLine line;
        ASSERT_TRUE(line.open(dir.file("COM6")));
        std::string sentence = line.readLine(2000);
        // Read after the sentence has arrived, so the time spent waiting for the line does not
        // count as receiver lag.
        std::int64_t now = hostNow();
        // Must stay an ASSERT ahead of the checksum test: on an empty line, size() - 2 below would
        // wrap around.
        ASSERT_EQ(sentence.compare(0, 7, "$GPRMC,"), 0) << sentence;
        // The last two characters, the line end, are cut off before the checksum is tested.
        EXPECT_TRUE(nmeaChecksumValid(sentence.substr(0, sentence.size() - 2))) << sentence;
        // The receiver's clock, moved by the expected lag, is the host's within a few seconds.
        EXPECT_LE(std::llabs(rmcSeconds(sentence) + c.lag - now), 5) << sentence;
    }
}

// Runs a simulator with NMEA cycles set to 0, lets it dump its log to a file and decodes that. A
// function that returns a value cannot use ASSERT, so a failed start is only recorded here;
// callers check the number of points before they index them.
std::vector<LogPoint> dumpedLog(const std::vector<std::string>& options)
{
    TempDir dir;
    LoggerSim sim;
    std::vector<std::string> all { "--nmea-cycles", "0", "--dump-log", dir.file("dump.bin") };
    all.insert(all.end(), options.begin(), options.end());
    EXPECT_TRUE(sim.start(dir.path(), 6, all));
    const std::string bytes = readFile(dir.file("dump.bin"));
    std::vector<LogPoint> points;
    // Stops at the last whole record: 40 bytes would give two points, and the 8 bytes left over
    // are ignored.
    for (std::size_t at = 0; at + RECORD <= bytes.size(); at += RECORD)
        points.push_back(decodeLogPoint(reinterpret_cast<const unsigned char*>(bytes.data() + at)));
    return points;
}

// Keeps the order of the points, so that entry i of the resulting shifts belongs to point i.
std::vector<std::uint32_t> timesOf(const std::vector<LogPoint>& points)
{
    std::vector<std::uint32_t> times;
    for (const LogPoint& point : points)
        times.push_back(point.time);
    return times;
}

TEST(SimRollover, RolledLogCrossesTheRolloverAndIsTheUnrolledTrackOtherwise)
{
    // Without a start time, --rolled places the log so that it straddles the rollover; the second
    // dump starts at the same moment with no rollover, and so shows the true dates.
    const std::vector<LogPoint> rolled = dumpedLog({ "--rolled", "--points-per-track", "20" });
    const std::vector<LogPoint> unrolled =
        dumpedLog({ "--log-start", "2026-06-20T22:30:00", "--points-per-track", "20" });
    // Three tracks of 20 points. Both sizes are asserted because the fixed indices and the loops
    // below rely on them.
    ASSERT_EQ(rolled.size(), 60u);
    ASSERT_EQ(unrolled.size(), rolled.size());

    // The last track before the window's end is dated as it happened, the first after it 1024 weeks early.
    EXPECT_EQ(logTimeUtcSeconds(rolled[0].time), utcSecondsOf(2026, 6, 20, 22, 30, 0));
    // Tracks start an hour apart with a point each second, so index 39 is the 20th point of the
    // 23:30 track, and index 40 opens the 00:30 track on the far side of midnight.
    EXPECT_EQ(logTimeUtcSeconds(rolled[39].time), utcSecondsOf(2026, 6, 20, 23, 30, 19));
    EXPECT_EQ(logTimeUtcSeconds(rolled[40].time), utcSecondsOf(2006, 11, 5, 0, 30, 0));
    for (std::size_t i = 0; i < rolled.size(); ++i) {
        SCOPED_TRACE(i);
        // The time is checked by itself with its lag, then copied into the expected point, so the
        // whole-point comparison covers the remaining fields.
        LogPoint expected = unrolled[i];
        std::int64_t lag = i >= 40 ? W : 0;
        EXPECT_EQ(logTimeUtcSeconds(rolled[i].time), logTimeUtcSeconds(unrolled[i].time) - lag);
        expected.time = rolled[i].time;
        EXPECT_EQ(rolled[i], expected);
    }

    // What the correction makes of it, with the device's clock read now, is the unrolled log.
    WeekFixPolicy policy;
    // Both clocks come from one reading, so they differ by exactly W, as with a receiver that has
    // rolled over.
    policy.hostClock = hostNow();
    policy.deviceClock = policy.hostClock - W;
    WeekFix fix = weekFixForLogTimes(policy, timesOf(rolled));
    EXPECT_EQ(fix.summary.rolloversInLog, 1);
    // Only the third track needs moving: the shift has to be 0 for points 0 to 39 and W for points
    // 40 to 59.
    EXPECT_EQ(fix.summary.recordsShifted, 20);
    for (std::size_t i = 0; i < rolled.size(); ++i)
        EXPECT_EQ(logTimeUtcSeconds(rolled[i].time) + fix.shiftSeconds[i], logTimeUtcSeconds(unrolled[i].time)) << i;
}

TEST(SimRollover, LogWhollyAfterTheRolloverIsDatedOneWindowEarly)
{
    // The rollover lies before the first point, so both tracks lag by W and the log itself holds
    // no jump.
    const std::vector<LogPoint> rolled = dumpedLog(
        { "--rollover-at", "2026-06-21T00:00:00", "--log-start", "2026-09-01T07:00:00", "--tracks", "2" });
    ASSERT_EQ(rolled.size(), 100u);
    EXPECT_EQ(logTimeUtcSeconds(rolled[0].time), utcSecondsOf(2026, 9, 1, 7, 0, 0) - W);
    // Two tracks of 50 points: index 99 is the last of the second, 49 seconds after its start at
    // 08:00:00.
    EXPECT_EQ(logTimeUtcSeconds(rolled[99].time), utcSecondsOf(2026, 9, 1, 8, 0, 49) - W);
}

TEST(SimRollover, BadRolloverOptionsAreRefused)
{
    // The first case gives two options that exclude each other; the next four have a missing time,
    // a 31st of June, an hour 24 and a trailing Z. For the 2019 case, 1024 weeks before 2019-06-01
    // is 1999-10-16. In the 2063 case the first track still fits, but the next, an hour later,
    // would begin in 2064.
    const std::vector<std::vector<std::string>> cases {
        { "--rolled", "--rollover-at", "2026-06-21T00:00:00" },
        { "--rollover-at", "2026-06-21" },
        { "--rollover-at", "2026-06-31T00:00:00" },
        { "--log-start", "2026-06-20T24:00:00" },
        { "--log-start", "2026-06-20T22:30:00Z" },
        // The receiver would date the log before 2000, which a record cannot hold.
        { "--rollover-at", "2019-01-01T00:00:00", "--log-start", "2019-06-01T00:00:00" },
        // Or after 2063.
        { "--log-start", "2063-12-31T23:00:00" },
    };
    for (const std::vector<std::string>& options : cases) {
        SCOPED_TRACE(options.back());
        TempDir dir;
        std::vector<std::string> argv { binPath("logger-sim"), "--port-dir", dir.path() };
        argv.insert(argv.end(), options.begin(), options.end());
        ChildProcess sim;
        ASSERT_TRUE(sim.start(argv));
        // Refusal means exit status 2 with the port directory still empty, so the options have to
        // be judged before any port is created.
        EXPECT_EQ(sim.wait(10000), 2);
        EXPECT_TRUE(listDir(dir.path()).empty());
    }
}

} // namespace
