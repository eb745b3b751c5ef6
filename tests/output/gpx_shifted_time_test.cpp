// GPX times and file names of records whose dates are moved: computed in UTC
// from the record's fields, carried past 2063, the same bytes without a shift.

#include "output/gpx_point_text.h"
#include "output/gpx_writer.h"
#include "output/log_time_utc.h"
#include "output/week_rollover.h"
#include "tests/output/output_test_support.h"
#include "tests/support/time_zone_scope.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>
#include <time.h>

namespace {

// One window is 1024 weeks, or 7168 days, the distance from 5 November 2006 to 21 June 2026 in the
// cases below.
const std::int64_t W = GPS_WINDOW_SECONDS;

// Does not check its fields, so values a calendar would refuse can be stored as long as they fit
// their bits: month 13 in 4 bits, hour 31 in 5, minute 63 in 6.
std::uint32_t packTime(unsigned yearField, unsigned month, unsigned day, unsigned hour, unsigned minute,
    unsigned second)
{
    return yearField << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second;
}

std::string timeLine(std::uint32_t time, std::int64_t shift)
{
    char text[GPX_POINT_TEXT_SIZE];
    // The length comes from the return value, so the string does not depend on an end mark in the
    // buffer.
    std::string point(text, static_cast<std::size_t>(formatGpxPoint({ 0, time, 0, 0, 0 }, text, shift)));
    std::size_t start = point.find("<time>");
    // 6 is the length of "<time>"; it is added to the start and taken off the length, which leaves
    // the text between the tags.
    return point.substr(start + 6, point.find("</time>") - start - 6);
}

std::string fileName(std::uint32_t time, GpxFileMode mode, std::int64_t shift)
{
    return gpxFileName({ 0, time, 0, 0, 0 }, mode, shift);
}

// One record time and shift with both texts made from it, so the time inside a file and the file's
// name are held to the same instant.
struct ShiftCase {
    const char* what;
    std::uint32_t time;  // as the record holds it
    std::int64_t shift;
    const char* text;    // GPX time
    const char* name;    // one-file-per-track name
};

// Without a shift the fields are printed as stored, 2063-13-00 included. With one they are first
// turned into seconds: month 13, day 0, hour 24 of 2006 is 1 January 2007 00:00, and 7168 days
// later is 17 August 2026. The last row is 2000-01-01 plus 1,000,000,000,000 seconds, and its
// five-digit year makes both texts one character longer.
const ShiftCase SHIFT_CASES[] = {
    { "no shift", packTime(26, 6, 20, 23, 59, 59), 0, "2026-06-20T23:59:59Z", "20260620_235959T.gpx" },
    { "no shift keeps fields out of range as stored", packTime(63, 13, 0, 31, 63, 63), 0, "2063-13-00T31:63:63Z",
        "20631300_316363T.gpx" },
    { "first record after the rollover", packTime(6, 11, 5, 0, 0, 0), W, "2026-06-21T00:00:00Z",
        "20260621_000000T.gpx" },
    { "across the year boundary: last second of 2025", packTime(6, 5, 17, 23, 59, 59), W, "2025-12-31T23:59:59Z",
        "20251231_235959T.gpx" },
    { "across the year boundary: first second of 2026", packTime(6, 5, 18, 0, 0, 0), W, "2026-01-01T00:00:00Z",
        "20260101_000000T.gpx" },
    { "last second before Berlin's clocks go forward", packTime(6, 8, 13, 0, 59, 59), W, "2026-03-29T00:59:59Z",
        "20260329_005959T.gpx" },
    { "first second after", packTime(6, 8, 13, 1, 0, 0), W, "2026-03-29T01:00:00Z", "20260329_010000T.gpx" },
    { "winter date moved into summer keeps its UTC hour", packTime(7, 1, 10, 12, 0, 0), W, "2026-08-26T12:00:00Z",
        "20260826_120000T.gpx" },
    { "past 2063", packTime(44, 7, 16, 8, 15, 30), W, "2064-03-01T08:15:30Z", "20640301_081530T.gpx" },
    { "two windows past 2063", packTime(63, 12, 31, 23, 59, 59), 2 * W, "2103-04-02T23:59:59Z",
        "21030402_235959T.gpx" },
    { "fields out of range carry over when shifted", packTime(6, 13, 0, 24, 0, 0), W, "2026-08-17T00:00:00Z",
        "20260817_000000T.gpx" },
    { "a shift past the limit is cut to it", packTime(0, 1, 1, 0, 0, 0), INT64_MAX, "33688-09-26T01:46:40Z",
        "336880926_014640T.gpx" },
};

TEST(GpxShiftedTime, TimeTextAndFileNameUnderBerlinTime)
{
    TimeZoneScope berlin("Europe/Berlin");
    // The zone is in effect: 12:00 UTC on 26 August 2026 is 14:00 in Berlin.
    std::time_t summerNoon = 1787745600;
    std::tm local {};
    ASSERT_NE(localtime_r(&summerNoon, &local), nullptr);
    // Where the zone is unknown, local time usually falls back to UTC. The cases would then pass
    // even if the code used local time, so the test stops here instead.
    ASSERT_EQ(local.tm_hour, 14) << "time zone data for Europe/Berlin missing";

    for (const ShiftCase& c : SHIFT_CASES) {
        SCOPED_TRACE(c.what);
        // Berlin is one or two hours ahead of UTC, so a conversion through local time would change
        // these texts, and the rows around 29 March would show a wrong clock change.
        EXPECT_EQ(timeLine(c.time, c.shift), c.text);
        EXPECT_EQ(fileName(c.time, GPX_FILE_PER_TRACK, c.shift), c.name);
    }
}

TEST(GpxShiftedTime, NoShiftIsByteIdenticalToTheUnshiftedWriter)
{
    // A fixed seed gives the same 2000 points on each run, so a failure can be repeated.
    std::mt19937 random(2063);
    for (int i = 0; i < 2000; ++i) {
        // Random bits fill all five fields, so many times have months, days or hours out of range.
        // These must come out as stored, which a shift of 0 run through the calendar would not do.
        LogPoint point { static_cast<std::uint16_t>(random()), static_cast<std::uint32_t>(random()),
            static_cast<std::int32_t>(random()), static_cast<std::int32_t>(random()),
            static_cast<std::int16_t>(random()) };
        std::string plain = captureStream([&](std::FILE* f) { writeGpxPoint(f, point); });
        // An explicit 0 against the call without the argument: both must take the same path to the
        // same bytes.
        std::string shifted = captureStream([&](std::FILE* f) { EXPECT_TRUE(writeGpxPoint(f, point, 0)); });
        ASSERT_EQ(shifted, plain) << point.time;
        ASSERT_EQ(gpxFileName(point, GPX_ONE_FILE, 0), gpxFileName(point, GPX_ONE_FILE));
    }
}

TEST(GpxShiftedTime, ShiftedPointDiffersOnlyInItsTime)
{
    // A marked point with negative latitude and altitude, so that the other lines have something
    // to lose if the shift touched them.
    LogPoint point { LOG_FLAG_WAYPOINT, packTime(6, 11, 5, 0, 30, 0), -489388800, 117804317, -12 };
    std::string plain = captureStream([&](std::FILE* f) { writeGpxPoint(f, point); });
    std::string shifted = captureStream([&](std::FILE* f) { EXPECT_TRUE(writeGpxPoint(f, point, W)); });
    std::string expected = plain;
    std::size_t at = expected.find("2006-11-05T00:30:00Z");
    // Must stop here if the time is missing, as replace at npos would throw.
    ASSERT_NE(at, std::string::npos) << plain;
    // Both times are 20 characters long, so the expected text changes in place and the rest must
    // match byte for byte.
    expected.replace(at, 20, "2026-06-21T00:30:00Z");
    EXPECT_EQ(shifted, expected);
}

TEST(GpxShiftedTime, ShiftedFileIsNamedAfterItsRealDate)
{
    LogPoint point { LOG_FLAG_TRACK_START, packTime(6, 11, 5, 0, 30, 0), 0, 0, 0 };
    // The half hour past midnight is kept, since a window is a whole number of days.
    EXPECT_EQ(gpxFileName(point, GPX_ONE_FILE, W), "20260621_003000L.gpx");
    EXPECT_EQ(gpxFileName(point, GPX_FILE_PER_TRACK, W), "20260621_003000T.gpx");
    // Leaving the shift out gives the recorded date, as the last argument defaults to none.
    EXPECT_EQ(gpxFileName(point, GPX_ONE_FILE), "20061105_003000L.gpx");
}

TEST(GpxShiftedTime, RecordTimeInUtcSeconds)
{
    // Year field 0 is 2000, so the smallest valid record time is 30 years past the Unix epoch.
    EXPECT_EQ(logTimeUtcSeconds(packTime(0, 1, 1, 0, 0, 0)), 946684800);
    EXPECT_EQ(logTimeUtcSeconds(packTime(9, 8, 30, 7, 0, 0)), 1251615600);
    // Year field 63 is 2063, the last year a record holds.
    EXPECT_EQ(logTimeUtcSeconds(packTime(63, 12, 31, 23, 59, 59)), 2966371199);
}

} // namespace
