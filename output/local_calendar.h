#pragma once
// A UTC moment in the computer's local time zone (TZ): the day a file per
// day is for, and the times people read.

#include <cstdint>

struct LocalDateTime {
    std::int64_t year;
    int month;  // 1..12
    int day;
    int hour;
    int minute;
    int second;
    long utcOffsetSeconds;  // east of UTC positive

    bool operator==(const LocalDateTime&) const = default;
};

// The local date and time of utcSeconds. A moment the C library cannot
// place (beyond its years) is given in UTC, offset 0.
LocalDateTime localDateTimeOf(std::int64_t utcSeconds);

// Whether two moments fall on the same local calendar day.
bool sameLocalDay(const LocalDateTime& a, const LocalDateTime& b);
