// UTC calendar arithmetic, checked against fixed dates and the C library's
// own UTC conversions.

#include "platform/utc_calendar.h"

#include <ctime>
#include <gtest/gtest.h>
#include <random>

namespace {

TEST(UtcCalendar, KnownMomentsBothWays)
{
    struct Case {
        const char* what;
        UtcDateTime at;
        std::int64_t seconds;
    } cases[] = {
        { "epoch", { 1970, 1, 1, 0, 0, 0 }, 0 },
        { "a second before the epoch", { 1969, 12, 31, 23, 59, 59 }, -1 },
        { "leap day of a century year divisible by 400", { 2000, 2, 29, 0, 0, 0 }, 951782400 },
        { "day after it", { 2000, 3, 1, 0, 0, 0 }, 951868800 },
        { "the synthetic log's start", { 2009, 8, 30, 7, 0, 0 }, 1251615600 },
        { "past 2063", { 2064, 2, 29, 23, 59, 59 }, 2971555199 },
        { "before 1970, March of a non-leap century", { 1900, 3, 1, 0, 0, 0 }, -2203891200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each moment is converted in both directions. The two days around the leap day differ by
        // 951868800 - 951782400 = 86400 seconds, so 29 February 2000 exists; -1 must land on the
        // last second of 1969, which needs rounding down and not towards zero.
        EXPECT_EQ(utcSecondsOf(c.at.year, c.at.month, c.at.day, c.at.hour, c.at.minute, c.at.second), c.seconds);
        EXPECT_EQ(utcDateTimeOf(c.seconds), c.at);
    }
}

TEST(UtcCalendar, FieldsOutOfRangeCarryOverAsTimegmDoes)
{
    const std::int64_t newYear2010 = utcSecondsOf(2010, 1, 1, 0, 0, 0);
    // Month 13 of 2009 is January 2010, and further down month 0 of 2010 is December 2009.
    EXPECT_EQ(utcSecondsOf(2009, 13, 1, 0, 0, 0), newYear2010);
    EXPECT_EQ(utcSecondsOf(2010, 1, 0, 0, 0, 0), newYear2010 - 86400);  // 31 December
    EXPECT_EQ(utcSecondsOf(2010, 0, 1, 0, 0, 0), utcSecondsOf(2009, 12, 1, 0, 0, 0));
    EXPECT_EQ(utcSecondsOf(2010, 15, 31, 0, 0, 0), utcSecondsOf(2011, 3, 31, 0, 0, 0));
    // Every time field overflows at once: 31:63:63 is one day plus 7 hours, and 63 minutes with 63
    // seconds add 1:04:03, which makes 08:04:03 on 1 January.
    EXPECT_EQ(utcSecondsOf(2009, 12, 31, 31, 63, 63), newYear2010 + 8 * 3600 + 4 * 60 + 3);
    // Day 0 is the day before the first, so the length of February decides: 28 days in 2010.
    EXPECT_EQ(utcSecondsOf(2010, 3, 0, 0, 0, 0), utcSecondsOf(2010, 2, 28, 0, 0, 0));
}

TEST(UtcCalendar, AgreesWithTheCLibraryOverManyCenturies)
{
    // A fixed seed repeats the same moments in every run, so a failure can be reproduced.
    std::mt19937_64 random(13);
    // Years 1000 to 2900.
    std::uniform_int_distribution<std::int64_t> seconds(-30610224000LL, 29379542400LL);
    for (int i = 0; i < 20000; ++i) {
        std::int64_t at = seconds(random);
        std::time_t t = static_cast<std::time_t>(at);
        std::tm parts {};
        ASSERT_NE(gmtime_r(&t, &parts), nullptr);
        // tm counts years from 1900 and months from 0; UtcDateTime uses the full year and months
        // from 1.
        UtcDateTime expected { parts.tm_year + 1900LL, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
            parts.tm_sec };
        // ASSERT stops at the first mismatch; a systematic error would otherwise print thousands
        // of failures.
        ASSERT_EQ(utcDateTimeOf(at), expected) << at;
        ASSERT_EQ(utcSecondsOf(expected.year, expected.month, expected.day, expected.hour, expected.minute,
                      expected.second),
            at);
    }
}

TEST(UtcCalendar, CalendarDateTimeTest)
{
    // Here nothing carries over: fields that utcSecondsOf would accept, such as month 13 or day 0,
    // are refused. So is second 60, which leaves no room for leap seconds.
    struct Case {
        int year, month, day, hour, minute, second;
        bool real;
    } cases[] = {
        { 2024, 2, 29, 0, 0, 0, true },
        { 2023, 2, 29, 0, 0, 0, false },
        { 2100, 2, 29, 0, 0, 0, false },
        { 2000, 2, 29, 0, 0, 0, true },
        { 2026, 4, 31, 0, 0, 0, false },
        { 2026, 12, 31, 23, 59, 59, true },
        { 2026, 0, 1, 0, 0, 0, false },
        { 2026, 13, 1, 0, 0, 0, false },
        { 2026, 1, 0, 0, 0, 0, false },
        { 2026, 1, 32, 0, 0, 0, false },
        { 2026, 1, 1, 24, 0, 0, false },
        { 2026, 1, 1, 0, 60, 0, false },
        { 2026, 1, 1, 0, 0, 60, false },
        { 2026, 1, 1, -1, 0, 0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isCalendarDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second), c.real)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second;
}

} // namespace
