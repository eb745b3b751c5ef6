/*
 * Breaks a UTC moment into local calendar fields, or UTC ones where local time fails, and compares
 * such results by day.
 */
#include "output/local_calendar.h"

#include "platform/utc_calendar.h"

#include <ctime>

LocalDateTime localDateTimeOf(std::int64_t utcSeconds)
{
    std::time_t moment = static_cast<std::time_t>(utcSeconds);
    std::tm local {};
    // The cast back exposes a time_t too narrow for the value, which would otherwise yield a wrong
    // date.
    if (static_cast<std::int64_t>(moment) == utcSeconds && localtime_r(&moment, &local))
        return LocalDateTime { local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
            local.tm_sec, local.tm_gmtoff };
    UtcDateTime utc = utcDateTimeOf(utcSeconds);
    return LocalDateTime { utc.year, utc.month, utc.day, utc.hour, utc.minute, utc.second, 0 };
}

bool sameLocalDay(const LocalDateTime& a, const LocalDateTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}
