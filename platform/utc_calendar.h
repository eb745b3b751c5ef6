#pragma once
// UTC calendar arithmetic on seconds since 1970-01-01 00:00:00, proleptic
// Gregorian, without the C library's time zone machinery: a date moved by
// whole weeks must not pick up a daylight-saving hour on the way.

#include <cstdint>

struct UtcDateTime {
    std::int64_t year;
    int month;  // 1..12
    int day;    // 1..31
    int hour;
    int minute;
    int second;

    bool operator==(const UtcDateTime&) const = default;
};

// Days since 1970-01-01 of a date. Fields out of range carry over as timegm
// does: month 13 is January of the next year, day 0 the last day of the month before.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);
// Seconds since 1970 of a date and time, fields carried over as above.
std::int64_t utcSecondsOf(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
    std::int64_t minute, std::int64_t second);
// The date and time of seconds since 1970; exact for |seconds| up to 10^15.
UtcDateTime utcDateTimeOf(std::int64_t seconds);
// Whether year/month/day is a real calendar date and the time lies in 00:00:00..23:59:59.
bool isCalendarDateTime(std::int64_t year, int month, int day, int hour, int minute, int second);
